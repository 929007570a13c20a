#include "deflate/deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace framix {
namespace {

// ---- CRC-32 ----

// Slicing by sixteen: table k gives the CRC of a byte followed by k zero bytes, so sixteen bytes
// are taken at once with sixteen look-ups that do not wait on one another (by eight, each
// waited on the last eight's: a third of zlib's speed). The bytes are read one by one into
// numbers, least significant first, so that the same arithmetic runs on every CPU, big-endian
// ones included.
constexpr std::size_t crc_slices = 16;
using crc_tables = std::array<std::array<std::uint32_t, 256>, crc_slices>;

constexpr crc_tables crc_table = [] {
    crc_tables table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[0][i] = c;
    }
    for (std::size_t k = 1; k < crc_slices; ++k) {
        for (std::uint32_t i = 0; i < 256; ++i) table[k][i] = table[0][table[k - 1][i] & 0xFF] ^ (table[k - 1][i] >> 8);
    }
    return table;
}();

std::uint32_t crc_byte(std::uint32_t c, std::uint8_t byte) { return crc_table[0][(c ^ byte) & 0xFF] ^ (c >> 8); }

// A little-endian CPU loads them as they lie (the compiler does not join the bytes' loads into
// one); another joins them one by one.
std::uint64_t little_endian_64(const std::uint8_t* p) {
    std::uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, p, sizeof value);
    } else {
        for (int k = 7; k >= 0; --k) value = (value << 8) | p[k];
    }
    return value;
}

// The CRC after the eight bytes of `x`, least significant first, followed by `after` bytes
// whose own part is added apart.
std::uint32_t crc_of_eight(std::uint64_t x, std::size_t after) {
    std::uint32_t c = 0;
    for (std::size_t k = 0; k < 8; ++k) c ^= crc_table[after + 7 - k][(x >> (8 * k)) & 0xFF];
    return c;
}

std::uint32_t crc_sixteen(std::uint32_t c, const std::uint8_t* p) {
    return crc_of_eight(little_endian_64(p) ^ c, 8) ^ crc_of_eight(little_endian_64(p + 8), 0);
}

// The CRC's register is linear in the bytes: after n bytes more it is the register times x^8n
// (modulo the polynomial, bits reflected), and the register of the n bytes alone. So a long
// run of bytes is cut into lanes whose registers are made side by side, each waiting only on
// its own, and joined after.
constexpr std::uint32_t crc_polynomial = 0xEDB88320u;
constexpr std::uint32_t x_to_the_0 = 0x80000000u;  // 1, reflected

std::uint32_t multiply_mod(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t bit = x_to_the_0; bit != 0; bit >>= 1) {
        if (a & bit) product ^= b;
        b = (b & 1) ? (b >> 1) ^ crc_polynomial : b >> 1;
    }
    return product;
}

// x^(2^k), k from 0 to 31.
constexpr std::array<std::uint32_t, 32> x_to_the_power_of_two = [] {
    std::array<std::uint32_t, 32> table{};
    std::uint32_t p = x_to_the_0 >> 1;  // x
    for (std::uint32_t& t : table) {
        t = p;
        std::uint32_t square = 0;
        std::uint32_t b = p;
        for (std::uint32_t bit = x_to_the_0; bit != 0; bit >>= 1) {
            if (p & bit) square ^= b;
            b = (b & 1) ? (b >> 1) ^ crc_polynomial : b >> 1;
        }
        p = square;
    }
    return table;
}();

// x^8n, what n bytes more multiply the register by.
std::uint32_t x_to_the_8n(std::size_t n) {
    std::uint32_t p = x_to_the_0;
    for (std::size_t k = 3; n != 0; n >>= 1, ++k) {
        if (n & 1) p = multiply_mod(x_to_the_power_of_two[k % 32], p);
    }
    return p;
}

constexpr std::size_t crc_lanes = 4;
// Runs shorter than this go in one lane: on 2 KiB the join costs about what the lanes save.
constexpr std::size_t crc_lanes_from = 2 * 1024;

// The register after the first crc_lanes * lane bytes at `p`, each lane eight bytes at a time.
std::uint32_t crc_in_lanes(std::uint32_t c, const std::uint8_t* p, std::size_t lane) {
    std::array<std::uint32_t, crc_lanes> r{c, 0, 0, 0};
    for (std::size_t at = 0; at < lane; at += 8) {
        for (std::size_t k = 0; k < crc_lanes; ++k) r[k] = crc_of_eight(little_endian_64(p + k * lane + at) ^ r[k], 0);
    }
    const std::uint32_t shift = x_to_the_8n(lane);
    std::uint32_t joined = r[0];
    for (std::size_t k = 1; k < crc_lanes; ++k) joined = multiply_mod(shift, joined) ^ r[k];
    return joined;
}

// ---- the format's constants ----

constexpr std::size_t window_size = deflater::window_size;
constexpr std::size_t min_match = 3;
constexpr std::size_t max_match = 258;
constexpr int end_of_block = 256;
constexpr int litlen_codes = 286;
constexpr int distance_codes = 30;
constexpr int length_code_codes = 19;
constexpr int max_code_bits = 15;
constexpr int max_length_code_bits = 7;
constexpr std::size_t stored_block_limit = 65535;

