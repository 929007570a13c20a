// The deflate makes the same bytes on every CPU: its matches compare eight bytes at a time in
// the machine's own order, which a big-endian machine reads the other way round. zlib reads
// these bytes back in deflate_tests on the build machine; here, on every target, they must be
// those bytes again (their CRC-32 and length), with no zlib needed.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "deflate/deflate.h"

namespace {

using bytes = std::vector<std::uint8_t>;

std::uint32_t crc_of(std::string_view text) {
    return framix::crc32({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Rows of a 1-bit drawing, mostly clear, with strokes of every length; mt19937's numbers are
// the same everywhere.
bytes drawing(std::size_t size) {
    std::mt19937 random(7);
    bytes out(size, 0xFF);
    for (std::size_t at = 0; at + 300 < size; at += 1 + random() % 600) {
        const std::size_t stroke = random() % 300;
        for (std::size_t k = 0; k < stroke; ++k) out[at + k] = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 0);
    }
    return out;
}

TEST(DeflateEverywhere, Crc32IsTheStandardCheck) {
    EXPECT_EQ(crc_of("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc_of(""), 0u);
    // Sixteen bytes at a time, as numbers read the same on every CPU, and the bytes after.
    EXPECT_EQ(crc_of("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(DeflateEverywhere, DrawingRowsDeflateToTheSameBytes) {
    const bytes input = drawing(3 * 1024 * 1024);
    framix::deflater d;
    bytes whole;
    framix::deflate(d, input, whole);
    bytes parts;
    for (std::size_t at = 0; at < input.size(); at += 1 << 20) {
        framix::deflate_push(d, std::span(input).subspan(at, 1 << 20), at + (1 << 20) == input.size(), parts);
    }
    EXPECT_EQ(parts, whole);
    EXPECT_EQ(framix::crc32(input), 2392870094u);
    EXPECT_EQ(whole.size(), 636669u);
    EXPECT_EQ(framix::crc32(whole), 3452054945u);
}

}  // namespace
