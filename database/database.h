// Reading the picture database: a Palm OS database file read only at absolute positions,
// every multi-byte field most significant byte first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <streambuf>
#include <string>
#include <vector>

#include "names.h"

namespace framix {

// Positions in the file header and the record list.
inline constexpr std::uint32_t num_records_position = 76;
inline constexpr std::uint32_t record_list_position = 78;
inline constexpr std::uint32_t record_entry_size = 8;

// Positions of a picture record's fields, from the start of the record.
inline constexpr std::uint32_t data_offset_field = 8;
inline constexpr std::uint32_t data_size_field = 12;
inline constexpr std::uint32_t name_offset_field = 16;
inline constexpr std::uint32_t width_field = 22;
inline constexpr std::uint32_t height_field = 24;

// A picture name is read up to its NUL, a newline (kept) or this many bytes.
inline constexpr std::size_t name_limit = 98;

// One stretch of the file held in memory. `length` counts the bytes the file delivered from
// `start`; the rest of the window lies past the end of the file (or behind a read error).
struct db_window {
    bool filled = false;
    std::uint64_t start = 0;
    std::size_t length = 0;
    std::uint64_t last_use = 0;
    std::vector<unsigned char> bytes;
};

inline constexpr std::uint64_t unknown_file_position = ~std::uint64_t{0};

// The open database. Seeks only move `position`; bytes come from three windows, so that the
// record list, a record and the next one across a window's edge can all be read in turn
// without going back to the file for each field.
struct db_stream {
    std::streambuf* file = nullptr;
    std::uint64_t position = 0;
    std::uint64_t file_position = unknown_file_position;  // where the file's own reads stand
    std::uint64_t clock = 0;
    std::array<db_window, 3> windows;
};

db_stream open_db_stream(std::streambuf& file);

// Drops every byte held, so that the next read sees the file as it is now.
void db_forget(db_stream& db);

// Positions are 32-bit: a sum that passes 2^32 has already wrapped when it gets here. Reads
// from there run on byte by byte as the file does.
void db_seek(db_stream& db, std::uint32_t position);

// The next byte, 0 to 255, or -1 at the end of the file or on a read error.
int db_get(db_stream& db);

// The next `count` bytes into `to`; each one the file cannot deliver comes out as 0xFF.
void db_read(db_stream& db, unsigned char* to, std::size_t count);

// A byte that cannot be read counts as 0xFF in a 32-bit field, while a 16-bit field whose
// second byte cannot be read is -1 whatever its first byte was.
std::int16_t read_be16(db_stream& db);
std::uint32_t read_be32(db_stream& db);

std::int16_t read_be16_at(db_stream& db, std::uint32_t position);
std::uint32_t read_be32_at(db_stream& db, std::uint32_t position);

// The header fields of one picture record, as the record list and the record give them.
struct picture_header {
    std::uint32_t record_offset = 0;
    std::uint32_t data_offset = 0;
    std::uint32_t data_size = 0;
    std::uint32_t name_offset = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
};

picture_header read_picture_header(db_stream& db, std::int16_t index);

// Replaces `name` with the stored name's bytes, at most `name_limit`, ending after a newline if
// one comes first; the bytes up to the end of the file if it comes first, and none if it lies
// past the end. `name` keeps its storage from one picture to the next.
void read_name(db_stream& db, std::uint32_t position, std::string& name);

// What the directory shows of one picture: its header, the low 16 bits of its data size taken
// as signed, and its name up to the first NUL.
struct directory_entry {
    picture_header header;
    std::int16_t shown_size = 0;
    std::string name;
};

// The record count, read afresh from the file.
std::int16_t read_record_count(db_stream& db);

// Fills `entry` for picture `index`; `entry` keeps its storage from one picture to the next.
void read_directory_entry(db_stream& db, std::int16_t index, directory_entry& entry);

// How the directory prints names. A terminal obeys the control characters written to it (a
// title, a screen clear, a request that it answers by typing into the program's input), and a
// name is whatever bytes the database's maker chose; so on a terminal a name is shown as text
// (`name_text`, in the handheld's code page `handheld`), each control character as '?' (C0, DEL
// and C1, a trailing newline among them), each character in the terminal's own character set
// (`encode`, UTF-8 where it is empty), '?' where that has none. Into a pipe or a file a name goes
// as stored, as scripts expect.
struct name_display {
    enum kind { as_stored, controls_shown };
    // Appends `code` as the terminal takes it; false where it cannot show it.
    using encoder = std::function<bool(char32_t code, std::string& out)>;

    name_display(kind how = as_stored, code_page handheld = code_page_of_language({}), encoder encode = {})
        : how(how), handheld(handheld), encode(std::move(encode)) {}

    kind how;
    code_page handheld;
    encoder encode;
};

// `name` as a terminal is to show it (see `name_display`).
void show_name(std::string& name, const name_display& names);

// One picture's entry as the directory prints it: "   %2d: (%d bytes, %d x %d)\n", then the
// name up to its first NUL, as the handheld stores it, and a blank line.
void format_entry(std::string& text, std::int16_t index, const directory_entry& entry);

// Prints the directory and gives back the record count it read.
std::int16_t list_directory(db_stream& db, const std::string& database_name, std::ostream& out,
                            const name_display& names = name_display::as_stored);

}  // namespace framix
