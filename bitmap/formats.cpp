// The table of formats.
#include "bitmap/formats.h"

#include <array>

#include "bitmap/bitmap.h"
#include "bitmap/png.h"
#include "database/names.h"

namespace framix {

// Each writer is defined in a file of its own beside this one.
void write_svg(std::ostream& svg, db_stream& db, const picture_header& p, const picture_choice& choice, deflater* d);

namespace {

// The BMP is the console's export, whatever was chosen.
void write_bmp_as_chosen(std::ostream& bmp, db_stream& db, const picture_header& p, const picture_choice&, deflater*) {
    write_bmp(bmp, db, p);
}

void write_png_as_chosen(std::ostream& png, db_stream& db, const picture_header& p, const picture_choice& choice,
                         deflater* d) {
    write_png(png, db, p, choice, *d);
}

constexpr std::array formats = {
    picture_format{"bmp", "BMP", ".bmp", "image/bmp", ".zip", zip_method::deflated, false, false, export_refusal,
                   write_bmp_as_chosen},
    picture_format{"png", "PNG", ".png", "image/png", "-png.zip", zip_method::stored, true, true, refusal_without_pixels,
                   write_png_as_chosen},
    picture_format{"svg", "SVG", ".svg", "image/svg+xml", "-svg.zip", zip_method::deflated, true, false,
                   refusal_without_pixels, write_svg},
};

// The zip of several databases, under the zip's ending of each format.
constexpr std::string_view databases_stem = "databases";

}  // namespace

std::span<const picture_format> picture_formats() { return formats; }

const picture_format& bmp_format() { return formats[0]; }

const picture_format* format_named(std::string_view name) {
    for (const picture_format& f : formats) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

std::string format_choices() {
    std::string text;
    for (std::size_t i = 0; i < formats.size(); ++i)
        text += (i == 0 ? "" : i + 1 == formats.size() ? " or " : ", ") + std::string(formats[i].name);
    return text;
}

std::string refusal_without_pixels(const picture_header& p, std::int16_t index) {
    if (std::string refusal = export_refusal(p, index); !refusal.empty()) return refusal;
    if (has_rows(p)) return {};
    return "Error! - Image " + std::to_string(index) + " has no pixels to show (" + std::to_string(p.width) + " x " +
           std::to_string(p.height) + ").";
}

std::string zip_file_name(std::string_view shown_database_name, const picture_format& format) {
    return zip_file_name(shown_database_name, format.zip_ending);
}

std::string databases_zip_file_name(const picture_format& format) {
    return std::string(databases_stem) + std::string(format.zip_ending);
}

}  // namespace framix
