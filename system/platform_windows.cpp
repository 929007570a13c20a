// The file access and console of Windows. Names are opened through the wide API, so that a
// reply typed in UTF-8 names the file it spells; file identity is the volume serial number and
// the file's id, which no drive letter, letter case, short name or hard link changes.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string_view>
#include <vector>

#include "console_text.h"
#include "platform.h"
#include "text/unicode.h"

namespace framix {
namespace {

// Bytes as the ANSI code page reads them.
std::wstring ansi_wide(const std::string& name) {
    if (name.empty()) return {};
    const int size = static_cast<int>(name.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), size, text.data(), length);
    return text;
}

thread_local std::string failure;
thread_local file_failure_kind failure_kind = file_failure_kind::other;

// ERROR_DISK_QUOTA_EXCEEDED, which not every SDK's headers name.
constexpr DWORD disk_quota_exceeded = 1295;

file_failure_kind kind_of_system(DWORD error) {
    switch (error) {
        case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: return file_failure_kind::exists;
        case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: return file_failure_kind::missing;
        // A quota and a file too large for the volume end the writing as a full disk does.
        case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: case disk_quota_exceeded:
        case ERROR_FILE_TOO_LARGE: return file_failure_kind::no_space;
        default: return file_failure_kind::other;
    }
}

file_failure_kind kind_of_errno(int error) {
    switch (error) {
        case EEXIST: return file_failure_kind::exists;
        case ENOENT: return file_failure_kind::missing;
        case ENOSPC: case EFBIG: return file_failure_kind::no_space;
        default: return file_failure_kind::other;
    }
}

// Windows' wide text (UTF-16) as UTF-8, by the core's one reading of UTF-16.
std::string utf8_of_wide(std::wstring_view text) { return utf8_of(std::u16string(text.begin(), text.end())); }

// Keeps the system's own words for why a call failed, without the line end and full stop that
// it ends them with; false, for the caller to give back.
bool failed_with_system(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring_view words(text ? text : L"", length);
    while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' || words.back() == L'.' ||
                              words.back() == L' '))
        words.remove_suffix(1);
    failure = words.empty() ? "System error " + std::to_string(error) : utf8_of_wide(words);
    failure_kind = kind_of_system(error);
    if (text) LocalFree(text);
    return false;
}

// For the C runtime's calls, which say why in errno.
bool failed_with_errno() {
    failure = std::strerror(errno);
    failure_kind = kind_of_errno(errno);
    return false;
}

// The native calls, found in ntdll (in every process from its start) when first asked, so that
// neither program imports more than kernel32 and the C runtime (and shell32) for them.
template <typename Call>
Call native(const char* name) {
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

bool failed_with_status(NTSTATUS status) {
    static const auto dos_error = native<decltype(&RtlNtStatusToDosError)>("RtlNtStatusToDosError");
    return failed_with_system(dos_error(status));
}

// A write refused by the system is said in the system's words for its own code, which the C
// runtime keeps in _doserrno: the runtime has no errno for some of them and gives those EINVAL,
// "Invalid argument" (a pipe whose reader has gone, ERROR_NO_DATA). One the runtime refused
// itself (a descriptor that is not open) leaves _doserrno at 0 and is said by its errno.
bool failed_write() { return _doserrno != 0 ? failed_with_system(_doserrno) : failed_with_errno(); }

bool failed_with_text(const char* text) {
    failure = text;
    failure_kind = file_failure_kind::other;
    return false;
}

// UTF-8 when the bytes are valid UTF-8, else the ANSI code page, as a reply typed in an older
// console arrives.
std::wstring wide_name(const std::string& name) {
    std::u16string utf16;
    if (!utf16_of_utf8(name, utf16)) return ansi_wide(name);
    return std::wstring(utf16.begin(), utf16.end());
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
    if (descriptor < 0) {
        failed_with_errno();
        CloseHandle(handle);
    }
    return descriptor;
}

bool is_folder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

constexpr const char* stream_refused = "A name with a ':' past the drive names a stream inside a file";

}  // namespace

