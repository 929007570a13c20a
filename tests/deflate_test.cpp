// The core's deflate, read back by zlib's inflate: every input comes back whole from a stream
// that ends where it says, however it was pushed in parts; pictures shrink as much as zlib
// shrinks them; matches reach back into earlier parts but never into an earlier stream or
// another deflater; the tables, cleared when positions run out, lose nothing of the window.
#include "deflate/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "line_art.h"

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

// Rows of `row` bytes, as a PNG holds them at a scale: each pixel made `scale` pixels wide, the
// clear ones zero; each row after its filter byte, as it is (filter 0) and then `scale` - 1 times
// as the difference from the row above (filter 2): long runs of zeros between rows.
bytes scaled_rows(const bytes& rows, std::size_t row, int scale) {
    bytes out;
    for (std::size_t at = 0; at + row <= rows.size(); at += row) {
        out.push_back(0);
        for (std::size_t i = 0; i < row; ++i) out.insert(out.end(), static_cast<std::size_t>(scale), static_cast<std::uint8_t>(~rows[at + i]));
        for (int k = 1; k < scale; ++k) {
            out.push_back(2);
            out.insert(out.end(), row * static_cast<std::size_t>(scale), 0);
        }
    }
    return out;
}

// Stretches of random bytes, runs of one byte, copies from up to a window back and drawing
// rows, of lengths at random.
bytes structured(unsigned seed) {
    std::mt19937 random(seed);
    bytes out;
    while (out.size() < 400000) {
        const std::size_t length = 1 + random() % (random() % 4 == 0 ? 70000 : 600);
        switch (random() % 4) {
            case 0: out = concatenated(out, random_bytes(length, random())); break;
            case 1: out.insert(out.end(), length, static_cast<std::uint8_t>(random() % 3 == 0 ? random() : 0)); break;
            case 2: {
                if (out.empty()) break;
                const std::size_t distance = 1 + random() % std::min<std::size_t>(out.size(), 32768);
                for (std::size_t k = 0; k < length; ++k) out.push_back(out[out.size() - distance]);
                break;
            }
            default: out = concatenated(out, drawing(length)); break;
        }
    }
    return out;
}

// Runs of zeros of every length up to past a longest match, and about where a run is looked at
// again, each ended by a byte of its own and then made again: a run's positions match the one
// before it of the same length and the same byte after, and the longest ones a byte back.
bytes runs_of_every_length() {
    bytes out;
    std::vector<std::size_t> lengths;
    for (std::size_t length = 1; length <= 300; ++length) lengths.push_back(length);
    for (const std::size_t length : {1031, 1032, 1033, 1034, 2063, 2064, 2065, 5000}) lengths.push_back(length);
    for (const std::size_t length : lengths) {
        for (int again = 0; again < 2; ++again) {
            out.insert(out.end(), length, 0);
            out.push_back(static_cast<std::uint8_t>(1 + length % 7));
            out.push_back(static_cast<std::uint8_t>(length));
        }
    }
    return out;
}

// The rows of a line-art BMP 4096 pixels wide: 512 bytes a row, blank but for a few strokes
// that wander from row to row, so that most matches are the row above through a blank stretch.
bytes wide_line_art(std::size_t rows) {
    std::mt19937 random(17);
    constexpr std::size_t row = 512;
    bytes out(rows * row, 0);
    std::vector<int> strokes(12);
    for (int& x : strokes) x = static_cast<int>(random() % row);
    for (std::size_t y = 0; y < rows; ++y) {
        for (int& x : strokes) {
            x = std::clamp(x + static_cast<int>(random() % 3) - 1, 0, static_cast<int>(row) - 2);
            out[y * row + static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(0x80 >> (random() % 8));
            if (random() % 4 == 0) out[y * row + static_cast<std::size_t>(x) + 1] = 0xFF;
        }
    }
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
        // A block of literals closes on the byte waiting for the next one's match, which the
        // next block must begin with.
        {"IncompressibleThenRepeats", concatenated(random_bytes(70000, 4), repeated(bytes(text.begin(), text.end()), 400))},
        // Two whole blocks of literals, then zeros and rows: the first block of matches after them.
        {"IncompressibleBlocksThenRows", concatenated(concatenated(random_bytes(2 * 65536 + 3, 12), bytes(5000, 0)), drawing(40000))},
        // Runs of one byte between rows: chains that reach past runs skip them.
        {"RunsBetweenRows", scaled_rows(drawing(3200), 20, 8)},
        {"RunsAtTheHistorysStart", concatenated(bytes(40000, 0), scaled_rows(drawing(800), 10, 4))},
        {"RunsOfEveryLength", runs_of_every_length()},
        // Longer than the history: runs across its moves, and matches of the row above across them.
        {"WideLineArt", wide_line_art(700)},
        {"RunOfFourAtTheEnd", concatenated(drawing(100), bytes(4, 0x11))},
        {"RunToTheEnd", concatenated(drawing(1000), bytes(300, 0))},
        {"StructuredAtRandom1", structured(1)},
        {"StructuredAtRandom2", structured(2)},
        {"StructuredAtRandom3", structured(3)},
    };
}

