#include "deflate/deflate.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

namespace framix {
namespace {

// ---- CRC-32 ----

constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}();

// ---- the format's constants ----

constexpr std::size_t window_size = 32768;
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

int length_code(std::size_t length) {
    return static_cast<int>(std::upper_bound(length_base.begin(), length_base.end(), length) - length_base.begin()) - 1;
}

int distance_code(std::size_t distance) {
    return static_cast<int>(std::upper_bound(distance_base.begin(), distance_base.end(), distance) -
                            distance_base.begin()) - 1;
}

// ---- bits, least significant first ----

struct bit_writer {
    std::vector<std::uint8_t>& out;
    std::uint64_t bits = 0;
    int count = 0;
};

void put_bits(bit_writer& w, std::uint32_t value, int count) {
    w.bits |= static_cast<std::uint64_t>(value) << w.count;
    w.count += count;
    while (w.count >= 8) {
        w.out.push_back(static_cast<std::uint8_t>(w.bits));
        w.bits >>= 8;
        w.count -= 8;
    }
}

void align_to_byte(bit_writer& w) {
    if (w.count > 0) put_bits(w, 0, 8 - w.count);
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
    std::array<int, litlen_codes + 2> order{};
    int leaves = 0;
    for (int s = 0; s < static_cast<int>(frequency.size()); ++s) {
        lengths[s] = 0;
        if (frequency[s] > 0) order[leaves++] = s;
    }
    std::stable_sort(order.begin(), order.begin() + leaves,
                     [&](int a, int b) { return frequency[a] < frequency[b]; });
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

// The canonical code of the lengths (RFC 1951, 3.2.2).
void assign_bits(code& c, int symbols) {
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
        int value = next[length]++;
        int reversed = 0;
        for (int i = 0; i < length; ++i, value >>= 1) reversed = (reversed << 1) | (value & 1);
        c.bits[s] = static_cast<std::uint16_t>(reversed);
    }
}

const code& fixed_litlen() {
    static const code c = [] {
        code made;
        for (int s = 0; s < 288; ++s) made.lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        assign_bits(made, 288);
        return made;
    }();
    return c;
}

const code& fixed_distance() {
    static const code c = [] {
        code made;
        for (int s = 0; s < 32; ++s) made.lengths[s] = 5;
        assign_bits(made, 32);
        return made;
    }();
    return c;
}

// ---- what a block holds ----

// A literal byte (distance 0) or a match of `length` bytes `distance` back.
struct symbol {
    std::uint16_t length_or_byte;
    std::uint16_t distance;
};

struct block {
    std::span<const std::uint8_t> bytes;
    std::span<const symbol> symbols;
    std::array<std::uint32_t, litlen_codes> litlen_frequency{};
    std::array<std::uint32_t, distance_codes> distance_frequency{};
};

void count_symbols(block& b) {
    b.litlen_frequency.fill(0);
    b.distance_frequency.fill(0);
    for (const symbol& s : b.symbols) {
        if (s.distance == 0) {
            ++b.litlen_frequency[s.length_or_byte];
        } else {
            ++b.litlen_frequency[257 + length_code(s.length_or_byte)];
            ++b.distance_frequency[distance_code(s.distance)];
        }
    }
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

void write_symbols(bit_writer& w, const block& b, const code& litlen, const code& distance) {
    for (const symbol& s : b.symbols) {
        if (s.distance == 0) {
            put_bits(w, litlen.bits[s.length_or_byte], litlen.lengths[s.length_or_byte]);
            continue;
        }
        const int lc = length_code(s.length_or_byte);
        put_bits(w, litlen.bits[257 + lc], litlen.lengths[257 + lc]);
        put_bits(w, s.length_or_byte - length_base[lc], length_extra[lc]);
        const int dc = distance_code(s.distance);
        put_bits(w, distance.bits[dc], distance.lengths[dc]);
        put_bits(w, s.distance - distance_base[dc], distance_extra[dc]);
    }
    put_bits(w, litlen.bits[end_of_block], litlen.lengths[end_of_block]);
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
    const std::uint64_t fixed = symbol_bits(b, fixed_litlen(), fixed_distance());
    const std::uint64_t stored_blocks = std::max<std::uint64_t>(1, (b.bytes.size() + stored_block_limit - 1) / stored_block_limit);
    const std::uint64_t stored = 8 * (b.bytes.size() + 5 * stored_blocks);
    if (stored <= dynamic && stored <= fixed) return write_stored(w, b.bytes, last);
    put_bits(w, last ? 1 : 0, 1);
    if (fixed <= dynamic) {
        put_bits(w, 1, 2);
        return write_symbols(w, b, fixed_litlen(), fixed_distance());
    }
    put_bits(w, 2, 2);
    write_header(w, header);
    write_symbols(w, b, litlen, distance);
}

// ---- finding matches ----

constexpr int hash_bits = 15;
constexpr int longest_chain = 128;
// A match this long is taken without looking for a longer one a byte on.
constexpr std::size_t long_enough = 32;
constexpr std::size_t symbols_per_block = 65536;

// Chains of earlier positions with the same first three bytes. Positions are kept as
// `base + position + 1`; `base` moves past every input deflated, so what an earlier input
// left in the tables reads as empty without clearing them.
struct match_tables {
    std::vector<std::uint32_t> head = std::vector<std::uint32_t>(std::size_t{1} << hash_bits);
    std::vector<std::uint32_t> previous = std::vector<std::uint32_t>(window_size);
    std::uint32_t base = 0;
};

struct match {
    std::size_t length = 0;
    std::size_t distance = 0;
};

std::uint32_t hash_at(std::span<const std::uint8_t> data, std::size_t at) {
    const std::uint32_t three = data[at] | (data[at + 1] << 8) | (data[at + 2] << 16);
    return (three * 2654435761u) >> (32 - hash_bits);
}

void insert(match_tables& t, std::span<const std::uint8_t> data, std::size_t at) {
    if (data.size() - at < min_match) return;
    std::uint32_t& head = t.head[hash_at(data, at)];
    t.previous[at % window_size] = head;
    head = t.base + static_cast<std::uint32_t>(at) + 1;
}

match longest_match(const match_tables& t, std::span<const std::uint8_t> data, std::size_t at) {
    match best;
    if (data.size() - at < min_match) return best;
    const std::size_t limit = std::min(max_match, data.size() - at);
    std::uint32_t candidate = t.head[hash_at(data, at)];
    for (int chain = 0; chain < longest_chain && candidate > t.base; ++chain) {
        const std::size_t from = candidate - t.base - 1;
        if (at - from > window_size) break;
        if (data[from + best.length] == data[at + best.length]) {
            std::size_t length = 0;
            while (length < limit && data[from + length] == data[at + length]) ++length;
            if (length > best.length) {
                best = {length, at - from};
                if (length == limit) break;
            }
        }
        candidate = t.previous[from % window_size];
    }
    return best.length >= min_match ? best : match{};
}

// Makes room for `size` positions past `base`, clearing the tables when the positions would
// run out.
void begin_input(match_tables& t, std::size_t size) {
    if (t.base > std::numeric_limits<std::uint32_t>::max() - size - 1) {
        std::fill(t.head.begin(), t.head.end(), 0);
        std::fill(t.previous.begin(), t.previous.end(), 0);
        t.base = 0;
    }
}

void end_input(match_tables& t, std::size_t size) {
    t.base += static_cast<std::uint32_t>(size) + 1;
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) c = crc_table[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void deflate(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out) {
    out.clear();
    bit_writer w{out};
    if (input.size() >= (std::size_t{1} << 30)) {
        write_stored(w, input, true);
        return;
    }
    static match_tables tables;
    static std::vector<symbol> symbols;
    symbols.clear();
    symbols.reserve(symbols_per_block);
    begin_input(tables, input.size());
    std::size_t block_start = 0;
    // Closes the block of the symbols so far, whose bytes end at `end`.
    auto close_block = [&](std::size_t end, bool last) {
        block b;
        b.bytes = input.subspan(block_start, end - block_start);
        b.symbols = symbols;
        write_block(w, b, last);
        symbols.clear();
        block_start = end;
    };
    auto add = [&](symbol s, std::size_t end) {
        symbols.push_back(s);
        if (symbols.size() == symbols_per_block) close_block(end, false);
    };
    // Each byte is looked at once as the start of a match; the match found at the byte before
    // waits (`pending`) until this one is known, and is taken unless this one is longer.
    bool pending = false;
    match previous;
    std::size_t at = 0;
    while (at < input.size()) {
        if (pending && previous.length >= long_enough) {
            insert(tables, input, at);
        } else {
            const match current = longest_match(tables, input, at);
            insert(tables, input, at);
            if (!pending || previous.length < min_match || current.length > previous.length) {
                if (pending) add({input[at - 1], 0}, at);
                previous = current;
                pending = true;
                ++at;
                continue;
            }
        }
        const std::size_t end = at - 1 + previous.length;
        for (std::size_t k = at + 1; k < end; ++k) insert(tables, input, k);
        add({static_cast<std::uint16_t>(previous.length), static_cast<std::uint16_t>(previous.distance)}, end);
        pending = false;
        at = end;
    }
    if (pending) add({input[at - 1], 0}, at);
    close_block(input.size(), true);
    align_to_byte(w);
    end_input(tables, input.size());
}

}  // namespace framix
