// Writes the fuzz seed corpus: valid databases, each kind of damage, and reply streams that
// reach every prompt. Usage: make_fuzz_corpus FOLDER (writes FOLDER/session and FOLDER/directory)
#include <filesystem>
#include <fstream>
#include <iostream>

#include "fuzz_input.h"
#include "pdb_builder.h"

namespace {

using fixture::make_database;
using fixture::patterned;

struct seed {
    const char* name;
    std::string database;
    std::string replies;
    bool for_session = true;  // a seed of the session harness too, not only of the directory's
};

std::string five() {
    return make_database({patterned("Zero", 16, 10), patterned("One", 160, 160), patterned("Two", 33, 9),
                          patterned("Three", 0, 0), patterned("Four", 40, 24)});
}

std::string damaged(void (*damage)(std::string& db, std::uint32_t record)) {
    std::string db = five();
    damage(db, fixture::record_offset(db, 1));
    return db;
}

std::vector<seed> seeds() {
    const std::string all = "db x 0 a.bmp x 1 b.bmp x 2 c.bmp x 3 d.bmp x 4 e.bmp q";
    return {
        {"valid", five(), all},
        {"one_line_and_crlf", five(), "db\r\nx 2 out.bmp\r\nq\r\n"},
        {"range_and_numbers", five(), "db x -1 x 5 x 2abc x 65536 z x +x x 70000 q"},
        {"unknown_and_escape", five(), "db extract ? \x1b"},
        {"output_is_database", five(), "db x 0 db x 1 no/dir q"},
        {"missing_database", five(), "nothing"},
        {"ends_at_each_prompt", five(), "db x 1"},
        {"empty_database", make_database({}), "db x 0 x -1 q"},
        {"truncated_header", five().substr(0, 77), "db x 0 q"},
        {"truncated_rows", five().substr(0, 500), all},
        {"truncated_width", damaged([](std::string& db, std::uint32_t r) { db.resize(r + 23); }), all},
        {"negative_size", damaged([](std::string& db, std::uint32_t r) { fixture::put_be16(db, r + 24, 0xFFFF); }), all},
        {"count_past_records", damaged([](std::string& db, std::uint32_t) { fixture::put_be16(db, 76, 300); }),
         "db x 299 a q"},
        {"wrapped_positions",
         damaged([](std::string& db, std::uint32_t r) { fixture::put_be32(db, r + 8, 0u - r - 40); }), all},
        {"large_picture",
         damaged([](std::string& db, std::uint32_t r) {
             fixture::put_be16(db, r + 22, 32767);
             fixture::put_be16(db, r + 24, 300);
         }),
         "db x 1 big q"},
        // A record 16 bytes before 2^32: its fields wrap to the start of the file, and the
        // listing holds windows at both ends of the positions.
        {"wrapped_records", damaged([](std::string& db, std::uint32_t) { fixture::put_be32(db, 86, 0xFFFFFFF0); }), all},
        // Records on both sides of the first window's edge, so that bytes come out of the second
        // and third windows too. Only for the directory harness: a session would list its 21
        // pictures of 68 KB at every turn.
        {"past_one_window", make_database(std::vector<fixture::picture>(21, patterned("Wide", 160, 160))), "", false},
        {"name_with_newline",
         damaged([](std::string& db, std::uint32_t r) { db.replace(r + 26, 3, "a\nb"); }), "db q"},
    };
}

void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_corpus FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder / "session");
    std::filesystem::create_directories(folder / "directory");
    for (const seed& s : seeds()) {
        if (s.for_session)
            write(folder / "session" / s.name, fixture::join_session_input(s.replies, s.database, false));
        write(folder / "directory" / s.name, s.database);
    }
    return 0;
}
