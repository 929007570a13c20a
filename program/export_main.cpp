#include <iostream>

#include "program/real_export.h"
#include "program/real_session.h"
#include "system/platform.h"

int main(int argc, char** argv) {
    framix::keep_running_when_readers_leave();
    framix::remove_temporary_files_when_ended();
    std::ios::sync_with_stdio(false);
    const framix::export_standard_output standard_output;
    const auto console_errors = framix::console_error_buffer();
    std::ostream out(standard_output.buffer());
    std::ostream errors(console_errors ? console_errors.get() : std::cerr.rdbuf());
    // Files are named in the user's language wherever standard output goes, so the system is
    // asked of its text once, always.
    const framix::user_text text = framix::user_text_of_system();
    const framix::export_console console{out,
                                         errors,
                                         framix::standard_error_is_terminal(),
                                         framix::names_on_standard_output(text),
                                         framix::user_code_page(text),
                                         [&standard_output] { return standard_output.failure(); }};
    return framix::run_export(framix::program_arguments(argc, argv), console, framix::disk_export_files());
}