int open_database_file(const std::string& name) {
    const std::wstring path = wide_name(name);
    if (path.empty()) return failed_with_system(ERROR_FILE_NOT_FOUND), -1;
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS. NUL, CON, COM1 and pipes
    // open, but are no file on a disk.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // The name is looked at again only to say why: a folder is refused as "access denied".
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED && is_folder(path))
            failed_with_text("Is a folder");
        else
            failed_with_system(error);
        return -1;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        failed_with_text("Not a regular file");
        CloseHandle(handle);
        return -1;
    }
    return descriptor_of(handle, _O_RDONLY);
}

opened_output open_output_file(const std::string& name) {
    const std::wstring path = wide_name(name);
    if (path.empty()) return failed_with_system(ERROR_PATH_NOT_FOUND), opened_output{};
    if (names_a_stream(path)) return failed_with_text(stream_refused), opened_output{};
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failed_with_system(GetLastError()), opened_output{};
    const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    return {descriptor_of(handle, _O_WRONLY), created};
}

namespace {

HANDLE as_handle(folder_handle folder) { return reinterpret_cast<HANDLE>(folder); }

NTSTATUS native_create_file(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, PIO_STATUS_BLOCK status,
                            ULONG file_attributes, ULONG share, ULONG disposition, ULONG options) {
    static const auto call = native<decltype(&NtCreateFile)>("NtCreateFile");
    return call(handle, access, attributes, status, nullptr, file_attributes, share, disposition, options, nullptr, 0);
}

NTSTATUS native_set_information(HANDLE handle, PIO_STATUS_BLOCK status, void* information, ULONG length,
                                FILE_INFORMATION_CLASS kind) {
    static const auto call = native<decltype(&NtSetInformationFile)>("NtSetInformationFile");
    return call(handle, status, information, length, kind);
}

// Opens `name` inside `folder` by the native API, which alone takes a folder's handle for the
// start of a name; a reparse point in the name's place is opened itself, never followed.
NTSTATUS open_in_folder(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG disposition,
                        ULONG options, HANDLE& handle) {
    UNICODE_STRING object_name;
    object_name.Buffer = const_cast<wchar_t*>(name.c_str());
    object_name.Length = object_name.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status{};
    return native_create_file(&handle, access | SYNCHRONIZE, &attributes, &status, FILE_ATTRIBUTE_NORMAL, share_all,
                              disposition, options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT);
}

// Whether the file is deleted when its last handle closes: set at once for a temporary file, so
// that however the program ends (Ctrl+C, a close of the console, a kill) the system removes it,
// and cleared only as it is given its name.
bool delete_on_close(HANDLE handle, bool deleted) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleted;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// The folder itself, never a reparse point's target; INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE open_folder_itself(const std::wstring& path) {
    return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_TRAVERSE | SYNCHRONIZE, share_all,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

std::optional<file_identity> identity_of_handle(HANDLE handle);

}  // namespace

folder_handle open_output_folder(const std::string& name) {
    const std::wstring path = wide_name(name);
    if (path.empty()) return failed_with_system(ERROR_PATH_NOT_FOUND), no_folder;
    if (names_a_stream(path)) return failed_with_text(stream_refused), no_folder;
    HANDLE folder = open_folder_itself(path);
    if (folder == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
        if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return failed_with_system(GetLastError()), no_folder;
        folder = open_folder_itself(path);
    }
    if (folder == INVALID_HANDLE_VALUE) return failed_with_system(GetLastError()), no_folder;
    BY_HANDLE_FILE_INFORMATION info{};
    const char* refused = nullptr;
    if (!GetFileInformationByHandle(folder, &info))
        refused = "Cannot be told from a folder";
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        refused = "Is a link (a reparse point), not a folder";
    else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        refused = "Is a file, not a folder";
    if (refused) {
        CloseHandle(folder);
        return failed_with_text(refused), no_folder;
    }
    return reinterpret_cast<folder_handle>(folder);
}

