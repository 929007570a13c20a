// The verdict on a file as a whole. A record fits as a picture when the BMP export takes its size
// and its rows end within the file: the records of another kind of database, or of no database
// at all, give sizes and offsets that are no sizes and offsets at all.
#include "verdict.h"

#include <algorithm>

#include "bitmap/bitmap.h"

namespace framix {
namespace {

// Bytes 60 to 67 of the header: the database's type, then its creator.
constexpr std::uint32_t type_and_creator_position = 60;
constexpr std::size_t code_length = 4;

// The pictures whose rows the file ends before are named up to this many, then counted.
constexpr std::size_t cut_pictures_named = 5;

// The quotation marks around the header's codes, in UTF-8: “ and ”.
constexpr char opening_quote[] = "\xE2\x80\x9C";
constexpr char closing_quote[] = "\xE2\x80\x9D";

constexpr char not_one[] = "This file is not a picture database: ";
constexpr char empty_file[] = "This file is empty: it holds no pictures, nor anything else.";

// The first bytes that other kinds of file start with, longest first where one starts another.
constexpr std::size_t first_bytes_read = 8;
struct file_kind {
    std::string_view first_bytes;
    std::string_view name;
};
constexpr file_kind file_kinds[] = {
    {"\x89PNG\r\n\x1A\n", "a PNG picture"}, {"\xFF\xD8\xFF", "a JPEG picture"}, {"GIF87a", "a GIF picture"},
    {"GIF89a", "a GIF picture"},             {"BM", "a BMP picture"},                 {"PK\x03\x04", "a zip archive"},
    {"PK\x05\x06", "a zip archive"},         {"%PDF-", "a PDF document"},
};

std::string read_first_bytes(db_stream& db) {
    std::string bytes;
    db_seek(db, 0);
    while (bytes.size() < first_bytes_read) {
        const int c = db_get(db);
        if (c < 0) break;
        bytes.push_back(static_cast<char>(c));
    }
    return bytes;
}

// What is said of a file that the record count and its size rule out, or that is no picture
// database by its records, where its kind is known: that kind, rather than the arithmetic of
// records that it never held.
std::string kind_note(const database_tally& t) {
    if (t.size == 0) return empty_file;
    const std::string_view kind = kind_by_first_bytes(t.first_bytes);
    return kind.empty() ? std::string() : not_one + std::string("it is ") + std::string(kind) + ".";
}

// The bytes of the header's codes that the file holds: a read stops at its end.
std::string read_type_and_creator(db_stream& db) {
    std::string codes;
    db_seek(db, type_and_creator_position);
    while (codes.size() < 2 * code_length) {
        const int c = db_get(db);
        if (c < 0) break;
        codes.push_back(static_cast<char>(c));
    }
    return codes;
}

// A four-byte code as text: its printable ASCII characters as they are, any other byte in
// hexadecimal, so that whatever bytes the header holds the sentence stays one line of text.
std::string code_text(const std::string& code) {
    constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : code) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text.push_back(c);
        } else {
            text += "\\x";
            text.push_back(digits[byte >> 4]);
            text.push_back(digits[byte & 0xF]);
        }
    }
    return text;
}

std::string quoted(const std::string& code) { return opening_quote + code_text(code) + closing_quote; }

bool mostly_unfit(const database_tally& t) {
    return t.unfit_in_first_part * 2 > std::min(t.records, verdict_records);
}

std::string unfit_note(const database_tally& t) {
    const std::string& codes = t.type_and_creator;
    return "This file does not look like a picture database: " + std::to_string(t.unfit) + " of its " +
           std::to_string(t.records) +
           " records do not fit as pictures (their sizes cannot be, or their rows would lie past the end of the "
           "file). Its header names the type " + quoted(codes.substr(0, code_length)) + " and the creator " +
           quoted(codes.substr(std::min(codes.size(), code_length))) + ".";
}

std::string end_note(const database_tally& t) {
    std::string which;
    for (const int index : t.first_cut) which += (which.empty() ? "" : ", ") + std::to_string(index);
    if (t.cut > static_cast<int>(t.first_cut.size()))
        which += " and " + std::to_string(t.cut - static_cast<int>(t.first_cut.size())) + " more";
    return std::string("The file ends before the rows of ") + (t.cut == 1 ? "picture " : "pictures ") + which +
           ": what is missing shows as set bits (black), in the thumbnails and in the saved files.";
}

void tally_records(db_stream& db, database_tally& t, int to) {
    for (int index = t.records; index < to; ++index)
        tally_record(t, index, read_picture_header(db, static_cast<std::int16_t>(index)));
}

}  // namespace

database_tally start_tally(db_stream& db, std::uint64_t size) {
    database_tally t;
    t.size = size;
    t.count = read_record_count(db);
    t.type_and_creator = read_type_and_creator(db);
    t.first_bytes = read_first_bytes(db);
    return t;
}

std::string_view kind_by_first_bytes(std::string_view first_bytes) {
    for (const file_kind& kind : file_kinds)
        if (first_bytes.starts_with(kind.first_bytes)) return kind.name;
    return {};
}

void tally_record(database_tally& t, int index, const picture_header& p) {
    if (index != t.records) return;
    ++t.records;
    const bool sized = has_exportable_size(p);
    const bool past_the_end = sized && rows_end(p) > t.size;
    if (!sized || past_the_end) {
        ++t.unfit;
        if (index < verdict_records) ++t.unfit_in_first_part;
    }
    if (past_the_end) {
        ++t.cut;
        if (t.first_cut.size() < cut_pictures_named) t.first_cut.push_back(index);
    }
}

// A picture database has a record count of zero or more and a record list that ends within it.
// A file too short to hold the count reads it as -1, which is no count to speak of.
std::string size_note(const database_tally& t) {
    const auto records = static_cast<std::uint64_t>(std::max<std::int16_t>(t.count, 0));
    const std::uint64_t list_end = record_list_position + std::uint64_t{record_entry_size} * records;
    if (t.count >= 0 && list_end <= t.size) return {};
    if (std::string note = kind_note(t); !note.empty()) return note;
    if (t.size < record_list_position)
        return not_one + std::string("it has ") + std::to_string(t.size) + (t.size == 1 ? " byte" : " bytes") +
               ", and a database's header alone takes " + std::to_string(record_list_position) + ".";
    if (t.count < 0) return not_one + std::string("its header gives a negative number of records.");
    return not_one + std::string("a list of its ") + std::to_string(t.count) + " records would take " +
           std::to_string(list_end) + " bytes, and the file has " + std::to_string(t.size) + ".";
}

bool no_picture_database(const database_tally& t) { return !size_note(t).empty() || mostly_unfit(t); }

std::string directory_note(const database_tally& t) {
    if (std::string note = size_note(t); !note.empty()) return note;
    if (mostly_unfit(t)) {
        std::string note = kind_note(t);
        return note.empty() ? unfit_note(t) : note;
    }
    return t.cut > 0 ? end_note(t) : std::string();
}

database_verdict judge_database(db_stream& db, std::uint64_t size) {
    database_tally t = start_tally(db, size);
    if (std::string note = size_note(t); !note.empty()) return {false, note};
    tally_records(db, t, std::min<int>(t.count, verdict_records));
    if (!mostly_unfit(t)) return {};
    tally_records(db, t, t.count);
    return {false, directory_note(t)};
}

}  // namespace framix
