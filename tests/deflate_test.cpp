// The page's deflate, read back by zlib's inflate: every input comes back whole from a stream
// that ends where it says, pictures shrink as much as zlib shrinks them, and one input leaves
// nothing behind that the next could reach.
#include "deflate/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// What zlib's raw inflate makes of `deflated`, which must be one whole stream and nothing more.
bytes inflated(const bytes& deflated, std::size_t expected_size) {
    bytes out(expected_size + 1);
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = const_cast<Bytef*>(deflated.data());
    z.avail_in = static_cast<uInt>(deflated.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    EXPECT_EQ(result, Z_STREAM_END) << (z.msg ? z.msg : "");
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the stream";
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

bytes zlib_level_6(const bytes& input) {
    uLongf size = compressBound(static_cast<uLong>(input.size()));
    bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, input.data(), static_cast<uLong>(input.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

bytes random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    bytes out(size);
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(random());
    return out;
}

// Rows of a 1-bit drawing: mostly clear, with short strokes.
bytes drawing(std::size_t size) {
    std::mt19937 random(7);
    bytes out(size, 0xFF);
    for (std::size_t at = 0; at + 8 < size; at += 1 + random() % 40) {
        for (int k = 0; k < 1 + static_cast<int>(random() % 3); ++k) out[at + k] = static_cast<std::uint8_t>(random());
    }
    return out;
}

bytes repeated(bytes once, int times) {
    bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), once.begin(), once.end());
    return out;
}

bytes concatenated(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Byte k about 2^k times, shuffled: a Huffman code of its literals is deeper than 15 bits.
bytes skewed_literals() {
    bytes out;
    for (int k = 0; k < 20; ++k) out.insert(out.end(), std::size_t{1} << k, static_cast<std::uint8_t>(k * 13));
    std::shuffle(out.begin(), out.end(), std::mt19937(3));
    return out;
}

// Two letters at random: more symbols than one block holds.
bytes two_letters(std::size_t size) {
    std::mt19937 random(5);
    bytes out(size);
    for (std::uint8_t& b : out) b = (random() & 1) ? 'a' : 'b';
    return out;
}

struct deflate_case {
    std::string name;
    bytes input;
};

std::vector<deflate_case> cases() {
    const bytes window = random_bytes(32768, 11);
    const std::string text = "the record list follows numRecords directly; ";
    return {
        {"Empty", {}},
        {"OneByte", {0x42}},
        {"ThreeBytes", {1, 2, 3}},
        {"ShortText", repeated(bytes(text.begin(), text.end()), 3)},
        {"MebibyteOfZeros", bytes(1 << 20, 0)},
        {"DrawingRows", drawing(256 * 1024)},
        {"RandomIsStored", random_bytes(200000, 1)},
        {"RandomOfOneStoredBlock", random_bytes(65535, 2)},
        {"RandomOfTwoStoredBlocks", random_bytes(65536, 3)},
        {"RepeatAtTheWindowsEdge", repeated(window, 2)},
        {"RepeatPastTheWindow", concatenated(concatenated(window, {0}), bytes(window.begin(), window.begin() + 300))},
        {"SkewedLiterals", skewed_literals()},
        {"ManyBlocks", two_letters(600000)},
    };
}

void PrintTo(const deflate_case& c, std::ostream* out) {
    *out << c.name << " (" << c.input.size() << " bytes)";
}

class DeflateRoundTrip : public testing::TestWithParam<deflate_case> {};

TEST_P(DeflateRoundTrip, InflatesToTheInput) {
    const bytes& input = GetParam().input;
    bytes deflated;
    framix::deflate(input, deflated);
    EXPECT_EQ(inflated(deflated, input.size()), input);
    // Never much more than stored blocks take: a block of 65536 symbols, stored, is two.
    EXPECT_LE(deflated.size(), input.size() + 10 * (input.size() / 65535 + 1));
}

INSTANTIATE_TEST_SUITE_P(Inputs, DeflateRoundTrip, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<deflate_case>& info) { return info.param.name; });

TEST(Deflate, ShrinksPicturesAsZlibDoes) {
    for (const bytes& input : {drawing(3200), drawing(256 * 1024), bytes(1 << 20, 0), repeated(random_bytes(32768, 11), 2)}) {
        bytes deflated;
        framix::deflate(input, deflated);
        // zlib's stream has a 2-byte header and a 4-byte check that a raw stream has not.
        const double zlib = static_cast<double>(zlib_level_6(input).size() - 6);
        EXPECT_LE(static_cast<double>(deflated.size()), zlib * 1.1 + 16) << input.size() << " bytes";
    }
}

TEST(Deflate, AnEarlierInputChangesNothing) {
    const bytes picture = drawing(3200);
    bytes first;
    framix::deflate(picture, first);
    bytes other;
    framix::deflate(repeated(picture, 3), other);
    framix::deflate(random_bytes(5000, 9), other);
    bytes again;
    framix::deflate(picture, again);
    EXPECT_EQ(again, first);
}

TEST(Crc32, MatchesZlib) {
    const std::string check = "123456789";
    EXPECT_EQ(framix::crc32(bytes(check.begin(), check.end())), 0xCBF43926u);
    EXPECT_EQ(framix::crc32({}), 0u);
    const bytes input = random_bytes(100000, 4);
    EXPECT_EQ(framix::crc32(input), ::crc32(0, input.data(), static_cast<uInt>(input.size())));
}

}  // namespace
