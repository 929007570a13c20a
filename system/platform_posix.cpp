// The file access and console of POSIX systems.
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include "platform.h"

namespace framix {
namespace {

// Positions reach past 2^32 (a 32-bit sum plus the bytes read after it); a 32-bit off_t would
// turn them into small ones, or fail to describe a file of 2 GiB at all.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

// Tries an open a few times when a name vanishes between two of them, as a rename may do.
constexpr int open_attempts = 8;

thread_local std::string failure;

// Keeps why a call failed; false, for the caller to give back.
bool failed_with(int error) {
    failure = std::generic_category().message(error);
    return false;
}

int open_name(const std::string& name, int flags) {
    for (;;) {
        const int descriptor = open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
        if (descriptor >= 0 || errno != EINTR) return descriptor;
    }
}

}  // namespace

int open_database_file(const std::string& name) {
    // Without O_NONBLOCK a FIFO would wait here for a writer that may never come.
    const int descriptor = open_name(name, O_RDONLY | O_NONBLOCK);
    if (descriptor < 0) return failed_with(errno), -1;
    struct stat st {};
    const int flags = fcntl(descriptor, F_GETFL);
    if (fstat(descriptor, &st) != 0 || flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        failed_with(errno);
        close(descriptor);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            failed_with(EISDIR);
        else
            failure = "Not a regular file";
        close(descriptor);
        return -1;
    }
    return descriptor;
}

opened_output open_output_file(const std::string& name) {
    for (int attempt = 0; attempt < open_attempts; ++attempt) {
        const int created = open_name(name, O_WRONLY | O_CREAT | O_EXCL);
        if (created >= 0) return {created, true};
        if (errno != EEXIST) return failed_with(errno), opened_output{};
        // The name is taken (a file, a link, a device): open what it reaches now, unchanged. A
        // FIFO with no reader would keep a blocking open waiting for ever; without blocking it
        // is refused at once (ENXIO), and one with a reader is then written as any file is.
        const int existing = open_name(name, O_WRONLY | O_NONBLOCK);
        if (existing >= 0) {
            const int flags = fcntl(existing, F_GETFL);
            if (flags >= 0 && fcntl(existing, F_SETFL, flags & ~O_NONBLOCK) == 0) return {existing, false};
            failed_with(errno);
            close(existing);
            return {};
        }
        if (errno != ENOENT) return failed_with(errno), opened_output{};
    }
    return failed_with(ENOENT), opened_output{};
}

// O_EXCL refuses whatever the name reaches, a symbolic link (even one to nowhere) among them.
opened_output open_new_output_file(const std::string& name) {
    const int created = open_name(name, O_WRONLY | O_CREAT | O_EXCL);
    if (created < 0) return failed_with(errno), opened_output{};
    return {created, true};
}

bool make_folder(const std::string& name) {
    if (mkdir(name.c_str(), 0777) == 0) return true;
    if (errno != EEXIST) return failed_with(errno);
    // Only whether to go on is decided here: every file in it is still made by an exclusive open.
    struct stat st {};
    return (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) || failed_with(EEXIST);
}

std::size_t folder_part_length(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string path_in_folder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

std::string last_failure() { return failure; }

std::string words_for_a_name_taken() { return std::generic_category().message(EEXIST); }

bool empty_file(int descriptor) {
    struct stat st {};
    if (fstat(descriptor, &st) != 0) return failed_with(errno);
    if (!S_ISREG(st.st_mode)) return true;
    for (;;) {
        if (ftruncate(descriptor, 0) == 0) return true;
        if (errno != EINTR) return failed_with(errno);
    }
}

std::optional<file_identity> identity_of(int descriptor) {
    struct stat st {};
    if (fstat(descriptor, &st) != 0) return std::nullopt;
    file_identity id;
    id.format = file_identity::kind::device_and_inode;
    id.volume = static_cast<std::uint64_t>(st.st_dev);
    const auto inode = static_cast<std::uint64_t>(st.st_ino);
    std::memcpy(id.file.data(), &inode, sizeof inode);
    return id;
}

std::ptrdiff_t read_some(int descriptor, char* to, std::size_t count) {
    for (;;) {
        const ssize_t n = read(descriptor, to, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool write_all(int descriptor, const char* from, std::size_t count) {
    while (count > 0) {
        const ssize_t n = write(descriptor, from, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed_with(n < 0 ? errno : EIO);
        from += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool seek_to(int descriptor, std::uint64_t position) {
    if (position > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return lseek(descriptor, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

// Not tried again after EINTR: the descriptor is gone on Linux and may already name another
// file, and whether the bytes arrived is unknown, so that counts as a failure.
bool close_descriptor(int descriptor) { return close(descriptor) == 0 || failed_with(errno); }

// A reader that leaves a pipe makes the next write to it fail (EPIPE) rather than end the
// program, so that the export reports it and the dialogue goes on.
void keep_running_when_readers_leave() { signal(SIGPIPE, SIG_IGN); }

// A terminal speaks bytes in the locale's encoding: replies and names pass through as they are.
std::unique_ptr<std::streambuf> console_input_buffer() { return nullptr; }
std::unique_ptr<std::streambuf> console_output_buffer() { return nullptr; }
std::unique_ptr<std::streambuf> console_error_buffer() { return nullptr; }

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

control_characters control_characters_on_standard_output() {
    return isatty(STDOUT_FILENO) ? control_characters::obeyed : control_characters::kept_as_bytes;
}

namespace {

bool is_utf8(std::string_view codeset) {
    std::string name;
    for (const char c : codeset)
        if (c != '-' && c != '_') name.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    return name == "UTF8";
}

// The locale's language, as every terminal program reads it; the C locale's where none is set.
std::string_view locale_language() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return "C";
}

// The locale's character set, the C locale's (ASCII) where the locale is not installed. The
// program's own locale stays "C" afterwards: nothing else in it reads by the locale.
std::string locale_codeset() {
    std::string codeset = "ANSI_X3.4-1968";
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string was = current ? current : "C";
    if (std::setlocale(LC_CTYPE, "")) codeset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, was.c_str());
    return codeset;
}

// A C1 control's byte, 0x80 to 0x9F, is one to a terminal of any 8-bit character set, whatever
// character the set means by it.
bool drives_an_8_bit_terminal(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x80 && b <= 0x9F;
    });
}

name_display::encoder encoder_for(const std::string& codeset) {
    if (is_utf8(codeset)) return {};
    const iconv_t converter = iconv_open(codeset.c_str(), "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return [](char32_t code, std::string& out) {
        if (code >= 0x80) return false;
        out.push_back(static_cast<char>(code));
        return true;
    };
    const std::shared_ptr<void> owner(converter, [](iconv_t c) { iconv_close(c); });
    return [owner](char32_t code, std::string& out) {
        std::string utf8;
        append_utf8(code, utf8);
        char bytes[16];
        char* from = utf8.data();
        std::size_t from_left = utf8.size();
        char* to = bytes;
        std::size_t to_left = sizeof bytes;
        iconv(owner.get(), nullptr, nullptr, nullptr, nullptr);
        if (iconv(owner.get(), &from, &from_left, &to, &to_left) == static_cast<std::size_t>(-1) ||
            iconv(owner.get(), nullptr, nullptr, &to, &to_left) == static_cast<std::size_t>(-1))
            return false;
        const std::string_view encoded(bytes, static_cast<std::size_t>(to - bytes));
        if (encoded.empty() || drives_an_8_bit_terminal(encoded)) return false;
        out += encoded;
        return true;
    };
}

}  // namespace

terminal_text terminal_text_on_standard_output() {
    return {code_page_of_language(locale_language()), encoder_for(locale_codeset())};
}

}  // namespace framix
