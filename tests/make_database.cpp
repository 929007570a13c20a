// Writes a database of COUNT patterned pictures, each WIDTH x HEIGHT and named NAME (by default
// "Picture" and its index), for the memory test, the terminal test and the benchmarks.
// Usage: make_database FILE COUNT WIDTH HEIGHT [NAME]
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "pdb_builder.h"

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::cerr << "usage: make_database FILE COUNT WIDTH HEIGHT [NAME]\n";
        return 2;
    }
    const int count = std::atoi(argv[2]), width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    for (const int value : {count, width, height}) {
        if (value < 0 || value > 32767) {
            std::cerr << "make_database: COUNT, WIDTH and HEIGHT must lie in 0 to 32767\n";
            return 2;
        }
    }
    std::vector<fixture::picture> pictures;
    for (int i = 0; i < count; ++i)
        pictures.push_back(fixture::patterned(argc == 6 ? argv[5] : "Picture " + std::to_string(i),
                                              static_cast<std::int16_t>(width),
                                              static_cast<std::int16_t>(height)));
    const std::string db = fixture::make_database(pictures);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(db.data(), static_cast<std::streamsize>(db.size()));
    out.close();
    if (!out) {
        std::cerr << "make_database: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