constexpr std::array<std::uint16_t, 29> length_base = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> distance_base = {1,    2,    3,    4,    5,    7,     9,     13,    17,   25,
                                                         33,   49,   65,   97,   129,  193,   257,   385,   513,  769,
                                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> distance_extra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block's header gives the lengths of the code-length code.
constexpr std::array<std::uint8_t, 19> length_code_order = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Each symbol's length and distance code, looked up rather than searched for: every symbol
// needs them twice, once counted and once written.
constexpr std::array<std::uint8_t, max_match + 1> length_codes = [] {
    std::array<std::uint8_t, max_match + 1> table{};
    for (std::size_t length = min_match, code = 0; length <= max_match; ++length) {
        while (code + 1 < length_base.size() && length_base[code + 1] <= length) ++code;
        table[length] = static_cast<std::uint8_t>(code);
    }
    return table;
}();

// Distances of up to 256 by themselves, longer ones by their bits above the lowest seven
// (every code from 257 on spans a multiple of 128).
constexpr std::array<std::uint8_t, 512> distance_codes_of = [] {
    std::array<std::uint8_t, 512> table{};
    for (std::size_t distance = 1, code = 0; distance <= window_size; ++distance) {
        while (code + 1 < distance_base.size() && distance_base[code + 1] <= distance) ++code;
        table[distance <= 256 ? distance - 1 : 256 + ((distance - 1) >> 7)] = static_cast<std::uint8_t>(code);
    }
    return table;
}();

int length_code(std::size_t length) { return length_codes[length]; }

int distance_code(std::size_t distance) {
    return distance_codes_of[distance <= 256 ? distance - 1 : 256 + ((distance - 1) >> 7)];
}

// ---- bits, least significant first ----

// Writes into `out`, with the bits short of a byte kept in the deflater from one push to the
// next.
struct bit_writer {
    deflater& d;
    std::vector<std::uint8_t>& out;
};

void put_bits(bit_writer& w, std::uint32_t value, int count) {
    w.d.bits |= static_cast<std::uint64_t>(value) << w.d.bit_count;
    w.d.bit_count += count;
    if (w.d.bit_count >= 32) {
        for (int k = 0; k < 4; ++k) w.out.push_back(static_cast<std::uint8_t>(w.d.bits >> (8 * k)));
        w.d.bits >>= 32;
        w.d.bit_count -= 32;
    }
}

// Writes out the whole bytes held, and pads the last to a byte boundary.
void align_to_byte(bit_writer& w) {
    for (; w.d.bit_count > 0; w.d.bit_count -= std::min(w.d.bit_count, 8)) {
        w.out.push_back(static_cast<std::uint8_t>(w.d.bits));
        w.d.bits >>= 8;
    }
    w.d.bit_count = 0;
    w.d.bits = 0;
}

// ---- Huffman codes ----

// A code: each symbol's length in bits (0: unused) and its bits, reversed for writing.
struct code {
    std::array<std::uint8_t, litlen_codes + 2> lengths{};
    std::array<std::uint16_t, litlen_codes + 2> bits{};
};

// Huffman lengths of the symbols with a frequency, by joining the two rarest nodes again and
// again; gives the longest. Leaves come first in `order` (sorted by frequency), joined nodes
// after them in the order made, so each node's parent lies after it.
int huffman_lengths(std::span<const std::uint32_t> frequency, std::span<std::uint8_t> lengths) {
    // Sorted by frequency and, among equals, by symbol: each key is both, so that a plain sort,
    // which allocates nothing, orders them as a stable one would.
    std::array<std::uint64_t, litlen_codes + 2> keys{};
    int leaves = 0;
    for (int s = 0; s < static_cast<int>(frequency.size()); ++s) {
        lengths[s] = 0;
        if (frequency[s] > 0) keys[leaves++] = (std::uint64_t{frequency[s]} << 16) | static_cast<std::uint64_t>(s);
    }
    std::sort(keys.begin(), keys.begin() + leaves);
    std::array<int, litlen_codes + 2> order{};
    for (int i = 0; i < leaves; ++i) order[i] = static_cast<int>(keys[i] & 0xFFFF);
    std::array<std::uint64_t, 2 * (litlen_codes + 2)> weight{};
    std::array<int, 2 * (litlen_codes + 2)> parent{};
    for (int i = 0; i < leaves; ++i) weight[i] = frequency[order[i]];
    int next_leaf = 0;
    int next_joined = leaves;
    int made = leaves;
    auto rarest = [&] {
        if (next_leaf < leaves && (next_joined == made || weight[next_leaf] <= weight[next_joined])) return next_leaf++;
        return next_joined++;
    };
    for (int joins = 0; joins < leaves - 1; ++joins) {
        const int a = rarest();
        const int b = rarest();
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = made;
        ++made;
    }
    std::array<int, 2 * (litlen_codes + 2)> depth{};
    int longest = 0;
    for (int node = made - 2; node >= 0; --node) {
        depth[node] = depth[parent[node]] + 1;
        if (node < leaves) {
            lengths[order[node]] = static_cast<std::uint8_t>(depth[node]);
            longest = std::max(longest, depth[node]);
        }
    }
    return longest;
}

// Lengths of at most `limit` bits: a code too deep is made again from flatter frequencies,
// which ends at the balanced code of every symbol used. Every code has at least two symbols, so
// that each is written with at least one bit.
void code_lengths(std::span<const std::uint32_t> frequency, int limit, code& c) {
    std::array<std::uint32_t, litlen_codes + 2> flatter{};
    std::copy(frequency.begin(), frequency.end(), flatter.begin());
    const std::span<std::uint32_t> f(flatter.data(), frequency.size());
    for (int s = 0, used = static_cast<int>(std::count_if(f.begin(), f.end(), [](std::uint32_t x) { return x > 0; }));
         used < 2; ++s) {
        if (f[s] == 0) {
            f[s] = 1;
            ++used;
        }
    }
    const std::span<std::uint8_t> lengths(c.lengths.data(), frequency.size());
    while (huffman_lengths(f, lengths) > limit) {
        for (std::uint32_t& x : f) {
            if (x > 0) x = std::max<std::uint32_t>(1, x / 2);
        }
    }
}

// Each byte with its bits in the opposite order: a code's bits are written last first.
constexpr std::array<std::uint8_t, 256> reversed_bytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        for (int i = 0; i < 8; ++i) table[b] |= static_cast<std::uint8_t>(((b >> i) & 1) << (7 - i));
    }
    return table;
}();

