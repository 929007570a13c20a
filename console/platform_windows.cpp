// The file access and console of Windows. Names are opened through the wide API, so that a
// reply typed in UTF-8 names the file it spells; file identity is the volume serial number and
// the file index, which no drive letter, letter case, short name or hard link changes.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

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

// The 128-bit id where the volume has one, else the 64-bit file index.
std::optional<file_identity> identity_of_handle(HANDLE handle) {
    file_identity id;
    FILE_ID_INFO info{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &info, sizeof info)) {
        id.volume = info.VolumeSerialNumber;
        static_assert(sizeof info.FileId.Identifier == sizeof id.file);
        std::memcpy(id.file.data(), info.FileId.Identifier, sizeof id.file);
        return id;
    }
    BY_HANDLE_FILE_INFORMATION by_handle{};
    if (!GetFileInformationByHandle(handle, &by_handle)) return std::nullopt;
    id.volume = by_handle.dwVolumeSerialNumber;
    const std::uint64_t index = (std::uint64_t{by_handle.nFileIndexHigh} << 32) | by_handle.nFileIndexLow;
    std::memcpy(id.file.data(), &index, sizeof index);
    return id;
}

}  // namespace

std::filesystem::path path_of(const std::string& name) { return std::filesystem::path(wide_name(name)); }

int open_for_reading(const std::string& name) {
    const std::wstring path = wide_name(name);
    if (path.empty()) return -1;
    // A folder does not open here; other programs may still read and write the database.
    return _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

std::optional<file_identity> identity_of(int descriptor) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    return identity_of_handle(handle);
}

std::optional<file_identity> identity_of(const std::string& name) {
    const std::wstring path = wide_name(name);
    if (path.empty()) return std::nullopt;
    // No access asked and every sharing allowed: looking changes nothing, and truncates nothing.
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const auto id = identity_of_handle(handle);
    CloseHandle(handle);
    return id;
}

std::ptrdiff_t read_some(int descriptor, char* to, std::size_t count) {
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(count, 1u << 30));
    return _read(descriptor, to, chunk);
}

bool seek_to(int descriptor, std::uint64_t position) {
    return _lseeki64(descriptor, static_cast<__int64>(position), SEEK_SET) == static_cast<__int64>(position);
}

bool close_descriptor(int descriptor) { return _close(descriptor) == 0; }

namespace {

console_state code_pages_before;

// Ctrl-C, Ctrl-Break or a closed window end the program without returning from main; the
// console gets its code pages back all the same. FALSE lets the system end the program.
BOOL WINAPI restore_on_interrupt(DWORD) {
    restore_console(code_pages_before);
    return FALSE;
}

}  // namespace

// Replies and names are UTF-8 while the dialogue runs; without a console (piped input or
// output) there is nothing to set, and the calls fail harmlessly.
console_state prepare_console() {
    code_pages_before = {GetConsoleCP(), GetConsoleOutputCP()};
    SetConsoleCtrlHandler(restore_on_interrupt, TRUE);
    SetConsoleCP(CP_UTF8);
    SetConsoleOutputCP(CP_UTF8);
    return code_pages_before;
}

void restore_console(const console_state& previous) {
    if (previous.input_code_page != 0) SetConsoleCP(previous.input_code_page);
    if (previous.output_code_page != 0) SetConsoleOutputCP(previous.output_code_page);
}

}  // namespace framix
