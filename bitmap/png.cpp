// The PNG export: signature, IHDR, PLTE for the handheld's colours, tRNS for a transparent
// clear colour, the image data in IDAT chunks as one zlib stream, IEND.
#include "bitmap/png.h"

#include <algorithm>
#include <cstdlib>
#include <array>
#include <limits>
#include <ostream>
#include <span>
#include <vector>

#include "bitmap/rows.h"

namespace framix {
namespace {

using bytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// One bit a pixel, no interlace: greyscale (colour type 0) for black and white, else a
// palette (colour type 3).
constexpr std::uint8_t bit_depth = 1;
constexpr std::uint8_t greyscale_colour = 0;
constexpr std::uint8_t palette_colour = 3;
// At one bit, white's greyscale value: the clear colour, made transparent as tRNS gives it.
constexpr std::array<std::uint8_t, 2> white_grey = {0, 1};

// A PNG's sides are at most 2^31 - 1 pixels; a stored picture's sides, at any scale, are far less.
constexpr std::int64_t png_side_limit = std::numeric_limits<std::int32_t>::max();
static_assert(std::int64_t{std::numeric_limits<std::int16_t>::max()} * largest_scale <= png_side_limit);

// Filter types of a row (PNG's filter method 0).
constexpr std::uint8_t filter_none = 0;
constexpr std::uint8_t filter_sub = 1;
constexpr std::uint8_t filter_up = 2;
constexpr std::uint8_t filter_average = 3;
constexpr std::uint8_t filter_paeth = 4;

// The zlib stream's header: deflate with a 32 KiB window, and the check bits that make it a
// multiple of 31; the level it names (maximum) says only how hard the deflater tried.
constexpr std::array<std::uint8_t, 2> zlib_header = {0x78, 0xDA};

// Filtered rows are deflated in batches of about this many bytes, so memory stays fixed
// whatever the picture's size.
constexpr std::size_t batch_bytes = 64 * 1024;
// The deflated bytes go out in an IDAT chunk once this many wait.
constexpr std::size_t idat_bytes = 64 * 1024;

// Black and white, transparent or not, is 1-bit greyscale, which needs no palette.
bool is_greyscale(picture_colours colours) {
    const two_colours two = colours_of(colours);
    return two.clear == white && two.set == black;
}

void append_be32(bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_be32(std::span<std::uint8_t, 4> out, std::uint32_t value) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// The length and type, then the CRC, in arrays of their own size: built by push_back into a
// vector, GCC 12 at -O3 takes the type's four bytes for a write into the vector's first two.
void write_chunk(std::ostream& png, const char (&type)[5], std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, 8> head{};
    put_be32(std::span(head).first<4>(), static_cast<std::uint32_t>(data.size()));
    std::copy_n(type, 4, head.begin() + 4);
    const std::uint32_t crc = crc32(data, crc32(std::span(head).subspan(4)));
    std::array<std::uint8_t, 4> tail{};
    put_be32(tail, crc);
    png.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    png.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    png.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
}

void write_header_chunks(std::ostream& png, std::uint32_t width, std::uint32_t height, picture_colours colours) {
    png.write(reinterpret_cast<const char*>(signature.data()), signature.size());
    bytes ihdr;
    append_be32(ihdr, width);
    append_be32(ihdr, height);
    const bool greyscale = is_greyscale(colours);
    // deflate, filter method 0, no interlace
    ihdr.insert(ihdr.end(), {bit_depth, greyscale ? greyscale_colour : palette_colour, 0, 0, 0});
    write_chunk(png, "IHDR", ihdr);
    const two_colours two = colours_of(colours);
    if (!greyscale) {
        bytes plte;
        for (const rgb& c : {two.clear, two.set}) plte.insert(plte.end(), {c.red, c.green, c.blue});
        write_chunk(png, "PLTE", plte);
    }
    // Only the clear colour is transparent: white in greyscale, the palette's first entry (those
    // past the one given stay opaque).
    if (two.clear_transparent) write_chunk(png, "tRNS", greyscale ? bytes(white_grey.begin(), white_grey.end()) : bytes{0});
}

std::size_t bytes_for(std::uint64_t pixels) { return static_cast<std::size_t>((pixels + 7) / 8); }

// Clears the bits past `pixels` in the last byte of a row: the stored bits past the picture's
// width are not part of it.
void clear_past(std::span<std::uint8_t> row, std::uint64_t pixels) {
    if (pixels % 8 != 0) row[row.size() - 1] &= static_cast<std::uint8_t>(0xFF << (8 - pixels % 8));
}

// Each bit of a byte repeated `scale` times: the `scale` bytes it becomes, most significant
// first, in one number.
std::uint64_t widened(std::uint8_t byte, int scale) {
    std::uint64_t bits = 0;
    for (int k = 7; k >= 0; --k) bits = (bits << scale) | ((byte >> k & 1) ? (std::uint64_t{1} << scale) - 1 : 0);
    return bits;
}

struct widening {
    int scale;
    std::array<std::uint64_t, 256> of;
};

widening widening_of(int scale) {
    widening w{scale, {}};
    for (int b = 0; b < 256; ++b) w.of[b] = widened(static_cast<std::uint8_t>(b), scale);
    return w;
}

// `row` (of `into.size()` bytes) from the stored row `from`, each pixel `scale` wide.
void widen(const widening& w, const std::uint8_t* from, std::span<std::uint8_t> into) {
    std::size_t at = 0;
    for (std::size_t i = 0; at < into.size(); ++i) {
        const std::uint64_t bits = w.of[from[i]];
        for (int k = w.scale - 1; k >= 0 && at < into.size(); --k) into[at++] = static_cast<std::uint8_t>(bits >> (8 * k));
    }
}

// ---- the filters ----

// A row's filter predicts each byte from the byte before it (Sub), the one above (Up), their
// mean (Average) or whichever of those and the one above-left is nearest their sum (Paeth);
// the row holds what the prediction misses. At one bit a pixel a byte's neighbours are whole
// bytes: eight pixels.
constexpr std::array<std::uint8_t, 5> filter_types = {filter_none, filter_sub, filter_up, filter_average, filter_paeth};

int paeth_predicted(int left, int up, int corner) {
    const int p = left + up - corner;
    const int to_left = std::abs(p - left);
    const int to_up = std::abs(p - up);
    const int to_corner = std::abs(p - corner);
    if (to_left <= to_up && to_left <= to_corner) return left;
    return to_up <= to_corner ? up : corner;
}

// The filtered bytes of `row` under `type`, its type byte first, appended to `out`; `above` is
// empty for the top row, which has zeros above it.
void append_filtered(bytes& out, std::uint8_t type, std::span<const std::uint8_t> row, std::span<const std::uint8_t> above) {
    out.push_back(type);
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int left = i > 0 ? row[i - 1] : 0;
        const int up = above.empty() ? 0 : above[i];
        const int corner = i > 0 && !above.empty() ? above[i - 1] : 0;
        int predicted = 0;
        if (type == filter_sub) predicted = left;
        if (type == filter_up) predicted = up;
        if (type == filter_average) predicted = (left + up) / 2;
        if (type == filter_paeth) predicted = paeth_predicted(left, up, corner);
        out.push_back(static_cast<std::uint8_t>(row[i] - predicted));
    }
}

// The filter whose bytes, read as signed, sum to the least: the smaller they are, the fewer
// kinds of them, and the cheaper their code. The first such in filter_types wins a tie, so None
// keeps a blank row blank and Up takes a row repeated.
std::uint8_t cheapest_filter(std::span<const std::uint8_t> row, std::span<const std::uint8_t> above, bytes& scratch) {
    std::uint8_t best = filter_none;
    std::uint64_t best_sum = std::numeric_limits<std::uint64_t>::max();
    for (const std::uint8_t type : filter_types) {
        scratch.clear();
        append_filtered(scratch, type, row, above);
        std::uint64_t sum = 0;
        for (std::size_t i = 1; i < scratch.size(); ++i) sum += static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(scratch[i])));
        if (sum < best_sum) {
            best = type;
            best_sum = sum;
        }
    }
    return best;
}

