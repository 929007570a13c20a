// The big-endian readers, the database stream's windows and the directory listing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "oracle.h"
#include "bitmap/bitmap.h"
#include "database/database.h"
#include "memory_files.h"
#include "program/real_session.h"
#include "case_name.h"
#include "pdb_builder.h"
#include "temp_folder.h"

namespace {

using fixture::make_database;
using fixture::patterned;
using fixture::put_be16;
using fixture::put_be32;

// One row of the table: both readers are run at `position` on the same `bytes`. A position at or
// past the end is allowed, and `be16` is signed while `be32` is not, so a missing field is -1 to
// one and 0xFFFFFFFF to the other.
struct reader_case {
    std::string bytes;
    std::uint32_t position;
    std::int16_t be16;
    std::uint32_t be32;
};

class Readers : public testing::TestWithParam<reader_case> {};

// Both values are read through one stream, the 32-bit one from the same position again, so the
// second check also shows that a read goes by the position it is given and not by where the last
// one stopped.
TEST_P(Readers, GiveTheirEndOfFileValues) {
    const reader_case& c = GetParam();
    std::stringbuf file(c.bytes, std::ios::in);
    framix::db_stream db = framix::open_db_stream(file);
    EXPECT_EQ(framix::read_be16_at(db, c.position), c.be16);
    EXPECT_EQ(framix::read_be32_at(db, c.position), c.be32);
}

// A missing byte counts as 0xFF in a 32-bit field: at position 2 of four bytes, 56 78 is followed
// by FF FF. A field that starts at 0xFFFFFFFF does not run on to the start of the file, or the
// 32-bit value there would be 0xFF123456. A stored FF FF reads as -1 too, so that value alone does
// not tell a caller that the file has ended. Strings holding NUL bytes are given their length, as
// a plain literal would stop at the first one.
INSTANTIATE_TEST_SUITE_P(
    Table, Readers,
    testing::Values(reader_case{"\x12\x34\x56\x78", 0, 0x1234, 0x12345678},
                    reader_case{"\x12\x34\x56\x78", 2, 0x5678, 0x5678FFFF},
                    // A 16-bit field cut short is -1, not its first byte followed by 0xFF.
                    reader_case{"\x12\x34\x56\x78", 3, -1, 0x78FFFFFF},
                    reader_case{"\x12\x34\x56\x78", 4, -1, 0xFFFFFFFF},
                    reader_case{"\x12\x34\x56\x78", 0xFFFFFFFF, -1, 0xFFFFFFFF},
                    reader_case{"", 0, -1, 0xFFFFFFFF},
                    reader_case{std::string("\xFF\xFF\x00\x00", 4), 0, -1, 0xFFFF0000},
                    reader_case{std::string("\x80\x00\x00\x01", 4), 0, -32768, 0x80000001},
                    reader_case{std::string("\x7F\xFF", 2), 0, 32767, 0x7FFFFFFF}));

// Test bytes whose value depends on their place. With i * 7 alone the pattern would repeat every
// 256 bytes; i / 256 moves each such run on by one, so byte 0 is 0 and byte 256 is 1.
std::string counting_bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return s;
}

// Reads in any order, across the edges of the stream's windows, see the file's own bytes.
TEST(DatabaseStream, ReadsAnywhereMatchTheFile) {
    const std::string bytes = counting_bytes(300000);
    std::stringbuf file(bytes, std::ios::in);
    framix::db_stream db = framix::open_db_stream(file);
    // The order jumps back and forth on purpose, so that a window already loaded cannot simply be
    // read onwards. 65534, 65535, 131071 and 196607 start just before a multiple of 64 KiB and run
    // over it; 299996 is the last position with four whole bytes.
    for (std::uint32_t at : {65534u, 0u, 131071u, 65535u, 299996u, 70000u, 3u, 196607u, 299999u}) {
        std::uint32_t expected = 0;
        for (std::uint32_t i = 0; i < 4; ++i) {
            // Bytes past the end count as 0xFF: at 299999 one byte, 0xAC, is left and the value is
            // 0xACFFFFFF. The cast to unsigned char matters where char is signed, since a byte
            // from 0x80 up would otherwise widen with its upper bits set and spoil the bytes
            // already gathered.
            const std::uint32_t b = at + i < bytes.size() ? static_cast<unsigned char>(bytes[at + i]) : 0xFF;
            expected = (expected << 8) | b;
        }
        EXPECT_EQ(framix::read_be32_at(db, at), expected) << "at " << at;
    }
    // The same for block reads: 65000 runs over the edge at 65536, and 299000 has 1000 bytes left,
    // so the other 4000 must come back as 0xFF.
    for (std::uint32_t at : {0u, 65000u, 299000u, 100u}) {
        std::string block(5000, '\0');
        framix::db_seek(db, at);
        framix::db_read(db, reinterpret_cast<unsigned char*>(block.data()), block.size());
        std::string expected = bytes.substr(at, block.size());
        // substr stops at the end of the file, and resize fills the rest with the value a read
        // past the end gives.
        expected.resize(block.size(), '\xFF');
        EXPECT_EQ(block, expected) << "at " << at;
    }
}

