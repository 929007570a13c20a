// The database stream and its big-endian readers. Every byte of the database comes through
// `db_get` or `db_read`, the only places that deal with the end of the file, or straight out of
// a window by `held_bytes`, which gives only bytes the file delivered.
#include <algorithm>
#include <cstring>
#include <ios>

#include "database.h"

namespace framix {
namespace {

// Large enough that a directory of small records costs one file read per dozen records, small
// enough that the windows stay a fixed, modest amount of memory (twice this size made the
// directory of 32767 pictures three times slower in the benchmarks). Windows start at multiples
// of their size, so the windows of a listing follow one another in the file.
constexpr std::size_t window_size = 64 * 1024;

// Reads up to `count` bytes at `position` of the file; gives how many arrived. The file is
// only told to seek when it is not there already: the windows of a listing follow one another.
std::size_t read_file_at(db_stream& db, std::uint64_t position, unsigned char* to, std::size_t count) {
    const auto target = static_cast<std::streamoff>(position);
    if (db.file_position != position) {
        db.file_position = unknown_file_position;
        if (db.file->pubseekpos(target, std::ios::in) != std::streampos(target)) return 0;
    }
    std::size_t got = 0;
    while (got < count) {
        const std::streamsize n = db.file->sgetn(reinterpret_cast<char*>(to + got),
                                                 static_cast<std::streamsize>(count - got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    db.file_position = position + got;
    return got;
}

bool covers(const db_window& w, std::uint64_t position, std::size_t count) {
    return w.filled && position >= w.start && position - w.start + count <= w.bytes.size();
}

db_window& least_recently_used(db_stream& db) {
    return *std::min_element(db.windows.begin(), db.windows.end(),
                             [](const db_window& a, const db_window& b) {
                                 return a.last_use < b.last_use;
                             });
}

db_window& window_at(db_stream& db, std::uint64_t position) {
    for (db_window& w : db.windows) {
        if (covers(w, position, 1)) {
            w.last_use = ++db.clock;
            return w;
        }
    }
    db_window& w = least_recently_used(db);
    w.bytes.resize(window_size);
    w.start = position - position % window_size;
    w.length = read_file_at(db, w.start, w.bytes.data(), w.bytes.size());
    w.filled = true;
    w.last_use = ++db.clock;
    return w;
}

// The `count` bytes at the position, when one window holds them all and the file delivered
// them; nullptr otherwise. Whole fields come from here without going byte by byte.
const unsigned char* held_bytes(db_stream& db, std::size_t count) {
    for (db_window& w : db.windows) {
        if (w.filled && db.position >= w.start && db.position - w.start + count <= w.length) {
            w.last_use = ++db.clock;
            return w.bytes.data() + (db.position - w.start);
        }
    }
    return nullptr;
}

std::int16_t be16_of(const unsigned char* b) { return static_cast<std::int16_t>((b[0] << 8) | b[1]); }

std::uint32_t be32_of(const unsigned char* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

}  // namespace

db_stream open_db_stream(std::streambuf& file) {
    db_stream db;
    db.file = &file;
    return db;
}

void db_forget(db_stream& db) {
    for (db_window& w : db.windows) w.filled = false;
    db.file_position = unknown_file_position;
}

void db_seek(db_stream& db, std::uint32_t position) { db.position = position; }

int db_get(db_stream& db) {
    const db_window& w = window_at(db, db.position);
    const std::size_t at = static_cast<std::size_t>(db.position - w.start);
    ++db.position;
    return at < w.length ? w.bytes[at] : -1;
}

void db_read(db_stream& db, unsigned char* to, std::size_t count) {
    std::size_t got = 0;
    const auto held = std::find_if(db.windows.begin(), db.windows.end(), [&](const db_window& w) {
        return covers(w, db.position, count);
    });
    if (held != db.windows.end()) {
        const std::size_t at = static_cast<std::size_t>(db.position - held->start);
        got = at < held->length ? std::min(count, held->length - at) : 0;
        std::memcpy(to, held->bytes.data() + at, got);
    } else {
        got = read_file_at(db, db.position, to, count);
    }
    std::memset(to + got, 0xFF, count - got);
    db.position += count;
}

std::int16_t read_be16(db_stream& db) {
    if (const unsigned char* b = held_bytes(db, 2)) {
        db.position += 2;
        return be16_of(b);
    }
    const int high = db_get(db) & 0xFF;
    const int low = db_get(db);
    return static_cast<std::int16_t>((high << 8) | low);
}

std::uint32_t read_be32(db_stream& db) {
    if (const unsigned char* b = held_bytes(db, 4)) {
        db.position += 4;
        return be32_of(b);
    }
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint32_t>(db_get(db) & 0xFF);
    return value;
}

std::int16_t read_be16_at(db_stream& db, std::uint32_t position) {
    db_seek(db, position);
    return read_be16(db);
}

std::uint32_t read_be32_at(db_stream& db, std::uint32_t position) {
    db_seek(db, position);
    return read_be32(db);
}

picture_header read_picture_header(db_stream& db, std::int16_t index) {
    picture_header p;
    const auto entry = static_cast<std::uint32_t>(record_list_position +
                                                  record_entry_size * static_cast<std::uint32_t>(index));
    p.record_offset = read_be32_at(db, entry);
    p.data_offset = read_be32_at(db, p.record_offset + data_offset_field);
    p.data_size = read_be32_at(db, p.record_offset + data_size_field);
    p.name_offset = read_be32_at(db, p.record_offset + name_offset_field);
    p.width = read_be16_at(db, p.record_offset + width_field);
    p.height = read_be16_at(db, p.record_offset + height_field);
    return p;
}

void read_name(db_stream& db, std::uint32_t position, std::string& name) {
    db_seek(db, position);
    // Names sit just after their record's fields, nearly always in a window already held.
    if (const unsigned char* held = held_bytes(db, name_limit)) {
        const void* newline = std::memchr(held, '\n', name_limit);
        const std::size_t length =
            newline ? static_cast<std::size_t>(static_cast<const unsigned char*>(newline) - held) + 1 : name_limit;
        db.position += length;
        name.assign(reinterpret_cast<const char*>(held), length);
        return;
    }
    name.clear();
    while (name.size() < name_limit) {
        const int c = db_get(db);
        if (c < 0) break;
        name.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
}

}  // namespace framix
