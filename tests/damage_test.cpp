// Damaged and huge databases: a database cut short at every length, and a file past 4 GiB whose
// positions wrap at 2^32.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "oracle.h"
#include "bitmap/bitmap.h"
#include "database/database.h"
#include "memory_files.h"
#include "pdb_builder.h"
#include "program/real_session.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using fixture::oracle_be16;
using fixture::oracle_be32;

std::string listing_of(const std::string& db, const std::string& database_name) {
    std::stringbuf file(db, std::ios::in);
    framix::db_stream stream = framix::open_db_stream(file);
    std::ostringstream out;
    framix::list_directory(stream, database_name, out);
    return out.str();
}

// Every length from nothing to the whole file: the listing and each picture's export give what
// the end-of-file values make of the bytes that are left, or refuse the size those values give.
TEST(TruncatedDatabase, EveryLengthReadsByTheEndOfFileRules) {
    const std::string full = fixture::make_database(
        {fixture::patterned("Sixteen", 16, 3), fixture::patterned("Line\nbreak", 33, 2), fixture::patterned("", 0, 0)});
    for (std::size_t length = 0; length <= full.size(); ++length) {
        const std::string db = full.substr(0, length);
        EXPECT_EQ(listing_of(db, "cut.PDB"), fixture::oracle_listing(db, "cut.PDB")) << "length " << length;
        for (std::int16_t index = 0; index < 3; ++index) {
            const std::uint32_t record = oracle_be32(db, 78 + 8 * static_cast<std::uint32_t>(index));
            const std::int16_t width = oracle_be16(db, record + 22), height = oracle_be16(db, record + 24);
            const fixture::exported e = fixture::run_export(db, index);
            if (width < 0 || height < 0) {
                EXPECT_EQ(e.result, -1) << "length " << length << ", picture " << index;
                EXPECT_EQ(e.console, "Error! - Image " + std::to_string(index) + " has an invalid size (" +
                                         std::to_string(width) + " x " + std::to_string(height) + ").\n");
                EXPECT_EQ(e.disk.files.count("out.bmp"), 0u);
                continue;
            }
            const std::string expected = fixture::expected_bmp(db, index);
            EXPECT_EQ(e.result, 0) << "length " << length << ", picture " << index;
            EXPECT_EQ(e.console, "File out.bmp has been written (" + std::to_string(expected.size()) + " bytes).\n\n");
            EXPECT_EQ(e.disk.files.at("out.bmp"), expected) << "length " << length << ", picture " << index;
        }
    }
}

// A sparse file one byte longer than 4 GiB, holding only the bytes put into it.
class FilePast4GiB : public testing::Test {
protected:
    static constexpr std::uint64_t four_gib = std::uint64_t{1} << 32;

    void SetUp() override {
        folder_ = fixture::make_temp_folder("framix-huge-");
        path_ = folder_ / "huge.PDB";
        std::ofstream out(path_, std::ios::binary);
        for (const auto& [at, bytes] : placed_bytes()) {
            out.seekp(static_cast<std::streamoff>(at));
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        out.close();
        std::error_code size_error;
        if (!out || fs::file_size(path_, size_error) != four_gib + 1)
            GTEST_SKIP() << "this file system holds no sparse file past 4 GiB";
    }
    void TearDown() override {
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    static std::string be(std::uint32_t value, int bytes) {
        std::string s;
        for (int i = bytes - 1; i >= 0; --i) s.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        return s;
    }

    // Picture 0's record starts 16 bytes before 2^32, so its name offset, width and height
    // wrap to the start of the file, and its rows to 0x200. Picture 1's record is ordinary, but
    // its rows start 6 bytes before 2^32: row 0 runs on past 2^32 to the last byte and beyond
    // it, row 1 wraps to position 2.
    static std::vector<std::pair<std::uint64_t, std::string>> placed_bytes() {
        return {
            {0, be(0x310, 4)},                     // picture 0: name offset
            {6, be(16, 2) + be(2, 2)},             //            width, height
            {10, "rowthree"},
            {76, be(2, 2) + be(0xFFFFFFF0, 4) + be(1, 4) + be(0x100, 4) + be(2, 4)},
            {0x100 + 8, be(0xFFFFFEFA, 4) + be(16, 4) + be(0x220, 4)},
            {0x100 + 22, be(64, 2) + be(3, 2)},
            {0x200, "\x12\x34\x56\x78"},
            {0x300, std::string("Wrapped\0", 8)},
            {0x320, std::string("Straddling\0", 11)},
            {0xFFFFFFF8, be(0x210, 4) + be(32, 4)},  // picture 0: data offset, data size
            {four_gib, "\xAB"},
        };
    }

    fs::path folder_, path_;
};

// Read through the program's own file access, which a 32-bit file offset would break.
TEST_F(FilePast4GiB, PositionsWrapAt2To32) {
    const framix::session_files files = framix::disk_session_files();
    const auto file = files.open_database(path_.string());
    ASSERT_TRUE(file);
    framix::db_stream db = framix::open_db_stream(*file);
    std::ostringstream listing;
    EXPECT_EQ(framix::list_directory(db, "huge.PDB", listing), 2);
    EXPECT_EQ(listing.str(),
              "\n---------------------------------------------\n\n Directory of file huge.PDB ( 2 records )\n\n"
              "    0: (32 bytes, 16 x 2)\n       Wrapped\n\n"
              "    1: (16 bytes, 64 x 3)\n       Straddling\n\n");

    fixture::memory_disk disk;
    const framix::output_files out = fixture::memory_files(disk).output;
    std::ostringstream console;
    ASSERT_EQ(framix::export_picture("zero.bmp", db, 0, out, console), 0);
    ASSERT_EQ(framix::export_picture("one.bmp", db, 1, out, console), 0);
    EXPECT_EQ(console.str(), "File zero.bmp has been written (70 bytes).\n\n"
                             "File one.bmp has been written (86 bytes).\n\n");
    using fixture::le32;
    const auto headers = [&](std::uint32_t bf_size, std::uint32_t width, std::uint32_t height) {
        return "BM" + le32(bf_size) + le32(0) + le32(62) + le32(40) + le32(width) + le32(height) +
               std::string("\1\0\1\0", 4) + le32(0) + le32(0) + le32(300) + le32(300) + le32(0) + le32(0) +
               std::string("\xC2\xE2\x9C\0\0\0\0\0", 8);
    };
    EXPECT_EQ(disk.files.at("zero.bmp"), headers(32 + 62 + 2 * 2, 16, 2) + std::string("\x56\x78\0\0\x12\x34\0\0", 8));
    // Row 0: the 6 bytes before 2^32, the byte at 2^32, then one past the end of the file.
    EXPECT_EQ(disk.files.at("one.bmp"),
              headers(16 + 62, 64, 3) + "rowthree" + std::string("\x03\x10\0\0\0\x10\0\x02", 8) +
                  std::string("\x02\x10\0\0\0\x20\xAB\xFF", 8));
}

}  // namespace