// Every listing reads the file afresh: a file changed between two turns shows its new content.
TEST(DatabaseStream, SeesTheFileAsItIsNow) {
    std::stringbuf file(make_database({patterned("before", 16, 2)}), std::ios::in);
    framix::db_stream db = framix::open_db_stream(file);
    std::ostringstream first, second;
    framix::list_directory(db, "T", first);
    // The content is exchanged under the open stream, which is not told of it. A window kept from
    // the first listing would still show "before" and a count of one.
    file.str(make_database({patterned("after", 32, 3), patterned("new", 8, 1)}));
    EXPECT_EQ(framix::list_directory(db, "T", second), 2);
    EXPECT_NE(first.str().find("before"), std::string::npos);
    EXPECT_NE(second.str().find("       after\n"), std::string::npos);
    // A row takes whole 16-bit words, so 8 pixels take 2 bytes and not 1.
    EXPECT_NE(second.str().find("    1: (2 bytes, 8 x 1)\n"), std::string::npos);
}

// What list_directory returns and what it prints, kept together so that a test can check one
// against the other.
struct listing {
    std::int16_t count;
    std::string text;
};

// Lists `bytes` through a stream opened for this call alone, so nothing read earlier can affect
// the result. The name appears only in the heading; header() expects the default one.
listing list(const std::string& bytes, const std::string& name = "VeskPics.PDB") {
    std::stringbuf file(bytes, std::ios::in);
    framix::db_stream db = framix::open_db_stream(file);
    std::ostringstream out;
    const std::int16_t count = framix::list_directory(db, name, out);
    return {count, out.str()};
}

// The file on disk rewritten in place between two turns: first with other pictures, each
// listing spanning every window the stream holds, then shorter than before. The next listing
// and export see only the new bytes, wherever the earlier reads had left the file.
TEST(DatabaseStream, SeesAFileRewrittenOnDisk) {
    const std::filesystem::path folder = fixture::make_temp_folder("framix-rewritten-");
    const std::string path = (folder / "VeskPics.PDB").string();
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before anything reads it. Truncating keeps the same file, which `db` still has open; a new
    // file moved into its place would not test that.
    const auto write = [&](const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    };
    std::vector<fixture::picture> renamed;
    // Widths run from 161 down to 98, so the data sizes change as well as the names: 161 pixels
    // take 11 words, 22 bytes a row, where the 160 of the first version take 20. Records therefore
    // move, and an old window would give wrong fields and not just old names.
    for (int i = 0; i < 64; ++i) renamed.push_back(patterned("renamed " + std::to_string(i), 161 - i, 160));
    const std::string versions[] = {
        make_database(std::vector<fixture::picture>(64, patterned("before", 160, 160))),
        make_database(renamed),
        make_database({patterned("after", 32, 3), patterned("new", 8, 1)})};
    // 64 pictures of 3200 bytes are 204800 bytes, more than the 196608 of three 64 KiB windows.
    // Smaller pictures could leave the whole file in the windows and weaken the test.
    ASSERT_GT(versions[0].size(), 3 * 64 * 1024u);
    // The file has to exist before it can be opened; the first turn of the loop writes the same
    // version again.
    write(versions[0]);
    const framix::session_files files = framix::disk_session_files();
    const auto file = files.open_database(path);
    ASSERT_TRUE(file);
    framix::db_stream db = framix::open_db_stream(*file);
    // One `db` serves all the versions. Opening it anew in each turn would drop its windows and
    // leave nothing to test.
    for (const std::string& version : versions) {
        write(version);
        std::ostringstream listed, console;
        framix::list_directory(db, "T", listed);
        // The expected text comes from a new stream over the same bytes in memory, so a difference
        // can only come from the file access or from what `db` kept.
        EXPECT_EQ(listed.str(), list(version, "T").text);
        // A new disk for each turn, so that out.bmp cannot be left over from the version before.
        // Picture 1 is exported because all three versions have one.
        fixture::memory_disk disk;
        ASSERT_EQ(framix::export_picture("out.bmp", db, 1, fixture::memory_files(disk).output, console), 0);
        EXPECT_EQ(disk.files.at("out.bmp"), fixture::expected_bmp(version, 1));
    }
    // Closed before the folder is removed, since on Windows a file still open can keep its folder
    // from being deleted. `db` must not be read after this.
    EXPECT_TRUE(files.close_database(*file));
    std::filesystem::remove_all(folder);
}

