// The roads Windows has to one file, and its names: every one of them that reaches the open
// database is refused, and names typed in the ANSI code page are the files they spell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "console/session.h"
#include "memory_files.h"
#include "names_table.h"
#include "program/real_session.h"
#include "system/console_text.h"
#include "system/platform.h"
#include "oracle.h"
#include "pdb_builder.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string utf8(const std::wstring& text) {
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

using fixture::read_file;

// Under wine, the folder's own Unix path through drive Z:, the root of the Unix file system.
std::string wine_alias(const fs::path& path) {
    using unix_name_of = char*(CDECL*)(const WCHAR*);
    const auto unix_name = reinterpret_cast<unix_name_of>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unix_name) return {};
    char* name = unix_name(path.c_str());
    if (!name) return {};
    std::string alias = "Z:" + std::string(name);
    HeapFree(GetProcessHeap(), 0, name);
    for (char& c : alias) c = c == '/' ? '\\' : c;
    return alias;
}

class WindowsNames : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::canonical(fixture::make_temp_folder("framix-windows-"));
        previous_ = fs::current_path();
        fs::current_path(folder_);
        database_ = fixture::make_database({fixture::patterned("One", 16, 2), fixture::patterned("Two", 40, 3)});
        std::ofstream(name_, std::ios::binary) << database_;
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }

    std::string run(const std::string& replies) {
        std::istringstream in(replies);
        std::ostringstream out;
        EXPECT_EQ(framix::run_session(in, out, framix::disk_session_files()), 0);
        return out.str();
    }

    static constexpr const char* name_ = "VeskPicturesDatabase.PDB";
    fs::path folder_, previous_;
    std::string database_;
};

TEST_F(WindowsNames, EveryRoadToTheDatabaseIsRefused) {
    fs::create_directory("sub");
    fs::create_hard_link(name_, "link.PDB");
    const std::string absolute = utf8((folder_ / name_).wstring());
    std::vector<std::string> roads = {"VESKPICTURESDATABASE.PDB", "veskpicturesdatabase.pdb", absolute,
                                      "\\\\?\\" + absolute, "sub\\..\\VeskPicturesDatabase.PDB",
                                      "./sub/../VeskPicturesDatabase.PDB", "link.PDB"};
    WCHAR short_name[MAX_PATH];
    const DWORD length = GetShortPathNameW(fs::path(name_).c_str(), short_name, MAX_PATH);
    // A volume may have 8.3 names turned off; then that road does not exist.
    if (length > 0 && length < MAX_PATH && std::wstring(short_name) != fs::path(name_).wstring())
        roads.push_back(utf8(short_name));
    else
        std::cout << "no 8.3 short name here for " << name_ << "\n";
    if (const std::string alias = wine_alias(folder_ / name_); !alias.empty()) roads.push_back(alias);

    std::string replies = name_;
    for (const std::string& road : roads) {
        ASSERT_EQ(road.find(' '), std::string::npos) << "a name with a blank is no single reply: " << road;
        replies += " x 0 " + road;
    }
    const std::string transcript = run(replies + " q");
    for (const std::string& road : roads)
        EXPECT_NE(transcript.find("Error! - Can't write file " + road + ".\n"), std::string::npos) << road;
    EXPECT_EQ(transcript.find("has been written"), std::string::npos) << transcript;
    EXPECT_EQ(read_file(name_), database_);
}

