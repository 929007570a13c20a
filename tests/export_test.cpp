// The BMP export, checked against a BMP built here byte by byte from the database.
#include <gtest/gtest.h>

#include <sstream>

#include "bitmap/bitmap.h"
#include "memory_files.h"
#include "oracle.h"
#include "case_name.h"
#include "pdb_builder.h"

namespace {

using fixture::make_database;
using fixture::patterned;
using fixture::put_be16;
using fixture::put_be32;
using fixture::expected_bmp;
using fixture::le32;

using fixture::exported;
using fixture::run_export;

std::string written(std::size_t bytes) {
    return "File out.bmp has been written (" + std::to_string(bytes) + " bytes).\n\n";
}

struct size_case {
    std::int16_t width, height;
    std::size_t file_size;
    std::uint32_t bf_size;
};

class ExportSize : public testing::TestWithParam<size_case> {};

TEST_P(ExportSize, WritesHeadersAndFilledRows) {
    const size_case& c = GetParam();
    const std::string db = make_database({patterned("pic", c.width, c.height)});
    const exported e = run_export(db, 0);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.console, written(c.file_size));
    const std::string& bmp = e.disk.files.at("out.bmp");
    EXPECT_EQ(bmp.size(), c.file_size);
    EXPECT_EQ(bmp.substr(2, 4), le32(c.bf_size));
    EXPECT_EQ(bmp, expected_bmp(db, 0));
    // The parts the page uses give the same: the layout's length and the BMP itself.
    framix::picture_header header;
    header.width = c.width;
    header.height = c.height;
    EXPECT_EQ(framix::layout_of(header).file_length, c.file_size);
    EXPECT_EQ(framix::export_refusal(header, 0), "");
    std::istringstream in(db);
    framix::db_stream stream = framix::open_db_stream(*in.rdbuf());
    std::ostringstream alone;
    framix::write_bmp(alone, stream, framix::read_picture_header(stream, 0));
    EXPECT_EQ(alone.str(), bmp);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExportSize,
    testing::Values(size_case{16, 10, 102, 102},      // 2 stored bytes a row, 2 of fill
                    size_case{1, 1, 66, 66},
                    size_case{0, 7, 62, 62},          // no bytes in a row at all
                    size_case{5, 0, 62, 62},          // no rows
                    size_case{17, 3, 74, 74},         // 4 stored bytes, no fill
                    size_case{33, 3, 86, 86},         // 6 stored bytes, 2 of fill
                    size_case{160, 160, 3262, 3262},
                    size_case{40, 24, 254, 254},
                    // More rows than one read takes, so rows cross from one read to the next.
                    size_case{4000, 3000, 62 + 3000 * 500, 62 + 3000 * 500},
                    size_case{2000, 5000, 62 + 5000 * 252, 62 + 5000 * 252}));

// A damaged record, and what the export must make of it.
struct damage_case {
    const char* what;
    std::int16_t width, height;
    void (*damage)(std::string& db, std::uint32_t record);
};

class DamagedExport : public testing::TestWithParam<damage_case> {};