// A file that delivers its bytes from memory and counts them.
class counted_reads : public std::stringbuf {
public:
    explicit counted_reads(const std::string& bytes) : std::stringbuf(bytes, std::ios::in) {}
    std::uint64_t delivered = 0;

protected:
    // Counts what was delivered, not what was asked for, so a request that runs past the end adds
    // only the bytes there were. Reads of single characters are taken straight from the buffer and
    // do not pass through here; the lower bound in the test below would fail if the stream read
    // that way.
    std::streamsize xsgetn(char* to, std::streamsize count) override {
        const std::streamsize got = std::stringbuf::xsgetn(to, count);
        delivered += static_cast<std::uint64_t>(got);
        return got;
    }
};

// The record list, the record being read and the next one each keep a window of their own, so a
// listing reads the file about once, however many pictures it holds.
TEST(DatabaseStream, ListingReadsTheFileAboutOnce) {
    const std::string bytes = make_database(std::vector<fixture::picture>(8192, patterned("p", 160, 160)));
    counted_reads file(bytes);
    framix::db_stream db = framix::open_db_stream(file);
    std::ostringstream out;
    EXPECT_EQ(framix::list_directory(db, "T", out), 8192);
    // The file may be left unread by at most one picture's data, 160 / 8 * 160 = 3200 bytes, and
    // read twice by at most four windows, 262144 bytes. Loading a window anew for each of the 8192
    // records would deliver about 512 MiB.
    EXPECT_GE(file.delivered, bytes.size() - 3200);
    EXPECT_LE(file.delivered, bytes.size() + 4 * 64 * 1024);
}

// The count is passed as text, so that a negative one can be given as it is printed.
std::string header(const std::string& count) {
    return "\n---------------------------------------------\n"
           "\n Directory of file VeskPics.PDB ( " + count + " records )\n\n";
}

TEST(Directory, ListsEveryPicture) {
    const std::string db = make_database({patterned("Checkerboard", 160, 160), patterned("Tiny", 40, 24)});
    const listing l = list(db);
    EXPECT_EQ(l.count, 2);
    // 160 pixels are 20 bytes a row, and 160 rows make 3200. 40 pixels fill 5 bytes, rounded up to
    // 6, and 24 rows make 144.
    EXPECT_EQ(l.text,
              "\n---------------------------------------------\n"
              "\n Directory of file VeskPics.PDB ( 2 records )\n\n"
              "    0: (3200 bytes, 160 x 160)\n"
              "       Checkerboard\n\n"
              "    1: (144 bytes, 40 x 24)\n"
              "       Tiny\n\n");
    EXPECT_EQ(list(db).text, l.text) << "a second listing of an unchanged file";
}

struct count_case {
    std::uint16_t stored;
    std::int16_t count;
};

class RecordCount : public testing::TestWithParam<count_case> {};

