// Reading a picture's stored rows, which lie one after another from record_offset +
// data_offset, top row first, at 32-bit positions: the rows whose positions have wrapped past
// 2^32 (once at most, as the rows span far less) lie one after another from the file's start.
#include "bitmap/rows.h"

#include <algorithm>

namespace framix {
namespace {

// Rows are read this many bytes at a time.
constexpr std::size_t chunk_bytes = 1024 * 1024;

std::uint32_t first_wrapped_row(std::uint32_t start, std::uint32_t stored) {
    const std::uint64_t before_wrap = (std::uint64_t{1} << 32) - start;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>((before_wrap + stored - 1) / stored, 0xFFFFFFFFu));
}

std::uint32_t start_of(const picture_header& p) { return p.record_offset + p.data_offset; }

// The chunk of rows that holds `r` and goes on from it in the reader's order, not across the
// wrap, so that its rows lie one after another in the file.
void hold_chunk_of(row_reader& rows, std::uint32_t r) {
    if (rows.order == row_order::top_first) {
        rows.low = r;
        rows.high = std::min(r + rows.per_chunk, rows.height);
        if (rows.low < rows.wrap && rows.wrap < rows.high) rows.high = rows.wrap;
    } else {
        rows.high = r + 1;
        rows.low = rows.high > rows.per_chunk ? rows.high - rows.per_chunk : 0;
        if (rows.low < rows.wrap && rows.wrap < rows.high) rows.low = rows.wrap;
    }
    db_seek(rows.db, rows.start + rows.low * rows.stored);
    db_read(rows.db, rows.held.data(), std::size_t{rows.high - rows.low} * rows.stored);
}

// The bits past the picture's width are no part of it: they are cleared in every row held.
void clear_past_width(row_reader& rows) {
    const std::uint32_t whole = rows.width / 8;
    const std::uint32_t part = rows.width % 8;
    for (std::uint32_t r = 0; r < rows.high - rows.low; ++r) {
        std::uint8_t* row = rows.held.data() + std::size_t{r} * rows.stored;
        if (part != 0) row[whole] &= static_cast<std::uint8_t>(0xFF << (8 - part));
        std::fill(row + whole + (part != 0 ? 1 : 0), row + rows.stored, std::uint8_t{0});
    }
}

}  // namespace

std::uint32_t stored_row_bytes(std::int16_t width) { return 2 * static_cast<std::uint32_t>((width + 15) / 16); }

// The rows before the wrap end past 2^32 whenever any row wraps, later than the wrapped rows,
// which start again below one row's length and span far less than 2^32.
std::uint64_t rows_end(const picture_header& p) {
    if (!has_rows(p)) return 0;
    const std::uint32_t stored = stored_row_bytes(p.width);
    const std::uint64_t unwrapped =
        std::min(first_wrapped_row(start_of(p), stored), static_cast<std::uint32_t>(p.height));
    return start_of(p) + unwrapped * stored;
}

bool has_rows(const picture_header& p) { return p.width > 0 && p.height > 0; }

row_reader read_rows(db_stream& db, const picture_header& p, row_order order, row_bits bits) {
    const std::uint32_t stored = stored_row_bytes(p.width);
    const auto height = static_cast<std::uint32_t>(p.height);
    const std::uint32_t per_chunk =
        std::clamp<std::uint32_t>(static_cast<std::uint32_t>(chunk_bytes / stored), 1, height);
    row_reader rows{db,     start_of(p), stored, height, first_wrapped_row(start_of(p), stored), per_chunk,
                    static_cast<std::uint32_t>(p.width), order, bits};
    rows.held.resize(std::size_t{per_chunk} * stored);
    return rows;
}

std::span<const std::uint8_t> row_at(row_reader& rows, std::uint32_t r) {
    if (r < rows.low || r >= rows.high) {
        hold_chunk_of(rows, r);
        if (rows.bits == row_bits::pixels) clear_past_width(rows);
    }
    return {rows.held.data() + std::size_t{r - rows.low} * rows.stored, rows.stored};
}

}  // namespace framix