// The canonical code of the lengths (RFC 1951, 3.2.2).
constexpr void assign_bits(code& c, int symbols) {
    std::array<int, max_code_bits + 2> count{};
    for (int s = 0; s < symbols; ++s) ++count[c.lengths[s]];
    count[0] = 0;
    std::array<int, max_code_bits + 2> next{};
    for (int bits = 1, value = 0; bits <= max_code_bits; ++bits) {
        value = (value + count[bits - 1]) << 1;
        next[bits] = value;
    }
    for (int s = 0; s < symbols; ++s) {
        const int length = c.lengths[s];
        if (length == 0) continue;
        const int value = next[length]++;
        const int reversed = (reversed_bytes[value & 0xFF] << 8) | reversed_bytes[(value >> 8) & 0xFF];
        c.bits[s] = static_cast<std::uint16_t>(reversed >> (16 - length));
    }
}

constexpr code fixed_litlen = [] {
    code made;
    for (int s = 0; s < 288; ++s) made.lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    assign_bits(made, 288);
    return made;
}();

constexpr code fixed_distance = [] {
    code made;
    for (int s = 0; s < 32; ++s) made.lengths[s] = 5;
    assign_bits(made, 32);
    return made;
}();

// ---- what a block holds ----

using symbol = deflate_symbol;

struct block {
    std::span<const std::uint8_t> bytes;
    std::span<const symbol> symbols;
    std::array<std::uint32_t, litlen_codes> litlen_frequency{};
    std::array<std::uint32_t, distance_codes> distance_frequency{};
};

// Counted in two halves, the symbols at even places and those at odd ones, then added: the
// same symbol again and again (a drawing's blank byte) would otherwise have each count wait on
// the one before. A literal counts its distance in a place of no code, so that literals and
// matches, mixed at random, are counted alike, with no branch to guess.
void count_symbols(block& b) {
    std::array<std::array<std::uint32_t, litlen_codes>, 2> litlen{};
    std::array<std::array<std::uint32_t, distance_codes + 1>, 2> distance{};
    for (std::size_t i = 0; i < b.symbols.size(); ++i) {
        const symbol& s = b.symbols[i];
        const bool literal = s.distance == 0;
        ++litlen[i & 1][literal ? s.length_or_byte : 257 + length_code(s.length_or_byte)];
        ++distance[i & 1][literal ? distance_codes : distance_code(s.distance)];
    }
    for (int c = 0; c < litlen_codes; ++c) b.litlen_frequency[c] = litlen[0][c] + litlen[1][c];
    for (int c = 0; c < distance_codes; ++c) b.distance_frequency[c] = distance[0][c] + distance[1][c];
    ++b.litlen_frequency[end_of_block];
}

// Bits that the block's symbols take in the codes given.
std::uint64_t symbol_bits(const block& b, const code& litlen, const code& distance) {
    std::uint64_t bits = litlen.lengths[end_of_block];
    for (int s = 0; s < 256; ++s) bits += std::uint64_t{b.litlen_frequency[s]} * litlen.lengths[s];
    for (int c = 0; c < 29; ++c) bits += std::uint64_t{b.litlen_frequency[257 + c]} * (litlen.lengths[257 + c] + length_extra[c]);
    for (int c = 0; c < distance_codes; ++c) bits += std::uint64_t{b.distance_frequency[c]} * (distance.lengths[c] + distance_extra[c]);
    return bits;
}

// The symbols' bits go straight into room made for them beforehand: each symbol's bits are
// added to those held, all eight bytes held are stored, and the whole bytes among them passed
// over, with no test of whether there are any; a block of small pictures' zips spends as much
// time here as in finding its matches.
void store_64(std::uint8_t* p, std::uint64_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &value, sizeof value);
    } else {
        for (int k = 0; k < 8; ++k) p[k] = static_cast<std::uint8_t>(value >> (8 * k));
    }
}

// The most bytes a symbol takes, a length's code and extra bits and a distance's code and
// extra bits; the room a store takes past them, and the whole bytes held before the first.
constexpr std::size_t most_symbol_bytes = (max_code_bits + 5 + max_code_bits + 13 + 7) / 8;
constexpr std::size_t store_room = 8 + 4;

void write_symbols(bit_writer& w, const block& b, const code& litlen, const code& distance) {
    const std::size_t start = w.out.size();
    w.out.resize(start + most_symbol_bytes * (b.symbols.size() + 1) + store_room);
    std::uint8_t* p = w.out.data() + start;
    // Fewer than eight bits held between symbols; a symbol adds at most 48.
    std::uint64_t bits = w.d.bits;
    int count = w.d.bit_count;
    for (; count >= 8; count -= 8, bits >>= 8) *p++ = static_cast<std::uint8_t>(bits);
    const auto flush = [&] {
        store_64(p, bits);
        p += count >> 3;
        bits >>= count & ~7;
        count &= 7;
    };
    for (const symbol& s : b.symbols) {
        if (s.distance == 0) {
            bits |= static_cast<std::uint64_t>(litlen.bits[s.length_or_byte]) << count;
            count += litlen.lengths[s.length_or_byte];
        } else {
            const int lc = length_code(s.length_or_byte);
            bits |= static_cast<std::uint64_t>(litlen.bits[257 + lc]) << count;
            count += litlen.lengths[257 + lc];
            bits |= static_cast<std::uint64_t>(s.length_or_byte - length_base[lc]) << count;
            count += length_extra[lc];
            const int dc = distance_code(s.distance);
            bits |= static_cast<std::uint64_t>(distance.bits[dc]) << count;
            count += distance.lengths[dc];
            bits |= static_cast<std::uint64_t>(s.distance - distance_base[dc]) << count;
            count += distance_extra[dc];
        }
        flush();
    }
    bits |= static_cast<std::uint64_t>(litlen.bits[end_of_block]) << count;
    count += litlen.lengths[end_of_block];
    flush();
    w.out.resize(static_cast<std::size_t>(p - w.out.data()));
    w.d.bits = bits;
    w.d.bit_count = count;
}

