#include <iostream>

#include "console/session.h"
#include "system/disk_files.h"
#include "system/platform.h"

int main() {
    // The dialogue prints through std::cout alone; unsynchronised, it keeps a buffer of its own
    // and every prompt is flushed before its reply is read.
    std::ios::sync_with_stdio(false);
    const framix::console_state previous = framix::prepare_console();
    const int result = framix::run_session(std::cin, std::cout, framix::disk_files());
    std::cout.flush();
    framix::restore_console(previous);
    // The status is kept to its low 8 bits, as DOS kept it: a failed close, -1, is 255 on every
    // system (Windows would keep all 32 bits).
    return result & 0xFF;
}