// The record count is the 16-bit field at byte 76, just before the record list at 78. The database
// holds no records, so a negative count taken as 65535 or 32768 would print entries after the
// heading.
TEST_P(RecordCount, IsSignedAndBoundsTheListing) {
    std::string db = make_database({});
    put_be16(db, 76, GetParam().stored);
    const listing l = list(db);
    EXPECT_EQ(l.count, GetParam().count);
    EXPECT_EQ(l.text, header(std::to_string(GetParam().count)));
}

INSTANTIATE_TEST_SUITE_P(Table, RecordCount,
                         testing::Values(count_case{0, 0}, count_case{0xFFFF, -1},
                                         count_case{0x8000, -32768}));

TEST(Directory, FileTooShortForTheCountListsNothing) {
    // The count lies in bytes 76 and 77. With 77 bytes its first byte, 0, is still there, yet the
    // count must be -1 and not 0x00FF, which would list 255 records.
    for (std::size_t size : {0, 50, 76, 77}) {
        const listing l = list(make_database({patterned("a", 16, 1)}).substr(0, size));
        EXPECT_EQ(l.count, -1) << size;
        EXPECT_EQ(l.text, header("-1")) << size;
    }
}

TEST(Directory, OneRecordStillSaysRecords) {
    EXPECT_EQ(list(make_database({patterned("a", 16, 1)})).text,
              header("1") + "    0: (2 bytes, 16 x 1)\n       a\n\n");
}

TEST(Directory, IndexIsRightAlignedInTwoColumnsAtLeast) {
    // 10001 pictures make 10000 the last index. They have no pixels, which keeps the database
    // small.
    const std::vector<fixture::picture> many(10001, fixture::picture{"p", 0, 0, ""});
    const std::string text = list(make_database(many)).text;
    // Three spaces come before a field two wide, so 0 and 10 end in the same column, while 100 and
    // above push the rest of the line to the right. The newline put in front ties each match to
    // the start of a line.
    for (const char* index : {"    0", "    9", "   10", "   99", "   100", "   9999", "   10000"})
        EXPECT_NE(text.find(std::string("\n").append(index).append(": (0 bytes, 0 x 0)\n       p\n\n")), std::string::npos)
            << index;
}

// One picture record damaged by `damage`, and the two lines the listing must show for it.
struct picture_case {
    // Also the source of the test's name: case_name turns what is no letter or digit into '_' and
    // adds the index, so the first case is data_size_40000_0.
    const char* what;
    // A plain function pointer, so the lambdas in the table can capture nothing. The database
    // comes by reference because some cases lengthen it or cut it short; `record` is the position
    // of the picture's record in the file.
    void (*damage)(std::string& db, std::uint32_t record);
    std::string lines;
};

class DamagedPicture : public testing::TestWithParam<picture_case> {};

TEST_P(DamagedPicture, ShowsWhatTheReadersGive) {
    std::string db = make_database({patterned("Name", 16, 10)});
    // The record's position is looked up before the damage is done, as some cases overwrite the
    // list entry that holds it.
    GetParam().damage(db, fixture::record_offset(db, 0));
    EXPECT_EQ(list(db).text, header("1") + GetParam().lines) << GetParam().what;
}

// Gives the record a new name. The field at record + 16 holds the name's offset from the record,
// not from the start of the file, and has to be worked out before the name is appended. No NUL is
// added: a case that wants one puts it in `name`.
void set_name(std::string& db, std::uint32_t record, const std::string& name) {
    // The name goes at the end of the file, where it cannot run into anything else.
    put_be32(db, record + 16, static_cast<std::uint32_t>(db.size() - record));
    db += name;
}

