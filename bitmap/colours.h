// The two colours a picture is written in, and how large: the choices every writer takes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace framix {

// The colours of a clear bit and a set bit. The handheld's are the BMP's palette, the only
// colours a BMP is written in.
enum class picture_colours { handheld, black_on_white, black_on_transparent };

// Each choice of colours, in the order of picture_colours: its name, as a command line and the
// page's requests give it, and its label, as the page's menu shows it.
struct colours_row {
    std::string_view name;
    std::string_view label;
};
inline constexpr std::array<colours_row, 3> colour_table = {{
    {"handheld", "Handheld's"},
    {"black-on-white", "Black on white"},
    {"black-on-transparent", "Black on transparent"},
}};
std::optional<picture_colours> colours_named(std::string_view name);

struct rgb {
    std::uint8_t red, green, blue;
    bool operator==(const rgb&) const = default;
};

// The handheld's screen: a clear bit is light green-grey, a set bit black.
inline constexpr rgb handheld_clear = {0x9C, 0xE2, 0xC2};
inline constexpr rgb black = {0, 0, 0};
inline constexpr rgb white = {0xFF, 0xFF, 0xFF};

// A clear bit's colour and a set bit's, in `colours`.
struct two_colours {
    rgb clear;
    rgb set;
    bool clear_transparent;
};
two_colours colours_of(picture_colours colours);

// Each pixel of the picture is a square of `scale` pixels a side.
inline constexpr int smallest_scale = 1;
inline constexpr int largest_scale = 8;

// How a picture is asked for, where its format lets it be chosen.
struct picture_choice {
    int scale = smallest_scale;  // smallest_scale to largest_scale
    picture_colours colours = picture_colours::handheld;
};

// `scale` brought within smallest_scale to largest_scale.
int scale_within(int scale);

}  // namespace framix