// A dynamic block's header: the two codes' lengths, run-length coded (16 repeats the last
// length 3-6 times, 17 and 18 give 3-10 and 11-138 zeros), in a code of their own.
struct dynamic_header {
    int litlen_count = 0;
    int distance_count = 0;
    int length_code_count = 0;
    std::array<std::uint8_t, litlen_codes + distance_codes> runs{};
    std::array<std::uint8_t, litlen_codes + distance_codes> run_extra{};
    int run_count = 0;
    code length_code;
};

void add_run(dynamic_header& h, int value, int extra) {
    h.runs[h.run_count] = static_cast<std::uint8_t>(value);
    h.run_extra[h.run_count] = static_cast<std::uint8_t>(extra);
    ++h.run_count;
}

void make_header(dynamic_header& h, const code& litlen, const code& distance) {
    h.litlen_count = litlen_codes;
    while (h.litlen_count > 257 && litlen.lengths[h.litlen_count - 1] == 0) --h.litlen_count;
    h.distance_count = distance_codes;
    while (h.distance_count > 1 && distance.lengths[h.distance_count - 1] == 0) --h.distance_count;
    std::array<std::uint8_t, litlen_codes + distance_codes> all{};
    std::copy_n(litlen.lengths.begin(), h.litlen_count, all.begin());
    std::copy_n(distance.lengths.begin(), h.distance_count, all.begin() + h.litlen_count);
    const int total = h.litlen_count + h.distance_count;
    h.run_count = 0;
    for (int i = 0; i < total;) {
        const int value = all[i];
        int run = 1;
        while (i + run < total && all[i + run] == value) ++run;
        i += run;
        if (value == 0) {
            for (; run >= 11; run -= std::min(run, 138)) add_run(h, 18, std::min(run, 138) - 11);
            if (run >= 3) {
                add_run(h, 17, run - 3);
                run = 0;
            }
        } else {
            add_run(h, value, 0);
            --run;
            for (; run >= 3; run -= std::min(run, 6)) add_run(h, 16, std::min(run, 6) - 3);
        }
        for (; run > 0; --run) add_run(h, value, 0);
    }
    std::array<std::uint32_t, length_code_codes> frequency{};
    for (int i = 0; i < h.run_count; ++i) ++frequency[h.runs[i]];
    code_lengths(frequency, max_length_code_bits, h.length_code);
    assign_bits(h.length_code, length_code_codes);
    h.length_code_count = length_code_codes;
    while (h.length_code_count > 4 && h.length_code.lengths[length_code_order[h.length_code_count - 1]] == 0) {
        --h.length_code_count;
    }
}

std::uint64_t header_bits(const dynamic_header& h) {
    std::uint64_t bits = 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(h.length_code_count);
    for (int i = 0; i < h.run_count; ++i) {
        const int value = h.runs[i];
        bits += h.length_code.lengths[value] + (value == 16 ? 2 : value == 17 ? 3 : value == 18 ? 7 : 0);
    }
    return bits;
}

void write_header(bit_writer& w, const dynamic_header& h) {
    put_bits(w, static_cast<std::uint32_t>(h.litlen_count - 257), 5);
    put_bits(w, static_cast<std::uint32_t>(h.distance_count - 1), 5);
    put_bits(w, static_cast<std::uint32_t>(h.length_code_count - 4), 4);
    for (int i = 0; i < h.length_code_count; ++i) put_bits(w, h.length_code.lengths[length_code_order[i]], 3);
    for (int i = 0; i < h.run_count; ++i) {
        const int value = h.runs[i];
        put_bits(w, h.length_code.bits[value], h.length_code.lengths[value]);
        if (value >= 16) put_bits(w, h.run_extra[i], value == 16 ? 2 : value == 17 ? 3 : 7);
    }
}