void PrintTo(const deflate_case& c, std::ostream* out) {
    *out << c.name << " (" << c.input.size() << " bytes)";
}

// How hard a deflater looks: the zip's defaults and the ends of each setting's range over
// chains of four, and over chains of three the PNG's quick trial and its thorough ways.
struct setting {
    const char* name;
    std::uint16_t long_enough = framix::deflater{}.long_enough;
    std::uint16_t chain = framix::deflater{}.chain;
    std::uint16_t shortest = 3;
    std::uint16_t farthest = framix::deflater::window_size;
    bool past_runs = false;
    framix::deflater::chains chained = framix::deflater::chains::of_four;
};

constexpr auto of_three = framix::deflater::chains::of_three;
constexpr auto window = framix::deflater::window_size;

const std::vector<setting>& settings() {
    static const std::vector<setting> all = {
        {"zip"},
        {"four, thorough", 258, 4096},
        {"four, quick", 16, 1},
        {"four, long matches only", 258, 64, 8},
        {"four, a few rows back", 258, 64, 5, 84},
        {"four, one byte back", 258, 128, 3, 1},
        {"four, longest matches only", 32, 128, 258},
        {"four, every run chained", 258, 8},
        {"four, no chain walked", 4, 0},
        {"three", 32, 128, 3, window, false, of_three},
        {"past runs", 258, 128, 3, window, true, of_three},
        {"quick", 16, 16, 3, window, false, of_three},
        {"thorough", 258, 4096, 3, window, false, of_three},
        {"long matches only", 258, 64, 8, window, false, of_three},
        {"a few rows back", 258, 64, 5, 84, false, of_three},
        {"past runs a few rows back", 258, 64, 5, 84, true, of_three},
        {"one byte back", 258, 128, 3, 1, false, of_three},
        {"longest matches only", 32, 128, 258, window, false, of_three},
        {"one position of a chain", 1, 1, 3, window, false, of_three},
    };
    return all;
}

void configure(framix::deflater& d, const setting& s) {
    d.long_enough = s.long_enough;
    d.chain = s.chain;
    d.shortest = s.shortest;
    d.farthest = s.farthest;
    d.past_runs = s.past_runs;
    d.chained = s.chained;
}

class DeflateRoundTrip : public testing::TestWithParam<deflate_case> {};

TEST_P(DeflateRoundTrip, InflatesToTheInput) {
    const bytes& input = GetParam().input;
    for (const setting& s : settings()) {
        framix::deflater d;
        configure(d, s);
        bytes deflated;
        framix::deflate(d, input, deflated);
        EXPECT_EQ(inflated(deflated, input.size()), input) << s.name;
        // Never much more than stored blocks take: a block of 65536 symbols, stored, is two.
        EXPECT_LE(deflated.size(), input.size() + 10 * (input.size() / 65535 + 1)) << s.name;
    }
}

