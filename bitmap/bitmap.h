// Writing one picture of the database as a two-colour Windows BMP file.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <streambuf>
#include <string>

#include "database/database.h"

namespace framix {

// File header (14 bytes), info header (40) and two-entry palette (8) before the rows.
inline constexpr std::uint32_t bmp_header_size = 62;
inline constexpr std::size_t bitmap_info_size = 48;

// Where exports go. `create` opens a file for writing, creating or emptying it, and gives
// nullptr when it cannot, or when the file is the open database itself, by whatever road it is
// reached; `close` closes what `create` gave and tells whether every byte reached the file.
struct output_files {
    std::function<std::unique_ptr<std::streambuf>(const std::string& name)> create;
    std::function<bool(std::streambuf& file)> close;
};

// Four bytes, least significant first.
void write_le32(std::ostream& out, std::uint32_t value);

// A damaged record can claim a negative size; no BMP can hold it.
bool has_exportable_size(const picture_header& p);

// Writes picture `index` to the file `output_name` and prints what happened on `console`.
// Gives 0 when the file was written whole, -1 when nothing or not all of it could be written.
int export_picture(const std::string& output_name, db_stream& db, std::int16_t index,
                   const output_files& files, std::ostream& console);

}  // namespace framix