TEST_P(DamagedExport, FollowsTheRecordAsItStands) {
    const damage_case& c = GetParam();
    std::string db = make_database({patterned("pic", c.width, c.height)});
    c.damage(db, fixture::record_offset(db, 0));
    const std::string expected = expected_bmp(db, 0);
    const exported e = run_export(db, 0);
    EXPECT_EQ(e.result, 0) << c.what;
    EXPECT_EQ(e.console, written(expected.size())) << c.what;
    EXPECT_EQ(e.disk.files.at("out.bmp"), expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedExport,
    testing::Values(
        // bfSize follows the data size; the rows follow width and height.
        damage_case{"data size larger than the rows", 16, 10,
                    [](std::string& db, std::uint32_t r) { put_be32(db, r + 12, 1000); }},
        damage_case{"data size 0xFFFFFFFF wraps bfSize", 160, 4,
                    [](std::string& db, std::uint32_t r) { put_be32(db, r + 12, 0xFFFFFFFF); }},
        damage_case{"database ends inside the rows", 160, 160,
                    [](std::string& db, std::uint32_t r) { db.resize(r + 40 + 1000); }},
        damage_case{"database ends inside rows that span reads", 4000, 3000,
                    [](std::string& db, std::uint32_t r) { db.resize(r + 40 + 600000); }},
        damage_case{"rows wholly past the end", 33, 5,
                    [](std::string& db, std::uint32_t r) { put_be32(db, r + 8, 0x40000000); }},
        // The rows start 2 rows before 2^32: rows 0 and 1 lie past the end, row 2 wraps to 0.
        damage_case{"row positions wrap at 2^32", 4000, 3000,
                    [](std::string& db, std::uint32_t r) { put_be32(db, r + 8, 0u - r - 2 * 500); }},
        // Row 0 starts half a row before 2^32 and runs on past it without wrapping.
        damage_case{"a row straddles 2^32", 160, 160,
                    [](std::string& db, std::uint32_t r) { put_be32(db, r + 8, 0u - r - 10); }}),
    fixture::case_name());

// Where a picture's rows end as the export reads them, which says whether a file misses some.
struct rows_end_case {
    const char* what;
    std::int16_t width, height;
    std::uint32_t start;
    std::uint64_t end;
};

class RowsEnd : public testing::TestWithParam<rows_end_case> {};

TEST_P(RowsEnd, IsWhereTheLastRowReadEnds) {
    const rows_end_case& c = GetParam();
    framix::picture_header p;
    p.record_offset = 100;
    p.data_offset = c.start - 100;
    p.width = c.width;
    p.height = c.height;
    EXPECT_EQ(framix::rows_end(p), c.end) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RowsEnd,
    testing::Values(
        rows_end_case{"rows one after another", 16, 100, 1000, 1200},
        rows_end_case{"a row of whole words", 17, 3, 1000, 1012},
        rows_end_case{"one row", 16, 1, 1000, 1002},
        rows_end_case{"no rows: 0 by 0 far past the end", 0, 0, 1000000000, 0},
        rows_end_case{"no rows: no height", 160, 0, 1000000000, 0},
        rows_end_case{"no rows: no width", 0, 160, 1000000000, 0},
        rows_end_case{"rows up to 2^32 exactly", 16, 100, 0u - 200, 0x100000000},
        // 26 rows before the wrap, the last across 2^32; the other 74 from position 1.
        rows_end_case{"rows that wrap at 2^32", 16, 100, 0u - 51, 0x100000001}),
    fixture::case_name());

TEST(Export, RefusesANegativeSizeBeforeTouchingTheOutput) {
    for (auto [width, height] : {std::pair{-1, 10}, std::pair{16, -1}, std::pair{-32768, -2}}) {
        std::string db = make_database({patterned("pic", 16, 10)});
        put_be16(db, fixture::record_offset(db, 0) + 22, static_cast<std::uint16_t>(width));
        put_be16(db, fixture::record_offset(db, 0) + 24, static_cast<std::uint16_t>(height));
        const exported e = run_export(db, 0);
        EXPECT_EQ(e.result, -1);
        EXPECT_EQ(e.console, "Error! - Image 0 has an invalid size (" + std::to_string(width) + " x " +
                                 std::to_string(height) + ").\n");
        framix::picture_header header;
        header.width = static_cast<std::int16_t>(width);
        header.height = static_cast<std::int16_t>(height);
        EXPECT_EQ(framix::export_refusal(header, 0) + "\n", e.console);
        EXPECT_EQ(e.disk.files.count("out.bmp"), 0u);
    }
}

TEST(Export, RefusesToWriteOverTheDatabase) {
    const std::string db = make_database({patterned("pic", 16, 10)});
    const exported e = run_export(db, 0, "db");
    EXPECT_EQ(e.result, -1);
    EXPECT_EQ(e.console, "Error! - Can't write file db.\n");
    EXPECT_EQ(e.disk.files.at("db"), db);
}

TEST(Export, ReportsAnOutputThatCannotBeCreated) {
    fixture::memory_disk disk;
    disk.files["db"] = make_database({patterned("pic", 16, 10)});
    disk.unwritable.insert("locked.bmp");
    const framix::session_files files = fixture::memory_files(disk);
    const auto file = files.open_database("db");
    framix::db_stream stream = framix::open_db_stream(*file);
    std::ostringstream console;
    EXPECT_EQ(framix::export_picture("locked.bmp", stream, 0, files.output, console), -1);
    EXPECT_EQ(console.str(), "Error! - Can't write file locked.bmp.\n");
}

// The export never relies on where the stream stands: after a listing or another export the
// same picture gives the same file.
TEST(Export, DoesNotDependOnEarlierReads) {
    const std::string db = make_database({patterned("a", 160, 160), patterned("b", 33, 9)});
    fixture::memory_disk disk;
    disk.files["db"] = db;
    const framix::session_files files = fixture::memory_files(disk);
    const auto file = files.open_database("db");
    framix::db_stream stream = framix::open_db_stream(*file);
    std::ostringstream console;
    framix::export_picture("first.bmp", stream, 1, files.output, console);
    framix::export_picture("other.bmp", stream, 0, files.output, console);
    framix::list_directory(stream, "db", console);
    framix::export_picture("again.bmp", stream, 1, files.output, console);
    EXPECT_EQ(disk.files.at("again.bmp"), disk.files.at("first.bmp"));
    EXPECT_EQ(disk.files.at("first.bmp"), expected_bmp(db, 1));
}

TEST(WriteLe32, LeastSignificantByteFirst) {
    std::ostringstream out;
    framix::write_le32(out, 0x12345678);
    framix::write_le32(out, 0xFFFFFFFE);
    EXPECT_EQ(out.str(), "\x78\x56\x34\x12\xFE\xFF\xFF\xFF");
}

}  // namespace
