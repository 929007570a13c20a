// The formats a picture is written in, as one table: each row says all that the front ends and
// the zip need to know of a format, and writes it. `framix-export --format`, the page's
// buttons, menus, zips and file names, and the zip writer read nothing else. A format is
// added as a writer of its own and a row.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "bitmap/colours.h"
#include "database/database.h"
#include "deflate/deflate.h"
#include "zip/zip.h"

namespace framix {

// Writes the picture `p` of `db`, one its format does not refuse, to an output stream. `d` is
// for a format that deflates (and only there may it be null): it must not be in the middle of a
// stream, and is left between streams however the writing ends. Writing stops once the output
// fails.
using picture_writer = void (*)(std::ostream& out, db_stream& db, const picture_header& p,
                                const picture_choice& choice, deflater* d);

// Why picture `index`, with header `p`, cannot be written in a format, as the core says it;
// empty when it can be.
using picture_refusal = std::string (*)(const picture_header& p, std::int16_t index);

struct picture_format {
    std::string_view name;       // as --format and the page name it: lower case
    std::string_view label;      // as a button shows it
    std::string_view extension;  // of a picture's file, with its dot
    std::string_view mime_type;
    // Where the zips of every picture differ by format: "VeskPics.zip", "VeskPics-png.zip".
    std::string_view zip_ending;
    // How its files are kept in a zip: deflated, or stored where they are compressed already.
    zip_method in_zip;
    // Whether it takes a scale and colours; if not, it is always the handheld's, at scale 1.
    bool chosen;
    // Whether its writer deflates through the deflater it is given; if not, none need be made.
    bool deflates;
    picture_refusal refusal;
    picture_writer write;
};

// Every format, the console's BMP first.
std::span<const picture_format> picture_formats();
const picture_format& bmp_format();

// The format named `name`; nullptr for none.
const picture_format* format_named(std::string_view name);

// Every format's name: "bmp, png or svg".
std::string format_choices();

// Beside what refuses a BMP, a picture of pixels (a PNG, an SVG) has at least one each way.
std::string refusal_without_pixels(const picture_header& p, std::int16_t index);

// The zip of every picture of a database in `format`, from the database's shown name; the zip
// of several databases.
std::string zip_file_name(std::string_view shown_database_name, const picture_format& format);
std::string databases_zip_file_name(const picture_format& format);

}  // namespace framix
