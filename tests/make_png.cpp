// Writes one picture of a database as the core's PNG, or in another format of the core's table,
// for the tests that read it back with independent tools (Pillow, pngcheck, rsvg-convert) and
// compare it with the page's.
// Usage: make_png DATABASE INDEX SCALE|reduced COLOURS OUT [FORMAT]
// Prints the format's refusal and ends with 2 for a picture it refuses; says why it could not
// write OUT, and ends with 1. A reduced picture is the PNG's thumbnail.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "bitmap/formats.h"
#include "bitmap/png.h"
#include "database/database.h"

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::cerr << "usage: make_png DATABASE INDEX SCALE|reduced COLOURS OUT [FORMAT]\n";
        return 1;
    }
    const framix::picture_format* format = framix::format_named(argc == 7 ? argv[6] : "png");
    if (!format) {
        std::cerr << "no format named " << argv[6] << "\n";
        return 1;
    }
    std::filebuf file;
    if (!file.open(argv[1], std::ios::in | std::ios::binary)) {
        std::cerr << "cannot open " << argv[1] << "\n";
        return 1;
    }
    const auto colours = framix::colours_named(argv[4]);
    if (!colours) {
        std::cerr << "no colours named " << argv[4] << "\n";
        return 1;
    }
    framix::db_stream db = framix::open_db_stream(file);
    const auto index = static_cast<std::int16_t>(std::stoi(argv[2]));
    const framix::picture_header p = framix::read_picture_header(db, index);
    if (const std::string refusal = format->refusal(p, index); !refusal.empty()) {
        std::cout << refusal << "\n";
        return 2;
    }
    std::ofstream out(argv[5], std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "cannot write " << argv[5] << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    framix::deflater d;
    if (std::string(argv[3]) == "reduced") {
        framix::write_reduced_png(out, db, p, *colours, d);
    } else {
        format->write(out, db, p, {std::stoi(argv[3]), *colours}, &d);
    }
    out.close();
    if (!out) {
        std::cerr << "writing " << argv[5] << " failed: " << std::strerror(errno) << "\n";
        return 1;
    }
    return 0;
}