// How a picture's rows are filtered: every row by one filter type, or each by cheapest_filter.
constexpr int each_row_cheapest = -1;

void append_filtered_as(bytes& out, int filtering, std::span<const std::uint8_t> row, std::span<const std::uint8_t> above,
                        bytes& scratch) {
    const std::uint8_t type = filtering == each_row_cheapest ? cheapest_filter(row, above, scratch)
                                                             : static_cast<std::uint8_t>(filtering);
    append_filtered(out, type, row, above);
}

// ---- the colour type ----

// Greyscale's 0 is black, so a set bit is written clear, and the bits past the width cleared
// again.
void to_greyscale(std::span<std::uint8_t> row, std::uint64_t pixels) {
    for (std::uint8_t& byte : row) byte = static_cast<std::uint8_t>(~byte);
    clear_past(row, pixels);
}

// ---- the image data ----

// The deflated bytes in IDAT chunks of idat_bytes, the last one shorter.
void write_idat_chunks(std::ostream& png, std::span<const std::uint8_t> zlib_stream) {
    for (std::size_t at = 0; at < zlib_stream.size() && png; at += idat_bytes)
        write_chunk(png, "IDAT", zlib_stream.subspan(at, std::min(idat_bytes, zlib_stream.size() - at)));
}

// The zlib stream of filtered rows, in place of what `out` held.
void zlib_stream_of(deflater& d, std::span<const std::uint8_t> filtered, bytes& out) {
    bytes deflated;
    deflate(d, filtered, deflated);
    out.assign(zlib_header.begin(), zlib_header.end());
    out.insert(out.end(), deflated.begin(), deflated.end());
    append_be32(out, adler32(filtered));
}

