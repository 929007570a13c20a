#include <iostream>

#include "program/real_session.h"
#include "system/platform.h"

int main() {
    framix::keep_running_when_readers_leave();
    // The dialogue prints through its output stream alone; unsynchronised, std::cout keeps a
    // buffer of its own and every prompt is flushed before its reply is read.
    std::ios::sync_with_stdio(false);
    const auto console_in = framix::console_input_buffer();
    const auto console_out = framix::console_output_buffer();
    std::istream in(console_in ? console_in.get() : std::cin.rdbuf());
    std::ostream out(console_out ? console_out.get() : std::cout.rdbuf());
    const int result =
        framix::run_session(in, out, framix::disk_session_files(), framix::names_on_standard_output());
    out.flush();
    return framix::exit_status(result);
}
