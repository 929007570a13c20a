// Loaded into the real program with LD_PRELOAD, it makes two calls fail for one file each:
// close(2) fails with EIO, after closing the descriptor all the same, for the file that
// FRAMIX_FAIL_CLOSE names (or the first with bytes in it whose path starts with
// FRAMIX_FAIL_CLOSE_PREFIX), as a
// full network disk may report only at the close; fstat(2) fails
// with EIO once, the first time it is asked of the file that FRAMIX_FAIL_FSTAT names, so that
// the file's identity is unknown while later calls on it (emptying it) would go through.
// Each failure made is noted in FRAMIX_FAIL_LOG, so that a test can tell a failure that was
// ignored from one that never happened (a close's, with whether the file had a name yet).
// The program is built with 64-bit file positions, which call fstat64; both are wrapped.
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using fstat_call = int (*)(int, struct stat*);
using fstat64_call = int (*)(int, struct stat64*);

fstat_call real_fstat() {
    static const auto real = reinterpret_cast<fstat_call>(dlsym(RTLD_NEXT, "fstat"));
    return real;
}

bool is_file(int descriptor, const char* variable) {
    const char* target = std::getenv(variable);
    struct stat open_file {}, named {};
    return target && real_fstat() && real_fstat()(descriptor, &open_file) == 0 && stat(target, &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

void note_failure(const char* note) {
    const char* log = std::getenv("FRAMIX_FAIL_LOG");
    if (!log) return;
    const long descriptor = syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (descriptor < 0) return;
    [[maybe_unused]] const ssize_t n = write(static_cast<int>(descriptor), note, std::strlen(note));
    syscall(SYS_close, descriptor);
}

bool fails_once(int descriptor) {
    static bool failed = false;
    if (failed || !is_file(descriptor, "FRAMIX_FAIL_FSTAT")) return false;
    failed = true;
    return true;
}

int fail(const char* note = "EIO\n") {
    note_failure(note);
    errno = EIO;
    return -1;
}

// The first file closed with bytes in it whose path starts with FRAMIX_FAIL_CLOSE_PREFIX, for a
// file made under a name that cannot be known before (a temporary one, or one with no name,
// "FOLDER/#INODE (deleted)"); an empty one, as the file the program tries its folder with, is
// closed as it is.
bool first_with_prefix(int descriptor) {
    static bool failed = false;
    const char* prefix = std::getenv("FRAMIX_FAIL_CLOSE_PREFIX");
    struct stat open_file {};
    if (failed || !prefix || !real_fstat() || real_fstat()(descriptor, &open_file) != 0 || open_file.st_size == 0)
        return false;
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0) return false;
    path[length] = '\0';
    failed = std::strncmp(path, prefix, std::strlen(prefix)) == 0;
    return failed;
}

}  // namespace

extern "C" int close(int descriptor) {
    const bool failing = is_file(descriptor, "FRAMIX_FAIL_CLOSE") || first_with_prefix(descriptor);
    // Noted too: whether the file had a name yet as the failure reached the program.
    struct stat open_file {};
    const bool unnamed = failing && real_fstat() && real_fstat()(descriptor, &open_file) == 0 && open_file.st_nlink == 0;
    const long result = syscall(SYS_close, descriptor);
    if (!failing) return static_cast<int>(result);
    return fail(unnamed ? "EIO, no name\n" : "EIO\n");
}

extern "C" int fstat(int descriptor, struct stat* st) {
    if (fails_once(descriptor)) return fail();
    return real_fstat()(descriptor, st);
}

extern "C" int fstat64(int descriptor, struct stat64* st) {
    static const auto real = reinterpret_cast<fstat64_call>(dlsym(RTLD_NEXT, "fstat64"));
    if (fails_once(descriptor)) return fail();
    return real(descriptor, st);
}
