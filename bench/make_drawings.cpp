// Writes a database of COUNT line-art drawings (bench/line_art.h), each WIDTH x HEIGHT, the
// drawings of seeds FIRST to FIRST + COUNT - 1, for bench/run and bench/png_peers.
// Usage: make_drawings FILE COUNT WIDTH HEIGHT [FIRST]
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "line_art.h"

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::cerr << "usage: make_drawings FILE COUNT WIDTH HEIGHT [FIRST]\n";
        return 2;
    }
    const int count = std::atoi(argv[2]), width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    const int first = argc == 6 ? std::atoi(argv[5]) : 0;
    for (const int value : {count, width, height}) {
        if (value < 0 || value > 32767) {
            std::cerr << "make_drawings: COUNT, WIDTH and HEIGHT must lie in 0 to 32767\n";
            return 2;
        }
    }
    std::vector<fixture::picture> pictures;
    for (int i = 0; i < count; ++i) pictures.push_back(line_art::picture(width, height, static_cast<unsigned>(first + i)));
    const std::string db = fixture::make_database(pictures);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(db.data(), static_cast<std::streamsize>(db.size()));
    out.close();
    if (!out) {
        std::cerr << "make_drawings: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