void write_stored(bit_writer& w, std::span<const std::uint8_t> bytes, bool last) {
    std::size_t at = 0;
    do {
        const std::size_t size = std::min(bytes.size() - at, stored_block_limit);
        const bool final = last && at + size == bytes.size();
        put_bits(w, final ? 1 : 0, 1);
        put_bits(w, 0, 2);
        align_to_byte(w);
        put_bits(w, static_cast<std::uint32_t>(size), 16);
        put_bits(w, static_cast<std::uint32_t>(~size & 0xFFFF), 16);
        align_to_byte(w);
        w.out.insert(w.out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    } while (at < bytes.size());
}

// The block in whichever form is shortest: stored, the fixed codes, or codes of its own.
void write_block(bit_writer& w, block& b, bool last) {
    count_symbols(b);
    code litlen;
    code distance;
    dynamic_header header;
    code_lengths(b.litlen_frequency, max_code_bits, litlen);
    assign_bits(litlen, litlen_codes);
    code_lengths(b.distance_frequency, max_code_bits, distance);
    assign_bits(distance, distance_codes);
    make_header(header, litlen, distance);
    const std::uint64_t dynamic = header_bits(header) + symbol_bits(b, litlen, distance);
    const std::uint64_t fixed = symbol_bits(b, fixed_litlen, fixed_distance);
    const std::uint64_t stored_blocks = std::max<std::uint64_t>(1, (b.bytes.size() + stored_block_limit - 1) / stored_block_limit);
    const std::uint64_t stored = 8 * (b.bytes.size() + 5 * stored_blocks);
    if (stored <= dynamic && stored <= fixed) return write_stored(w, b.bytes, last);
    put_bits(w, last ? 1 : 0, 1);
    if (fixed <= dynamic) {
        put_bits(w, 1, 2);
        return write_symbols(w, b, fixed_litlen, fixed_distance);
    }
    put_bits(w, 2, 2);
    write_header(w, header);
    write_symbols(w, b, litlen, distance);
}

// ---- finding matches ----

constexpr int hash_bits = 15;
// After a match this long, a longer one a byte on is looked for in a quarter of the chain only,
// as zlib's level 6 does: half as much time again for output 0.2% longer on drawing rows.
constexpr std::size_t good_enough = 8;
constexpr std::size_t symbols_per_block = 65536;
// Bytes past `at` that must be in the history before it is looked at, unless the stream ends
// sooner: a longest match from the byte after it, and the three bytes hashed at its last byte.
constexpr std::size_t lookahead = max_match + min_match;
// With chains of four, also every position that a match covers must see whether the run it
// begins goes on past a longest match: a longest match more.
constexpr std::size_t lookahead_four = 2 * max_match + min_match;
static_assert(deflater::history_size >= 2 * window_size + 2 * lookahead_four,
              "the history must hold the window and still take new bytes when it moves");

struct match {
    std::size_t length = 0;
    std::size_t distance = 0;
};

std::uint32_t hash_at(const deflater& d, std::size_t at) {
    const std::uint8_t* p = d.history.data() + at;
    const std::uint32_t three = p[0] | (p[1] << 8) | (p[2] << 16);
    return (three * 2654435761u) >> (32 - hash_bits);
}

void insert_four(deflater& d, std::size_t at);

void insert(deflater& d, std::size_t at) {
    if (d.chained == deflater::chains::of_four) return insert_four(d, at);
    if (d.filled - at < min_match) return;
    std::uint32_t& head = d.head[hash_at(d, at)];
    const std::uint32_t position = d.base + static_cast<std::uint32_t>(at);
    d.previous[position % window_size] = head;
    head = position;
}

// Which of the eight bytes loaded into `x` and `y`, which differ, is the first that differs.
std::size_t first_unlike(std::uint64_t x, std::uint64_t y) {
    const int first = std::endian::native == std::endian::little ? std::countr_zero(x ^ y) : std::countl_zero(x ^ y);
    return static_cast<std::size_t>(first / 8);
}

// How many bytes, up to `limit`, are alike at `a` and `b`: eight compared at a time, since most
// of the time deflating goes here.
std::size_t alike(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t length = 0;
    for (; length + 8 <= limit; length += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + length, 8);
        std::memcpy(&y, b + length, 8);
        if (x != y) return length + first_unlike(x, y);
    }
    while (length < limit && a[length] == b[length]) ++length;
    return length;
}

// The longest match at `at` among the first `longest` positions of its chain.
match longest_match(const deflater& d, std::size_t at, int longest) {
    match best;
    if (d.filled - at < min_match) return best;
    const std::uint8_t* data = d.history.data();
    const std::size_t limit = std::min(max_match, d.filled - at);
    const std::uint32_t position = d.base + static_cast<std::uint32_t>(at);
    // No match reaches before the history's start: what lies there, an earlier stream's bytes
    // or those that moved out, is gone, and an empty entry (0) lies before it too.
    const std::size_t reach = std::min({window_size, at, std::size_t{d.farthest}});
    std::uint32_t candidate = d.head[hash_at(d, at)];
    for (int chain = 0; chain < longest; ++chain) {
        const std::uint32_t distance = position - candidate;
        if (distance > reach) break;
        const std::size_t from = at - distance;
        if (data[from + best.length] == data[at + best.length]) {
            const std::size_t length = alike(data + from, data + at, limit);
            if (length > best.length) {
                best = {length, distance};
                if (length == limit) break;
            }
        }
        candidate = d.previous[candidate % window_size];
    }
    return best.length >= min_match ? best : match{};
}

// How many bytes from `from`, up to `limit`, are `c`.
std::size_t run_from(const std::uint8_t* data, std::size_t from, std::size_t limit, std::uint8_t c) {
    std::size_t length = 0;
    while (length < limit && data[from + length] == c) ++length;
    return length;
}

// As longest_match, for a deflater whose chains reach past runs of one byte (`past_runs`).
//
// In a run (the blank stretches of a picture's rows), each position's chain goes on to the
// position before it, so a chain would spend itself on the run and never reach what lies before
// it, the row above. Of the positions of an earlier run, only one can match past that run's end:
// the one as far from its end as the run at `at` goes on (failing that, the run's start matches
// furthest); so that one is compared, and the chain goes on from before the run. The positions
// of the run that `at` lies in all match as far as it goes and no further. Runs shorter than
// `short_run` at `at` are walked as longest_match walks them: they hide little.
constexpr std::size_t short_run = 4;

match longest_match_past_runs(const deflater& d, std::size_t at, int longest) {
    match best;
    if (d.filled - at < min_match) return best;
    const std::uint8_t* data = d.history.data();
    const std::size_t limit = std::min(max_match, d.filled - at);
    const std::uint32_t position = d.base + static_cast<std::uint32_t>(at);
    const std::size_t reach = std::min({window_size, at, std::size_t{d.farthest}});
    const std::size_t lowest = at - reach;
    const auto consider = [&](std::size_t from) {
        if (data[from + best.length] != data[at + best.length]) return false;
        const std::size_t length = alike(data + from, data + at, limit);
        if (length > best.length) best = {length, at - from};
        return length == limit;
    };
    std::size_t ahead = 0;  // the run at `at`, once known
    std::uint32_t candidate = d.head[hash_at(d, at)];
    for (int chain = 0; chain < longest; ++chain) {
        const std::uint32_t distance = position - candidate;
        if (distance > reach) break;
        const std::size_t from = at - distance;
        if (consider(from)) break;
        candidate = d.previous[candidate % window_size];
        const std::uint8_t c = data[from];
        if (candidate != position - distance - 1 || from == lowest || data[from - 1] != c || data[from + 1] != c ||
            data[from + 2] != c || data[at] != c) {
            continue;
        }
        if (ahead == 0) ahead = run_from(data, at, limit, c);
        if (ahead < short_run) continue;
        std::size_t start = from - 1;
        while (start > lowest && data[start - 1] == c) --start;
        const std::size_t end = from + 3 >= at ? at : from + 3 + run_from(data, from + 3, at - from - 3, c);
        if (end < at) {
            const std::size_t furthest = end - start >= ahead ? end - ahead : start;
            if (furthest != from && consider(furthest)) break;
        }
        candidate = d.previous[(candidate - static_cast<std::uint32_t>(from - 1 - start)) % window_size];
    }
    return best.length >= min_match ? best : match{};
}

