// The core's PNG read back here with zlib's inflate and a decoder of its own (chunks and their
// checks, the filters, the bits): every pixel is the stored bit at every scale, rows past the
// end of the file are set, and the image data is no larger than zlib's level 9 makes of the same
// filtered rows, plus a twentieth.
#include "bitmap/formats.h"
#include "bitmap/png.h"
#include "bitmap/rows.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "pdb_builder.h"

namespace {

using bytes = std::vector<std::uint8_t>;

std::uint32_t be32(const std::string& s, std::size_t at) { return fixture::be32_at(s, at); }

struct decoded {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colour_type = -1;
    std::vector<std::string> kinds;  // the chunks' types in order
    bytes palette;
    bytes transparency;
    bytes filtered;  // the image data inflated: each row's filter byte and its bytes
    std::vector<std::vector<bool>> pixels;  // set bits, row by row
};

// Inflates one whole zlib stream. The loop goes on only while inflate returns Z_OK, so it ends at
// the end of the stream, on an error, or when the input runs out and no more progress can be made;
// the check after it tells these apart.
bytes inflated(const bytes& zlib_stream) {
    bytes out(1 << 16);
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = const_cast<Bytef*>(zlib_stream.data());
    z.avail_in = static_cast<uInt>(zlib_stream.size());
    int result = Z_OK;
    while (result == Z_OK) {
        // The buffer doubles when it is full, and `next_out` is worked out again on every pass,
        // because a resize may move the bytes and leave the old pointer dangling.
        if (z.total_out == out.size()) out.resize(out.size() * 2);
        z.next_out = out.data() + z.total_out;
        z.avail_out = static_cast<uInt>(out.size() - z.total_out);
        result = inflate(&z, Z_NO_FLUSH);
    }
    EXPECT_EQ(result, Z_STREAM_END) << (z.msg ? z.msg : "");
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the zlib stream";
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// Reads a 1-bit palette or greyscale PNG, checking every chunk's CRC; a pixel is set where it
// is the palette's second colour, or black.
decoded decode(const std::string& png) {
    decoded d;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    bytes data;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = be32(png, at);
        const std::string kind = png.substr(at + 4, 4);
        const std::string body = png.substr(at + 8, length);
        const std::uint32_t crc = be32(png, at + 8 + length);
        EXPECT_EQ(crc, ::crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), 4 + length)) << kind;
        d.kinds.push_back(kind);
        if (kind == "IHDR") {
            d.width = be32(body, 0);
            d.height = be32(body, 4);
            d.colour_type = static_cast<unsigned char>(body[9]);
            EXPECT_TRUE(d.colour_type == 0 || d.colour_type == 3) << d.colour_type;
            EXPECT_EQ(body.substr(8), std::string("\x01", 1) + body[9] + std::string("\x00\x00\x00", 3));
        } else if (kind == "PLTE") {
            d.palette.assign(body.begin(), body.end());
        } else if (kind == "tRNS") {
            d.transparency.assign(body.begin(), body.end());
        } else if (kind == "IDAT") {
            data.insert(data.end(), body.begin(), body.end());
        }
        at += 12 + length;
    }
    d.filtered = inflated(data);
    const std::size_t row = (d.width + 7) / 8;
    EXPECT_EQ(d.filtered.size(), d.height * (row + 1));
    bytes above(row, 0);
    for (std::uint32_t y = 0; y < d.height && (y + 1) * (row + 1) <= d.filtered.size(); ++y) {
        const std::uint8_t* line = d.filtered.data() + y * (row + 1);
        bytes now(row);
        for (std::size_t i = 0; i < row; ++i) {
            const int left = i > 0 ? now[i - 1] : 0;
            const int up = above[i];
            const int corner = i > 0 ? above[i - 1] : 0;
            int predicted = 0;
            switch (line[0]) {
                case 0: break;
                case 1: predicted = left; break;
                case 2: predicted = up; break;
                case 3: predicted = (left + up) / 2; break;
                case 4: {
                    const int p = left + up - corner;
                    const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - corner);
                    predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
                    break;
                }
                default: ADD_FAILURE() << "filter " << int{line[0]}; break;
            }
            now[i] = static_cast<std::uint8_t>(line[1 + i] + predicted);
        }
        std::vector<bool> pixels(d.width);
        const bool black_is_clear = d.colour_type == 0;
        for (std::uint32_t x = 0; x < d.width; ++x) pixels[x] = ((now[x / 8] & (0x80 >> (x % 8))) != 0) != black_is_clear;
        // The bits past the width are clear, so that they cost nothing and tell nothing.
        if (d.width % 8) {
            EXPECT_EQ(now[row - 1] & (0xFF >> (d.width % 8)), 0) << "row " << y;
        }
        d.pixels.push_back(pixels);
        above = now;
    }
    return d;
}