// The shortest match taken and the farthest one reached hold: words of six bytes again and
// again take no matches when the shortest is seven, and a stretch repeated 1000 bytes on takes
// none when they reach 999 back, each far larger so than with matches of any kind; at six, and
// 1000 back, about as small.
TEST(Deflate, TakesNoMatchShorterOrFartherThanSet) {
    std::mt19937 random(12);
    std::vector<bytes> words(16, bytes(6));
    for (bytes& w : words)
        for (std::uint8_t& b : w) b = static_cast<std::uint8_t>(random());
    bytes worded;
    while (worded.size() < 60000) {
        const bytes& w = words[random() % words.size()];
        worded.insert(worded.end(), w.begin(), w.end());
        worded.push_back(static_cast<std::uint8_t>(random()));
    }
    const bytes once = random_bytes(1000, 5);
    bytes twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    struct limit_case {
        const bytes& input;
        setting limited;
        bool matches_left;  // whether the limit leaves the input's matches
    };
    for (const auto chained : {framix::deflater::chains::of_four, of_three}) {
        for (limit_case c : {limit_case{worded, {"shortest 7", 258, 128, 7}, false},
                             limit_case{worded, {"shortest 6", 258, 128, 6}, true},
                             limit_case{twice, {"999 back", 258, 128, 3, 999}, false},
                             limit_case{twice, {"1000 back", 258, 128, 3, 1000}, true}}) {
            c.limited.chained = chained;
            framix::deflater d;
            d.chained = chained;
            bytes any;
            framix::deflate(d, c.input, any);
            configure(d, c.limited);
            bytes limited;
            framix::deflate(d, c.input, limited);
            EXPECT_EQ(inflated(limited, c.input.size()), c.input) << c.limited.name;
            const double ratio = static_cast<double>(limited.size()) / static_cast<double>(any.size());
            EXPECT_TRUE(c.matches_left ? ratio < 1.1 : ratio > 1.5) << c.limited.name << " " << static_cast<int>(chained) << " " << ratio;
        }
    }
}

// Every case, one after another in one deflater, pushed in parts, as the zip and as a PNG
// deflate them in turn, the chains of four and of three in turn too: each stream comes out as a
// deflater of its own makes it. A sixth of the settings at a time (every sixth, of both
// chains), so that each ends in good time under the sanitizers.
class DeflateOneAfterAnother : public testing::TestWithParam<std::size_t> {};

constexpr std::size_t sixths = 6;

