// Line-art drawings as the handheld's paint program makes them, for the benchmarks: strokes of a
// pen one to three pixels wide on a clear ground (lines, scribbled curves, circles, boxes, some
// hatching and a few filled shapes), drawn at random from a seed, so that each seed is one
// drawing on every run and every system. Not a pattern repeated: the deflater and the PNG's
// filters meet what drawings hold, long blank stretches broken by strokes that wander from row
// to row.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pdb_builder.h"

namespace line_art {

struct canvas {
    int width;
    int height;
    std::vector<std::uint8_t> set;  // one byte a pixel
};

inline void dab(canvas& c, int x, int y, int pen) {
    for (int dy = 0; dy < pen; ++dy) {
        for (int dx = 0; dx < pen; ++dx) {
            const int px = x + dx - pen / 2;
            const int py = y + dy - pen / 2;
            if (px >= 0 && py >= 0 && px < c.width && py < c.height) c.set[static_cast<std::size_t>(py) * c.width + px] = 1;
        }
    }
}

inline void line(canvas& c, double x0, double y0, double x1, double y1, int pen) {
    const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0)))));
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        dab(c, static_cast<int>(std::lround(x0 + (x1 - x0) * t)), static_cast<int>(std::lround(y0 + (y1 - y0) * t)), pen);
    }
}

inline void ellipse(canvas& c, double cx, double cy, double rx, double ry, int pen, bool filled) {
    const int steps = std::max(8, static_cast<int>(6 * std::max(rx, ry)));
    for (int i = 0; i < steps; ++i) {
        const double a = 2 * std::numbers::pi * i / steps;
        const double b = 2 * std::numbers::pi * (i + 1) / steps;
        line(c, cx + rx * std::cos(a), cy + ry * std::sin(a), cx + rx * std::cos(b), cy + ry * std::sin(b), pen);
        if (filled) line(c, cx, cy + ry * std::sin(a), cx + rx * std::cos(a), cy + ry * std::sin(a), 1);
    }
    if (filled) {
        for (int y = static_cast<int>(cy - ry); y <= static_cast<int>(cy + ry); ++y) {
            const double t = (y - cy) / std::max(ry, 1.0);
            if (t * t > 1) continue;
            const double half = rx * std::sqrt(1 - t * t);
            line(c, cx - half, y, cx + half, y, 1);
        }
    }
}

// A curve that wanders: a pen moving at a steady pace, turning a little at each step.
inline void scribble(canvas& c, std::mt19937& random, double size, int pen) {
    std::uniform_real_distribution<double> unit(0, 1);
    double x = unit(random) * c.width;
    double y = unit(random) * c.height;
    double heading = unit(random) * 2 * std::numbers::pi;
    double turn = 0;
    const int steps = 20 + static_cast<int>(unit(random) * 60);
    const double pace = std::max(1.5, size / 30);
    for (int i = 0; i < steps; ++i) {
        turn = 0.8 * turn + 0.25 * (unit(random) - 0.5);
        heading += turn;
        const double nx = x + pace * std::cos(heading);
        const double ny = y + pace * std::sin(heading);
        line(c, x, y, nx, ny, pen);
        x = nx;
        y = ny;
    }
}

inline void hatching(canvas& c, std::mt19937& random, double size) {
    std::uniform_real_distribution<double> unit(0, 1);
    const double x = unit(random) * c.width;
    const double y = unit(random) * c.height;
    const double w = size * (0.1 + 0.2 * unit(random));
    const double h = size * (0.1 + 0.2 * unit(random));
    const double gap = 3 + static_cast<int>(unit(random) * 4);
    for (double k = 0; k < w + h; k += gap) line(c, x + std::min(k, w), y + std::max(0.0, k - w), x + std::max(0.0, k - h), y + std::min(k, h), 1);
}

// The drawing of `seed`, `width` x `height`.
inline canvas drawing(int width, int height, unsigned seed) {
    canvas c{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 0)};
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    const double size = std::min(width, height);
    // As many strokes as a picture of its size holds: more on a larger one, not as many more
    // as its area.
    const int strokes = 6 + static_cast<int>(std::sqrt(static_cast<double>(width) * height) / 12);
    for (int i = 0; i < strokes; ++i) {
        const int pen = 1 + static_cast<int>(unit(random) * unit(random) * 3);
        const double kind = unit(random);
        if (kind < 0.35) {
            scribble(c, random, size, pen);
        } else if (kind < 0.6) {
            line(c, unit(random) * width, unit(random) * height, unit(random) * width, unit(random) * height, pen);
        } else if (kind < 0.8) {
            ellipse(c, unit(random) * width, unit(random) * height, size * (0.02 + 0.15 * unit(random)),
                    size * (0.02 + 0.15 * unit(random)), pen, unit(random) < 0.15);
        } else if (kind < 0.92) {
            const double x = unit(random) * width, y = unit(random) * height;
            const double w = size * 0.3 * unit(random), h = size * 0.3 * unit(random);
            line(c, x, y, x + w, y, pen);
            line(c, x + w, y, x + w, y + h, pen);
            line(c, x + w, y + h, x, y + h, pen);
            line(c, x, y + h, x, y, pen);
        } else {
            hatching(c, random, size);
        }
    }
    return c;
}

// The drawing's rows as the handheld stores them: a set bit for each pixel drawn, most
// significant first, each row whole 16-bit words.
inline std::string stored_rows(const canvas& c) {
    const std::size_t row = fixture::row_bytes(c.width);
    std::string rows(row * static_cast<std::size_t>(c.height), '\0');
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            if (c.set[static_cast<std::size_t>(y) * c.width + x]) rows[y * row + x / 8] |= static_cast<char>(0x80 >> (x % 8));
        }
    }
    return rows;
}

inline fixture::picture picture(int width, int height, unsigned seed) {
    return {"Drawing " + std::to_string(seed), static_cast<std::int16_t>(width), static_cast<std::int16_t>(height),
            stored_rows(drawing(width, height, seed))};
}

}  // namespace line_art
