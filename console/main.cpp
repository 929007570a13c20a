#include <iostream>

#include "session.h"

int main() {
    // The dialogue prints through std::cout alone; unsynchronised, it keeps a buffer of its own
    // and every prompt is flushed before its reply is read.
    std::ios::sync_with_stdio(false);
    return framix::run_session(std::cin, std::cout, framix::disk_files());
}
