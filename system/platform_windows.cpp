// The file access and console of Windows. Names are opened through the wide API, so that a
// reply typed in UTF-8 names the file it spells; file identity is the volume serial number and
// the file's id, which no drive letter, letter case, short name or hard link changes.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <string_view>

#include "console_text.h"
#include "platform.h"

namespace framix {
namespace {

std::wstring wide(const std::string& name, UINT code_page, DWORD flags) {
    if (name.empty()) return {};
    const int size = static_cast<int>(name.size());
    const int length = MultiByteToWideChar(code_page, flags, name.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(code_page, flags, name.data(), size, text.data(), length);
    return text;
}

// UTF-8 when the bytes are valid UTF-8, else the ANSI code page, as a reply typed in an older
// console arrives.
std::wstring wide_name(const std::string& name) {
    const std::wstring utf8 = wide(name, CP_UTF8, MB_ERR_INVALID_CHARS);
    return utf8.empty() ? wide(name, CP_ACP, 0) : utf8;
}

// A name of an alternate data stream (`file:stream`) would create the stream inside another
// file, the database among them: any ':' after the drive's is one. The prefixes of long and
// device paths (\\?\, \\.\) come before the drive.
bool names_a_stream(const std::wstring& path) {
    std::wstring_view rest = path;
    for (const std::wstring_view prefix : {L"\\\\?\\", L"\\\\.\\", L"//?/", L"//./"})
        if (rest.starts_with(prefix)) {
            rest.remove_prefix(prefix.size());
            break;
        }
    if (rest.size() >= 2 && rest[1] == L':' && std::iswalpha(rest[0])) rest.remove_prefix(2);
    return rest.find(L':') != std::wstring_view::npos;
}

// Every sharing allowed: other programs may go on reading, writing and renaming the file.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handle_of(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }

// A C runtime descriptor that owns the handle, or -1 with the handle closed.
int descriptor_of(HANDLE handle, int flags) {
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (descriptor < 0) CloseHandle(handle);
    return descriptor;
}

}  // namespace

int open_database_file(const std::string& name) {
    const std::wstring path = wide_name(name);
    if (path.empty()) return -1;
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS. NUL, CON, COM1 and pipes
    // open, but are no file on a disk.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return -1;
    }
    return descriptor_of(handle, _O_RDONLY);
}

opened_output open_output_file(const std::string& name) {
    const std::wstring path = wide_name(name);
    if (path.empty() || names_a_stream(path)) return {};
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    return {descriptor_of(handle, _O_WRONLY), created};
}

bool empty_file(int descriptor) {
    const HANDLE handle = handle_of(descriptor);
    if (handle == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(handle) != FILE_TYPE_DISK) return true;
    return SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

// The 128-bit id where the volume has one, else the 64-bit file index; the format says which,
// so that two handles that took different branches are never taken for different files.
std::optional<file_identity> identity_of(int descriptor) {
    const HANDLE handle = handle_of(descriptor);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    file_identity id;
    FILE_ID_INFO info{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &info, sizeof info)) {
        id.format = file_identity::kind::file_id_128;
        id.volume = info.VolumeSerialNumber;
        static_assert(sizeof info.FileId.Identifier == sizeof id.file);
        std::memcpy(id.file.data(), info.FileId.Identifier, sizeof id.file);
        return id;
    }
    BY_HANDLE_FILE_INFORMATION by_handle{};
    if (!GetFileInformationByHandle(handle, &by_handle)) return std::nullopt;
    id.format = file_identity::kind::file_index_64;
    id.volume = by_handle.dwVolumeSerialNumber;
    const std::uint64_t index = (std::uint64_t{by_handle.nFileIndexHigh} << 32) | by_handle.nFileIndexLow;
    std::memcpy(id.file.data(), &index, sizeof index);
    return id;
}

std::ptrdiff_t read_some(int descriptor, char* to, std::size_t count) {
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(count, 1u << 30));
    return _read(descriptor, to, chunk);
}

bool write_all(int descriptor, const char* from, std::size_t count) {
    while (count > 0) {
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(count, 1u << 30));
        const int n = _write(descriptor, from, chunk);
        if (n <= 0) return false;
        from += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool seek_to(int descriptor, std::uint64_t position) {
    return _lseeki64(descriptor, static_cast<__int64>(position), SEEK_SET) == static_cast<__int64>(position);
}

bool close_descriptor(int descriptor) { return _close(descriptor) == 0; }

namespace {

// The console's own handle behind a standard stream, or nullptr when the stream is redirected:
// only a console answers GetConsoleMode.
HANDLE console_handle(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// The console in UTF-16, whatever its code pages: ReadConsoleA and a UTF-8 input code page give
// a NUL for every letter beyond ASCII on some consoles, and UTF-8 written to a console depends
// on the output code page, which belongs to the shell.
wide_console wide_console_of(HANDLE input, HANDLE output) {
    wide_console console;
    console.read = [input](std::u16string& typed) {
        typed.resize(4096);
        DWORD got = 0;
        if (!ReadConsoleW(input, typed.data(), static_cast<DWORD>(typed.size()), &got, nullptr) || got == 0)
            return false;
        typed.resize(got);
        return true;
    };
    console.write = [output](std::u16string_view text) {
        while (!text.empty()) {
            DWORD written = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8192));
            if (!WriteConsoleW(output, text.data(), chunk, &written, nullptr) || written == 0) return false;
            text.remove_prefix(written);
        }
        return true;
    };
    console.narrow = [](std::string_view bytes) {
        const std::wstring text = wide(std::string(bytes), CP_ACP, 0);
        return std::u16string(text.begin(), text.end());
    };
    return console;
}

}  // namespace

// Windows sends no signal for a pipe whose reader has gone: the write fails (ERROR_NO_DATA).
void keep_running_when_readers_leave() {}

// Redirected, the replies are read as bytes, not through the C runtime's text mode, which ends
// the input at any byte 0x1A, the inside of a UTF-16 code unit among them.
std::unique_ptr<std::streambuf> console_input_buffer() {
    const HANDLE input = console_handle(STD_INPUT_HANDLE);
    if (!input) {
        _setmode(0, _O_BINARY);
        return std::make_unique<redirected_input>([](char* to, std::size_t count) { return read_some(0, to, count); });
    }
    return std::make_unique<console_input>(wide_console_of(input, nullptr));
}

std::unique_ptr<std::streambuf> console_output_buffer() {
    const HANDLE output = console_handle(STD_OUTPUT_HANDLE);
    if (!output) return nullptr;
    return std::make_unique<console_output>(wide_console_of(nullptr, output));
}

// The console is the road that writes with WriteConsoleW; redirected, the bytes go as they are.
control_characters control_characters_on_standard_output() {
    return console_handle(STD_OUTPUT_HANDLE) ? control_characters::obeyed : control_characters::kept_as_bytes;
}

// The console shows every character: names go to it as UTF-8, which it is written in UTF-16.
terminal_text terminal_text_on_standard_output() { return {code_page_of_number(GetACP()), {}}; }

}  // namespace framix
