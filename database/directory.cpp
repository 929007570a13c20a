// The directory listing, printed at the start of every turn of the menu.
#include <cstdio>
#include <ostream>

#include "database.h"

namespace framix {
namespace {

constexpr char directory_rule[] = "\n---------------------------------------------\n";

// The name is shown up to its first NUL, as the handheld stores it.
void print_name(std::ostream& out, const std::string& name) {
    out << "       " << name.substr(0, name.find('\0')) << "\n\n";
}

void list_picture(db_stream& db, std::int16_t index, std::ostream& out) {
    const picture_header p = read_picture_header(db, index);
    const std::string name = read_name(db, p.record_offset + p.name_offset);
    // The directory shows only the low 16 bits of the data size, taken as signed.
    char line[64];
    std::snprintf(line, sizeof line, "   %2d: (%d bytes, %d x %d)\n", index,
                  static_cast<std::int16_t>(p.data_size), p.width, p.height);
    out << line;
    print_name(out, name);
}

}  // namespace

std::int16_t list_directory(db_stream& db, const std::string& database_name, std::ostream& out) {
    db_forget(db);
    const std::int16_t count = read_be16_at(db, num_records_position);
    out << directory_rule;
    out << "\n Directory of file " << database_name << " ( " << count << " records )\n\n";
    for (std::int16_t i = 0; i < count; ++i) list_picture(db, i, out);
    return count;
}

}  // namespace framix