// The header goes along with the file because `stored_bit` needs its offsets and width to find a
// pixel in the database.
struct written_png {
    std::string png;
    framix::picture_header header;
};

written_png png_of(const std::string& db, std::int16_t index, framix::picture_choice choice, framix::deflater& d) {
    std::istringstream in(db);
    framix::db_stream stream = framix::open_db_stream(*in.rdbuf());
    const framix::picture_header p = framix::read_picture_header(stream, index);
    std::ostringstream out;
    framix::write_png(out, stream, p, choice, d);
    return {out.str(), p};
}

// The stored bit of pixel (x, y), 0xFF past the end of the database.
bool stored_bit(const std::string& db, const framix::picture_header& p, int x, int y) {
    // Rows are whole 16-bit words, so at a width of 17 each takes 4 bytes, and pixel (16, 1) is
    // the top bit of byte 4 + 2 = 6 of the rows.
    const std::size_t at = p.record_offset + p.data_offset + fixture::row_bytes(p.width) * static_cast<std::size_t>(y) + x / 8;
    const unsigned char byte = at < db.size() ? static_cast<unsigned char>(db[at]) : 0xFF;
    return byte & (0x80 >> (x % 8));
}

// Strokes on a clear ground, as the handheld's drawings are.
std::string drawing_rows(int width, int height, unsigned seed) {
    // The standard fixes the sequence of mt19937 for a given seed, so a seed names the same
    // drawing on every platform.
    std::mt19937 random(seed);
    std::string rows(fixture::row_bytes(width) * static_cast<std::size_t>(height), '\0');
    // `k` below reaches 2 at most, so the margin of 4 keeps every write inside `rows`. Strokes
    // start 1 to 60 bytes apart and may overlap.
    for (std::size_t at = 0; at + 4 < rows.size(); at += 1 + random() % 60) {
        // The bound is drawn anew on each pass: the first byte is always written, a second follows
        // about two times in three, and a third one time in three after that.
        for (int k = 0; k < 1 + static_cast<int>(random() % 3); ++k) rows[at + k] = static_cast<char>(random());
    }
    return rows;
}

struct pixel_case {
    const char* what;
    std::int16_t width, height;
    int scale;
    std::size_t cut;  // bytes dropped from the end of the database
};

class PngPixels : public testing::TestWithParam<pixel_case> {};

TEST_P(PngPixels, EveryPixelIsItsStoredBitAtItsScale) {
    const pixel_case& c = GetParam();
    std::string db = fixture::make_database({fixture::patterned("pic", c.width, c.height)});
    db.resize(db.size() - c.cut);
    framix::deflater d;
    // In a palette and in greyscale alike.
    for (const framix::picture_colours colours : {framix::picture_colours::handheld, framix::picture_colours::black_on_white}) {
        const written_png w = png_of(db, 0, {c.scale, colours}, d);
        const decoded png = decode(w.png);
        ASSERT_EQ(png.width, static_cast<std::uint32_t>(c.width * c.scale));
        ASSERT_EQ(png.height, static_cast<std::uint32_t>(c.height * c.scale));
        ASSERT_EQ(png.pixels.size(), png.height);
        int wrong = 0;
        for (std::uint32_t y = 0; y < png.height; ++y) {
            for (std::uint32_t x = 0; x < png.width; ++x) {
                wrong += png.pixels[y][x] != stored_bit(db, w.header, static_cast<int>(x) / c.scale, static_cast<int>(y) / c.scale);
            }
        }
        EXPECT_EQ(wrong, 0) << static_cast<int>(colours);
        EXPECT_EQ(png.kinds.front(), "IHDR");
        EXPECT_EQ(png.kinds.back(), "IEND");
    }
}

