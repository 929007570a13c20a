// The file access and console of POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform.h"

namespace framix {
namespace {

file_identity identity_from(const struct stat& st) {
    file_identity id;
    id.volume = static_cast<std::uint64_t>(st.st_dev);
    const auto inode = static_cast<std::uint64_t>(st.st_ino);
    std::memcpy(id.file.data(), &inode, sizeof inode);
    return id;
}

}  // namespace

std::filesystem::path path_of(const std::string& name) { return std::filesystem::path(name); }

int open_for_reading(const std::string& name) {
    const int descriptor = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return -1;
    // A folder opens for reading here but holds no bytes to read: it is no database.
    struct stat st {};
    if (fstat(descriptor, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

std::optional<file_identity> identity_of(int descriptor) {
    struct stat st {};
    if (fstat(descriptor, &st) != 0) return std::nullopt;
    return identity_from(st);
}

std::optional<file_identity> identity_of(const std::string& name) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) return std::nullopt;
    return identity_from(st);
}

std::ptrdiff_t read_some(int descriptor, char* to, std::size_t count) {
    for (;;) {
        const ssize_t n = read(descriptor, to, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool seek_to(int descriptor, std::uint64_t position) {
    return lseek(descriptor, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

bool close_descriptor(int descriptor) { return close(descriptor) == 0; }

// The terminal already speaks the locale's encoding, and replies pass through as bytes.
console_state prepare_console() { return {}; }

void restore_console(const console_state&) {}

}  // namespace framix
