// The colour choices, by name, and the two colours of each.
#include "bitmap/colours.h"

#include <algorithm>

namespace framix {

std::optional<picture_colours> colours_named(std::string_view name) {
    for (std::size_t i = 0; i < colour_table.size(); ++i) {
        if (name == colour_table[i].name) return static_cast<picture_colours>(i);
    }
    return std::nullopt;
}

two_colours colours_of(picture_colours colours) {
    if (colours == picture_colours::handheld) return {handheld_clear, black, false};
    return {white, black, colours == picture_colours::black_on_transparent};
}

int scale_within(int scale) { return std::clamp(scale, smallest_scale, largest_scale); }

}  // namespace framix
