// The BMP export: 62 bytes of headers and palette, then the stored rows bottom row first, each
// filled with zero bytes to a multiple of four.
#include <algorithm>
#include <array>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "bitmap.h"

namespace framix {
namespace {

// Palette entry 0, shown for a clear bit, is the handheld's light green-grey; entry 1, for a
// set bit, is black. Each is blue, green, red, reserved.
constexpr std::array<unsigned char, 8> palette = {handheld_clear.blue, handheld_clear.green, handheld_clear.red, 0,
                                                  black.blue,          black.green,          black.red,          0};

constexpr std::uint32_t info_header_size = 40;
constexpr std::uint32_t pixels_per_metre = 300;

// Rows are written this many bytes at a time at most (or one row, where that is longer).
constexpr std::size_t chunk_bytes = 1024 * 1024;

struct row_layout {
    std::uint32_t stored;  // bytes of one stored row: whole 16-bit words
    std::uint32_t fill;    // zero bytes that bring a row in the file to a multiple of four
};

row_layout rows_of(std::int16_t width) {
    const std::uint32_t stored = stored_row_bytes(width);
    return {stored, stored % 4 == 2 ? 2u : 0u};
}

void store_le(unsigned char* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

// Bytes 14 to 61 of the file.
std::array<unsigned char, bitmap_info_size> bitmap_info_block(const picture_header& p) {
    std::array<unsigned char, bitmap_info_size> block{};
    store_le(&block[0], info_header_size, 4);
    store_le(&block[4], static_cast<std::uint32_t>(static_cast<std::int32_t>(p.width)), 4);
    store_le(&block[8], static_cast<std::uint32_t>(static_cast<std::int32_t>(p.height)), 4);
    store_le(&block[12], 1, 2);  // planes
    store_le(&block[14], 1, 2);  // bits per pixel
    store_le(&block[24], pixels_per_metre, 4);
    store_le(&block[28], pixels_per_metre, 4);
    std::copy(palette.begin(), palette.end(), block.begin() + 40);
    return block;
}

// bfSize follows the data size that the record claims, not the rows actually written.
std::uint32_t claimed_file_size(const picture_header& p, const row_layout& row) {
    const std::uint32_t fill_total = row.fill * static_cast<std::uint32_t>(p.height);
    return p.data_size + bmp_header_size + fill_total;
}

void write_headers(std::ostream& bmp, const picture_header& p, const row_layout& row) {
    bmp.put('B').put('M');
    write_le32(bmp, claimed_file_size(p, row));
    write_le32(bmp, 0);  // both reserved fields
    write_le32(bmp, bmp_header_size);
    const auto block = bitmap_info_block(p);
    bmp.write(reinterpret_cast<const char*>(block.data()), block.size());
}

// The rows last first, each with its fill, gathered and written a chunk at a time.
void write_rows(std::ostream& bmp, db_stream& db, const picture_header& p, const row_layout& row) {
    if (!has_rows(p)) return;
    row_reader rows = read_rows(db, p, row_order::bottom_first, row_bits::as_stored);
    const std::uint32_t out_row = row.stored + row.fill;
    const std::size_t per_chunk = std::max<std::size_t>(chunk_bytes / out_row, 1);
    std::vector<unsigned char> out;
    out.reserve(per_chunk * out_row);
    for (std::uint32_t r = rows.height; r > 0 && bmp;) {
        const std::span<const std::uint8_t> stored = row_at(rows, --r);
        out.insert(out.end(), stored.begin(), stored.end());
        out.insert(out.end(), row.fill, 0);
        if (out.size() >= per_chunk * out_row || r == 0) {
            bmp.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
            out.clear();
        }
    }
}

int cannot_write(std::ostream& console, const std::string& name) {
    console << "Error! - Can't write file " << name << ".\n";
    return -1;
}

}  // namespace

void write_le32(std::ostream& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool has_exportable_size(const picture_header& p) { return p.width >= 0 && p.height >= 0; }

std::string export_refusal(const picture_header& p, std::int16_t index) {
    if (has_exportable_size(p)) return {};
    return "Error! - Image " + std::to_string(index) + " has an invalid size (" + std::to_string(p.width) + " x " +
           std::to_string(p.height) + ").";
}

bmp_layout layout_of(const picture_header& p) {
    const row_layout row = rows_of(p.width);
    return {row.stored, row.fill,
            bmp_header_size + std::uint64_t{static_cast<std::uint32_t>(p.height)} * (row.stored + row.fill)};
}

void write_bmp(std::ostream& bmp, db_stream& db, const picture_header& p) {
    const row_layout row = rows_of(p.width);
    write_headers(bmp, p, row);
    write_rows(bmp, db, p, row);
}

int export_picture(const std::string& output_name, db_stream& db, std::int16_t index,
                   const output_files& files, std::ostream& console) {
    db_forget(db);
    const picture_header p = read_picture_header(db, index);
    if (const std::string refusal = export_refusal(p, index); !refusal.empty()) {
        console << refusal << "\n";
        return -1;
    }
    // `create` refuses the database itself: writing over it would empty the file the user is
    // rescuing pictures from.
    const std::unique_ptr<std::streambuf> file = files.create(output_name);
    if (!file) return cannot_write(console, output_name);

    std::ostream bmp(file.get());
    write_bmp(bmp, db, p);
    bmp.flush();
    const bool written = static_cast<bool>(bmp);
    if (!files.close(*file) || !written) return cannot_write(console, output_name);

    console << "File " << output_name << " has been written (" << layout_of(p).file_length << " bytes).\n\n";
    return 0;
}

}  // namespace framix