// A picture whose filtered rows take no more than this is held, filtered each way tried and
// deflated each time, and the smallest kept; a larger one is streamed, filtered row by row.
// The limit holds a drawing of 4096 x 4096 at 1x, and bounds the memory either way.
constexpr std::size_t trial_bytes = 4 * 1024 * 1024;

// The ways tried: None for every row, the smallest on drawings, whose strokes wander from row to
// row; Up for every row, the smallest where rows repeat (a pattern, or any picture at 2x and
// more); and the cheapest for each row, for what mixes the two. Sub, Average or Paeth for every
// row come out a sixth to a half larger than None on drawings, at one bit a pixel.
constexpr std::array<int, 3> filterings = {filter_none, filter_up, each_row_cheapest};

// How hard the deflater looks (deflater's settings of the same names).
// `rows_back`: how many filtered rows back matches reach; 0, as far as the deflater's window.
struct effort {
    std::uint16_t long_enough;
    std::uint16_t chain;
    std::uint16_t shortest;
    std::size_t rows_back = 0;
};

void set_effort(deflater& d, const effort& e, std::size_t filtered_row = 0) {
    d.long_enough = e.long_enough;
    d.chain = e.chain;
    d.shortest = e.shortest;
    d.farthest = static_cast<std::uint16_t>(e.rows_back == 0 ? deflater::window_size
                                                              : std::min(deflater::window_size, e.rows_back * filtered_row));
}

// A large picture's ways of filtering are weighed by a quick deflate, which ranks them nearly as
// a thorough one does, at a fraction of the time; the one chosen is then deflated thoroughly
// three ways, and the smallest kept. Its matches are the row above and what lies further up,
// found past many positions of the same three bytes: drawings of 4096 x 4096 come out 3%
// smaller with chains 4096 deep than 256 (in three times the time).
//
// A small picture, one of the thousands in a zip, is left unfiltered and deflated once: its PNG
// then costs less than its BMP deflated for the zip, where the trial and three thorough ways
// cost four times as much, for 0.6% (on 48 drawings of 160 x 160: 0.984 times optipng -o7's
// size, the worst 1.022, rather than 0.978 and 1.014). A short match far back costs more bits
// than its literals in a drawing's rows, so a drawing's matches are held to six rows back,
// where their distances' codes are short, and to four bytes at least; chains deeper than 64 make
// those pictures no smaller. Rows of other bytes (mostly_plain) take matches from anywhere in the
// window, as the zip's BMPs do: a pattern whose bytes repeat 256 apart comes out a third of its
// size held to six rows.
struct efforts {
    // The ways tried, each weighed by `trial`; none, for the rows as they are.
    std::span<const int> filterings;
    effort trial;
    std::span<const effort> thorough;
};
constexpr std::array<effort, 1> drawing_thorough = {effort{258, 64, 4, 6}};
constexpr std::array<effort, 1> other_thorough = {effort{258, 64, 3}};
constexpr std::array<effort, 3> large_thorough = {effort{258, 4096, 3}, effort{258, 4096, 8}, effort{258, 4096, 5, 4}};
constexpr efforts small_drawing = {{}, {}, drawing_thorough};
constexpr efforts small_other = {{}, {}, other_thorough};
constexpr efforts large_picture = {filterings, {64, 64, 3}, large_thorough};
// A picture too large to hold, and a thumbnail, is deflated as it streams, once, and no harder
// than the page can afford on a picture of 32767 x 32767 and on thumbnails as fast as a list
// scrolls.
constexpr effort streamed_picture = {64, 128, 3};
// Filtered rows from which a picture is large.
constexpr std::size_t large_picture_bytes = 64 * 1024;

