// Whether this test program may start threads and child processes: not under an emulator that
// cannot run them (the build says so through FRAMIX_NO_THREADS).
#pragma once

#include <cstdlib>

namespace fixture {

inline bool threads_unavailable() { return std::getenv("FRAMIX_NO_THREADS") != nullptr; }

constexpr const char* no_threads_reason = "the emulator here cannot run a second thread or process";

}  // namespace fixture
