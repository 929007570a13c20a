// Loaded into the real program with LD_PRELOAD: close(2) fails with EIO, after closing the
// descriptor all the same, when it is the file that FRAMIX_FAIL_CLOSE names, as a full network
// disk may report only at the close. Each failure made is noted in FRAMIX_FAIL_CLOSE_LOG, so that
// a test can tell a failure that was ignored from one that never happened.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool is_target(int descriptor) {
    const char* target = std::getenv("FRAMIX_FAIL_CLOSE");
    struct stat open_file {}, named {};
    return target && fstat(descriptor, &open_file) == 0 && stat(target, &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

void note_failure() {
    const char* log = std::getenv("FRAMIX_FAIL_CLOSE_LOG");
    if (!log) return;
    const long descriptor = syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (descriptor < 0) return;
    [[maybe_unused]] const ssize_t n = write(static_cast<int>(descriptor), "EIO\n", 4);
    syscall(SYS_close, descriptor);
}

}  // namespace

extern "C" int close(int descriptor) {
    const bool fail = is_target(descriptor);
    const long result = syscall(SYS_close, descriptor);
    if (!fail) return static_cast<int>(result);
    note_failure();
    errno = EIO;
    return -1;
}
