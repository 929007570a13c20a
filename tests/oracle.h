// What the utility must print and write, worked out here one byte at a time from the database
// bytes alone, apart from its own readers: the fields, the directory listing and the BMP.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "pdb_builder.h"

namespace fixture {

inline std::string le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// A field read from the database bytes the way the utility's readers must: a byte past the end
// counts as 0xFF in a 32-bit field, and a 16-bit field whose second byte is past the end is -1.
inline std::uint32_t oracle_be32(const std::string& db, std::uint32_t at) {
    std::uint32_t v = 0;
    for (std::uint64_t i = 0; i < 4; ++i)
        v = (v << 8) | (at + i < db.size() ? static_cast<unsigned char>(db[at + i]) : 0xFFu);
    return v;
}

inline std::int16_t oracle_be16(const std::string& db, std::uint32_t at) {
    return std::uint64_t{at} + 1 < db.size() ? static_cast<std::int16_t>(oracle_be32(db, at) >> 16) : std::int16_t{-1};
}

inline int expected_count(const std::string& db) { return oracle_be16(db, 76); }

// The file the export must write, worked out one byte at a time: rows last first, bytes past
// the end of the database as 0xFF, each row followed by its fill. Only its first `limit` bytes
// when a limit is given.
inline std::string expected_bmp(const std::string& db, int index, std::size_t limit = std::string::npos) {
    const std::uint32_t record = oracle_be32(db, 78 + 8 * static_cast<std::uint32_t>(index));
    const auto be32 = [&](std::uint32_t at) { return oracle_be32(db, at); };
    const auto be16 = [&](std::uint32_t at) { return oracle_be16(db, at); };
    const std::int16_t width = be16(record + 22), height = be16(record + 24);
    const std::uint32_t words = static_cast<std::uint32_t>((width + 15) / 16);
    const std::uint32_t row_bytes = 2 * words, fill = words % 2 ? 2 : 0;
    std::string bmp = "BM" + le32(be32(record + 12) + 62 + fill * static_cast<std::uint32_t>(height)) +
                      le32(0) + le32(62) + le32(40) + le32(static_cast<std::uint32_t>(width)) +
                      le32(static_cast<std::uint32_t>(height)) + std::string("\1\0\1\0", 4) + le32(0) +
                      le32(0) + le32(300) + le32(300) + le32(0) + le32(0) +
                      std::string("\xC2\xE2\x9C\0\0\0\0\0", 8);
    const std::uint32_t start = record + be32(record + 8);
    for (int row = height - 1; row >= 0 && bmp.size() < limit; --row) {
        const std::uint64_t at = std::uint32_t{start + static_cast<std::uint32_t>(row) * row_bytes};
        for (std::uint64_t i = 0; i < row_bytes; ++i) bmp.push_back(at + i < db.size() ? db[at + i] : '\xFF');
        bmp.append(fill, '\0');
    }
    return bmp.substr(0, limit);
}

// The stored name as the directory must show it, from the bytes alone: at most 98 bytes, up to
// and with a newline, none past the end, then cut at the first NUL.
inline std::string oracle_name(const std::string& db, std::uint32_t at) {
    std::size_t length = 0;
    while (at + std::uint64_t{length} < db.size() && length < 98) {
        if (db[at + length++] == '\n') break;
    }
    const std::string name = at < db.size() ? db.substr(at, length) : std::string();
    return name.substr(0, name.find('\0'));
}

inline std::string oracle_listing(const std::string& db, const std::string& database_name) {
    const int count = expected_count(db);
    std::string out = "\n---------------------------------------------\n\n Directory of file " + database_name +
                      " ( " + std::to_string(count) + " records )\n\n";
    out.reserve(out.size() + 64 * static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const std::uint32_t record = oracle_be32(db, 78 + 8 * static_cast<std::uint32_t>(i));
        const auto size = static_cast<std::int16_t>(oracle_be32(db, record + 12) & 0xFFFF);
        out.append(i < 10 ? "    " : "   ").append(std::to_string(i)).append(": (").append(std::to_string(size));
        out.append(" bytes, ").append(std::to_string(oracle_be16(db, record + 22))).append(" x ");
        out.append(std::to_string(oracle_be16(db, record + 24))).append(")\n       ");
        out.append(oracle_name(db, record + oracle_be32(db, record + 16))).append("\n\n");
    }
    return out;
}

}  // namespace fixture