void close_folder(folder_handle folder) { CloseHandle(as_handle(folder)); }

temporary_output create_temporary_file(folder_handle folder, const std::string& name) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    const NTSTATUS status =
        open_in_folder(as_handle(folder), wide_name(name), GENERIC_WRITE | DELETE, FILE_CREATE, FILE_NON_DIRECTORY_FILE, handle);
    if (!NT_SUCCESS(status)) return failed_with_status(status), temporary_output{};
    if (!delete_on_close(handle, true)) {
        failed_with_system(GetLastError());
        CloseHandle(handle);
        return {};
    }
    return {descriptor_of(handle, _O_WRONLY), name};
}

// The rename is made on the open file, to a name relative to the folder's handle (by the native
// call: SetFileInformationByHandle would make the name a full path first); the file stays to be
// deleted on close until the rename has gone through.
bool publish_file(folder_handle folder, temporary_output& made, const std::string& to, bool replace) {
    const int descriptor = made.descriptor;
    made.descriptor = -1;
    const HANDLE handle = handle_of(descriptor);
    const std::wstring target = wide_name(to);
    const std::size_t name_bytes = target.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFORMATION) + name_bytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    rename->ReplaceIfExists = replace;
    rename->RootDirectory = as_handle(folder);
    rename->FileNameLength = static_cast<ULONG>(name_bytes);
    std::memcpy(rename->FileName, target.data(), name_bytes);
    IO_STATUS_BLOCK status_block{};
    NTSTATUS status = 0;
    const bool kept = delete_on_close(handle, false);
    const DWORD error = GetLastError();
    if (kept)
        status = native_set_information(handle, &status_block, rename, static_cast<ULONG>(buffer.size()),
                                        FileRenameInformation);
    const bool renamed = kept && NT_SUCCESS(status);
    if (!renamed) delete_on_close(handle, true);
    const bool closed = _close(descriptor) == 0;
    if (!kept) return failed_with_system(error);
    if (!renamed) return failed_with_status(status);
    return closed || failed_with_errno();
}

void remove_temporary_file(folder_handle folder, temporary_output& made) {
    if (made.descriptor >= 0) {
        delete_on_close(handle_of(made.descriptor), true);
        _close(made.descriptor);
        made.descriptor = -1;
        return;
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (NT_SUCCESS(open_in_folder(as_handle(folder), wide_name(made.name), DELETE, FILE_OPEN,
                                  FILE_NON_DIRECTORY_FILE | FILE_DELETE_ON_CLOSE, handle)))
        CloseHandle(handle);
}

// A file to be deleted when closed until it is renamed already leaves nothing behind however
// the program ends; Windows keeps that way, and makes no file without a name.
file_making file_making_in(folder_handle, const std::string&) { return file_making::renamed; }

int create_unnamed_file(folder_handle) { return failed_with_system(ERROR_NOT_SUPPORTED), -1; }

bool send_held_bytes(int) { return true; }

bool name_unnamed_file(folder_handle, int, const std::string&, file_making) {
    return failed_with_system(ERROR_NOT_SUPPORTED);
}

void remove_name_of(folder_handle, const std::string&, const file_identity&) {}

// Its files of no name are never made, and its C runtime's descriptors are not what runs out.
std::optional<std::size_t> descriptor_limit() { return std::nullopt; }

std::optional<file_identity> identity_in_folder(folder_handle folder, const std::string& name) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    const NTSTATUS status = open_in_folder(as_handle(folder), wide_name(name), FILE_READ_ATTRIBUTES, FILE_OPEN, 0, handle);
    if (!NT_SUCCESS(status)) return failed_with_status(status), std::nullopt;
    const std::optional<file_identity> id = identity_of_handle(handle);
    if (!id) failed_with_system(GetLastError());
    CloseHandle(handle);
    return id;
}

