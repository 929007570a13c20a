// What the file access and the console need from the system they run on. Each system has its
// own file of these (platform_posix.cpp, platform_windows.cpp); the rest of the program is the
// same everywhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace framix {

// What makes a file itself, whatever name, link or drive letter reaches it.
struct file_identity {
    std::uint64_t volume = 0;
    std::array<unsigned char, 16> file{};
    bool operator==(const file_identity&) const = default;
};

// The file a reply names, as the system spells it: the reply's bytes on POSIX; on Windows the
// reply read as UTF-8, or in the ANSI code page when it is not valid UTF-8.
std::filesystem::path path_of(const std::string& name);

// A descriptor open for reading the regular file named, or -1 (also for a folder).
int open_for_reading(const std::string& name);
std::optional<file_identity> identity_of(int descriptor);
// The identity of the file a name reaches, found without opening it for reading or writing.
std::optional<file_identity> identity_of(const std::string& name);

// Bytes read (0 at the end of the file, -1 on an error), a seek from the start, a close.
std::ptrdiff_t read_some(int descriptor, char* to, std::size_t count);
bool seek_to(int descriptor, std::uint64_t position);
bool close_descriptor(int descriptor);

// Readies the console for the dialogue and gives what `restore_console` puts back at the end.
struct console_state {
    unsigned input_code_page = 0;
    unsigned output_code_page = 0;
};
console_state prepare_console();
void restore_console(const console_state& previous);

}  // namespace framix
