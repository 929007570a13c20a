// How a fuzz input becomes what a harness runs on. The directory harness takes the input as the
// database image. The session harness takes a flag byte, a 2-byte big-endian length, that many
// bytes of replies, and the rest as the database image.
//
// A database claiming thousands of records over a few hundred bytes would have every run list
// tens of thousands of pictures past the end of the file, the same path each time, random bytes
// as width and height make nearly every picture one of many megabytes, and a reply stream of a
// few kilobytes runs hundreds of turns, each listing the directory again. So the record count
// is brought within what the image's own bytes can describe, and in a session the replies to
// `replies_bound` bytes (a few dozen turns) and every picture's rows within `rows_bound` bytes,
// on a disk whose files hold `bounded_file_size` bytes (smaller, so that a full disk is met
// too): the fuzzer's time goes to new behaviour. Only a session whose flag byte is
// `full_range_flag` keeps its replies and image as they are and files of any size. No seed
// carries it: every descendant of such a seed costs a hundred times as much as any other input,
// and the seeds' counts of a few hundred records past the real ones already stay within the
// bound.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "oracle.h"

namespace fixture {

// One value of the flag byte, not a bit of it: a mutation of the byte seldom turns it on.
inline constexpr unsigned char full_range_flag = 'F';
inline constexpr std::uint64_t bounded_file_size = 32 * 1024;
inline constexpr std::uint32_t rows_bound = 64 * 1024;
inline constexpr std::size_t replies_bound = 512;

// A count above one record entry for every 8 bytes of the image, or above `count_bound`, is
// taken modulo the bound; counts of none or below zero list nothing and stay as they are. The
// fixed bound keeps a seed larger than one of the database stream's windows (needed to reach
// bytes held in its second and third window) as cheap to list as any other.
inline constexpr std::size_t count_bound = 512;

inline std::size_t entries_within_bound(const std::string& db) { return std::min(db.size() / 8, count_bound); }

inline void bound_record_count(std::string& db) {
    const int count = expected_count(db);
    const auto bound = static_cast<int>(entries_within_bound(db));
    if (count <= bound) return;
    put_be16(db, 76, static_cast<std::uint16_t>(count % (bound + 1)));
}

// Lowers one picture's height so that its rows fit `rows_bound`; false when it already fits. A
// width and height above zero were read whole from the image, so the height can be written.
inline bool bound_picture_size(std::string& db, std::uint32_t record) {
    const std::int16_t width = oracle_be16(db, record + 22), height = oracle_be16(db, record + 24);
    if (width <= 0 || height <= 0) return false;
    const std::uint32_t row_bytes = 2 * static_cast<std::uint32_t>((width + 15) / 16);
    if (row_bytes * static_cast<std::uint32_t>(height) <= rows_bound) return false;
    const std::uint32_t rows = std::max<std::uint32_t>(1, rows_bound / row_bytes);
    put_be16(db, std::uint32_t{record + 24}, static_cast<std::uint16_t>(rows));
    return true;
}

// Every record that a bounded count can list is bounded, also one whose entry lies past the end
// of the image (its offset reads as 0xFFFFFFFF, and its fields wrap into the image). Records
// may share bytes, so a height written can change another record: the pass is repeated until
// nothing changes (a few times at most: writes that overlap could go on changing one another),
// and the count is bounded again, since a height may have landed on it.
inline void bound_picture_sizes(std::string& db) {
    const std::size_t entries = entries_within_bound(db);
    bool changed = true;
    for (int pass = 0; changed && pass < 8; ++pass) {
        changed = false;
        for (std::size_t i = 0; i < entries; ++i)
            changed |= bound_picture_size(db, oracle_be32(db, static_cast<std::uint32_t>(header_size + entry_size * i)));
        bound_record_count(db);
    }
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
    if (!input.full_range) {
        if (input.replies.size() > replies_bound) input.replies.resize(replies_bound);
        bound_record_count(input.database);
        bound_picture_sizes(input.database);
    }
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