bool failed_as_taken() { return failed_with_system(ERROR_FILE_EXISTS); }

// A path's folder ends at its last backslash or slash, or after a drive with no separator
// ("C:a.pdb").
std::size_t folder_part_length(const std::string& path) {
    const auto separator = path.find_last_of("\\/");
    if (separator != std::string::npos) return separator + 1;
    return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

// Always with a backslash: a long path (\\?\) takes no slash for one.
std::string path_in_folder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder_part_length(folder) == folder.size()) return folder + name;
    return folder + '\\' + name;
}

std::string last_failure() { return failure; }
file_failure_kind last_failure_kind() { return failure_kind; }

bool empty_file(int descriptor) {
    const HANDLE handle = handle_of(descriptor);
    if (handle == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(handle) != FILE_TYPE_DISK) return true;
    return (SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN) && SetEndOfFile(handle)) ||
           failed_with_system(GetLastError());
}

// The 128-bit id where the volume has one, else the 64-bit file index; the format says which,
// so that two handles that took different branches are never taken for different files.
std::optional<file_identity> identity_of(int descriptor) {
    const HANDLE handle = handle_of(descriptor);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    return identity_of_handle(handle);
}

namespace {

std::optional<file_identity> identity_of_handle(HANDLE handle) {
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

}  // namespace

std::ptrdiff_t read_some(int descriptor, char* to, std::size_t count) {
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(count, 1u << 30));
    return _read(descriptor, to, chunk);
}

bool write_all(int descriptor, const char* from, std::size_t count) {
    while (count > 0) {
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(count, 1u << 30));
        _doserrno = 0;
        const int n = _write(descriptor, from, chunk);
        if (n < 0) return failed_write();
        if (n == 0) return failed_with_system(ERROR_WRITE_FAULT);
        from += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::uint64_t> file_length(int descriptor) {
    const __int64 length = _filelengthi64(descriptor);
    if (length < 0) return std::nullopt;
    return static_cast<std::uint64_t>(length);
}

std::optional<std::int64_t> modification_time(int descriptor) {
    struct _stat64 st {};
    if (_fstat64(descriptor, &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtime);
}

bool seek_to(int descriptor, std::uint64_t position) {
    return _lseeki64(descriptor, static_cast<__int64>(position), SEEK_SET) == static_cast<__int64>(position);
}

bool close_descriptor(int descriptor) { return _close(descriptor) == 0 || failed_with_errno(); }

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
        const std::wstring text = ansi_wide(std::string(bytes));
        return std::u16string(text.begin(), text.end());
    };
    return console;
}

}  // namespace

// Windows sends no signal for a pipe whose reader has gone: the write fails (ERROR_NO_DATA).
void keep_running_when_readers_leave() {}

// Windows ends a program on Ctrl+C, Ctrl+Break or the console's close by ending the process,
// which closes its handles: the temporary file, to be deleted on close, goes with them. A write
// beyond a limit fails as a write; there is no signal for it.
void remove_temporary_files_when_ended() {}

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

std::unique_ptr<std::streambuf> console_error_buffer() {
    const HANDLE output = console_handle(STD_ERROR_HANDLE);
    if (!output) return nullptr;
    return std::make_unique<console_output>(wide_console_of(nullptr, output));
}

bool standard_error_is_terminal() { return console_handle(STD_ERROR_HANDLE) != nullptr; }

// The console is the road that writes with WriteConsoleW; redirected, the bytes go as they are.
control_characters control_characters_on_standard_output() {
    return console_handle(STD_OUTPUT_HANDLE) ? control_characters::obeyed : control_characters::kept_as_bytes;
}

// The console shows every character: names go to it as UTF-8, which it is written in UTF-16.
user_text user_text_of_system() { return {{}, "cp" + std::to_string(GetACP())}; }

character_encoder terminal_encoder(const std::string&) { return {}; }

}  // namespace framix