TEST_P(DeflateOneAfterAnother, EveryCaseInOneDeflaterAsInOneOfItsOwn) {
    framix::deflater d;
    int k = 0;
    for (const deflate_case& c : cases()) {
        for (std::size_t i = GetParam(); i < settings().size(); i += sixths) {
            const setting& s = settings()[i];
            configure(d, s);
            bytes out;
            const std::size_t part = 1 + (static_cast<std::size_t>(k++) * 7919) % 100000;
            for (std::size_t at = 0; at < c.input.size() || at == 0; at += part) {
                const std::size_t size = std::min(part, c.input.size() - at);
                framix::deflate_push(d, std::span(c.input).subspan(at, size), at + size >= c.input.size(), out);
            }
            framix::deflater alone;
            configure(alone, s);
            bytes whole;
            framix::deflate(alone, c.input, whole);
            EXPECT_EQ(out, whole) << c.name << " " << s.name;
            EXPECT_EQ(inflated(out, c.input.size()), c.input) << c.name << " " << s.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sixths, DeflateOneAfterAnother, testing::Range(std::size_t{0}, sixths));

// Chains that reach past runs find the row above: rows at a scale, as a PNG holds them, come
// out much smaller than otherwise, and no larger than zlib's level 9 makes them and a twentieth.
// Chains of four find it by themselves, their runs chained by where they end: at the zip's
// settings no larger than zlib's level 6.
TEST(Deflate, ChainsPastRunsReachTheRowAbove) {
    for (int scale : {2, 4, 8}) {
        const bytes input = scaled_rows(drawing(3200), 20, scale);
        const auto deflated_as = [&](const setting& s) {
            framix::deflater d;
            configure(d, s);
            bytes out;
            framix::deflate(d, input, out);
            return static_cast<double>(out.size());
        };
        const double fast = deflated_as({"three", 32, 128, 3, window, false, of_three});
        const double past_runs = deflated_as({"past runs", 32, 128, 3, window, true, of_three});
        const double four = deflated_as({"zip"});
        uLongf size = compressBound(static_cast<uLong>(input.size()));
        bytes zlib(size);
        ASSERT_EQ(compress2(zlib.data(), &size, input.data(), static_cast<uLong>(input.size()), 9), Z_OK);
        EXPECT_LE(past_runs, static_cast<double>(size - 6) * 1.05) << scale;
        EXPECT_LT(past_runs, fast * 0.95) << scale;
        EXPECT_LE(four, static_cast<double>(zlib_level_6(input).size() - 6)) << scale;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, DeflateRoundTrip, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<deflate_case>& info) { return info.param.name; });

TEST(Deflate, ShrinksPicturesAsZlibDoes) {
    framix::deflater d;
    for (const bytes& input : {drawing(3200), drawing(256 * 1024), drawing(4 << 20), bytes(1 << 20, 0),
                               repeated(random_bytes(32768, 11), 2)}) {
        bytes deflated;
        framix::deflate(d, input, deflated);
        // zlib's stream has a 2-byte header and a 4-byte check that a raw stream has not.
        const double zlib = static_cast<double>(zlib_level_6(input).size() - 6);
        EXPECT_LE(static_cast<double>(deflated.size()), zlib * 1.1 + 16) << input.size() << " bytes";
    }
}

// A run of one byte, to the stream's end and of any length a match can take, is a literal and
// one match a byte back: a block of the fixed codes of at most 36 bits. Each run also follows
// another byte, whose own match must not take the run's.
TEST(Deflate, ARunIsALiteralAndOneMatch) {
    framix::deflater d;
    for (std::size_t length = 5; length <= 259; ++length) {
        for (const bytes& input : {bytes(length, 0x5A), concatenated(random_bytes(3, static_cast<unsigned>(length)), bytes(length, 0))}) {
            bytes deflated;
            framix::deflate(d, input, deflated);
            EXPECT_EQ(inflated(deflated, input.size()), input);
            EXPECT_LE(deflated.size(), (36 + 7) / 8 + (input.size() - length)) << length << " after " << input.size() - length;
        }
    }
}

// The rows of the benchmarks' line-art drawing of `seed`.
bytes line_art_rows(int side, unsigned seed) {
    const std::string rows = line_art::stored_rows(line_art::drawing(side, side, seed));
    return bytes(rows.begin(), rows.end());
}

// The zip's own aim on line art: no larger than zlib's level 6, on the rows of wide drawings
// (the benchmarks' first two of 4096 x 4096, longer than the history, which the chains look
// deeper into, and one of strokes that wander) and on drawing rows as small pictures hold them.
TEST(Deflate, AtTheZipsSettingsLineArtIsNoLargerThanZlibsLevel6) {
    framix::deflater d;
    for (const bytes& input : {line_art_rows(4096, 0), line_art_rows(4096, 1), wide_line_art(4096), line_art_rows(160, 0),
                               drawing(3200), scaled_rows(drawing(3200), 20, 2)}) {
        bytes deflated;
        framix::deflate(d, input, deflated);
        EXPECT_EQ(inflated(deflated, input.size()), input);
        EXPECT_LE(deflated.size(), zlib_level_6(input).size() - 6) << input.size() << " bytes";
    }
}

TEST(Crc32, MatchesZlib) {
    const std::string check = "123456789";
    EXPECT_EQ(framix::crc32(bytes(check.begin(), check.end())), 0xCBF43926u);
    EXPECT_EQ(framix::crc32({}), 0u);
    const bytes input = random_bytes(100000, 4);
    EXPECT_EQ(framix::crc32(input), ::crc32(0, input.data(), static_cast<uInt>(input.size())));
    // Sixteen bytes are taken at a time, and a longer run in four lanes joined after: every
    // length about a multiple of sixteen, from every alignment, the bytes left after the last
    // sixteen included, and lengths about where lanes begin and of lanes left over.
    const std::span<const std::uint8_t> all(input);
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 41; ++length) lengths.push_back(length);
    for (const std::size_t length : {2047, 2048, 2049, 2063, 2080, 2111, 4099, 65536, 65543, 99990}) lengths.push_back(length);
    for (std::size_t start = 0; start < 8; ++start) {
        for (const std::size_t length : lengths) {
            EXPECT_EQ(framix::crc32(all.subspan(start, length)), ::crc32(0, input.data() + start, static_cast<uInt>(length)))
                << start << " " << length;
        }
    }
}


// ---- streams pushed in parts ----

// `input` pushed into `d` in parts of the sizes given, over and over, and a last part (empty
// when `empty_last`); what the pushes append.
bytes pushed(framix::deflater& d, const bytes& input, const std::vector<std::size_t>& sizes, bool empty_last) {
    bytes out;
    std::span<const std::uint8_t> rest(input);
    for (std::size_t k = 0; !rest.empty() || !empty_last; ++k) {
        const std::size_t size = std::min(rest.size(), sizes[k % sizes.size()]);
        const bool last = !empty_last && size == rest.size();
        framix::deflate_push(d, rest.first(size), last, out);
        rest = rest.subspan(size);
        if (last) return out;
    }
    framix::deflate_push(d, {}, true, out);
    return out;
}

bytes whole(const bytes& input) {
    framix::deflater d;
    bytes out;
    framix::deflate(d, input, out);
    return out;
}

struct parts_case {
    const char* what;
    std::vector<std::size_t> sizes;
    bool empty_last;
};

class DeflatePushedInParts : public testing::TestWithParam<parts_case> {};

// Longer than the deflater's history, so that the history moves under the parts; a stretch
// repeated after 30000 bytes gives matches that reach across parts of every size.
bytes stream_of_parts() {
    bytes input = concatenated(drawing(300000), random_bytes(30000, 21));
    input = concatenated(input, bytes(input.end() - 30000, input.end()));
    return concatenated(input, two_letters(200000));
}

TEST_P(DeflatePushedInParts, InflatesToTheWholeAndIsCutAsTheWholeIs) {
    const bytes input = stream_of_parts();
    framix::deflater d;
    const bytes out = pushed(d, input, GetParam().sizes, GetParam().empty_last);
    EXPECT_EQ(inflated(out, input.size()), input);
    // Blocks are cut where the history fills, whatever the parts.
    EXPECT_EQ(out, whole(input));
}

INSTANTIATE_TEST_SUITE_P(Parts, DeflatePushedInParts,
                         testing::Values(parts_case{"bytes one at a time", {1}, false},
                                         parts_case{"odd sizes", {7, 1, 4093, 3, 65537}, false},
                                         parts_case{"empty parts between", {0, 5000, 0, 0, 1}, false},
                                         parts_case{"parts larger than the window", {40000, 70001}, false},
                                         parts_case{"parts larger than the history", {300007}, false},
                                         parts_case{"a last part that is empty", {4096}, true},
                                         parts_case{"all in one part, then an empty last", {1 << 30}, true}),
                         fixture::case_name());

TEST(DeflatePush, AnEmptyStreamIsOneEmptyBlock) {
    framix::deflater d;
    bytes out;
    framix::deflate_push(d, {}, false, out);
    framix::deflate_push(d, {}, true, out);
    EXPECT_EQ(inflated(out, 0), bytes{});
    EXPECT_EQ(out, whole({}));
}

// A part pushed again costs little more than once: the second copy matches the first, whether
// the two are one part apart or the history has moved between them many times.
TEST(DeflatePush, MatchesReachIntoEarlierParts) {
    const bytes part = random_bytes(30000, 31);
    for (int times : {2, 40}) {
        framix::deflater d;
        bytes out;
        for (int k = 0; k < times; ++k) framix::deflate_push(d, part, k == times - 1, out);
        EXPECT_EQ(inflated(out, part.size() * times), repeated(part, times));
        // Each copy after the first is 117 matches of some 3 bytes each.
        EXPECT_LE(out.size(), whole(part).size() + static_cast<std::size_t>(times) * part.size() / 50) << times << " times";
    }
}

// Two streams made at once, their parts pushed in turn, each come out as it would alone.
TEST(DeflatePush, TwoDeflatersInTurnGiveEachWhatItGivesAlone) {
    const bytes a = stream_of_parts();
    const bytes b = repeated(drawing(50000), 9);
    framix::deflater first;
    framix::deflater second;
    bytes out_a;
    bytes out_b;
    const std::size_t part = 20011;
    for (std::size_t at = 0; at < std::max(a.size(), b.size()); at += part) {
        if (at < a.size()) {
            framix::deflate_push(first, std::span(a).subspan(at, std::min(part, a.size() - at)), at + part >= a.size(), out_a);
        }
        if (at < b.size()) {
            framix::deflate_push(second, std::span(b).subspan(at, std::min(part, b.size() - at)), at + part >= b.size(), out_b);
        }
    }
    EXPECT_EQ(out_a, whole(a));
    EXPECT_EQ(out_b, whole(b));
}

// A stream gives the same bytes whatever the deflater made before it: however long the stream
// before, however it ended, and also where a stream was left unfinished for a whole deflate.
TEST(DeflatePush, AStreamReachesNothingOfTheOneBefore) {
    const bytes picture = drawing(3200);
    const bytes alone = whole(picture);
    framix::deflater d;
    bytes out;
    framix::deflate(d, repeated(picture, 3), out);
    framix::deflate(d, random_bytes(5000, 9), out);
    framix::deflate(d, picture, out);
    EXPECT_EQ(out, alone);
    out.clear();
    pushed(d, repeated(picture, 200), {999}, true);
    EXPECT_EQ(pushed(d, picture, {1000}, false), alone);
    framix::deflate_push(d, picture, false, out);
    framix::deflate(d, picture, out);
    EXPECT_EQ(out, alone);
}

// Positions are numbered on from stream to stream, and the tables cleared when they would run
// out: here after a few mebibytes rather than 4 GiB. The window is put back in the cleared
// tables, so a stream comes out as it would had they never been cleared.
TEST(DeflatePush, PositionsRunningOutLoseNothing) {
    const bytes long_stream = repeated(concatenated(drawing(70000), random_bytes(20000, 41)), 60);
    framix::deflater d;
    d.last_position = 3 * framix::deflater::history_size;
    const auto positions_kept = [&] { return d.base + framix::deflater::history_size - 1 <= d.last_position; };
    bytes out;
    for (std::size_t at = 0; at < long_stream.size(); at += 65537) {
        const std::size_t size = std::min<std::size_t>(65537, long_stream.size() - at);
        framix::deflate_push(d, std::span(long_stream).subspan(at, size), at + size == long_stream.size(), out);
        ASSERT_TRUE(positions_kept()) << "at " << at;
    }
    EXPECT_EQ(inflated(out, long_stream.size()), long_stream);
    EXPECT_EQ(out, whole(long_stream));
    // Many short streams: a new stream's positions run out too.
    const bytes picture = drawing(50000);
    const bytes alone = whole(picture);
    for (int k = 0; k < 40; ++k) {
        ASSERT_EQ(pushed(d, picture, {7000}, k % 2 == 0), alone) << "stream " << k;
        ASSERT_TRUE(positions_kept()) << "stream " << k;
    }
}

// Runs longer than the 5552 bytes summed between reductions, and bytes of 255, whose sums grow
// fastest.
TEST(Adler32, MatchesZlibAndGoesOnFromTheCheckBefore) {
    for (const bytes& input : {bytes{}, random_bytes(100000, 8), bytes(70000, 0xFF)}) {
        const std::uint32_t zlib = ::adler32(1, input.data(), static_cast<uInt>(input.size()));
        EXPECT_EQ(framix::adler32(input), zlib) << input.size();
        const std::span<const std::uint8_t> all(input);
        for (std::size_t cut : {std::size_t{0}, std::size_t{5551}, input.size() / 2}) {
            if (cut > input.size()) continue;
            EXPECT_EQ(framix::adler32(all.subspan(cut), framix::adler32(all.first(cut))), zlib) << cut;
        }
    }
}

TEST(Crc32, GoesOnFromTheCheckOfTheBytesBefore) {
    const bytes input = random_bytes(100000, 4);
    const std::span<const std::uint8_t> all(input);
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{4099}, input.size()}) {
        EXPECT_EQ(framix::crc32(all.subspan(cut), framix::crc32(all.first(cut))), framix::crc32(all)) << cut;
    }
    std::uint32_t crc = 0;
    for (std::size_t at = 0; at < input.size(); at += 777) crc = framix::crc32(all.subspan(at, std::min<std::size_t>(777, input.size() - at)), crc);
    EXPECT_EQ(crc, framix::crc32(all));
}

}  // namespace