// ---- the stream ----

// Writes the block of the symbols so far, whose bytes end at `end`.
void close_block(deflater& d, bit_writer& w, std::size_t end, bool last) {
    block b;
    b.bytes = std::span<const std::uint8_t>(d.history).subspan(d.block_start, end - d.block_start);
    b.symbols = d.symbols;
    write_block(w, b, last);
    d.symbols.clear();
    d.block_start = end;
}

void add(deflater& d, bit_writer& w, symbol s, std::size_t end) {
    d.symbols.push_back(s);
    if (d.symbols.size() == symbols_per_block) close_block(d, w, end, false);
}

// The match found at `at` (none: length 0) waits until the one a byte on is known; what waited
// before it goes out as the literal it then is.
void wait_with(deflater& d, bit_writer& w, std::size_t at, const match& found) {
    if (d.waiting) add(d, w, {d.history[at - 1], 0}, at);
    d.waiting = true;
    d.waiting_length = static_cast<std::uint16_t>(found.length);
    d.waiting_distance = static_cast<std::uint16_t>(found.distance);
    d.at = at + 1;
}

// The match waiting since the byte before `at` goes out, the positions it covers given to the
// chains by `insert_covered`.
template <class insert_position>
void take_waiting(deflater& d, bit_writer& w, std::size_t at, insert_position insert_covered) {
    const std::size_t end = at - 1 + d.waiting_length;
    for (std::size_t k = at + 1; k < end; ++k) insert_covered(d, k);
    add(d, w, {d.waiting_length, d.waiting_distance}, end);
    d.waiting = false;
    d.at = end;
}

// Finds the symbols of the bytes from `at` until `at` reaches `stop`. Each byte is looked at
// once as the start of a match; the match found at the byte before waits until this one is
// known, and is taken unless this one is longer.
void find_symbols(deflater& d, bit_writer& w, std::size_t stop) {
    while (d.at < stop) {
        const std::size_t at = d.at;
        if (d.waiting && d.waiting_length >= d.long_enough) {
            insert(d, at);
        } else {
            const int chain = d.waiting && d.waiting_length >= good_enough ? d.chain / 4 : d.chain;
            match current = d.past_runs ? longest_match_past_runs(d, at, chain) : longest_match(d, at, chain);
            if (current.length < d.shortest) current = {};
            insert(d, at);
            if (!d.waiting || d.waiting_length < min_match || current.length > d.waiting_length) {
                wait_with(d, w, at, current);
                continue;
            }
        }
        take_waiting(d, w, at, insert);
    }
}

// ---- chains of four bytes (the zip's) ----

// The bytes as a number, least significant first, the same on every CPU.
std::uint32_t little_endian_32(const std::uint8_t* p) {
    std::uint32_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, p, sizeof value);
    } else {
        value = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }
    return value;
}

constexpr std::size_t four = 4;
constexpr std::uint32_t hash_multiplier = 0x1E35A7BDu;

std::uint32_t hash_of_four(std::uint32_t bytes) { return (bytes * hash_multiplier) >> (32 - hash_bits); }
std::uint32_t hash_of_three(std::uint32_t bytes) { return ((bytes & 0xFFFFFF) * hash_multiplier) >> (32 - hash_bits); }

// Where the run of `c` from `p` ends, no further than `highest`: eight bytes at a time, since a
// drawing's blank stretches run for hundreds.
const std::uint8_t* run_end(const std::uint8_t* p, const std::uint8_t* highest, std::uint8_t c) {
    const std::uint64_t all_c = c * 0x0101010101010101u;
    for (std::uint64_t x; highest - p >= 8; p += 8) {
        std::memcpy(&x, p, 8);
        if (x != all_c) return p + first_unlike(x, all_c);
    }
    while (p < highest && *p == c) ++p;
    return p;
}

// A run is looked at this far ahead at most: past it, a run is long whatever the setting.
constexpr std::size_t run_scan = 4 * max_match;

// How many bytes from `at` are its first (at least four of them, the caller has seen), counted
// as far as `run_scan` and the history's end; each run is scanned once as its positions come in
// order, and again only far into a long one.
std::size_t run_left(deflater& d, std::size_t at) {
    const std::uint8_t* data = d.history.data();
    if (at < d.run_since || at >= d.run_until || (!d.run_ended && d.run_until - at <= max_match)) {
        d.run_since = at;
        d.run_until = static_cast<std::size_t>(run_end(data + at, data + std::min(d.filled, at + run_scan), data[at]) - data);
        d.run_ended = d.run_until < d.filled && data[d.run_until] != data[at];
        if (at == 0 || data[at - 1] != data[at]) {
            d.run_before[data[at]] = d.run_last[data[at]];
            d.run_last[data[at]] = d.base + static_cast<std::uint32_t>(d.run_until);
        }
    }
    return d.run_until - at;
}

// A run's positions are chained by its byte, how far it goes on and the byte after it, rather
// than by their first four bytes, all alike: a chain then holds only the positions of earlier
// runs that end where the one at hand ends, such as the row above's, each of which matches past
// its end, where a chain of four would go through every position of every blank stretch. A
// position with more than a longest match of the run ahead is matched a byte back (the same
// run), and so is not chained at all: nor are the positions of the stream's last run, which
// nothing after can reach.
std::uint32_t run_key(std::uint8_t c, std::size_t left, std::uint8_t after) {
    const std::uint32_t key = c | (static_cast<std::uint32_t>(left) << 8) | (static_cast<std::uint32_t>(after) << 17);
    return ((key ^ 0x5BD1E995u) * 0x9E3779B1u) >> (32 - hash_bits);
}

