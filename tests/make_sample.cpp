// Makes the bundled sample database: a few drawings as the handheld would store them.
// Usage: make_sample OUTPUT
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>

#include "pdb_builder.h"

namespace {

using fixture::picture;

// Packs pixels eight to a byte, leftmost pixel in the top bit, rows in whole 16-bit words.
picture draw(std::string name, int width, int height, const std::function<bool(int, int)>& black) {
    // A 40-pixel row fills five bytes but takes three words, so its stride is six and the sixth
    // byte stays zero.
    const std::size_t stride = fixture::row_bytes(width);
    std::string rows(stride * static_cast<std::size_t>(height), '\0');
    // Bits are only ever set, so the rows must start zeroed. Pixel x = 10 lands in byte 1 under
    // the mask 0x80 >> 2 = 0x20.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (black(x, y)) rows[stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    return {std::move(name), static_cast<std::int16_t>(width), static_cast<std::int16_t>(height), rows};
}

// A 5 x 7 font for the letters the greeting needs.
bool glyph_pixel(char letter, int x, int y) {
    // Each string holds seven rows of five pixels, top row first. The index y * 5 + x is
    // unchecked, so callers must keep x in 0..4 and y in 0..6.
    static const std::pair<char, const char*> font[] = {
        {'H', "10001100011000111111100011000110001"}, {'E', "11111100001000011110100001000011111"},
        {'L', "10000100001000010000100001000011111"}, {'O', "01110100011000110001100011000101110"},
        {'P', "11110100011000111110100001000010000"}, {'A', "01110100011000111111100011000110001"},
        {'M', "10001110111010110101100011000110001"},
    };
    for (const auto& [c, bits] : font)
        if (c == letter) return bits[y * 5 + x] == '1';
    return false;
}

// Letters sit in cells six columns wide, the sixth a blank gap. With left 20 and scale 4, x = 44
// gives column 6: letter 1, its column 0.
bool text_pixel(const std::string& text, int left, int top, int scale, int x, int y) {
    // Division truncates toward zero, so without this test x = 17 with left 20 would fall in
    // column 0 and widen the letter.
    if (x < left || y < top) return false;
    const int column = (x - left) / scale, row = (y - top) / scale;
    const std::size_t letter = static_cast<std::size_t>(column / 6);
    if (letter >= text.size() || column % 6 == 5 || row >= 7) return false;
    return glyph_pixel(text[letter], column % 6, row);
}

std::vector<picture> sample_pictures() {
    return {
        draw("Checkerboard", 160, 160, [](int x, int y) { return (x / 16 + y / 16) % 2 == 0; }),
        draw("Hello Palm", 160, 160, [](int x, int y) {
            const bool frame = x < 4 || y < 4 || x >= 156 || y >= 156;
            return frame || text_pixel("HELLO", 20, 30, 4, x, y) || text_pixel("PALM", 32, 100, 4, x, y);
        }),
        draw("Crescent moon", 160, 160, [](int x, int y) {
            const auto inside = [&](double cx, double cy, double r) { return std::hypot(x - cx, y - cy) < r; };
            return inside(80, 80, 60) && !inside(105, 65, 50);
        }),
        draw("Tiny arrow", 40, 24, [](int x, int y) {
            const int from_middle = std::abs(y - 12);
            // The head starts at x = 24, twelve columns long on the middle row and one shorter for
            // each row away.
            return (x >= 4 && x < 24 && from_middle < 4) || (x >= 24 && x < 24 + 12 - from_middle);
        }),
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_sample OUTPUT\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << fixture::make_database(sample_pictures());
    out.close();
    // Closing first flushes, so this one test catches a failed open, write or flush.
    if (!out) {
        std::cerr << "make_sample: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
