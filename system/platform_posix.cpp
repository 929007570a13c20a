// The file access and console of POSIX systems.
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include "platform.h"
#include "text/unicode.h"

namespace framix {
namespace {

// Positions reach past 2^32 (a 32-bit sum plus the bytes read after it); a 32-bit off_t would
// turn them into small ones, or fail to describe a file of 2 GiB at all.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

// Tries an open a few times when a name vanishes between two of them, as a rename may do.
constexpr int open_attempts = 8;

thread_local std::string failure;
thread_local file_failure_kind failure_kind = file_failure_kind::other;

file_failure_kind kind_of(int error) {
    switch (error) {
        case EEXIST: return file_failure_kind::exists;
        case ENOENT: return file_failure_kind::missing;
        // A quota and the file size limit end the writing as surely as a full disk does.
        case ENOSPC: case EDQUOT: case EFBIG: return file_failure_kind::no_space;
        default: return file_failure_kind::other;
    }
}

// Keeps why a call failed; false, for the caller to give back.
bool failed_with(int error) {
    failure = std::generic_category().message(error);
    failure_kind = kind_of(error);
    return false;
}

bool failed_with_words(const char* words) {
    failure = words;
    failure_kind = file_failure_kind::other;
    return false;
}

file_identity identity_from(const struct stat& st) {
    file_identity id;
    id.format = file_identity::kind::device_and_inode;
    id.volume = static_cast<std::uint64_t>(st.st_dev);
    const auto inode = static_cast<std::uint64_t>(st.st_ino);
    std::memcpy(id.file.data(), &inode, sizeof inode);
    return id;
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
            failed_with_words("Not a regular file");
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

std::size_t folder_part_length(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string path_in_folder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

std::string last_failure() { return failure; }
file_failure_kind last_failure_kind() { return failure_kind; }

namespace {

// The temporary file being written, for a signal that ends the program to remove: its folder
// (-1 while there is none) and its name. Both are set and cleared with those signals held, so
// that the handler sees a file that exists, or none.
constexpr std::size_t temporary_name_room = 64;
std::atomic<int> pending_folder{-1};
char pending_name[temporary_name_room];
static_assert(std::atomic<int>::is_always_lock_free, "read by a signal handler");

constexpr std::array<int, 3> ending_signals = {SIGINT, SIGTERM, SIGHUP};

// The signals that end the program held back while a temporary file appears or goes, so that a
// file is never left made but unrecorded, nor recorded but renamed.
class ending_signals_held {
public:
    ending_signals_held() {
        sigset_t set;
        sigemptyset(&set);
        for (const int s : ending_signals) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~ending_signals_held() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    ending_signals_held(const ending_signals_held&) = delete;
    ending_signals_held& operator=(const ending_signals_held&) = delete;

private:
    sigset_t previous_;
};

void forget_pending(const std::string& name) {
    if (pending_folder.load() >= 0 && name == pending_name) pending_folder.store(-1);
}

// Removes the temporary file, then ends the program by the signal's own default action (the
// handler was installed with SA_RESETHAND, and the signal raised here arrives as it returns).
extern "C" void remove_pending_and_end(int signal) {
    const int saved = errno;
    const int folder = pending_folder.load();
    if (folder >= 0) unlinkat(folder, pending_name, 0);
    raise(signal);
    errno = saved;
}


}  // namespace

folder_handle open_output_folder(const std::string& name) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
    int folder = open_name(name, flags);
    if (folder < 0 && errno == ENOENT) {
        if (mkdir(name.c_str(), 0777) != 0 && errno != EEXIST) return failed_with(errno), no_folder;
        folder = open_name(name, flags);
    }
    if (folder >= 0) return folder;
    // A symbolic link in the last part's place is refused as no folder (ENOTDIR) or as a loop
    // (ELOOP); the name is looked at again only to say which it was.
    const int error = errno;
    struct stat st {};
    if ((error == ENOTDIR || error == ELOOP) && lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return failed_with_words("Is a symbolic link, not a folder"), no_folder;
    return failed_with(error), no_folder;
}

void close_folder(folder_handle folder) { close(static_cast<int>(folder)); }

temporary_output create_temporary_file(folder_handle folder, const std::string& name) {
    if (name.size() >= temporary_name_room) return failed_with(ENAMETOOLONG), temporary_output{};
    const ending_signals_held held;
    int descriptor;
    do {
        descriptor = openat(static_cast<int>(folder), name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return failed_with(errno), temporary_output{};
    std::memcpy(pending_name, name.c_str(), name.size() + 1);
    pending_folder.store(static_cast<int>(folder));
    return {descriptor, name};
}

// Without `replace`, renameat2 refuses a name that is taken in the same step that takes it; a
// file system that has no such rename gets a hard link made, which refuses one just as surely,
// and the temporary name removed.
bool publish_file(folder_handle folder, temporary_output& made, const std::string& to, bool replace) {
    const int descriptor = made.descriptor;
    made.descriptor = -1;
    if (!close_descriptor(descriptor)) return false;
    const int in = static_cast<int>(folder);
    const char* name = made.name.c_str();
    const ending_signals_held held;
    if (replace) {
        if (renameat(in, name, in, to.c_str()) != 0) return failed_with(errno);
    } else if (renameat2(in, name, in, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return failed_with(errno);
        if (linkat(in, name, in, to.c_str(), 0) != 0) return failed_with(errno);
        unlinkat(in, name, 0);
    }
    forget_pending(made.name);
    return true;
}

void remove_temporary_file(folder_handle folder, temporary_output& made) {
    if (made.descriptor >= 0) close(made.descriptor);
    made.descriptor = -1;
    const ending_signals_held held;
    unlinkat(static_cast<int>(folder), made.name.c_str(), 0);
    forget_pending(made.name);
}

int create_unnamed_file(folder_handle folder) {
    int descriptor;
    do {
        descriptor = openat(static_cast<int>(folder), ".", O_WRONLY | O_TMPFILE | O_CLOEXEC | O_NOCTTY, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) failed_with(errno);
    return descriptor;
}

// A close of a second descriptor of the file sends on what a close of the first would, and
// reports what it met.
bool send_held_bytes(int descriptor) {
    const int second = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (second < 0) return failed_with(errno);
    return close_descriptor(second);
}

namespace {

// "/proc/self/fd/N": the open file itself, which linkat reaches by following the link.
std::string descriptor_link(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

}  // namespace

// linkat never follows nor replaces what the new name holds: a name that is taken, even by a
// dangling link, is refused.
bool name_unnamed_file(folder_handle folder, int descriptor, const std::string& to, file_making way) {
    const int in = static_cast<int>(folder);
    int linked = -1;
    switch (way) {
        case file_making::linked_by_descriptor:
            linked = linkat(descriptor, "", in, to.c_str(), AT_EMPTY_PATH);
            break;
        case file_making::linked_through_proc:
            linked = linkat(AT_FDCWD, descriptor_link(descriptor).c_str(), in, to.c_str(), AT_SYMLINK_FOLLOW);
            break;
        case file_making::renamed:
            return failed_with(EINVAL);
    }
    return linked == 0 || failed_with(errno);
}

file_making file_making_in(folder_handle folder, const std::string& trial_name) {
    const int descriptor = create_unnamed_file(folder);
    if (descriptor < 0) return file_making::renamed;
    file_making found = file_making::renamed;
    for (const file_making way : {file_making::linked_by_descriptor, file_making::linked_through_proc}) {
        const ending_signals_held held;
        if (!name_unnamed_file(folder, descriptor, trial_name, way)) continue;
        unlinkat(static_cast<int>(folder), trial_name.c_str(), 0);
        found = way;
        break;
    }
    close(descriptor);
    return found;
}

void remove_name_of(folder_handle folder, const std::string& name, const file_identity& id) {
    struct stat st {};
    const int in = static_cast<int>(folder);
    if (fstatat(in, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && identity_from(st) == id) unlinkat(in, name.c_str(), 0);
}

std::optional<std::size_t> descriptor_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::optional<file_identity> identity_in_folder(folder_handle folder, const std::string& name) {
    struct stat st {};
    if (fstatat(static_cast<int>(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return failed_with(errno), std::nullopt;
    return identity_from(st);
}

bool failed_as_taken() { return failed_with(EEXIST); }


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
    return identity_from(st);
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

std::optional<std::uint64_t> file_length(int descriptor) {
    struct stat st {};
    if (fstat(descriptor, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::int64_t> modification_time(int descriptor) {
    struct stat st {};
    if (fstat(descriptor, &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtime);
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

// A signal ignored when the program started (nohup's SIGHUP) stays ignored.
void remove_temporary_files_when_ended() {
    signal(SIGXFSZ, SIG_IGN);
    for (const int s : ending_signals) {
        struct sigaction was {};
        if (sigaction(s, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = remove_pending_and_end;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(s, &action, nullptr);
    }
}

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
std::string locale_language() {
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

}  // namespace

user_text user_text_of_system() { return {locale_language(), locale_codeset()}; }

character_encoder terminal_encoder(const std::string& codeset) {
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

}  // namespace framix