// The chain a position goes on, or none (`no_chain`): `left`, the run's bytes from it, if it
// begins with four alike.
constexpr std::uint32_t no_chain = std::numeric_limits<std::uint32_t>::max();

std::uint32_t chain_of_run(const deflater& d, std::size_t at, std::size_t left) {
    if (left > max_match || at + left >= d.filled) return no_chain;
    return run_key(d.history[at], left, d.history[at + left]);
}

void chain(deflater& d, std::uint32_t key, std::uint32_t position) {
    std::uint32_t& head = d.head[key];
    d.previous[position % window_size] = head;
    head = position;
}

void insert_four(deflater& d, std::size_t at) {
    if (d.filled - at < four) return;
    const std::uint8_t* p = d.history.data() + at;
    const std::uint32_t position = d.base + static_cast<std::uint32_t>(at);
    const std::uint32_t bytes = little_endian_32(p);
    if (bytes == p[0] * 0x01010101u) {
        const std::uint32_t key = chain_of_run(d, at, run_left(d, at));
        if (key != no_chain) chain(d, key, position);
        return;
    }
    d.last_of_three[hash_of_three(bytes)] = position;
    chain(d, hash_of_four(bytes), position);
}

// The longest match at `at` longer than `floor` bytes, among the last position of its first
// three bytes and the first `longest` positions of its chain; a search stops at a match of
// `long_enough` bytes. Inserts `at`.
match longest_match_four(deflater& d, std::size_t at, std::size_t floor, int longest) {
    match best{floor, 0};
    const std::size_t left = d.filled - at;
    // The stream's last three bytes are written as they are: a match of three there saves a bit
    // at most.
    if (left < four) return {};
    const std::uint8_t* data = d.history.data();
    const std::uint8_t* here = data + at;
    const std::size_t limit = std::min(max_match, left);
    // Near the stream's end no match may be longer than `floor`: none is looked for, and no byte
    // past the end compared.
    if (floor >= limit) {
        insert_four(d, at);
        return {};
    }
    const std::size_t enough = std::min<std::size_t>(limit, d.long_enough);
    const std::uint32_t position = d.base + static_cast<std::uint32_t>(at);
    const std::size_t reach = std::min({window_size, at, std::size_t{d.farthest}});
    const std::uint32_t bytes = little_endian_32(here);
    std::uint32_t key;
    if (bytes == here[0] * 0x01010101u) {
        // In a run: the same run a byte back matches as far as it goes, and only an earlier run
        // that ends where it ends can match further.
        const std::size_t run = run_left(d, at);
        key = chain_of_run(d, at, run);
        if (at > 0 && here[-1] == here[0]) {
            if (reach >= 1 && std::min(run, limit) > best.length) best = {std::min(run, limit), 1};
        } else {
            // A run's start: the last run before it, if of as many bytes or more, matches as far
            // from as many bytes before its end.
            const std::uint32_t distance = position - d.run_before[here[0]] + static_cast<std::uint32_t>(std::min(run, limit));
            if (distance <= reach) {
                const std::size_t length = alike(here - distance, here, limit);
                if (length > best.length && length >= four) best = {length, distance};
            }
        }
        if (key == no_chain) return best.distance != 0 ? best : match{};
        // However long the run, the last earlier run that ends as it ends is compared: the row
        // above, whose match goes on past it.
        if (best.length >= enough) longest = best.length < limit ? std::min(longest, 1) : 0;
    } else {
        key = hash_of_four(bytes);
        std::uint32_t& three_head = d.last_of_three[hash_of_three(bytes)];
        std::uint32_t distance = position - three_head;
        three_head = position;
        // The end of a run, whose three bytes the run's own positions, chained as a run, do not
        // give: the run a byte back does.
        if ((bytes & 0xFFFFFF) == here[0] * 0x010101u && at > 0 && here[-1] == here[0]) distance = 1;
        if (best.length < min_match && distance <= reach && std::memcmp(here - distance, here, min_match) == 0) {
            best = {alike(here - distance, here, limit), distance};
            if (best.length >= enough) longest = 0;
        }
    }
    std::uint32_t candidate = d.head[key];
    d.previous[position % window_size] = candidate;
    d.head[key] = position;
    for (int step = 0; step < longest; ++step) {
        const std::uint32_t distance = position - candidate;
        if (distance > reach) break;
        const std::uint8_t* from = here - distance;
        if (from[best.length] == here[best.length] && little_endian_32(from) == bytes) {
            const std::size_t length = alike(from, here, limit);
            if (length > best.length) {
                best = {length, distance};
                if (length >= enough) break;
            }
        }
        candidate = d.previous[candidate % window_size];
    }
    return best.distance != 0 ? best : match{};
}

// A match of three bytes further back than this costs more bits than its literals, nearly
// always.
constexpr std::size_t far_for_three = 8192;

int log2_of(std::size_t x) { return std::bit_width(x) - 1; }

// Whether the match a byte on is worth a literal more: longer, and not so much further that its
// distance's extra bits eat what its length saves, or as long and much nearer.
bool better_a_byte_on(const match& on, std::size_t waiting_length, std::size_t waiting_distance) {
    return on.length >= waiting_length &&
           4 * static_cast<int>(on.length - waiting_length) + log2_of(waiting_distance) - log2_of(on.distance) > 2;
}

// A match this long is taken without looking for a longer one a byte on: on line art the look
// costs more than the few matches it lengthens save.
constexpr std::size_t lazy_below = 24;

