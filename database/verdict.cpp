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
    return t;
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
std::string size_note(const database_tally& t) {
    if (t.count < 0) return not_one + std::string("it gives a record count of ") + std::to_string(t.count) + ".";
    const std::uint64_t list_end = record_list_position + std::uint64_t{record_entry_size} * static_cast<std::uint64_t>(t.count);
    if (list_end <= t.size) return {};
    return not_one + std::string("a list of its ") + std::to_string(t.count) + " records would take " +
           std::to_string(list_end) + " bytes, and the file has " + std::to_string(t.size) + ".";
}

bool no_picture_database(const database_tally& t) { return !size_note(t).empty() || mostly_unfit(t); }

std::string directory_note(const database_tally& t) {
    if (std::string note = size_note(t); !note.empty()) return note;
    if (mostly_unfit(t)) return unfit_note(t);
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
