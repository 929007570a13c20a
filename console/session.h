// The dialogue: banner, database prompt, and the menu loop until the user quits.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <streambuf>
#include <string>

#include "bitmap/files.h"
#include "database/database.h"

namespace framix {

// How the dialogue reaches files. `open_database` opens a file for reading and gives nullptr
// when it cannot; `close_database` closes it and tells whether that went cleanly. The program
// binds these to the real file system; tests, benchmarks and fuzzers give their own.
struct session_files {
    std::function<std::unique_ptr<std::streambuf>(const std::string& name)> open_database;
    std::function<bool(std::streambuf& file)> close_database;
    output_files output;
};

// Runs the whole dialogue, reading replies from `in` and printing on `out`, the directory's
// names as `names` says; gives the exit status: 0, or -1 when the database did not close cleanly.
int run_session(std::istream& in, std::ostream& out, const session_files& files,
                name_display names = name_display::as_stored);

}  // namespace framix
