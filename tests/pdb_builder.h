// Builds picture databases in memory for the tests, the sample and the fuzz corpus.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

struct picture {
    std::string name;      // stored with a NUL after it
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::string rows;      // the stored rows, top row first
};

inline void put_be16(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value >> 8);
    bytes[at + 1] = static_cast<char>(value & 0xFF);
}

inline void put_be32(std::string& bytes, std::size_t at, std::uint32_t value) {
    put_be16(bytes, at, static_cast<std::uint16_t>(value >> 16));
    put_be16(bytes, at + 2, static_cast<std::uint16_t>(value & 0xFFFF));
}

inline std::uint32_t be32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

inline std::size_t row_bytes(int width) { return static_cast<std::size_t>(2 * ((width + 15) / 16)); }

// A recognisable byte for every place in a picture, so that a row out of place shows.
inline std::string pattern_rows(int width, int height) {
    std::string rows(row_bytes(width) * static_cast<std::size_t>(height), '\0');
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<char>((i * 37 + i / 251 + 5) & 0xFF);
    return rows;
}

inline picture patterned(std::string name, std::int16_t width, std::int16_t height) {
    return {std::move(name), width, height, pattern_rows(width, height)};
}

constexpr std::size_t header_size = 78;
constexpr std::size_t entry_size = 8;
constexpr std::size_t record_header_size = 26;

// Where record `index` starts in a database made by `make_database`.
inline std::uint32_t record_offset(const std::string& database, int index) {
    return be32_at(database, header_size + entry_size * static_cast<std::size_t>(index));
}

// A Palm OS database: the 78-byte header, the record list, two bytes of gap, then each record:
// 26 bytes of picture header, the name and its NUL, the rows from an even position.
inline std::string make_database(const std::vector<picture>& pictures, const std::string& title = "VeskPics") {
    std::string db(header_size + entry_size * pictures.size() + 2, '\0');
    db.replace(0, std::min<std::size_t>(title.size(), 31), title, 0, 31);
    db.replace(60, 8, "PictVesk");  // type and creator
    put_be16(db, 76, static_cast<std::uint16_t>(pictures.size()));
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const picture& p = pictures[i];
        const std::size_t start = db.size();
        std::string record(record_header_size, '\0');
        record += p.name;
        record.push_back('\0');
        if (record.size() % 2) record.push_back('\0');
        const std::size_t data_offset = record.size();
        record += p.rows;
        put_be32(record, 8, static_cast<std::uint32_t>(data_offset));
        put_be32(record, 12, static_cast<std::uint32_t>(p.rows.size()));
        put_be32(record, 16, static_cast<std::uint32_t>(record_header_size));
        put_be16(record, 22, static_cast<std::uint16_t>(p.width));
        put_be16(record, 24, static_cast<std::uint16_t>(p.height));
        put_be32(db, header_size + entry_size * i, static_cast<std::uint32_t>(start));
        put_be32(db, header_size + entry_size * i + 4, static_cast<std::uint32_t>(i + 1));  // uniqueID
        db += record;
    }
    return db;
}

}  // namespace fixture