// As find_symbols, over chains of four: each search inserts its position, and the one a byte
// on, with a match waiting, looks through half the chain.
void find_symbols_four(deflater& d, bit_writer& w, std::size_t stop) {
    while (d.at < stop) {
        const std::size_t at = d.at;
        const bool waiting = d.waiting && d.waiting_length >= min_match;
        if (waiting && d.waiting_length >= std::min<std::size_t>(d.long_enough, lazy_below)) {
            insert_four(d, at);
        } else {
            const std::size_t floor = waiting ? d.waiting_length - 1u : d.shortest - 1u;
            // A stream that outgrows the history, a large picture, looks twice as deep: its rows
            // lie far apart, the row above past more positions of the same four bytes, and its
            // time goes to its matches alone, where a small picture's goes as much to its block.
            const int depth = d.moved ? 2 * d.chain : d.chain;
            match current = longest_match_four(d, at, floor, waiting ? depth / 2 : depth);
            if (current.length < d.shortest || (current.length == min_match && current.distance > far_for_three)) current = {};
            if (!waiting || (current.length != 0 && better_a_byte_on(current, d.waiting_length, d.waiting_distance))) {
                wait_with(d, w, at, current);
                continue;
            }
        }
        take_waiting(d, w, at, insert_four);
    }
}

void clear_tables(deflater& d) {
    std::fill(d.head.begin(), d.head.end(), 0);
    std::fill(d.previous.begin(), d.previous.end(), 0);
    std::fill(d.last_of_three.begin(), d.last_of_three.end(), 0);
    d.run_last.fill(0);
    d.run_before.fill(0);
    d.base = 1;
}

// Whether every place in the history would have a position at or below `last_position` were
// the history's first byte at `base`.
bool positions_left(const deflater& d, std::uint64_t base) {
    return base + deflater::history_size - 1 <= d.last_position;
}

// Makes room in a full history: the block made so far is written, and only the window before
// `at` and the bytes not yet looked at are kept, moved to its start.
void move_history(deflater& d, bit_writer& w) {
    const std::size_t symbols_end = d.waiting ? d.at - 1 : d.at;
    if (!d.symbols.empty()) close_block(d, w, symbols_end, false);
    const std::size_t keep = d.at > window_size ? d.at - window_size : 0;
    std::memmove(d.history.data(), d.history.data() + keep, d.filled - keep);
    d.filled -= keep;
    d.at -= keep;
    d.run_until = 0;
    d.moved = true;
    d.block_start -= keep;
    if (positions_left(d, std::uint64_t{d.base} + keep)) {
        d.base += static_cast<std::uint32_t>(keep);
        return;
    }
    // The window is put back into the cleared tables, so that matches find in it all they
    // would have found had the positions gone on.
    clear_tables(d);
    for (std::size_t k = 0; k < d.at; ++k) insert(d, k);
}

// Readies `d` for a new stream: its positions go on past the last one's, so that all the
// tables hold of that stream lies before the new history's start, where no match reaches.
void start_stream(deflater& d) {
    if (d.history.empty()) {
        d.history.resize(deflater::history_size);
        d.head.assign(std::size_t{1} << hash_bits, 0);
        d.previous.assign(window_size, 0);
        d.last_of_three.assign(std::size_t{1} << hash_bits, 0);
        d.symbols.reserve(symbols_per_block);
    }
    if (positions_left(d, std::uint64_t{d.base} + d.filled)) {
        d.base += static_cast<std::uint32_t>(d.filled);
    } else {
        clear_tables(d);
    }
    d.filled = 0;
    d.at = 0;
    d.run_until = 0;
    d.moved = false;
    d.block_start = 0;
    d.symbols.clear();
    d.waiting = false;
    d.bits = 0;
    d.bit_count = 0;
}

void find_all_symbols(deflater& d, bit_writer& w, std::size_t stop) {
    if (d.chained == deflater::chains::of_four) return find_symbols_four(d, w, stop);
    find_symbols(d, w, stop);
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    std::uint32_t c = ~crc;
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    if (left >= crc_lanes_from) {
        const std::size_t lane = left / crc_lanes / 8 * 8;
        c = crc_in_lanes(c, p, lane);
        p += crc_lanes * lane;
        left -= crc_lanes * lane;
    }
    for (; left >= crc_slices; left -= crc_slices, p += crc_slices) c = crc_sixteen(c, p);
    for (; left > 0; --left) c = crc_byte(c, *p++);
    return ~c;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler) {
    // The largest run of bytes whose sums cannot pass 2^32 before they are reduced.
    constexpr std::size_t run = 5552;
    constexpr std::uint32_t modulus = 65521;
    std::uint32_t a = adler & 0xFFFF;
    std::uint32_t b = adler >> 16;
    while (!bytes.empty()) {
        const std::size_t n = std::min(run, bytes.size());
        for (const std::uint8_t byte : bytes.first(n)) {
            a += byte;
            b += a;
        }
        a %= modulus;
        b %= modulus;
        bytes = bytes.subspan(n);
    }
    return (b << 16) | a;
}

void deflate_push(deflater& d, std::span<const std::uint8_t> input, bool last, std::vector<std::uint8_t>& out) {
    if (d.history.empty()) start_stream(d);
    bit_writer w{d, out};
    for (;;) {
        const std::size_t taken = std::min(input.size(), d.history.size() - d.filled);
        if (taken > 0) std::memcpy(d.history.data() + d.filled, input.data(), taken);
        d.filled += taken;
        input = input.subspan(taken);
        if (last && input.empty()) break;
        // Until the history is full, a part only waits for the next: so a stream is cut into
        // the same blocks however it comes in parts.
        if (d.filled < d.history.size()) return;
        find_all_symbols(d, w, d.filled - (d.chained == deflater::chains::of_four ? lookahead_four : lookahead));
        move_history(d, w);
    }
    find_all_symbols(d, w, d.filled);
    if (d.waiting) add(d, w, {d.history[d.at - 1], 0}, d.at);
    d.waiting = false;
    close_block(d, w, d.filled, true);
    align_to_byte(w);
    start_stream(d);
}

void deflate(deflater& d, std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out) {
    out.clear();
    start_stream(d);
    deflate_push(d, input, true, out);
}

}  // namespace framix
