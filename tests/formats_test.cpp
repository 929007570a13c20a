// The table of formats, the row reader every writer reads through, and the SVG's own text (its
// pixels are rendered and compared by svg_renders_independently).
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap/formats.h"
#include "bitmap/rows.h"
#include "pdb_builder.h"

namespace {

using fixture::make_database;
using fixture::patterned;

const framix::picture_format& svg() { return *framix::format_named("svg"); }

// A row of `width` pixels, set where `set` says.
std::string row_of(int width, const std::string& set) {
    std::string row(fixture::row_bytes(width), '\0');
    for (std::size_t x = 0; x < set.size(); ++x)
        if (set[x] == '#') row[x / 8] = static_cast<char>(static_cast<unsigned char>(row[x / 8]) | (0x80 >> (x % 8)));
    return row;
}

std::string svg_of(const std::string& database, const framix::picture_choice& choice = {}) {
    std::istringstream in(database);
    framix::db_stream db = framix::open_db_stream(*in.rdbuf());
    std::ostringstream out;
    svg().write(out, db, framix::read_picture_header(db, 0), choice, nullptr);
    return out.str();
}

// The path's rectangles, each as its left, top, width and height, from the relative moves.
std::vector<std::vector<long>> rectangles(const std::string& text) {
    const std::string path = text.substr(text.find(" d=\"") + 4);
    std::vector<std::vector<long>> found;
    long x = 0;
    long y = 0;
    const std::regex rectangle(R"(m(-?\d+) (-?\d+)h(\d+)v(\d+)h-(\d+)z)");
    for (auto it = std::sregex_iterator(path.begin(), path.begin() + static_cast<long>(path.find('"')), rectangle);
         it != std::sregex_iterator(); ++it) {
        x += std::stol((*it)[1]);
        y += std::stol((*it)[2]);
        EXPECT_EQ((*it)[3], (*it)[5]) << "a rectangle that does not close";
        found.push_back({x, y, std::stol((*it)[3]), std::stol((*it)[4])});
    }
    return found;
}

TEST(Formats, EachRowIsAFormatOfItsOwnTheConsolesFirst) {
    const auto formats = framix::picture_formats();
    ASSERT_GE(formats.size(), 3u);
    EXPECT_EQ(&formats.front(), &framix::bmp_format());
    EXPECT_EQ(framix::bmp_format().name, "bmp");
    std::set<std::string_view> names, extensions, types, endings;
    for (const framix::picture_format& f : formats) {
        EXPECT_EQ(framix::format_named(f.name), &f);
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        EXPECT_TRUE(extensions.insert(f.extension).second) << f.name;
        EXPECT_TRUE(types.insert(f.mime_type).second) << f.name;
        EXPECT_TRUE(endings.insert(f.zip_ending).second) << f.name;
        // A picture's file name leaves room for the console's extension, which every one's is as long as.
        EXPECT_EQ(f.extension.size(), framix::bmp_format().extension.size()) << f.name;
        EXPECT_EQ(f.extension.substr(1), f.name);
        EXPECT_TRUE(f.zip_ending.ends_with(".zip")) << f.name;
        // A format that deflates its data is stored in a zip, which would deflate it again for nothing.
        EXPECT_EQ(f.in_zip, f.deflates ? framix::zip_method::stored : framix::zip_method::deflated) << f.name;
    }
    EXPECT_EQ(framix::format_named("BMP"), nullptr);
    EXPECT_EQ(framix::format_named(""), nullptr);
    EXPECT_EQ(framix::format_choices(), "bmp, png or svg");
    EXPECT_FALSE(framix::bmp_format().chosen);
    EXPECT_TRUE(svg().chosen);
}

TEST(Formats, PicturesOfPixelsRefuseWhatHasNone) {
    struct refusal_case {
        std::int16_t width, height;
        std::string bmp, pixels;
    };
    for (const refusal_case& c : {refusal_case{0, 0, "", "Error! - Image 2 has no pixels to show (0 x 0)."},
                                  refusal_case{0, 7, "", "Error! - Image 2 has no pixels to show (0 x 7)."},
                                  refusal_case{9, 0, "", "Error! - Image 2 has no pixels to show (9 x 0)."},
                                  refusal_case{-1, 4, "Error! - Image 2 has an invalid size (-1 x 4).",
                                               "Error! - Image 2 has an invalid size (-1 x 4)."},
                                  refusal_case{1, 1, "", ""}}) {
        framix::picture_header p;
        p.width = c.width;
        p.height = c.height;
        for (const framix::picture_format& f : framix::picture_formats())
            EXPECT_EQ(f.refusal(p, 2), &f == &framix::bmp_format() ? c.bmp : c.pixels) << f.name;
        if (!c.pixels.empty()) {
            EXPECT_EQ(svg_of(make_database({{"pic", c.width, c.height, ""}})), "") << c.width << " x " << c.height;
        }
    }
}

TEST(Formats, ZipsOfEachFormatAreNamedApart) {
    EXPECT_EQ(framix::zip_file_name("VeskPics.PDB", framix::bmp_format()), "VeskPics.zip");
    EXPECT_EQ(framix::zip_file_name("VeskPics.PDB", svg()), "VeskPics-svg.zip");
    EXPECT_EQ(framix::zip_file_name(".pdb", svg()), "pictures-svg.zip");
    EXPECT_EQ(framix::databases_zip_file_name(svg()), "databases-svg.zip");
}

// Rows read either way give the same bytes, across chunks, across the wrap of 32-bit positions
// and past the end of the file; as pixels, the bits past the width are clear.
TEST(Rows, EachOrderGivesTheSameRows) {
    const std::string rows = fixture::pattern_rows(21, 70000);
    std::string db = make_database({{"tall", 21, 30000, rows}});
    db.resize(db.size() - 1000);  // the last rows' bytes past the end
    std::istringstream in(db);
    framix::db_stream stream = framix::open_db_stream(*in.rdbuf());
    const framix::picture_header p = framix::read_picture_header(stream, 0);
    const std::size_t start = p.record_offset + p.data_offset;
    for (const framix::row_bits bits : {framix::row_bits::as_stored, framix::row_bits::pixels}) {
        framix::row_reader down = framix::read_rows(stream, p, framix::row_order::top_first, bits);
        framix::row_reader up = framix::read_rows(stream, p, framix::row_order::bottom_first, bits);
        std::vector<std::string> read_down, read_up(30000);
        for (std::uint32_t r = 0; r < 30000; ++r) {
            const auto row = framix::row_at(down, r);
            read_down.emplace_back(row.begin(), row.end());
        }
        for (std::uint32_t r = 30000; r > 0; --r) {
            const auto row = framix::row_at(up, r - 1);
            read_up[r - 1].assign(row.begin(), row.end());
        }
        EXPECT_TRUE(read_down == read_up);
        for (const std::size_t r : {std::size_t{0}, std::size_t{12345}, std::size_t{29999}}) {
            std::string want(4, '\xFF');
            for (std::size_t i = 0; i < 4 && start + r * 4 + i < db.size(); ++i) want[i] = db[start + r * 4 + i];
            // 21 pixels: the last stored byte's low three bits, and the fourth byte, are no pixels.
            if (bits == framix::row_bits::pixels) {
                want[2] = static_cast<char>(static_cast<unsigned char>(want[2]) & 0xF8);
                want[3] = '\0';
            }
            EXPECT_EQ(read_down[r], want) << "row " << r;
        }
    }
}

TEST(Rows, RowsWhosePositionsWrapAreReadFromTheFilesStart) {
    std::string db = make_database({patterned("far", 16, 4)});
    fixture::put_be32(db, fixture::record_offset(db, 0) + 8, 0u - fixture::record_offset(db, 0) - 4);
    std::istringstream in(db);
    framix::db_stream stream = framix::open_db_stream(*in.rdbuf());
    const framix::picture_header p = framix::read_picture_header(stream, 0);
    for (const framix::row_order order : {framix::row_order::top_first, framix::row_order::bottom_first}) {
        framix::row_reader rows = framix::read_rows(stream, p, order, framix::row_bits::as_stored);
        for (std::uint32_t i = 0; i < 4; ++i) {
            const std::uint32_t r = order == framix::row_order::top_first ? i : 3 - i;
            const auto row = framix::row_at(rows, r);
            // Rows 0 and 1 lie in the last 4 bytes of 2^32, past the file's end; 2 and 3 wrap to its start.
            EXPECT_EQ(std::string(row.begin(), row.end()), r < 2 ? std::string(2, '\xFF') : db.substr((r - 2) * 2, 2)) << r;
        }
    }
    EXPECT_EQ(framix::rows_end(p), 0x100000000u);
}

// Its size in the picture's units, shown at the scale; the ground in the clear colour but where
// that is transparent; each run of set pixels part of a rectangle, a run that goes on at the
// same columns lengthening the one above.
TEST(Svg, DrawsRunsMergedDownwardInThePicturesUnits) {
    const std::vector<std::string> drawing = {
        "##..####..", "##..####..", "##......##", "..........", "#########.",
    };
    std::string rows;
    for (const std::string& row : drawing) rows += row_of(10, row);
    const std::string db = make_database({{"runs", 10, 5, rows}});
    const std::string handheld = svg_of(db, {3, framix::picture_colours::handheld});
    EXPECT_TRUE(handheld.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"15\" "
                                     "viewBox=\"0 0 10 5\""))
        << handheld;
    EXPECT_NE(handheld.find("<rect width=\"10\" height=\"5\" fill=\"#9ce2c2\"/>"), std::string::npos) << handheld;
    EXPECT_NE(handheld.find("<path fill=\"#000000\""), std::string::npos);
    EXPECT_TRUE(handheld.ends_with("</svg>\n"));
    std::vector<std::vector<long>> got = rectangles(handheld);
    std::sort(got.begin(), got.end());
    const std::vector<std::vector<long>> want = {{0, 0, 2, 3}, {0, 4, 9, 1}, {4, 0, 4, 2}, {8, 2, 2, 1}};
    EXPECT_EQ(got, want) << handheld;
    EXPECT_NE(svg_of(db, {1, framix::picture_colours::black_on_white}).find("fill=\"#ffffff\""), std::string::npos);
    const std::string clear = svg_of(db, {9, framix::picture_colours::black_on_transparent});
    EXPECT_EQ(clear.find("<rect"), std::string::npos) << clear;
    EXPECT_NE(clear.find("width=\"80\" height=\"40\""), std::string::npos) << "the scale brought within 8";
}

// The bits of a stored row past the width are no pixels; the rows past the file's end are set;
// a wide run of set bytes is one rectangle.
TEST(Svg, DrawsOnlyThePicturesPixels) {
    std::string db = make_database({{"edge", 3, 3, std::string(6, '\xFF')}});
    EXPECT_EQ(rectangles(svg_of(db)), (std::vector<std::vector<long>>{{0, 0, 3, 3}}));
    db = make_database({{"cut", 40, 4, std::string(24, '\0')}});
    db.resize(db.size() - 12);
    EXPECT_EQ(rectangles(svg_of(db)), (std::vector<std::vector<long>>{{0, 2, 40, 2}}));
}

}  // namespace
