// How a fuzz input becomes what a harness runs on. The directory harness takes the input as the
// database image. The session harness takes a flag byte, a 2-byte big-endian length, that many
// bytes of replies, and the rest as the database image.
//
// A database claiming thousands of records over a few hundred bytes would have every run list
// tens of thousands of pictures past the end of the file, the same path each time, and a
// picture claiming 32767 x 32767 pixels would have every export write 134 MB. So the record
// count is brought within what the image's own bytes can describe, and in a session each file
// written takes at most `bounded_file_size` bytes, as on a nearly full disk: the fuzzer's time
// goes to new behaviour. Only a session whose flag byte is `full_range_flag` keeps the count as
// stored and files of any size. No seed carries it: every descendant of such a seed costs a
// hundred times as much as any other input, and the seeds' counts of a few hundred records
// past the real ones already stay within the bound.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fixture {

// One value of the flag byte, not a bit of it: a mutation of the byte seldom turns it on.
inline constexpr unsigned char full_range_flag = 'F';
inline constexpr std::uint64_t bounded_file_size = 1024 * 1024;
inline constexpr std::size_t count_position = 76;

// A count above one record entry for every 8 bytes of the image, or above `count_bound`, is
// taken modulo the bound; counts of none or below zero list nothing and stay as they are. The
// fixed bound keeps a seed larger than one of the database stream's windows (needed to reach
// bytes held in its second and third window) as cheap to list as any other.
inline constexpr std::size_t count_bound = 512;

inline void bound_record_count(std::string& db) {
    if (db.size() < count_position + 2) return;
    const auto count = static_cast<std::int16_t>((static_cast<unsigned char>(db[count_position]) << 8) |
                                                 static_cast<unsigned char>(db[count_position + 1]));
    const auto bound = static_cast<int>(std::min(db.size() / 8, count_bound));
    if (count <= bound) return;
    const int kept = count % (bound + 1);
    db[count_position] = static_cast<char>(kept >> 8);
    db[count_position + 1] = static_cast<char>(kept & 0xFF);
}

inline std::string directory_input(const std::uint8_t* data, std::size_t size) {
    std::string db(reinterpret_cast<const char*>(data), size);
    bound_record_count(db);
    return db;
}

struct session_input {
    std::string replies;
    std::string database;
    bool full_range = false;
};

inline session_input split_session_input(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return {};
    const std::string all(reinterpret_cast<const char*>(data) + 3, size - 3);
    const std::size_t length = std::min<std::size_t>((std::size_t{data[1]} << 8) | data[2], all.size());
    session_input input{all.substr(0, length), all.substr(length), data[0] == full_range_flag};
    if (!input.full_range) bound_record_count(input.database);
    return input;
}

inline std::string join_session_input(const std::string& replies, const std::string& database, bool full_range) {
    std::string input(3, '\0');
    input[0] = static_cast<char>(full_range ? full_range_flag : 0);
    input[1] = static_cast<char>(replies.size() >> 8);
    input[2] = static_cast<char>(replies.size() & 0xFF);
    return input + replies + database;
}

}  // namespace fixture
