// Raw deflate (RFC 1951), and the CRC-32 that a zip keeps beside it, for the zips of every
// picture and for the image data of the formats that deflate (the PNG). A deflater is an object
// of its own: its tables, its history and its pending bits live in it, so two can run at once,
// and one kept for the whole zip deflates thousands of small pictures one after another, or a
// BMP of 134 MB a piece at a time, without allocating again.
//
// LZ77 with one byte of lazy matching; blocks of up to 65536 symbols and of no more bytes than
// the history holds, each written stored, with the fixed codes or with codes of its own,
// whichever is shortest. At the zip's settings the chains link positions of the same four bytes
// (6 deep, 12 in a stream longer than the history; a search ended at a match of 65), beside the
// last position of each three; a run of one byte is chained by where it ends, so that the row
// above is found past a blank stretch without walking its every position. The PNG's chains
// link positions of the same three bytes.
// What it aims at, at the zip's settings, on the BMPs of line-art drawings (bench/line_art.h):
// - size: no larger than zlib's level 6 and within 1.01 x libdeflate's level 6; measured 285520
//   bytes for 256 BMPs of 160 x 160 (zlib 287639, libdeflate 285793) and 1023750 for two of
//   4096 x 4096 (zlib 1037970, libdeflate 1039910);
// - speed: at least 0.8 x libdeflate's level 6, and no slower than zlib's; measured 0.86 and
//   0.91 x libdeflate, 2.9 and 3.3 x zlib (bench/framix_bench's deflate_bmps_*, x86-64, g++ -O3;
//   CONTRIBUTING.md gives the figures).
// The CRC-32 aims at half zlib's speed at least, on every CPU: 16 bytes at a time by tables,
// long runs in four lanes; measured 0.92 x zlib's (6.1 GiB/s on 1 MiB, 4.9 on 3 KiB).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace framix {

// A literal byte (distance 0) or a match of `length_or_byte` bytes `distance` back.
struct deflate_symbol {
    std::uint16_t length_or_byte;
    std::uint16_t distance;
};

// Some 900 KiB, allocated at the first push and kept.
struct deflater {
    // How hard it looks for matches; set between streams. The defaults are the zip's; the PNG
    // sets its own. A match of `long_enough` bytes is taken without looking for a longer one a
    // byte on; over chains of four, a search also stops at one. With `past_runs` a chain of
    // three reaches past the runs of one byte in the history to what lies before them, such as
    // the row above in a picture's rows, whose blank stretches would otherwise take up the
    // whole chain: a PNG at 8x (each row repeated, its copies filtered into runs of zeros) comes
    // out 20% smaller, at half the speed. Chains of four reach past runs by themselves.
    std::uint16_t long_enough = 65;
    // How many earlier positions of a chain are compared at most; over chains of four, twice as
    // many once the stream has outgrown the history.
    std::uint16_t chain = 6;
    // Matches shorter than this (3 to 258) are written as their bytes: in a PNG's rows a short
    // match often costs more bits than the literals it stands for, whose codes are short there.
    std::uint16_t shortest = 3;
    // How far back matches reach, 1 to window_size: a PNG's drawing comes out smaller when its
    // matches reach only a few rows back, whose distances' codes are short, than when a far
    // match of a few bytes is taken where literals would cost less.
    std::uint16_t farthest = window_size;
    bool past_runs = false;
    // Which positions a chain links: those of the same first four bytes, with the last position
    // of each three bytes kept beside them, and the positions of a run by where it ends (the
    // zip's: a chain holds no position that cannot give four bytes, so a few positions reach as
    // far as many of a chain of three, at three times zlib's speed), or of the same three (the
    // PNG's, which takes matches of three bytes from anywhere in its chains).
    enum class chains : std::uint8_t { of_four, of_three };
    chains chained = chains::of_four;

    // The stream's recent bytes: the 32 KiB that matches may reach back into, the block being
    // made (so that it can still be written stored), and the bytes pushed but not yet looked at.
    static constexpr std::size_t window_size = 32768;
    static constexpr std::size_t history_size = 8 * window_size;

    std::vector<std::uint8_t> history;
    std::size_t filled = 0;       // bytes of `history` that hold the stream
    std::size_t at = 0;           // the next byte to look at as the start of a match
    std::size_t block_start = 0;  // where the bytes of the block being made begin
    bool moved = false;           // whether the stream has outgrown the history
    std::vector<deflate_symbol> symbols;  // the block's symbols so far

    // The match found at the byte before `at`, waiting to be compared with one at `at`.
    bool waiting = false;
    std::uint16_t waiting_length = 0;
    std::uint16_t waiting_distance = 0;

    // Chains of earlier positions with the same first bytes (0: none). A position is kept
    // as `base` + its place in `history`; `base` goes on past each stream, so what an earlier
    // stream left in the tables lies before the history's start, and a new stream needs no
    // clearing. The tables are cleared only when positions would pass `last_position`, which
    // tests lower so as to get there without 4 GiB of input.
    std::vector<std::uint32_t> head;
    std::vector<std::uint32_t> previous;
    std::vector<std::uint32_t> last_of_three;  // with chains of four: the last position of each three bytes
    // The run of one byte last scanned, with chains of four: from `run_since` to `run_until`,
    // where another byte follows it if `run_ended`.
    std::size_t run_since = 0;
    std::size_t run_until = 0;
    bool run_ended = false;
    // Where the last run of each byte ends, and the one before it, as positions: the start of a
    // run, which no run a byte back matches, is compared with the run before it.
    std::array<std::uint32_t, 256> run_last{};
    std::array<std::uint32_t, 256> run_before{};
    std::uint32_t base = 1;
    std::uint32_t last_position = std::numeric_limits<std::uint32_t>::max();

    // Bits written but not yet a whole byte, least significant first.
    std::uint64_t bits = 0;
    int bit_count = 0;
};

// The next part of one stream: what can be deflated of it so far is appended to `out`; later
// parts may match bytes of this one. `last` ends the stream with its final block, byte-aligned;
// the next push then starts a new stream that reaches nothing of this one. Any part may be
// empty, the last included.
void deflate_push(deflater& d, std::span<const std::uint8_t> input, bool last, std::vector<std::uint8_t>& out);

// `input` as one complete stream, in place of what `out` held. A stream that `d` had not ended
// is dropped.
void deflate(deflater& d, std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out);

// The check of a zip entry's bytes (CRC-32, as PKZIP and zlib compute it). As zlib's crc32 does,
// it goes on from `crc`, the check of the bytes before: crc32(b, crc32(a)) is that of a then b.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// The check that ends a zlib stream (RFC 1950), as a PNG's image data carries it: Adler-32,
// going on from `adler`, the check of the bytes before (1 for none).
std::uint32_t adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler = 1);

}  // namespace framix