// The data size is shown as the low 16 bits, signed: 40000 gives 40000 - 65536 = -25536, and 70000
// gives 4464. A name ends at a NUL, after a newline, which is itself printed, after 98 bytes or at
// the end of the file, whichever comes first.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedPicture,
    testing::Values(
        picture_case{"data size 40000", [](std::string& db, std::uint32_t r) { put_be32(db, r + 12, 40000); },
                     "    0: (-25536 bytes, 16 x 10)\n       Name\n\n"},
        picture_case{"data size 70000", [](std::string& db, std::uint32_t r) { put_be32(db, r + 12, 70000); },
                     "    0: (4464 bytes, 16 x 10)\n       Name\n\n"},
        picture_case{"data size 65536", [](std::string& db, std::uint32_t r) { put_be32(db, r + 12, 65536); },
                     "    0: (0 bytes, 16 x 10)\n       Name\n\n"},
        picture_case{"width 0xFFFF", [](std::string& db, std::uint32_t r) { put_be16(db, r + 22, 0xFFFF); },
                     "    0: (20 bytes, -1 x 10)\n       Name\n\n"},
        picture_case{"name starts with NUL",
                     [](std::string& db, std::uint32_t r) { set_name(db, r, std::string("\0abc", 4)); },
                     "    0: (20 bytes, 16 x 10)\n       \n\n"},
        picture_case{"name of 120 bytes and no NUL",
                     [](std::string& db, std::uint32_t r) { set_name(db, r, std::string(120, 'n')); },
                     "    0: (20 bytes, 16 x 10)\n       " + std::string(98, 'n') + "\n\n"},
        picture_case{"name with a newline before its NUL",
                     [](std::string& db, std::uint32_t r) { set_name(db, r, std::string("ab\ncd\0", 6)); },
                     "    0: (20 bytes, 16 x 10)\n       ab\n\n\n"},
        picture_case{"name with a newline, held in a window",
                     [](std::string& db, std::uint32_t r) {
                         // The z's make 106 bytes from the start of the name, so 98 can be taken
                         // from the window at once. In the case before, the file ends after 6.
                         set_name(db, r, std::string("ab\ncd\0", 6) + std::string(100, 'z'));
                     },
                     "    0: (20 bytes, 16 x 10)\n       ab\n\n\n"},
        // Fewer than 98 bytes before the window's edge: the name is read byte by byte.
        picture_case{"name of 120 bytes across a window's edge",
                     [](std::string& db, std::uint32_t r) {
                         // Done before set_name, which puts the name at the end: it then starts at
                         // 65531, with 5 bytes before the edge at 65536 and the rest after it.
                         db.resize(64 * 1024 - 5, '\0');
                         set_name(db, r, std::string(120, 'n'));
                     },
                     "    0: (20 bytes, 16 x 10)\n       " + std::string(98, 'n') + "\n\n"},
        picture_case{"name with a NUL inside",
                     [](std::string& db, std::uint32_t r) { set_name(db, r, std::string("ab\0cd\n", 6)); },
                     "    0: (20 bytes, 16 x 10)\n       ab\n\n"},
        picture_case{"name running into the end of the file",
                     [](std::string& db, std::uint32_t r) { set_name(db, r, "tail"); },
                     "    0: (20 bytes, 16 x 10)\n       tail\n\n"},
        picture_case{"name past the end of the file",
                     [](std::string& db, std::uint32_t r) { put_be32(db, r + 16, 0x10000); },
                     "    0: (20 bytes, 16 x 10)\n       \n\n"},
        picture_case{"file ends after the first byte of width",
                     [](std::string& db, std::uint32_t r) { db.resize(r + 23); },
                     "    0: (20 bytes, -1 x -1)\n       \n\n"},
        picture_case{"record wholly past the end",
                     [](std::string& db, std::uint32_t) { put_be32(db, 78, 0x7FFFFFFF); },
                     "    0: (-1 bytes, -1 x -1)\n       \n\n"},
        // 0xFFFFFFF0 + 16 wraps to position 0, + 22 to 6, + 24 to 8: the fields come from the
        // file's first bytes, and the name from 0xFFFFFFF0 + 0x20 = 0x10.
        picture_case{"positions wrap at 2^32",
                     [](std::string& db, std::uint32_t) {
                         // The list entry for picture 0, so its record now starts 16 bytes before
                         // 2^32. The data size, at 0xFFFFFFFC, does not wrap and lies past the end
                         // of the file, hence -1 bytes.
                         put_be32(db, 78, 0xFFFFFFF0);
                         put_be32(db, 0, 0x20);
                         put_be16(db, 6, 160);
                         put_be16(db, 8, 16);
                         // Eight bytes replace eight, so the count at 76 and the list at 78 stay
                         // where they are.
                         db.replace(16, 8, std::string("wrapped\0", 8));
                     },
                     "    0: (-1 bytes, 160 x 16)\n       wrapped\n\n"}),
    fixture::case_name());

}  // namespace
