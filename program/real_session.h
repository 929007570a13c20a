// The dialogue bound to the real system, as `main` runs it. Tests and benchmarks run the same
// binding in-process, so it stays here rather than inside main.cpp.
#pragma once

#include <memory>

#include "console/session.h"
#include "database/database.h"
#include "system/disk_files.h"
#include "system/platform.h"

namespace framix {

// The dialogue's files on disk. The database's identity is shared with the outputs so that
// each output opened later is checked against the database open at that moment.
inline session_files disk_session_files() {
    const auto database = std::make_shared<database_identity>();
    return {[database](const std::string& name) { return open_disk_database(name, *database); },
            close_disk_database, disk_outputs(database)};
}

// Names keep their bytes only where nothing obeys them: a terminal or console would run a
// name's screen clear or answer request instead of showing it, and shows text in a character
// set of its own, which the system is asked for only then.
inline name_display names_on_standard_output() {
    if (control_characters_on_standard_output() != control_characters::obeyed) return name_display::as_stored;
    terminal_text text = terminal_text_on_standard_output();
    return {name_display::controls_shown, text.handheld, std::move(text.encode)};
}

// The program's exit status for what the dialogue gave: its low 8 bits, as DOS kept it, so that
// a failed close, -1, is 255 on every system (Windows would keep all 32 bits).
inline int exit_status(int result) { return result & 0xFF; }

}  // namespace framix
