// How a fuzz input is split into a reply stream and a database image: a 2-byte big-endian
// length, that many bytes of replies, and the rest is the database.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fixture {

struct session_input {
    std::string replies;
    std::string database;
};

inline session_input split_input(const std::uint8_t* data, std::size_t size) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    if (size < 2) return {all, ""};
    const std::size_t length = std::min<std::size_t>((std::size_t{data[0]} << 8) | data[1], size - 2);
    return {all.substr(2, length), all.substr(2 + length)};
}

inline std::string join_input(const std::string& replies, const std::string& database) {
    std::string input(2, '\0');
    input[0] = static_cast<char>(replies.size() >> 8);
    input[1] = static_cast<char>(replies.size() & 0xFF);
    return input + replies + database;
}

}  // namespace fixture
