// How a fuzz input becomes what a harness runs on. The first byte is a flag; for the session
// harness a 2-byte big-endian length follows, then that many bytes of replies; the rest is the
// database image.
//
// A database claiming thousands of records over a few hundred bytes would have every run list
// tens of thousands of pictures past the end of the file, the same path each time. Unless the
// flag asks for the full 16-bit range, the record count is therefore brought within what the
// image's own bytes can describe, so the fuzzer's time goes to new behaviour; a few seeds keep
// the large counts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fixture {

// One value of the flag byte, not a bit of it: a mutation of the byte seldom turns it on by
// chance, while the seeds that carry it keep it.
inline constexpr unsigned char full_count_flag = 'F';
inline constexpr std::size_t count_position = 76;

struct fuzz_input {
    std::string replies;
    std::string database;
};

// A count above one record entry for every 8 bytes of the image is taken modulo that bound;
// counts of none or below zero list nothing and stay as they are.
inline void bound_record_count(std::string& db) {
    if (db.size() < count_position + 2) return;
    const auto count = static_cast<std::int16_t>((static_cast<unsigned char>(db[count_position]) << 8) |
                                                 static_cast<unsigned char>(db[count_position + 1]));
    const auto bound = static_cast<int>(db.size() / 8);
    if (count <= bound) return;
    const int kept = count % (bound + 1);
    db[count_position] = static_cast<char>(kept >> 8);
    db[count_position + 1] = static_cast<char>(kept & 0xFF);
}

inline std::string database_of(unsigned char flag, std::string db) {
    if (flag != full_count_flag) bound_record_count(db);
    return db;
}

inline std::string directory_input(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return "";
    return database_of(data[0], std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
}

inline fuzz_input session_input(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return {};
    const std::string all(reinterpret_cast<const char*>(data) + 3, size - 3);
    const std::size_t length = std::min<std::size_t>((std::size_t{data[1]} << 8) | data[2], all.size());
    return {all.substr(0, length), database_of(data[0], all.substr(length))};
}

inline std::string join_session_input(const std::string& replies, const std::string& database, bool full_count) {
    std::string input(3, '\0');
    input[0] = static_cast<char>(full_count ? full_count_flag : 0);
    input[1] = static_cast<char>(replies.size() >> 8);
    input[2] = static_cast<char>(replies.size() & 0xFF);
    return input + replies + database;
}

inline std::string join_directory_input(const std::string& database, bool full_count) {
    return std::string(1, static_cast<char>(full_count ? full_count_flag : 0)) + database;
}

}  // namespace fixture
