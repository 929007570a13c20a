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

// The code page that the user's names were stored in, by what the system says of its text.
inline code_page user_code_page(const user_text& text) {
    return code_page_of_system(text.language, text.character_set);
}

// Names keep their bytes only where nothing obeys them: a terminal or console would run a
// name's screen clear or answer request instead of showing it, and shows text in a character
// set of its own.
inline name_display names_on_standard_output(const user_text& text) {
    if (control_characters_on_standard_output() != control_characters::obeyed) return name_display::as_stored;
    return {name_display::controls_shown, user_code_page(text), terminal_encoder(text.character_set)};
}

// The same, for a program that needs nothing else of the user's text: the system is asked only
// where names are shown.
inline name_display names_on_standard_output() {
    if (control_characters_on_standard_output() != control_characters::obeyed) return name_display::as_stored;
    return names_on_standard_output(user_text_of_system());
}

// The program's exit status for what the dialogue gave: its low 8 bits, as DOS kept it, so that
// a failed close, -1, is 255 on every system (Windows would keep all 32 bits).
inline int exit_status(int result) { return result & 0xFF; }

}  // namespace framix
