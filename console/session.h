// The dialogue: banner, database prompt, and the menu loop until the user quits.
#pragma once

#include <iosfwd>

#include "bitmap/files.h"
#include "database/database.h"

namespace framix {

// Runs the whole dialogue, reading replies from `in` and printing on `out`, the directory's
// names as `names` says; gives the exit status: 0, or -1 when the database did not close cleanly.
int run_session(std::istream& in, std::ostream& out, const session_files& files,
                name_display names = name_display::as_stored);

}  // namespace framix