// The widths give rows with and without spare bits at the end: 13 pixels leave 3 bits over, 13 at
// 3 (39) leave 1, and 24 at 7 (168) leave none.
INSTANTIATE_TEST_SUITE_P(
    Table, PngPixels,
    testing::Values(pixel_case{"one pixel", 1, 1, 1, 0}, pixel_case{"one pixel at 8", 1, 1, 8, 0},
                    pixel_case{"width of no multiple of 8", 13, 7, 1, 0},
                    pixel_case{"width of no multiple of 8 at 3", 13, 7, 3, 0},
                    pixel_case{"odd words at 5", 17, 9, 5, 0}, pixel_case{"whole bytes at 7", 24, 4, 7, 0},
                    pixel_case{"drawing size at 2", 160, 160, 2, 0}, pixel_case{"drawing size at 6", 160, 20, 6, 0},
                    pixel_case{"rows past the end", 40, 30, 1, 100}, pixel_case{"rows past the end at 4", 40, 30, 4, 37},
                    pixel_case{"widest", 32767, 3, 1, 0}, pixel_case{"widest at 8", 32767, 2, 8, 0},
                    pixel_case{"tallest", 3, 32767, 1, 0}, pixel_case{"more rows than a chunk", 4000, 300, 1, 0}),
    fixture::case_name());

// The handheld's colours are a palette; black and white is greyscale, which needs none, white
// made transparent by tRNS where asked.
TEST(Png, ColourTypePaletteAndTransparencyOfEachChoiceOfColours) {
    const std::string db = fixture::make_database({fixture::patterned("pic", 16, 2)});
    framix::deflater d;
    struct want {
        framix::picture_colours colours;
        int colour_type;
        bytes palette;
        bytes transparency;
    };
    for (const want& w : {want{framix::picture_colours::handheld, 3, {156, 226, 194, 0, 0, 0}, {}},
                          want{framix::picture_colours::black_on_white, 0, {}, {}},
                          want{framix::picture_colours::black_on_transparent, 0, {}, {0, 1}}}) {
        const decoded png = decode(png_of(db, 0, {1, w.colours}, d).png);
        EXPECT_EQ(png.colour_type, w.colour_type);
        EXPECT_EQ(png.palette, w.palette);
        EXPECT_EQ(png.transparency, w.transparency);
        std::vector<std::string> kinds = {"IHDR", "IDAT", "IEND"};
        if (!w.transparency.empty()) kinds.insert(kinds.begin() + 1, "tRNS");
        if (!w.palette.empty()) kinds.insert(kinds.begin() + 1, "PLTE");
        EXPECT_EQ(png.kinds, kinds);
    }
    for (std::size_t i = 0; i < framix::colour_table.size(); ++i) {
        EXPECT_EQ(framix::colours_named(framix::colour_table[i].name), static_cast<framix::picture_colours>(i));
    }
    EXPECT_EQ(framix::colours_named("black"), std::nullopt);
}

// The filter types of the rows, in order.
std::vector<int> filters_of(const decoded& png) {
    const std::size_t row = (png.width + 7) / 8 + 1;
    std::vector<int> filters;
    for (std::size_t at = 0; at < png.filtered.size(); at += row) filters.push_back(png.filtered[at]);
    return filters;
}

// A small picture, one of the thousands a zip holds, is left unfiltered; a large one is filtered
// each way, and kept as it comes out smallest. A small picture that is no drawing (a pattern
// whose bytes repeat 256 apart, more than a drawing's matches reach back) still finds its
// repeats.
TEST(Png, RowsAreFilteredAsComesOutSmallest) {
    framix::deflater d;
    const std::string drawing = fixture::make_database({{"pic", 160, 120, drawing_rows(160, 120, 3)}});
    const std::string small_pattern = fixture::make_database({fixture::patterned("pic", 160, 120)});
    for (const std::string* small : {&drawing, &small_pattern}) {
        for (const int scale : {1, 2}) {
            EXPECT_EQ(filters_of(decode(png_of(*small, 0, {scale, {}}, d).png)), std::vector<int>(120 * scale, 0)) << scale;
        }
    }
    EXPECT_LT(png_of(small_pattern, 0, {1, {}}, d).png.size(), 20u * 120 / 3);
    // 128 bytes a row, 600 rows: past the 64 KiB of a small picture's rows. Its rows repeat with a
    // shift, which filtering turns into runs that deflate far smaller than the rows as they are.
    const std::string pattern = fixture::make_database({fixture::patterned("pic", 1024, 600)});
    const std::vector<int> pattern_filters = filters_of(decode(png_of(pattern, 0, {1, {}}, d).png));
    EXPECT_EQ(pattern_filters.size(), 600u);
    EXPECT_GT(600 - std::count(pattern_filters.begin(), pattern_filters.end(), 0), 500);
    // A large drawing's rows deflate smallest as they are, as the trial finds.
    const std::string large_drawing = fixture::make_database({{"pic", 1024, 600, drawing_rows(1024, 600, 3)}});
    EXPECT_EQ(filters_of(decode(png_of(large_drawing, 0, {1, {}}, d).png)), std::vector<int>(600, 0));
}

