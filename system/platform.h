// What the file access and the console need from the system they run on. Each system has its
// own file of these (platform_posix.cpp, platform_windows.cpp); the rest of the program is the
// same everywhere. Every decision about a file is made on the descriptor that was opened, never
// on a name looked up beside it: a name can reach another file a moment later.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "bitmap/files.h"

namespace framix {

// What makes a file itself, whatever name, link or drive letter reaches it. An identity is one
// of the system's formats; two of different formats say nothing about each other.
struct file_identity {
    enum class kind : unsigned char { device_and_inode, file_id_128, file_index_64 };
    kind format = kind::device_and_inode;
    std::uint64_t volume = 0;
    std::array<unsigned char, 16> file{};
    auto operator<=>(const file_identity&) const = default;
};
inline constexpr std::size_t identity_formats = 3;

// True only when the two identities are of one format and name different files.
inline bool surely_different(const file_identity& a, const file_identity& b) {
    return a.format == b.format && !(a == b);
}

// A descriptor open for reading the regular file named, or -1: a folder, a device, a FIFO or a
// socket is no database, and is refused without waiting for it.
int open_database_file(const std::string& name);

// The file named, open for writing and not yet emptied; `created` when this open made it, so
// that it cannot be any file opened before. A descriptor of -1 when it cannot be opened (on
// Windows also a name of an alternate data stream, which would live inside another file).
struct opened_output {
    int descriptor = -1;
    bool created = false;
};
opened_output open_output_file(const std::string& name);

// How long the folder part of a path is, up to and with its last separator (0 for a bare
// name), and a name put into a folder with this system's separator.
std::size_t folder_part_length(const std::string& path);
std::string path_in_folder(const std::string& folder, const std::string& name);

// Why the latest of these calls that failed did, in the system's words ("No such file or
// directory"), and what kind of failure that was; every failing call sets both, none clears them.
std::string last_failure();
file_failure_kind last_failure_kind();

// A folder open for making files in it: each file is made inside what was opened, whatever its
// name reaches afterwards. `no_folder` where none could be opened.
using folder_handle = std::intptr_t;
inline constexpr folder_handle no_folder = -1;

// Makes the folder named, or finds one there, and opens it; its last part is never followed as
// a link (POSIX: a symbolic link; Windows: a reparse point), so that what the export writes
// lands in the folder itself, never where a link planted in its name points.
folder_handle open_output_folder(const std::string& name);
void close_folder(folder_handle folder);

// A new file `name` in `folder`, made by this very open (never a link followed, nothing that was
// there written), or a descriptor of -1, of the kind "exists" when the name is taken. Until it is
// published or removed, a signal or console event that ends the program removes it first (on
// Windows it is to be deleted when closed until published, however the program ends).
struct temporary_output {
    int descriptor = -1;
    std::string name;
};
temporary_output create_temporary_file(folder_handle folder, const std::string& name);

// Closes the temporary file `made`, whole, and gives it the name `to` in `folder`: with
// `replace` whatever the name holds (a file, a link, a hard-linked name) is replaced, never
// written through; without, a name that is taken is refused ("exists") and stays as it was.
// False when the close or the rename failed; the descriptor is closed either way.
bool publish_file(folder_handle folder, temporary_output& made, const std::string& to, bool replace);

// Closes the temporary file `made` where it is still open, and removes it.
void remove_temporary_file(folder_handle folder, temporary_output& made);

// How a new file in a folder comes to have its name. Best, it has none while it is written and
// is given one whole by its descriptor (Linux: linkat with AT_EMPTY_PATH, which an older kernel
// grants only a process that may read any folder) or, where that is refused, through its
// descriptor's link in /proc, which needs no such right: nothing is left behind however the
// program ends, and no signal needs to be held. Else it is written under a temporary name and
// renamed (`create_temporary_file`, `publish_file`), as on Windows, and where the system or the
// file system makes no file without a name.
enum class file_making { linked_by_descriptor, linked_through_proc, renamed };

// The best way that works in `folder`, found by giving a file with no name the name
// `trial_name` and removing it again at once, with the signals that end the program held
// meanwhile.
file_making file_making_in(folder_handle folder, const std::string& trial_name);

// A new file in `folder` with no name, open for writing, which the system removes when its last
// descriptor closes unless it has been given one; -1 where it cannot be made. Safe on any thread.
int create_unnamed_file(folder_handle folder);

// What the system still holds back of the file's bytes sent on, as a close would, so that a
// network file system that can tell only then says so before the file is given its name; the
// descriptor stays open.
bool send_held_bytes(int descriptor);

// Gives the file with no name open on `descriptor` the name `to` in `folder`, the `way` given:
// a name that is taken, by anything (a link among them), is refused ("exists") and stays as it
// was, and the name appears with the whole file behind it. The descriptor stays open.
bool name_unnamed_file(folder_handle folder, int descriptor, const std::string& to, file_making way);

// Removes the name `name` in `folder` where it still holds the file `id`, as after a close that
// failed once the file had its name.
void remove_name_of(folder_handle folder, const std::string& name, const file_identity& id);

// How many descriptors the process may hold open at once (POSIX: the soft RLIMIT_NOFILE); none
// where the system sets no such limit on them.
std::optional<std::size_t> descriptor_limit();

// What `name` in `folder` holds itself, a link not followed: nullopt with the kind "missing" when
// nothing is there, with another kind when the system cannot tell.
std::optional<file_identity> identity_in_folder(folder_handle folder, const std::string& name);

// Sets the last failure to the system's words for a name that is taken, of the kind "exists",
// for a caller that refuses one; false.
bool failed_as_taken();

// Empties a regular file; a device or FIFO is written as it is.
bool empty_file(int descriptor);

std::optional<file_identity> identity_of(int descriptor);

// Bytes read (0 at the end of the file, -1 on an error); every byte written, or false; a seek
// from the start; a close, false when the system reports it failed.
std::ptrdiff_t read_some(int descriptor, char* to, std::size_t count);
bool write_all(int descriptor, const char* from, std::size_t count);
bool seek_to(int descriptor, std::uint64_t position);
bool close_descriptor(int descriptor);

// How long the open file is now; nothing where the system cannot tell.
std::optional<std::uint64_t> file_length(int descriptor);

// When the open file's content was last modified, in seconds since 1970 UTC; nothing where the
// system cannot tell.
std::optional<std::int64_t> modification_time(int descriptor);

// The program's arguments after its own name, as UTF-8 on Windows (from the wide command line,
// whatever the code page), as given elsewhere. Kept apart from the rest (arguments_*.cpp), so
// that a program that takes none links nothing of it.
std::vector<std::string> program_arguments(int argc, char** argv);

// Set once at start: a write to a pipe or socket whose reader has gone fails as a write,
// where the system would otherwise end the program (POSIX's SIGPIPE).
void keep_running_when_readers_leave();

// Set once at start by a program that writes files: a signal that ends it (POSIX: SIGINT,
// SIGTERM, SIGHUP; Windows: the console's Ctrl+C, Ctrl+Break or close) first removes the
// temporary file being written, and a write beyond the file size limit (POSIX: `ulimit -f`)
// fails as a full disk does, where the system would otherwise end the program (SIGXFSZ).
void remove_temporary_files_when_ended();

// The console, where the system's own differs from a byte stream: a stream buffer for the
// replies typed on standard input and one for the text shown on standard output, or nullptr
// where the standard stream serves as it is (a terminal that speaks bytes, or on POSIX a
// redirection; on Windows redirected replies are read as bytes, not in text mode).
std::unique_ptr<std::streambuf> console_input_buffer();
std::unique_ptr<std::streambuf> console_output_buffer();
std::unique_ptr<std::streambuf> console_error_buffer();

// Whether standard error is a terminal (POSIX) or the console (Windows), where progress is shown.
bool standard_error_is_terminal();

// Whether standard output obeys the control characters written to it, as a terminal (POSIX) or
// the console (Windows) does, or takes them as bytes, as a file or a pipe does.
enum class control_characters { obeyed, kept_as_bytes };
control_characters control_characters_on_standard_output();

// What the system says of the user's text: the language (the locale's on POSIX, from LC_ALL,
// LC_CTYPE or LANG, "C" where none is set; none on Windows) and the character set (the
// locale's on POSIX, `nl_langinfo(CODESET)`, the C locale's where the locale is not installed;
// on Windows the ANSI code page, as iconv names it: "cp932").
struct user_text {
    std::string language;
    std::string character_set;
};
user_text user_text_of_system();

// How a terminal of `character_set` (as `user_text_of_system` gave it) takes a character:
// appended to `out`, false where the set has none. Empty where it takes UTF-8 as it is, and on
// Windows, whose console is written UTF-16 made from UTF-8.
using character_encoder = std::function<bool(char32_t code, std::string& out)>;
character_encoder terminal_encoder(const std::string& character_set);

}  // namespace framix