// The export's files are made inside the folder's handle: a folder renamed away after it was
// opened, and another made in its name, still gets them. A temporary file closed without being
// published, as when the program is ended, is gone; one refused its name is gone too.
TEST_F(WindowsNames, ExportFilesAreMadeInsideTheFolderOpened) {
    const framix::folder_handle folder = framix::open_output_folder("out");
    ASSERT_NE(folder, framix::no_folder) << framix::last_failure();
    // Wine finds a handle's file by the name it was opened by: in a folder moved away from under
    // its handle it can neither make files nor delete them on close. There the folder stays.
    const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    const fs::path where = wine ? "out" : "moved";
    if (wine) {
        std::cout << "under wine: the folder is not moved away from its handle\n";
    } else {
        ASSERT_TRUE(MoveFileW(L"out", L"moved"));
        ASSERT_TRUE(CreateDirectoryW(L"out", nullptr));
    }
    const auto write_temporary = [folder](const char* name, const std::string& bytes) {
        framix::temporary_output made = framix::create_temporary_file(folder, name);
        EXPECT_GE(made.descriptor, 0) << framix::last_failure();
        EXPECT_TRUE(framix::write_all(made.descriptor, bytes.data(), bytes.size()));
        return made;
    };
    framix::temporary_output first = write_temporary(".framix-1.part", "first");
    EXPECT_EQ(framix::create_temporary_file(folder, ".framix-1.part").descriptor, -1);
    EXPECT_EQ(framix::last_failure_kind(), framix::file_failure_kind::exists);
    EXPECT_TRUE(framix::publish_file(folder, first, "x.bmp", false)) << framix::last_failure();
    EXPECT_EQ(read_file(where / "x.bmp"), "first");
    if (!wine) {
        EXPECT_TRUE(fs::is_empty("out"));
    }

    const framix::temporary_output ended = write_temporary(".framix-2.part", "ended");
    _close(ended.descriptor);
    framix::temporary_output refused = write_temporary(".framix-3.part", "refused");
    EXPECT_FALSE(framix::publish_file(folder, refused, "X.BMP", false));
    EXPECT_EQ(framix::last_failure_kind(), framix::file_failure_kind::exists);
    framix::temporary_output replacing = write_temporary(".framix-4.part", "replacing");
    EXPECT_TRUE(framix::publish_file(folder, replacing, "x.bmp", true)) << framix::last_failure();
    EXPECT_EQ(read_file(where / "x.bmp"), "replacing");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(where)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"x.bmp"});

    // One file, whatever the letter case of its name.
    const auto lower = framix::identity_in_folder(folder, "x.bmp"), upper = framix::identity_in_folder(folder, "X.BMP");
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(*lower, *upper);
    EXPECT_FALSE(framix::identity_in_folder(folder, "y.bmp"));
    EXPECT_EQ(framix::last_failure_kind(), framix::file_failure_kind::missing);
    framix::close_folder(folder);
}

// A file in the folder's place is no folder.
TEST_F(WindowsNames, AFileIsNoOutputFolder) {
    EXPECT_EQ(framix::open_output_folder(name_), framix::no_folder);
    EXPECT_EQ(framix::last_failure(), "Is a file, not a folder");
    EXPECT_EQ(framix::open_output_folder("a:b"), framix::no_folder);
}

TEST_F(WindowsNames, AnotherExistingFileIsOverwritten) {
    std::ofstream("other.bmp", std::ios::binary) << "old";
    const std::string transcript = run(std::string(name_) + " x 1 other.bmp q");
    EXPECT_NE(transcript.find("File other.bmp has been written (86 bytes).\n"), std::string::npos) << transcript;
    EXPECT_EQ(read_file("other.bmp"), fixture::expected_bmp(database_, 1));
    EXPECT_EQ(read_file(name_), database_);
}