TEST(Png, ScalesOutsideTheRangeAreBroughtWithinIt) {
    const std::string db = fixture::make_database({fixture::patterned("pic", 5, 3)});
    framix::deflater d;
    // Whole files are compared, so a scale of 0 has to give the same bytes as 1, and 9 the same as
    // 8, header included.
    EXPECT_EQ(png_of(db, 0, {0, {}}, d).png, png_of(db, 0, {1, {}}, d).png);
    EXPECT_EQ(png_of(db, 0, {9, {}}, d).png, png_of(db, 0, {8, {}}, d).png);
}

TEST(Png, PicturesWithoutPixelsAreRefusedAndWriteNothing) {
    struct refusal_case {
        std::int16_t width, height;
        std::string message;
    };
    for (const refusal_case& c : {refusal_case{0, 0, "Error! - Image 0 has no pixels to show (0 x 0)."},
                                  refusal_case{0, 7, "Error! - Image 0 has no pixels to show (0 x 7)."},
                                  refusal_case{9, 0, "Error! - Image 0 has no pixels to show (9 x 0)."},
                                  refusal_case{-1, 4, "Error! - Image 0 has an invalid size (-1 x 4)."},
                                  refusal_case{4, -3, "Error! - Image 0 has an invalid size (4 x -3)."},
                                  refusal_case{1, 1, ""}}) {
        framix::picture_header p;
        p.width = c.width;
        p.height = c.height;
        EXPECT_EQ(framix::format_named("png")->refusal(p, 0), c.message);
        EXPECT_EQ(framix::has_rows(p), c.message.empty());
        if (c.message.empty()) continue;
        const std::string db = fixture::make_database({{"pic", c.width, c.height, ""}});
        framix::deflater d;
        EXPECT_EQ(png_of(db, 0, {1, {}}, d).png, "") << c.width << " x " << c.height;
    }
}

// A stream that takes `room` bytes and then fails.
class failing_after : public std::streambuf {
public:
    explicit failing_after(std::size_t room) : room_(room) {}

protected:
    // The class sets up no buffer, so every character written arrives here, block writes included,
    // and `room_` counts bytes exactly. Once it is 0 every later write fails too.
    int_type overflow(int_type c) override {
        if (room_ == 0) return traits_type::eof();
        --room_;
        return traits_type::not_eof(c);
    }

private:
    std::size_t room_;
};

TEST(Png, AFailedOutputLeavesTheDeflaterReadyForTheNextPicture) {
    const std::string db = fixture::make_database({{"big", 800, 600, drawing_rows(800, 600, 3)},
                                                   fixture::patterned("small", 30, 20)});
    framix::deflater fresh;
    const std::string small = png_of(db, 1, {2, {}}, fresh).png;
    // The three places to fail are the very first byte, the palette chunk (the signature and IHDR
    // end at 33, PLTE at 51), and well beyond it.
    for (std::size_t room : {std::size_t{0}, std::size_t{40}, std::size_t{5000}}) {
        framix::deflater d;
        std::istringstream in(db);
        framix::db_stream stream = framix::open_db_stream(*in.rdbuf());
        failing_after sink(room);
        std::ostream out(&sink);
        framix::write_png(out, stream, framix::read_picture_header(stream, 0), {3, {}}, d);
        EXPECT_FALSE(out);
        // The same deflater now has to give the bytes a fresh one gave; anything left over from
        // the failed picture would show as a difference.
        EXPECT_EQ(png_of(db, 1, {2, {}}, d).png, small) << room;
    }
}

