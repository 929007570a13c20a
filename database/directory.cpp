// The directory listing, printed at the start of every turn of the menu.
#include <charconv>
#include <ostream>
#include <string_view>

#include "database.h"

namespace framix {
namespace {

constexpr char directory_rule[] = "\n---------------------------------------------\n";

void append_number(std::string& text, int value) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
}

constexpr char not_shown = '?';

}  // namespace

// Built by hand in storage kept from one picture to the next and printed in one write: the
// listing comes back at every turn of the menu.
void format_entry(std::string& text, std::int16_t index, const directory_entry& entry) {
    text = index < 10 ? "    " : "   ";
    append_number(text, index);
    text += ": (";
    append_number(text, entry.shown_size);
    text += " bytes, ";
    append_number(text, entry.header.width);
    text += " x ";
    append_number(text, entry.header.height);
    text += ")\n       ";
    text += entry.name;
    text += "\n\n";
}

void show_name(std::string& name, const name_display& names) {
    const std::u32string text = code_points_of(name_text(name, names.handheld));
    name.clear();
    for (const char32_t c : text) {
        if (is_control(c))
            name.push_back(not_shown);
        else if (!names.encode)
            append_utf8(c, name);
        else if (!names.encode(c, name))
            name.push_back(not_shown);
    }
}

std::int16_t read_record_count(db_stream& db) {
    db_forget(db);
    return read_be16_at(db, num_records_position);
}

void read_directory_entry(db_stream& db, std::int16_t index, directory_entry& entry) {
    entry.header = read_picture_header(db, index);
    // The directory shows only the low 16 bits of the data size, taken as signed.
    entry.shown_size = static_cast<std::int16_t>(entry.header.data_size);
    read_name(db, entry.header.record_offset + entry.header.name_offset, entry.name);
    if (const auto nul = entry.name.find('\0'); nul != std::string::npos) entry.name.resize(nul);
}

std::int16_t list_directory(db_stream& db, const std::string& database_name, std::ostream& out,
                            const name_display& names) {
    const std::int16_t count = read_record_count(db);
    out << directory_rule;
    out << "\n Directory of file " << database_name << " ( " << count << " records )\n\n";
    directory_entry entry;
    std::string text;
    for (std::int16_t i = 0; i < count; ++i) {
        read_directory_entry(db, i, entry);
        if (names.how == name_display::controls_shown) show_name(entry.name, names);
        format_entry(text, i, entry);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    return count;
}

}  // namespace framix
