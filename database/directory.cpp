// The directory listing, printed at the start of every turn of the menu.
#include <charconv>
#include <ostream>

#include "database.h"

namespace framix {
namespace {

constexpr char directory_rule[] = "\n---------------------------------------------\n";

void append_number(std::string& text, int value) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
}

// "   %2d: (%d bytes, %d x %d)\n", then the name up to its first NUL, as the handheld stores
// it. Built by hand in storage kept from one picture to the next and printed in one write: the
// listing comes back at every turn of the menu.
void format_entry(std::string& entry, std::int16_t index, const picture_header& p, const std::string& name) {
    entry = index < 10 ? "    " : "   ";
    append_number(entry, index);
    entry += ": (";
    // The directory shows only the low 16 bits of the data size, taken as signed.
    append_number(entry, static_cast<std::int16_t>(p.data_size));
    entry += " bytes, ";
    append_number(entry, p.width);
    entry += " x ";
    append_number(entry, p.height);
    entry += ")\n       ";
    entry.append(name, 0, name.find('\0'));
    entry += "\n\n";
}

}  // namespace

std::int16_t list_directory(db_stream& db, const std::string& database_name, std::ostream& out) {
    db_forget(db);
    const std::int16_t count = read_be16_at(db, num_records_position);
    out << directory_rule;
    out << "\n Directory of file " << database_name << " ( " << count << " records )\n\n";
    std::string entry, name;
    for (std::int16_t i = 0; i < count; ++i) {
        const picture_header p = read_picture_header(db, i);
        read_name(db, p.record_offset + p.name_offset, name);
        format_entry(entry, i, p, name);
        out.write(entry.data(), static_cast<std::streamsize>(entry.size()));
    }
    return count;
}

}  // namespace framix
