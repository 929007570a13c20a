// Writing one picture of the database as a two-colour PNG at one bit a pixel, the stored rows
// top row first, each pixel a square of a whole number of pixels a side (or, for a thumbnail, a
// block of pixels reduced to one): in the handheld's colours a palette, black and white as
// greyscale, which needs none. As small as the core can make it: a picture of up to 4 MiB of
// rows is held and filtered each way that may pay, and the smallest deflate kept; a larger one
// is streamed row by row through the core's deflater. So memory stays bounded whatever the
// picture's size, and the bytes are the same on every system and depend on the picture alone.
//
// Where the BMP has a byte, the PNG has its pixels: rows that lie past the end of the database
// are set (black), as the BMP's 0xFF bytes are; the bits of a stored row past the picture's
// width are not shown in either.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "bitmap/colours.h"
#include "database/database.h"
#include "deflate/deflate.h"

namespace framix {

// Writes the PNG of a picture that its row of the table (formats.h) lets through (of any
// other, nothing), at `choice.scale` (brought within smallest_scale to largest_scale). `d`
// makes the image data's one stream; it must not be in the middle of another, and is left
// between streams however the writing ends. Writing stops once `png` fails.
void write_png(std::ostream& png, db_stream& db, const picture_header& p, const picture_choice& choice, deflater& d);

// A thumbnail of at most `longest_side` pixels a side, made in one pass rather than as small as
// it can be: each block of `reduction_of` pixels a side (the last ones cut by the picture's
// edges) is one pixel, set where any pixel of the block is set. A picture that fits is written
// at scale 1.
inline constexpr int thumbnail_side = 160;
int reduction_of(const picture_header& p, int longest_side = thumbnail_side);
// As write_png, a picture the PNG's row refuses gets nothing written.
void write_reduced_png(std::ostream& png, db_stream& db, const picture_header& p, picture_colours colours, deflater& d,
                       int longest_side = thumbnail_side);

}  // namespace framix