// A full path's drive letter is no stream name: C:\...\out.bmp is written. NUL is written as
// it is, and what is written there is thrown away.
TEST_F(WindowsNames, FullPathsAndNulAreWritten) {
    const std::string full = utf8((folder_ / "out.bmp").wstring());
    ASSERT_TRUE(full.size() > 2 && full[1] == ':') << full;
    const std::string transcript = run(std::string(name_) + " x 1 " + full + " x 1 NUL q");
    EXPECT_NE(transcript.find("File " + full + " has been written (86 bytes).\n"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("File NUL has been written (86 bytes).\n"), std::string::npos) << transcript;
    EXPECT_EQ(read_file("out.bmp"), fixture::expected_bmp(database_, 1));
}

// Nor is it after the prefixes of long and device paths, in either kind of slash.
TEST_F(WindowsNames, LongAndDevicePathsAreWritten) {
    std::string forward = utf8((folder_ / "long.bmp").wstring());
    std::replace(forward.begin(), forward.end(), '\\', '/');
    const std::string back = utf8((folder_ / "device.bmp").wstring());
    for (const std::string& name : {"//?/" + forward, "//./" + forward, "\\\\?\\" + back, "\\\\.\\" + back}) {
        fs::remove(folder_ / "long.bmp");
        fs::remove(folder_ / "device.bmp");
        const std::string transcript = run(std::string(name_) + " x 1 " + name + " q");
        EXPECT_NE(transcript.find("File " + name + " has been written (86 bytes).\n"), std::string::npos) << transcript;
    }
}

// A pipe is no file that can be the database's, yet its identity cannot be known, so it is
// refused as an output, at once, whether or not anything serves it (it can never keep the
// export waiting for a reader), and the dialogue goes on.
TEST_F(WindowsNames, PipesAreRefusedAtOnce) {
    const std::string pipe = "\\\\.\\pipe\\framix-test-" + std::to_string(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 4096,
                                           0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::thread reader([&] {
        char some[10];
        DWORD n = 0;
        if (ConnectNamedPipe(server, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) ReadFile(server, some, 10, &n, nullptr);
        CloseHandle(server);
    });
    const std::string nobody = "\\\\.\\pipe\\framix-nobody-" + std::to_string(GetCurrentProcessId());
    const std::string transcript = run(std::string(name_) + " x 1 " + pipe + " x 1 " + nobody + " x 1 after.bmp q");
    // A server still waiting for its client is let go.
    CloseHandle(CreateFileA(pipe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    reader.join();
    EXPECT_NE(transcript.find("Error! - Can't write file " + pipe + ".\n"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("Error! - Can't write file " + nobody + ".\n"), std::string::npos) << transcript;
    EXPECT_EQ(read_file("after.bmp"), fixture::expected_bmp(database_, 1));
}

// A name with a stream after the file's (`file:stream`) would write inside that file: refused,
// for the database and for any other file, and nothing is created.
TEST_F(WindowsNames, StreamNamesAreRefused) {
    const std::string absolute = utf8((folder_ / name_).wstring());
    const std::vector<std::string> names = {std::string(name_) + ":x", absolute + ":x", "\\\\?\\" + absolute + ":x",
                                            "other.bmp:x", "other.bmp::$DATA"};
    std::string replies = name_;
    for (const std::string& name : names) replies += " x 0 " + name;
    const std::string transcript = run(replies + " q");
    for (const std::string& name : names)
        EXPECT_NE(transcript.find("Error! - Can't write file " + name + ".\n"), std::string::npos) << name;
    EXPECT_EQ(transcript.find("has been written"), std::string::npos) << transcript;
    EXPECT_FALSE(fs::exists("other.bmp"));
    EXPECT_EQ(read_file(name_), database_);
}

// Devices and pipes open by name, but hold no pictures.
TEST_F(WindowsNames, DevicesAreNoDatabase) {
    for (const char* device : {"NUL", "CON", "nul", "COM1", "\\\\.\\NUL"})
        EXPECT_NE(run(std::string(device) + " q").find("ERROR:  Couldn't find file " + std::string(device) + ".\n"),
                  std::string::npos)
            << device;
}

// The database is only ever read: a read-only file is listed and exported.
TEST_F(WindowsNames, ReadOnlyDatabase) {
    fs::permissions(name_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ASSERT_NE(GetFileAttributesW(fs::path(name_).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    const std::string transcript = run(std::string(name_) + " x 1 out.bmp q");
    EXPECT_NE(transcript.find("File out.bmp has been written (86 bytes).\n"), std::string::npos) << transcript;
    EXPECT_EQ(read_file("out.bmp"), fixture::expected_bmp(database_, 1));
    fs::permissions(name_, fs::perms::owner_write, fs::perm_options::add);
}

// A reply that is not valid UTF-8 is taken in the ANSI code page: é typed in code page 1252.
TEST_F(WindowsNames, NamesInTheAnsiCodePage) {
    if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page here is " << GetACP() << ", not 1252";
    fs::copy_file(name_, fs::path(L"Bilder-\u00e9.PDB"));
    const std::string transcript = run("Bilder-\xE9.PDB x 0 caf\xE9.bmp q");
    EXPECT_NE(transcript.find("Directory of file Bilder-\xE9.PDB ( 2 records )"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("File caf\xE9.bmp has been written"), std::string::npos) << transcript;
    EXPECT_EQ(read_file(fs::path(L"caf\u00e9.bmp")), fixture::expected_bmp(database_, 0));
}

// A pipe whose reader has gone refuses the write (ERROR_NO_DATA), which the C runtime has no
// errno for: it is said in the system's own words for the refusal, the start of its message.
// A write the runtime refuses itself, to a descriptor closed, is said by its errno, whatever
// the system refused before.
TEST(WindowsWrites, EachRefusalIsSaidInTheWordsOfWhoRefused) {
    HANDLE reader = nullptr, writer = nullptr;
    ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
    CloseHandle(reader);
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(writer), _O_WRONLY | _O_BINARY);
    ASSERT_GE(descriptor, 0);
    EXPECT_FALSE(framix::write_all(descriptor, "picture", 7));
    const std::string said = framix::last_failure();
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(writer, "p", 1, &written, nullptr));
    const DWORD refusal = GetLastError();
    wchar_t words[512] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, refusal, 0, words, 512, nullptr);
    EXPECT_FALSE(said.empty());
    EXPECT_EQ(utf8(words).rfind(said, 0), 0u) << "said \"" << said << "\" for " << refusal << ", \"" << utf8(words) << "\"";
    framix::close_descriptor(descriptor);
    EXPECT_FALSE(framix::write_all(descriptor, "picture", 7));
    EXPECT_EQ(framix::last_failure(), std::strerror(EBADF));
}

// A console whose ANSI code page is 932 (Shift_JIS) shows a name that is no UTF-8 whole in that
// code page: 絵, stored as 8A 47, is not split into a stray byte and the ASCII 'G' of its trail
// byte. UTF-8 names beside it stay UTF-8, and the name's controls still show as '?'.
TEST(WindowsConsole, NamesInADoubleByteCodePage) {
    fixture::memory_disk disk;
    disk.files["db.PDB"] = fixture::make_database({fixture::patterned("\x8A\x47", 16, 2),
                                                   fixture::patterned("caf\xC3\xA9", 16, 2),
                                                   fixture::patterned("\x8A\x47\x1B[c\x81\x40", 16, 2)});
    std::u16string shown;
    framix::wide_console console;
    console.write = [&shown](std::u16string_view text) {
        shown += text;
        return true;
    };
    console.narrow = [](std::string_view bytes) {
        const int size = static_cast<int>(bytes.size());
        const int length = MultiByteToWideChar(932, 0, bytes.data(), size, nullptr, 0);
        std::wstring text(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(932, 0, bytes.data(), size, text.data(), length);
        return std::u16string(text.begin(), text.end());
    };
    {
        framix::console_output output(console);
        std::ostream out(&output);
        std::istringstream in("db.PDB q");
        EXPECT_EQ(framix::run_session(in, out, fixture::memory_files(disk),
                                      {framix::name_display::controls_shown, fixture::page_numbered(932)}),
                  0);
    }
    EXPECT_NE(shown.find(u"\r\n       \u7d75\r\n"), std::u16string::npos);
    EXPECT_NE(shown.find(u"\r\n       caf\u00e9\r\n"), std::u16string::npos);
    EXPECT_NE(shown.find(u"\r\n       \u7d75?[c\u3000\r\n"), std::u16string::npos);
}

std::u16string utf16_of(const std::string& text) {
    std::u16string out;
    for (const char32_t c : framix::code_points_of(text)) {
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

// Bytes as the system's converter reads them in `code_page`; empty where it finds them invalid.
std::u16string system_reads(const std::string& bytes, UINT code_page) {
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, text.data(), length);
    return std::u16string(text.begin(), text.end());
}

// The table of names on the console of each ANSI code page: what the console is given of every
// name is its column's text in UTF-16; and wherever the system's own converter reads a name that
// is no UTF-8 without a fault, the core reads it alike.
TEST(WindowsConsole, TheTableOfNamesInEachCodePage) {
    const std::pair<framix::code_page, const char*> consoles[] = {{fixture::page_numbered(1252), "console_1252"},
                                                                  {fixture::page_numbered(932), "console_932"}};
    for (const auto& [page, column] : consoles) {
        for (const auto& c : fixture::name_cases()) {
            std::u16string shown;
            framix::wide_console console;
            console.write = [&shown](std::u16string_view text) {
                shown += text;
                return true;
            };
            console.narrow = [page](std::string_view bytes) { return system_reads(std::string(bytes), static_cast<UINT>(page->number)); };
            std::string name = c.at("stored");
            framix::show_name(name, {framix::name_display::controls_shown, page});
            {
                framix::console_output output(console);
                std::ostream out(&output);
                out << name << "\n";
            }
            EXPECT_EQ(shown, utf16_of(c.at(column)) + u"\r\n") << column << ": " << c.at("what");
            const std::string& stored = c.at("stored");
            const std::u16string system = system_reads(stored, static_cast<UINT>(page->number));
            const bool cut_by_the_read = stored.size() == framix::name_limit;
            if (system_reads(stored, CP_UTF8).empty() && !cut_by_the_read && !system.empty()) {
                EXPECT_EQ(utf16_of(framix::name_text(stored, page)), system) << column << ": " << c.at("what");
            }
        }
    }
}

// Every byte and every pair of the code pages read by a table that is no UTF-8, the core reads
// as the system does wherever the system reads it without a fault: the tables made of Python's
// codecs are Windows' own but for the user-defined characters.
TEST(WindowsCodePages, TheCoreReadsAsTheSystem) {
    for (const framix::code_page_row& row : framix::code_pages) {
        if (!row.table) continue;
        const framix::code_page page = &row;
        int differ = 0;
        for (int first = 0x80; first <= 0xFF; ++first) {
            for (int second = -1; second <= 0xFF; ++second) {
                if (second >= 0 && second < 0x40) continue;
                std::string bytes(1, static_cast<char>(first));
                if (second >= 0) bytes += static_cast<char>(second);
                // Bytes that are UTF-8 are read as UTF-8, whatever the code page.
                const std::u16string system = system_reads(bytes, static_cast<UINT>(page->number));
                if (system.empty() || !system_reads(bytes, CP_UTF8).empty()) continue;
                const std::u16string core = utf16_of(framix::name_text(bytes, page));
                // Windows reads the user-defined pairs as private-use characters, which no other
                // system shows alike; the core reads them as Python's codecs do (U+FFFD, or in
                // Big5 the ETEN extensions).
                const bool user_defined = system.size() == 1 && system[0] >= 0xE000 && system[0] <= 0xF8FF;
                if (core != system && !user_defined) {
                    if (differ++ < 10) ADD_FAILURE() << page->number << ": " << first << " " << second;
                }
            }
        }
        EXPECT_EQ(differ, 0) << page->number;
    }
}

}  // namespace