// Whether most of the rows' bytes are all clear or all set, as a drawing's are, whose blank
// stretches are whole bytes: their matches are best held to a few rows back. Rows of other
// bytes (a pattern, a dithered photograph) are deflated as the zip deflates, their matches
// from anywhere in the window, where a repeat further back than a few rows can still be found.
bool mostly_plain(std::span<const std::uint8_t> rows) {
    const auto plain = std::count_if(rows.begin(), rows.end(), [](std::uint8_t b) { return b == 0 || b == 0xFF; });
    return static_cast<std::size_t>(plain) * 2 > rows.size();
}

void filter_rows(bytes& filtered, int filtering, std::span<const std::uint8_t> rows, std::size_t row_size, bytes& scratch) {
    filtered.clear();
    for (std::size_t at = 0; at < rows.size(); at += row_size) {
        append_filtered_as(filtered, filtering, rows.subspan(at, row_size),
                           at == 0 ? std::span<const std::uint8_t>() : rows.subspan(at - row_size, row_size), scratch);
    }
}

// The rows (`row_size` bytes each, one after another) filtered each way the picture's size
// tries, the way that comes out smallest deflated at each of its thorough efforts; the smallest
// zlib stream, the first of that size on a tie, in IDAT chunks.
void write_smallest_image_data(std::ostream& png, deflater& d, std::span<const std::uint8_t> rows, std::size_t row_size) {
    const efforts& e = rows.size() + rows.size() / row_size > large_picture_bytes ? large_picture
                       : mostly_plain(rows)                                      ? small_drawing
                                                                                 : small_other;
    bytes best;
    bytes candidate;
    bytes filtered;
    bytes chosen;
    bytes scratch;
    filtered.reserve(rows.size() + rows.size() / row_size);
    if (e.filterings.empty()) {
        filter_rows(chosen, filter_none, rows, row_size, scratch);
    } else {
        set_effort(d, e.trial);
        for (const int filtering : e.filterings) {
            filter_rows(filtered, filtering, rows, row_size, scratch);
            zlib_stream_of(d, filtered, candidate);
            if (best.empty() || candidate.size() < best.size()) {
                best.swap(candidate);
                chosen.swap(filtered);
            }
        }
    }
    best.clear();
    for (const effort& thorough : e.thorough) {
        set_effort(d, thorough, row_size + 1);
        zlib_stream_of(d, chosen, candidate);
        if (best.empty() || candidate.size() < best.size()) best.swap(candidate);
    }
    write_idat_chunks(png, best);
}

// The image data of a picture too large to hold: filtered rows in batches through the
// deflater, the deflated bytes in IDAT chunks as they come.
struct image_data {
    std::ostream& png;
    deflater& d;
    bytes batch;
    bytes deflated;
    std::uint32_t adler = 1;
};

void send(image_data& data, bool last) {
    data.adler = adler32(data.batch, data.adler);
    // A failed output needs no more bytes; the stream is still ended, so that the deflater is
    // left between streams.
    if (!data.png) data.batch.clear();
    deflate_push(data.d, data.batch, last, data.deflated);
    data.batch.clear();
    if (last) append_be32(data.deflated, data.adler);
    if (data.png && (data.deflated.size() >= idat_bytes || last)) {
        write_chunk(data.png, "IDAT", data.deflated);
        data.deflated.clear();
    }
}

void add_row(image_data& data, std::span<const std::uint8_t> row, std::span<const std::uint8_t> above, bytes& scratch) {
    append_filtered_as(data.batch, each_row_cheapest, row, above, scratch);
    if (data.batch.size() >= batch_bytes) send(data, false);
}

void stream_image_data(std::ostream& png, deflater& d, std::uint32_t height, std::size_t row_size, const auto& next_row) {
    image_data data{png, d, {}, bytes(zlib_header.begin(), zlib_header.end())};
    data.batch.reserve(batch_bytes + row_size + 1);
    bytes row(row_size);
    bytes above;
    bytes scratch;
    for (std::uint32_t y = 0; y < height && png; ++y) {
        next_row(y, std::span(row));
        add_row(data, row, above, scratch);
        above.swap(row);
        row.resize(row_size);
    }
    send(data, true);
}