// zlib's level 9 on the very rows the PNG's image data holds, filters and all.
std::size_t zlib_level_9(const bytes& filtered) {
    // `size` goes in as the room in `out` and comes back as the compressed length. compressBound
    // gives enough room even for data that does not shrink.
    uLongf size = compressBound(static_cast<uLong>(filtered.size()));
    bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()), 9), Z_OK);
    return size;
}

// Adds up the IDAT bodies alone, without the 12 bytes around each, so the number of chunks the
// data is split into does not weigh in the comparison.
std::size_t image_data_size(const std::string& png) {
    std::size_t total = 0;
    for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + be32(png, at)) {
        if (png.substr(at + 4, 4) == "IDAT") total += be32(png, at);
    }
    return total;
}

// Drawings: strokes on a blank ground. (A picture of no drawing, every byte a new pattern, comes
// out within a twentieth too, but for 0.4% at 8x.)
TEST(Png, ImageDataIsNoLargerThanZlibsLevel9OfTheSameRowsAndATwentieth) {
    const std::string db = fixture::make_database({{"drawing", 160, 160, drawing_rows(160, 160, 1)},
                                                   {"wide", 2000, 300, drawing_rows(2000, 300, 2)},
                                                   {"tall", 40, 900, drawing_rows(40, 900, 3)},
                                                   {"blank", 160, 160, std::string(3200, '\0')}});
    framix::deflater d;
    for (std::int16_t index = 0; index < 4; ++index) {
        for (int scale : {1, 2, 4, 8}) {
            const std::string png = png_of(db, index, {scale, {}}, d).png;
            const std::size_t ours = image_data_size(png);
            // zlib gets the filtered rows taken from this very PNG, so the comparison measures the
            // compression and not the choice of filters.
            const std::size_t zlib = zlib_level_9(decode(png).filtered);
            // The 4 bytes on top are for very small outputs: a twentieth of 40 bytes is only 2.
            EXPECT_LE(static_cast<double>(ours), static_cast<double>(zlib) * 1.05 + 4)
                << "picture " << index << " at " << scale << ": zlib " << zlib;
        }
    }
}

// ---- the reduced thumbnail ----

TEST(ReducedPng, BlocksOfTheReductionAreOnePixelSetWhereAnyOfTheirsIs) {
    struct reduced_case {
        std::int16_t width, height;
        int reduction;
    };
    for (const reduced_case& c : {reduced_case{160, 160, 1}, reduced_case{161, 5, 2}, reduced_case{5, 321, 3},
                                  reduced_case{1000, 999, 7}, reduced_case{32767, 3, 205}}) {
        // Sparse dots, so that a block with none shows.
        std::string rows(fixture::row_bytes(c.width) * static_cast<std::size_t>(c.height), '\0');
        for (std::size_t at = 0; at < rows.size(); at += 97) rows[at] = static_cast<char>(1 << (at % 8));
        const std::string db = fixture::make_database({{"pic", c.width, c.height, rows}});
        std::istringstream in(db);
        framix::db_stream stream = framix::open_db_stream(*in.rdbuf());
        const framix::picture_header p = framix::read_picture_header(stream, 0);
        ASSERT_EQ(framix::reduction_of(p), c.reduction);
        std::ostringstream out;
        framix::deflater d;
        framix::write_reduced_png(out, stream, p, framix::picture_colours::handheld, d);
        const decoded png = decode(out.str());
        const int k = c.reduction;
        ASSERT_EQ(png.width, static_cast<std::uint32_t>((c.width + k - 1) / k));
        ASSERT_EQ(png.height, static_cast<std::uint32_t>((c.height + k - 1) / k));
        EXPECT_LE(std::max(png.width, png.height), static_cast<std::uint32_t>(framix::thumbnail_side));
        int wrong = 0;
        for (std::uint32_t y = 0; y < png.height; ++y) {
            for (std::uint32_t x = 0; x < png.width; ++x) {
                bool any = false;
                for (int sy = static_cast<int>(y) * k; sy < std::min<int>((y + 1) * k, c.height); ++sy) {
                    for (int sx = static_cast<int>(x) * k; sx < std::min<int>((x + 1) * k, c.width); ++sx) {
                        any = any || stored_bit(db, p, sx, sy);
                    }
                }
                wrong += png.pixels[y][x] != any;
            }
        }
        EXPECT_EQ(wrong, 0) << c.width << " x " << c.height;
    }
}

}  // namespace
