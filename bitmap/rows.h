// The stored rows of one picture, as every writer reads them: where they start, where a row's
// 32-bit position wraps past 2^32, where they end, and what a byte past the database's end is.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "database/database.h"

namespace framix {

// Bytes of one stored row: whole 16-bit words (0 for a width of -30 to 0).
std::uint32_t stored_row_bytes(std::int16_t width);

// Where the stored rows of a picture end, as its export reads them: a file shorter than that
// misses some of their bytes, which the export writes as set bits. Rows are read at 32-bit
// positions, so rows past 2^32 wrap to the file's start, and this is the end of whichever
// stretch ends later; 0 for a picture with no rows.
std::uint64_t rows_end(const picture_header& p);

// The order a writer takes the rows in: a BMP's bottom row first, every other top row first.
enum class row_order { top_first, bottom_first };

// What a writer is given of each row: the stored bytes as they are (a BMP copies them), or
// only the picture's pixels, the bits past its width cleared (a writer that draws them).
enum class row_bits { as_stored, pixels };

// A picture's rows, read a chunk of rows at a time so that memory stays fixed whatever the
// picture's size. A byte past the end of the database is 0xFF: eight set pixels.
struct row_reader {
    db_stream& db;
    std::uint32_t start;      // the first row's position
    std::uint32_t stored;     // stored_row_bytes
    std::uint32_t height;
    std::uint32_t wrap;       // the first row whose position has wrapped past 2^32
    std::uint32_t per_chunk;  // rows read at once
    std::uint32_t width;
    row_order order;
    row_bits bits;
    std::uint32_t low = 0;  // the rows held: low to high - 1
    std::uint32_t high = 0;
    std::vector<std::uint8_t> held{};
};

// The rows of a picture of at least one row of at least one byte (has_rows).
bool has_rows(const picture_header& p);
row_reader read_rows(db_stream& db, const picture_header& p, row_order order, row_bits bits);

// Row `r`, of `stored` bytes; each row asked for lies at or past the last one in the reader's
// order. Valid until the next call.
std::span<const std::uint8_t> row_at(row_reader& rows, std::uint32_t r);

// Bit `x` of a row, the most significant bit of its first byte leftmost.
inline bool bit_set(std::span<const std::uint8_t> row, std::uint32_t x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

}  // namespace framix