// What a PNG is made for: to be saved, as small as it can be made, or to be shown (a
// thumbnail, drawn on a screen once and dropped), in one pass.
enum class made_for { saving, showing };

// `runs_between_rows`: whether the rows come in repeats (a scale above 1), whose copies
// filtered are runs of zeros that hide the row above from the deflater's chains.
void write_image(std::ostream& png, deflater& d, std::uint32_t width, std::uint32_t height, picture_colours colours,
                 bool runs_between_rows, made_for use, const auto& make_row) {
    write_header_chunks(png, width, height, colours);
    // A PNG is made once and posted many times: it is deflated harder than the zip's BMPs, and
    // the deflater given back as it came.
    const std::uint16_t farthest = d.farthest;
    const effort given = {d.long_enough, d.chain, d.shortest};
    const bool past_runs = d.past_runs;
    const deflater::chains chained = d.chained;
    d.past_runs = runs_between_rows;
    // Chains of three, with which its efforts were weighed: a PNG's rows take more matches of
    // three bytes than a BMP's.
    d.chained = deflater::chains::of_three;
    const std::size_t row_size = bytes_for(width);
    const bool greyscale = is_greyscale(colours);
    const auto next_row = [&](std::uint32_t y, std::span<std::uint8_t> row) {
        make_row(y, row);
        if (greyscale) to_greyscale(row, width);
    };
    if (use == made_for::saving && std::size_t{height} * (row_size + 1) <= trial_bytes) {
        bytes rows(std::size_t{height} * row_size);
        for (std::uint32_t y = 0; y < height; ++y) next_row(y, std::span(rows).subspan(y * row_size, row_size));
        if (png) write_smallest_image_data(png, d, rows, row_size);
    } else {
        set_effort(d, streamed_picture);
        stream_image_data(png, d, height, row_size, next_row);
    }
    set_effort(d, given);
    d.farthest = farthest;
    d.past_runs = past_runs;
    d.chained = chained;
    if (png) write_chunk(png, "IEND", {});
}

}  // namespace

void write_png(std::ostream& png, db_stream& db, const picture_header& p, const picture_choice& choice, deflater& d) {
    if (!has_rows(p)) return;
    const int scale = scale_within(choice.scale);
    const std::uint32_t width = static_cast<std::uint32_t>(p.width) * static_cast<std::uint32_t>(scale);
    row_reader rows = read_rows(db, p, row_order::top_first, row_bits::pixels);
    const widening w = widening_of(scale);
    write_image(png, d, width, static_cast<std::uint32_t>(p.height) * static_cast<std::uint32_t>(scale), choice.colours,
                scale > 1, made_for::saving, [&](std::uint32_t y, std::span<std::uint8_t> row) {
                    widen(w, row_at(rows, y / static_cast<std::uint32_t>(scale)).data(), row);
                });
}

int reduction_of(const picture_header& p, int longest_side) {
    const int longest = std::max<int>(p.width, p.height);
    return std::max(1, (longest + longest_side - 1) / std::max(1, longest_side));
}

void write_reduced_png(std::ostream& png, db_stream& db, const picture_header& p, picture_colours colours, deflater& d,
                       int longest_side) {
    if (!has_rows(p)) return;
    const auto k = static_cast<std::uint32_t>(reduction_of(p, longest_side));
    const auto source_width = static_cast<std::uint32_t>(p.width);
    const auto source_height = static_cast<std::uint32_t>(p.height);
    const std::uint32_t width = (source_width + k - 1) / k;
    row_reader rows = read_rows(db, p, row_order::top_first, row_bits::pixels);
    bytes any(bytes_for(source_width));
    write_image(png, d, width, (source_height + k - 1) / k, colours, false, made_for::showing,
                [&](std::uint32_t y, std::span<std::uint8_t> row) {
        // The block's rows joined: a pixel of `any` is set where any row has it set.
        std::fill(any.begin(), any.end(), 0);
        for (std::uint32_t r = y * k; r < std::min(y * k + k, source_height); ++r) {
            const std::span<const std::uint8_t> from = row_at(rows, r);
            for (std::size_t i = 0; i < any.size(); ++i) any[i] |= from[i];
        }
        std::fill(row.begin(), row.end(), 0);
        for (std::uint32_t x = 0; x < source_width; ++x) {
            if (any[x / 8] & (0x80 >> (x % 8))) row[x / k / 8] |= static_cast<std::uint8_t>(0x80 >> (x / k % 8));
        }
    });
}

}  // namespace framix
