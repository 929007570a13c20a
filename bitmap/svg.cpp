// The SVG of a picture: its set pixels as filled rectangles in the set colour over a ground of
// the clear colour (none where that is transparent), in the picture's own units (the viewBox)
// and shown at the scale chosen (width and height). Every edge lies on a whole pixel, so that a
// renderer draws exactly the BMP's pixels at scale 1, whole squares at any scale, and crisp
// edges printed large. Each row's runs of set pixels are rectangles, and a run that continues
// one of the row above at the same columns lengthens its rectangle, so that a drawing's SVG
// stays within a few times its BMP's size. Memory grows with the width alone.
#include <array>
#include <charconv>
#include <ostream>
#include <string>
#include <vector>

#include "bitmap/colours.h"
#include "bitmap/rows.h"
#include "database/database.h"
#include "deflate/deflate.h"

namespace framix {
namespace {

// The text gathered before it goes to the output.
constexpr std::size_t text_bytes = 64 * 1024;

// A rectangle of set pixels still open: its columns and its first row.
struct open_run {
    std::uint32_t left;
    std::uint32_t right;  // one past its last column
    std::uint32_t top;
};

struct svg_text {
    std::ostream& out;
    std::string text;
    // Where the last rectangle started: each is drawn relative to it.
    std::int64_t x = 0;
    std::int64_t y = 0;
};

void add_number(svg_text& s, std::int64_t n) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
    s.text.append(digits.data(), end);
}

void add(svg_text& s, std::string_view text) { s.text += text; }

void send(svg_text& s) {
    if (s.out) s.out.write(s.text.data(), static_cast<std::streamsize>(s.text.size()));
    s.text.clear();
}

std::string hex_of(rgb c) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text = "#";
    for (const std::uint8_t v : {c.red, c.green, c.blue}) text += {digits[v >> 4], digits[v & 15]};
    return text;
}

// The rectangle of `run`, down to row `bottom` (not included).
void add_rectangle(svg_text& s, const open_run& run, std::uint32_t bottom) {
    add(s, "m");
    add_number(s, std::int64_t{run.left} - s.x);
    add(s, " ");
    add_number(s, std::int64_t{run.top} - s.y);
    add(s, "h");
    add_number(s, run.right - run.left);
    add(s, "v");
    add_number(s, bottom - run.top);
    add(s, "h-");
    add_number(s, run.right - run.left);
    add(s, "z");
    s.x = run.left;
    s.y = run.top;
    if (s.text.size() >= text_bytes) send(s);
}

// The runs of set pixels in `row`, left to right.
void runs_of(std::span<const std::uint8_t> row, std::uint32_t width, std::vector<open_run>& runs, std::uint32_t y) {
    runs.clear();
    for (std::uint32_t x = 0; x < width;) {
        if (row[x / 8] == 0 && x % 8 == 0) {
            x += 8;
            continue;
        }
        if (!bit_set(row, x)) {
            ++x;
            continue;
        }
        const std::uint32_t left = x;
        while (x < width && bit_set(row, x)) ++x;
        runs.push_back({left, x, y});
    }
}

// The rectangles open above row `y` that its runs do not continue are drawn; those they do
// continue stay open, with the row's new runs beside them.
void continue_runs(svg_text& s, std::vector<open_run>& open, std::vector<open_run>& row_runs, std::vector<open_run>& next,
                   std::uint32_t y) {
    next.clear();
    std::size_t a = 0;
    for (open_run run : row_runs) {
        while (a < open.size() && open[a].left < run.left) add_rectangle(s, open[a++], y);
        if (a < open.size() && open[a].left == run.left) {
            if (open[a].right == run.right) run.top = open[a].top;
            else add_rectangle(s, open[a], y);
            ++a;
        }
        next.push_back(run);
    }
    while (a < open.size()) add_rectangle(s, open[a++], y);
    open.swap(next);
}

}  // namespace

void write_svg(std::ostream& svg, db_stream& db, const picture_header& p, const picture_choice& choice, deflater*) {
    if (!has_rows(p)) return;
    const auto width = static_cast<std::uint32_t>(p.width);
    const auto height = static_cast<std::uint32_t>(p.height);
    const auto scale = static_cast<std::uint32_t>(scale_within(choice.scale));
    const two_colours colours = colours_of(choice.colours);
    svg_text s{svg, {}};
    s.text.reserve(text_bytes + 64);
    add(s, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"");
    add_number(s, std::int64_t{width} * scale);
    add(s, "\" height=\"");
    add_number(s, std::int64_t{height} * scale);
    add(s, "\" viewBox=\"0 0 ");
    add_number(s, width);
    add(s, " ");
    add_number(s, height);
    add(s, "\" shape-rendering=\"crispEdges\">\n");
    if (!colours.clear_transparent) {
        add(s, "<rect width=\"");
        add_number(s, width);
        add(s, "\" height=\"");
        add_number(s, height);
        add(s, "\" fill=\"" + hex_of(colours.clear) + "\"/>\n");
    }
    add(s, "<path fill=\"" + hex_of(colours.set) + "\" d=\"");
    row_reader rows = read_rows(db, p, row_order::top_first, row_bits::pixels);
    std::vector<open_run> open;
    std::vector<open_run> row_runs;
    std::vector<open_run> next;
    for (std::uint32_t y = 0; y < height && svg; ++y) {
        runs_of(row_at(rows, y), width, row_runs, y);
        continue_runs(s, open, row_runs, next, y);
    }
    for (const open_run& run : open) add_rectangle(s, run, height);
    add(s, "\"/>\n</svg>\n");
    send(s);
}

}  // namespace framix
