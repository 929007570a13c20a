// The BMP of a picture: the console's export, a two-colour Windows BMP file, and its parts,
// which the other front ends call too. The other formats are written beside it (formats.h).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "bitmap/colours.h"
#include "bitmap/files.h"
#include "bitmap/rows.h"
#include "database/database.h"

namespace framix {

// File header (14 bytes), info header (40) and two-entry palette (8) before the rows.
inline constexpr std::uint32_t bmp_header_size = 62;
inline constexpr std::size_t bitmap_info_size = 48;

// Four bytes, least significant first.
void write_le32(std::ostream& out, std::uint32_t value);

// A damaged record can claim a negative size; no BMP can hold it.
bool has_exportable_size(const picture_header& p);

// Why picture `index`, with header `p`, cannot be exported, as the console says it; empty when
// it can be.
std::string export_refusal(const picture_header& p, std::int16_t index);

// The BMP of a picture: its length, the rows as stored (whole 16-bit words) and the zero bytes
// that bring each row in the file to a multiple of four.
struct bmp_layout {
    std::uint32_t stored_row = 0;
    std::uint32_t row_fill = 0;
    std::uint64_t file_length = 0;
};

bmp_layout layout_of(const picture_header& p);

// Writes the BMP of a picture that can be exported (headers, palette, rows bottom row first).
void write_bmp(std::ostream& bmp, db_stream& db, const picture_header& p);

// Writes picture `index` to the file `output_name` and prints what happened on `console`.
// Gives 0 when the file was written whole, -1 when nothing or not all of it could be written.
int export_picture(const std::string& output_name, db_stream& db, std::int16_t index,
                   const output_files& files, std::ostream& console);

}  // namespace framix
