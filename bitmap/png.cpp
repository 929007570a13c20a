// The PNG export: signature, IHDR, PLTE (and tRNS for a transparent clear colour), the image
// data in IDAT chunks as one zlib stream, IEND.
#include "bitmap/png.h"

#include <algorithm>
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

// Colour type 3 (palette) at one bit a pixel, no interlace.
constexpr std::uint8_t bit_depth = 1;
constexpr std::uint8_t palette_colour = 3;

// A PNG's sides are at most 2^31 - 1 pixels; a stored picture's sides, at any scale, are far less.
constexpr std::int64_t png_side_limit = std::numeric_limits<std::int32_t>::max();
static_assert(std::int64_t{std::numeric_limits<std::int16_t>::max()} * largest_scale <= png_side_limit);

// Filter types of a row (PNG's filter method 0). For a 1-bit drawing the others (Sub, Average,
// Paeth) work on whole bytes of eight pixels and pay off only by chance.
constexpr std::uint8_t filter_none = 0;
constexpr std::uint8_t filter_up = 2;

// The zlib stream's header: deflate with a 32 KiB window, and the check bits that make it a
// multiple of 31; the level it names (maximum) says only how hard the deflater tried.
constexpr std::array<std::uint8_t, 2> zlib_header = {0x78, 0xDA};

// Filtered rows are deflated in batches of about this many bytes, so memory stays fixed
// whatever the picture's size.
constexpr std::size_t batch_bytes = 64 * 1024;
// The deflated bytes go out in an IDAT chunk once this many wait.
constexpr std::size_t idat_bytes = 64 * 1024;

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
    ihdr.insert(ihdr.end(), {bit_depth, palette_colour, 0, 0, 0});  // deflate, filter method 0, no interlace
    write_chunk(png, "IHDR", ihdr);
    bytes plte;
    const two_colours two = colours_of(colours);
    for (const rgb& c : {two.clear, two.set}) plte.insert(plte.end(), {c.red, c.green, c.blue});
    write_chunk(png, "PLTE", plte);
    // Only the clear colour is transparent; entries past the one given stay opaque.
    if (two.clear_transparent) write_chunk(png, "tRNS", bytes{0});
}

std::size_t bytes_for(std::uint64_t pixels) { return static_cast<std::size_t>((pixels + 7) / 8); }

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

// The image data: filtered rows in batches through the deflater, the deflated bytes in IDAT
// chunks as they come.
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

// A row's filter: Up where the row above leaves fewer bytes that are not zero (a row repeated
// leaves none), else None. Zero bytes are the commonest in a drawing's rows either way, and
// the deflater's matches take care of the rest.
void add_row(image_data& data, std::span<const std::uint8_t> row, std::span<const std::uint8_t> above) {
    std::size_t plain = 0;
    std::size_t up = 0;
    if (!above.empty()) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            plain += row[i] != 0;
            up += row[i] != above[i];
        }
    }
    const bool use_up = !above.empty() && up < plain;
    data.batch.push_back(use_up ? filter_up : filter_none);
    for (std::size_t i = 0; i < row.size(); ++i) {
        data.batch.push_back(use_up ? static_cast<std::uint8_t>(row[i] - above[i]) : row[i]);
    }
    if (data.batch.size() >= batch_bytes) send(data, false);
}

// Longer matches than the zip's wait for a longer one a byte on: PNGs of drawings some 3%
// smaller, at little cost.
constexpr std::uint16_t png_long_enough = 64;

// `runs_between_rows`: whether the rows come in repeats (a scale above 1), whose copies
// filtered are runs of zeros that hide the row above from the deflater's chains.
void write_image(std::ostream& png, deflater& d, std::uint32_t width, std::uint32_t height, picture_colours colours,
                 bool runs_between_rows, const auto& make_row) {
    write_header_chunks(png, width, height, colours);
    // A PNG is made once and posted many times: it is deflated harder than the zip's BMPs, and
    // the deflater given back as it came.
    const std::uint16_t long_enough = d.long_enough;
    const bool past_runs = d.past_runs;
    d.long_enough = png_long_enough;
    d.past_runs = runs_between_rows;
    const std::size_t row_size = bytes_for(width);
    image_data data{png, d, {}, bytes(zlib_header.begin(), zlib_header.end())};
    data.batch.reserve(batch_bytes + row_size + 1);
    bytes row(row_size);
    bytes above;
    for (std::uint32_t y = 0; y < height && png; ++y) {
        make_row(y, std::span(row));
        add_row(data, row, above);
        above.swap(row);
        row.resize(row_size);
    }
    send(data, true);
    d.long_enough = long_enough;
    d.past_runs = past_runs;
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
                scale > 1, [&](std::uint32_t y, std::span<std::uint8_t> row) {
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
    write_image(png, d, width, (source_height + k - 1) / k, colours, false, [&](std::uint32_t y, std::span<std::uint8_t> row) {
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
