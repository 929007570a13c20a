// Writes a database of COUNT patterned pictures, each WIDTH x HEIGHT, for the memory test and
// the benchmarks.
// Usage: make_database FILE COUNT WIDTH HEIGHT
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "pdb_builder.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: make_database FILE COUNT WIDTH HEIGHT\n";
        return 2;
    }
    const int count = std::atoi(argv[2]);
    const auto width = static_cast<std::int16_t>(std::atoi(argv[3]));
    const auto height = static_cast<std::int16_t>(std::atoi(argv[4]));
    if (count < 0 || count > 32767 || width < 0 || height < 0) {
        std::cerr << "make_database: COUNT, WIDTH and HEIGHT must lie in 0 to 32767\n";
        return 2;
    }
    std::vector<fixture::picture> pictures;
    for (int i = 0; i < count; ++i) pictures.push_back(fixture::patterned("Picture " + std::to_string(i), width, height));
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
