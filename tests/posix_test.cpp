// What only a POSIX system has: FIFOs and devices named as the database, a database that the
// user may not write, one that nobody can open for writing at all, and names shown on a terminal.
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "console/session.h"
#include "names_table.h"
#include "oracle.h"
#include "pdb_builder.h"
#include "program/real_session.h"
#include "system/database_file.h"
#include "system/platform.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using fixture::read_file;

std::string session(const std::string& replies) {
    std::istringstream in(replies);
    std::ostringstream out;
    framix::run_session(in, out, framix::disk_session_files());
    return out.str();
}

// How a child ended, from its wait status, in words.
std::string ended(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return "wait status " + std::to_string(status);
}

bool write_all_to(int descriptor, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

class Posix : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fixture::make_temp_folder("framix-posix-");
        database_ = fixture::make_database({fixture::patterned("One", 16, 2), fixture::patterned("Two", 40, 3)});
        std::ofstream(folder_ / "db.PDB", std::ios::binary) << database_;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const char* name) const { return (folder_ / name).string(); }

    fs::path folder_;
    std::string database_;
};

// A FIFO would keep open(2) waiting for a writer for ever; a device is no file of pictures.
TEST_F(Posix, FifoAndDeviceAreNoDatabase) {
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
        auto done = std::async(std::launch::async, [&] { return session(name + " q"); });
        if (done.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "still waiting to open " << name;
            close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets a waiting open go on
        }
        EXPECT_NE(done.get().find("ERROR:  Couldn't find file " + name + ".\n"), std::string::npos) << name;
    }
}

// A device or FIFO as the output is written as it is: the bytes reach the FIFO's reader, whose
// end is open before the export opens the other (a FIFO with no reader is refused). The picture
// is many times the pipe's buffer, so the export waits for the reader, as a blocking write does.
TEST_F(Posix, DeviceAndFifoOutputsAreWritten) {
    const std::string large = fixture::make_database({fixture::patterned("Large", 2000, 2000)});
    std::ofstream(folder_ / "large.PDB", std::ios::binary) << large;
    const std::string fifo = path("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) & ~O_NONBLOCK), 0);
    // Reads until the export closes its end; it waits for no writer, one being open by then.
    auto read_back = std::async(std::launch::async, [reader] {
        std::string bytes;
        char buffer[4096];
        pollfd readable{reader, POLLIN, 0};
        while (poll(&readable, 1, -1) > 0) {
            const ssize_t n = read(reader, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        close(reader);
        return bytes;
    });
    const std::string transcript = session(path("large.PDB") + " x 0 /dev/null x 0 " + fifo + " q");
    const std::string expected = fixture::expected_bmp(large, 0);
    const std::string written = " has been written (" + std::to_string(expected.size()) + " bytes).\n";
    EXPECT_NE(transcript.find("File /dev/null" + written), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("File " + fifo + written), std::string::npos) << transcript;
    EXPECT_TRUE(read_back.get() == expected);
}

// A FIFO that nobody reads would keep the export waiting in open(2) for ever: it is a file that
// cannot be written, said at once, and the dialogue goes on.
TEST_F(Posix, FifoWithoutAReaderCannotBeWritten) {
    const std::string fifo = path("nobody.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto done = std::async(std::launch::async, [&] { return session(path("db.PDB") + " x 1 " + fifo + " x 0 " + path("after.bmp") + " q"); });
    if (done.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "still waiting for a reader of " << fifo;
        close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));  // lets a waiting open go on
    }
    const std::string transcript = done.get();
    EXPECT_NE(transcript.find("Error! - Can't write file " + fifo + ".\n"), std::string::npos) << transcript;
    EXPECT_EQ(read_file(path("after.bmp")), fixture::expected_bmp(database_, 0));
}

// A reader that takes ten bytes of a large picture and leaves makes the export's next write
// fail: the program, set up as main sets it, reports that file as not written and goes on.
TEST_F(Posix, ReaderThatLeavesIsAFailedWrite) {
    const std::string large = fixture::make_database({fixture::patterned("Large", 2000, 2000)});
    std::ofstream(folder_ / "large.PDB", std::ios::binary) << large;
    const std::string fifo = path("leaves.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(reader);
        close(channel[0]);
        framix::keep_running_when_readers_leave();
        const std::string transcript =
            session(path("large.PDB") + " x 0 " + fifo + " x 0 " + path("after.bmp") + " q");
        _exit(write_all_to(channel[1], transcript) ? 0 : 3);
    }
    close(channel[1]);
    // Ten bytes, once the export has written them, then the reader is gone.
    std::string taken;
    pollfd readable{reader, POLLIN, 0};
    while (taken.size() < 10 && poll(&readable, 1, -1) > 0) {
        char some[10];
        const ssize_t n = read(reader, some, 10 - taken.size());
        if (n <= 0) break;
        taken.append(some, static_cast<std::size_t>(n));
    }
    close(reader);
    std::string transcript;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) transcript.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child " << ended(status) << "; its transcript:\n" << transcript;
    EXPECT_EQ(taken, fixture::expected_bmp(large, 0).substr(0, 10));
    EXPECT_NE(transcript.find("Error! - Can't write file " + fifo + ".\n"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("File " + fifo + " has been written"), std::string::npos) << transcript;
    EXPECT_EQ(read_file(path("after.bmp")), fixture::expected_bmp(large, 0));
}

// The database is only ever read: a copy that its reader may not write is listed and exported.
// Root may write any file, so as root the session runs in a child that has become nobody.
TEST_F(Posix, DatabaseTheUserMayNotWrite) {
    fs::permissions(folder_ / "db.PDB", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(folder_, fs::perms::all);
    const std::string replies = path("db.PDB") + " x 1 " + path("out.bmp") + " q";
    std::string transcript;
    if (geteuid() != 0) {
        transcript = session(replies);
    } else {
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            const uid_t nobody = 65534;
            if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
            const std::string text = session(replies);
            _exit(framix::write_all(channel[1], text.data(), text.size()) ? 0 : 3);
        }
        close(channel[1]);
        char buffer[4096];
        for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) transcript.append(buffer, n);
        close(channel[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the child " << ended(status) << "; its transcript:\n" << transcript;
    }
    EXPECT_NE(transcript.find("Directory of file " + path("db.PDB") + " ( 2 records )"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("File " + path("out.bmp") + " has been written (86 bytes)."), std::string::npos)
        << transcript;
    EXPECT_EQ(read_file(folder_ / "out.bmp"), fixture::expected_bmp(database_, 1));
}

// Not even root may open a running program for writing (ETXTBSY): this test's own executable
// still opens as a database. (Its bytes at 76 give an ELF file's record count: 0 or more.)
TEST(PosixRunningProgram, OpensAsADatabase) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    if (open(self.c_str(), O_WRONLY) >= 0) GTEST_SKIP() << "a running program opens for writing here (an emulator?)";
    const std::string transcript = session(self + " q");
    EXPECT_NE(transcript.find("Directory of file " + self + " ("), std::string::npos) << transcript;
}

// A close that the system refuses is reported, not taken for a clean one.
TEST_F(Posix, DatabaseFileReportsAFailedClose) {
    const int descriptor = framix::open_database_file(path("db.PDB"));
    ASSERT_GE(descriptor, 0);
    framix::database_file file(descriptor);
    ASSERT_EQ(close(descriptor), 0);  // behind the file's back: its own close now fails (EBADF)
    EXPECT_FALSE(file.close());
}

// Each failing call keeps the system's words for why, as strerror gives them.
TEST_F(Posix, FailuresSayWhyInTheSystemsWords) {
    EXPECT_EQ(framix::open_database_file(path("missing.PDB")), -1);
    EXPECT_EQ(framix::last_failure(), "No such file or directory");
    EXPECT_EQ(framix::open_database_file(folder_.string()), -1);
    EXPECT_EQ(framix::last_failure(), "Is a directory");
    EXPECT_EQ(framix::open_database_file("/dev/null"), -1);
    EXPECT_EQ(framix::last_failure(), "Not a regular file");
    const framix::folder_handle folder = framix::open_output_folder(folder_.string());
    ASSERT_NE(folder, framix::no_folder);
    EXPECT_EQ(framix::create_temporary_file(folder, "db.PDB").descriptor, -1);
    framix::close_folder(folder);
    EXPECT_EQ(framix::last_failure(), "File exists");
    EXPECT_EQ(framix::last_failure_kind(), framix::file_failure_kind::exists);
    EXPECT_EQ(framix::open_output_folder(path("db.PDB")), framix::no_folder);
    EXPECT_EQ(framix::last_failure(), "Not a directory");
    EXPECT_EQ(framix::open_output_folder(path("no/such")), framix::no_folder);
    EXPECT_EQ(framix::last_failure(), "No such file or directory");
    EXPECT_EQ(framix::last_failure_kind(), framix::file_failure_kind::missing);
    ASSERT_EQ(symlink(folder_.c_str(), path("link").c_str()), 0);
    EXPECT_EQ(framix::open_output_folder(path("link")), framix::no_folder);
    EXPECT_EQ(framix::last_failure(), "Is a symbolic link, not a folder");
    // Made, then found there.
    for (int time = 0; time < 2; ++time) {
        const framix::folder_handle made = framix::open_output_folder(path("new"));
        EXPECT_NE(made, framix::no_folder);
        framix::close_folder(made);
    }
    EXPECT_FALSE(framix::close_descriptor(1000));
    EXPECT_EQ(framix::last_failure(), "Bad file descriptor");
}

// A write of one byte is the whole write, not a write cut short.
TEST(PosixWrites, OneByteIsWrittenWhole) {
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    EXPECT_TRUE(framix::write_all(channel[1], "x", 1));
    char got = 0;
    EXPECT_EQ(read(channel[0], &got, 1), 1);
    EXPECT_EQ(got, 'x');
    close(channel[0]);
    close(channel[1]);
}

// "c1:", U+0080 to U+009F in UTF-8 (C2 80 to C2 9F), ":end".
std::string every_c1_as_utf8() {
    std::string name = "c1:";
    for (int c1 = 0x80; c1 <= 0x9F; ++c1) name += std::string("\xc2") + static_cast<char>(c1);
    return name + ":end";
}

// Names that would drive a terminal, each beside what a terminal shows of it.
struct name_case {
    const char* what;
    std::string stored;
    std::string on_a_terminal;
};

const std::vector<name_case> terminal_names = {
    {"a window title", "\x1b]0;owned\x07", "?]0;owned?"},
    {"a screen clear", "\x1b[2J\x1b[H", "?[2J?[H"},
    {"a carriage return over the entry", "real\rfake", "real?fake"},
    {"the request for the terminal's attributes", "\x1b[c", "?[c"},
    {"a clipboard write", "\x1b]52;c;aGVsbG8=\x1b\\", "?]52;c;aGVsbG8=?\\"},
    {"a C1 control as UTF-8 (CSI)", "caf\xc3\xa9\xc2\x9b" "31m", "caf\xc3\xa9?31m"},
    {"BEL, BS and DEL", "a\x07" "b\x08" "c\x7f", "a?b?c?"},
    {"its own newline", "Two\n", "Two?"},
    {"UTF-8 letters", "caf\xc3\xa9 \xe5\x9b\xbe", "caf\xc3\xa9 \xe5\x9b\xbe"},
    {"a CSI byte in a name that is no UTF-8", "\xc2\x9b" "2J \xe9", "\xc3\x82\xe2\x80\xba" "2J \xc3\xa9"},
    {"plain ASCII", "Plain name 42", "Plain name 42"},
    {"every C1 control as UTF-8", every_c1_as_utf8(), "c1:" + std::string(32, '?') + ":end"},
};

// The user's language is the locale's, by POSIX's rule: LC_ALL, then LC_CTYPE, then LANG, the
// first that is set and not empty (an empty one counts as unset). Names are read in its code
// page wherever standard output goes.
TEST(UserLanguage, IsTheFirstOfLcAllLcCtypeAndLangThatIsNotEmpty) {
    using framix::code_page;
    struct environment {
        const char* lc_all;  // nullptr: unset
        const char* lc_ctype;
        const char* lang;
        code_page page;
    };
    const environment cases[] = {
        {"", nullptr, "ja_JP.UTF-8", fixture::page_numbered(932)},
        {"", "", "ja_JP.UTF-8", fixture::page_numbered(932)},
        {nullptr, "", "ja_JP.UTF-8", fixture::page_numbered(932)},
        {"", "ko_KR.UTF-8", "ja_JP.UTF-8", fixture::page_numbered(949)},
        {"zh_TW.UTF-8", "ko_KR.UTF-8", "ja_JP.UTF-8", fixture::page_numbered(950)},
        {"C", "", "ja_JP.UTF-8", fixture::page_numbered(1252)},
        {"", "", "", fixture::page_numbered(1252)},
        {nullptr, nullptr, nullptr, fixture::page_numbered(1252)},
    };
    std::map<std::string, std::optional<std::string>> before;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        before[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    const auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    for (const environment& e : cases) {
        set("LC_ALL", e.lc_all);
        set("LC_CTYPE", e.lc_ctype);
        set("LANG", e.lang);
        const framix::user_text text = framix::user_text_of_system();
        EXPECT_EQ(framix::code_page_of_system(text.language, text.character_set)->number, e.page->number)
            << "LC_ALL=" << (e.lc_all ? e.lc_all : "(unset)") << " LC_CTYPE=" << (e.lc_ctype ? e.lc_ctype : "(unset)")
            << " LANG=" << (e.lang ? e.lang : "(unset)");
    }
    for (const auto& [name, value] : before) set(name.c_str(), value ? value->c_str() : nullptr);
}

// The real program's output, as main binds it, written to `out` by a child process whose
// locale is `locale` (LC_ALL), found in `locales` when that is not empty.
std::string session_written_to(int out, int other_end, const std::string& replies, const std::string& locale = "C",
                               const std::string& locales = "") {
    std::fflush(stdout);  // nothing of this process's own output may reach the child's
    const pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        // Whether names are shown as stored is decided on standard output alone: the child's
        // standard input is never a terminal, however the suite is run.
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing < 0 || dup2(nothing, STDIN_FILENO) < 0) _exit(2);
        if (dup2(out, STDOUT_FILENO) < 0) _exit(2);
        close(out);
        close(other_end);
        if (!locales.empty()) setenv("LOCPATH", locales.c_str(), 1);
        setenv("LC_ALL", locale.c_str(), 1);
        std::istringstream in(replies);
        framix::run_session(in, std::cout, framix::disk_session_files(), framix::names_on_standard_output());
        std::cout.flush();
        _exit(0);
    }
    close(out);
    std::string transcript;
    char buffer[4096];
    // A pseudo-terminal's reader gets EIO once the child has gone; a pipe's, the end of the file.
    for (ssize_t n; (n = read(other_end, buffer, sizeof buffer)) > 0;) transcript.append(buffer, static_cast<std::size_t>(n));
    close(other_end);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "the child that ran the session " << ended(status) << "; it wrote:\n" << transcript;
    return transcript;
}

class TerminalNames : public Posix {
protected:
    void SetUp() override {
        Posix::SetUp();
        std::vector<fixture::picture> pictures;
        for (const name_case& c : terminal_names) pictures.push_back(fixture::patterned(c.stored, 16, 1));
        std::ofstream(folder_ / "names.PDB", std::ios::binary) << fixture::make_database(pictures);
    }

    std::string replies() const { return path("names.PDB") + " q"; }
};

// A pseudo-terminal whose reader sees the bytes the program wrote, as they are.
struct raw_terminal {
    int terminal = -1;
    int program_side = -1;
};

raw_terminal open_raw_terminal() {
    raw_terminal t;
    termios raw{};
    if (openpty(&t.terminal, &t.program_side, nullptr, nullptr, nullptr) != 0 || tcgetattr(t.program_side, &raw) != 0)
        return {};
    cfmakeraw(&raw);
    if (tcsetattr(t.program_side, TCSANOW, &raw) != 0) return {};
    return t;
}

// Makes a locale that the terminal tests run in, in a folder of the test's own (LOCPATH), so
// that nothing of the system's own set-up is needed; where localedef cannot make it, why: its
// command, how it ended and what it printed (nothing once it is made). In the byte order of the
// C library that reads it, which under an emulator is not the machine's.
std::string make_locale(const fs::path& folder, const std::string& source, const std::string& charmap) {
    fs::create_directories(folder);
    const fs::path made = folder / (source + "." + charmap);
    const fs::path said = folder / (source + "." + charmap + ".out");
    const char* order = std::endian::native == std::endian::big ? " --big-endian" : " --little-endian";
    const std::string command =
        "localedef" + std::string(order) + " -i " + source + " -f " + charmap + " '" + made.string() + "'";
    const int status = std::system((command + " >'" + said.string() + "' 2>&1").c_str());
    if (fs::exists(made / "LC_CTYPE")) return "";
    return "localedef cannot make " + source + "." + charmap + " here: " + command + "\n" +
           (status < 0 ? "no shell could be started" : ended(status)) + "; it printed:\n" + read_file(said);
}

// Whether this C library can write the character set: under an emulator its converters may be
// out of its reach, and the program then shows names in ASCII.
bool converter_for(const char* charmap) {
    const iconv_t converter = iconv_open(charmap, "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(converter);
    return true;
}

std::string make_locales(const fs::path& folder) {
    for (const auto& [source, charmap] : {std::pair{"en_US", "UTF-8"}, {"en_US", "ISO-8859-1"}, {"ja_JP", "UTF-8"}})
        if (std::string why = make_locale(folder, source, charmap); !why.empty()) return why;
    return "";
}

// The names of a listing's entries, in order.
std::vector<std::string> names_shown(const std::string& screen) {
    std::vector<std::string> names;
    const std::string before = ")\n       ";
    for (std::size_t at = screen.find(before); at != std::string::npos; at = screen.find(before, at)) {
        at += before.size();
        const std::size_t end = screen.find("\n\n", at);
        names.push_back(screen.substr(at, end - at));
    }
    return names;
}

// The table of names on a terminal of each character set, the user's language choosing the
// code page: what each shows of every name, and no byte of 0x80 to 0x9F on the 8-bit ones
// (the ISO-8859-1 terminal and the C locale's), where each of them is a C1 control.
class TerminalCharacterSets : public Posix {
protected:
    void SetUp() override {
        Posix::SetUp();
        if (const std::string why = make_locales(folder_ / "locales"); !why.empty()) GTEST_SKIP() << why;
        std::vector<fixture::picture> pictures;
        for (const auto& c : cases_) pictures.push_back(fixture::patterned(c.at("stored"), 16, 1));
        std::ofstream(folder_ / "table.PDB", std::ios::binary) << fixture::make_database(pictures);
    }

    std::string screen_in(const std::string& locale) const {
        const raw_terminal t = open_raw_terminal();
        if (t.terminal < 0) return "no pseudo-terminal";
        return session_written_to(t.program_side, t.terminal, path("table.PDB") + " q", locale,
                                  (folder_ / "locales").string());
    }

    const std::vector<std::map<std::string, std::string>> cases_ = fixture::name_cases();
};

TEST_F(TerminalCharacterSets, EachShowsTheTableAsItsColumnSays) {
    const std::pair<const char*, const char*> terminals[] = {
        {"en_US.UTF-8", "utf8_terminal"},
        {"en_US.ISO-8859-1", "latin1_terminal"},
        {"C", "c_locale"},
        {"ja_JP.UTF-8", "japanese_utf8_terminal"},
    };
    for (auto [locale, column] : terminals) {
        // A C library with no converter to ISO-8859-1 (an emulator's) shows names in ASCII, as the
        // C locale does.
        if (std::string(locale) == "en_US.ISO-8859-1" && !converter_for("ISO-8859-1")) column = "c_locale";
        const std::string screen = screen_in(locale);
        const std::vector<std::string> names = names_shown(screen);
        ASSERT_EQ(names.size(), cases_.size()) << locale << "\n" << screen;
        for (std::size_t i = 0; i < cases_.size(); ++i)
            EXPECT_EQ(names[i], cases_[i].at(column)) << locale << ": " << cases_[i].at("what");
        if (std::string(locale).find("UTF-8") != std::string::npos) continue;
        for (std::size_t i = 0; i < screen.size(); ++i) {
            const auto b = static_cast<unsigned char>(screen[i]);
            EXPECT_FALSE(b >= 0x80 && b <= 0x9F) << locale << ": byte " << int{b} << " at " << i;
        }
    }
}

// KOI8-R puts letters and box drawing at 0x80 to 0x9F, which an 8-bit terminal still takes for
// C1 controls: those characters show as '?', the set's other letters as the set writes them.
TEST_F(TerminalCharacterSets, AnEightBitSetsCharactersAt0x80To0x9FShowAsQuestionMarks) {
    const fs::path locales = folder_ / "locales";
    if (const std::string why = make_locale(locales, "ru_RU", "KOI8-R"); !why.empty()) GTEST_SKIP() << why;
    // "Жук ─ ▀ ÷ ═", in UTF-8: Ж is 0xF6 in KOI8-R, ─ (U+2500) 0x80, ▀ (U+2580) 0x8B, ÷ 0x9F
    // and ═ (U+2550) 0xA0.
    std::ofstream(folder_ / "koi8.PDB", std::ios::binary) << fixture::make_database({fixture::patterned(
        "\xD0\x96\xD1\x83\xD0\xBA \xE2\x94\x80 \xE2\x96\x80 \xC3\xB7 \xE2\x95\x90", 16, 1)});
    const raw_terminal t = open_raw_terminal();
    ASSERT_GE(t.terminal, 0);
    const std::string screen =
        session_written_to(t.program_side, t.terminal, path("koi8.PDB") + " q", "ru_RU.KOI8-R", locales.string());
    // A C library with no converter to the set (an emulator's) shows what is past ASCII as '?'.
    const std::string shown = converter_for("KOI8-R") ? "\xF6\xD5\xCB ? ? ? \xA0" : "??? ? ? ? ?";
    EXPECT_EQ(names_shown(screen), std::vector<std::string>{shown});
}

// Piped in an 8-bit locale, names are still every byte as stored.
TEST_F(TerminalCharacterSets, IntoAPipeNamesAreAsStoredInAnyLocale) {
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const std::string transcript = session_written_to(channel[1], channel[0], path("table.PDB") + " q",
                                                      "en_US.ISO-8859-1", (folder_ / "locales").string());
    const std::vector<std::string> names = names_shown(transcript);
    ASSERT_EQ(names.size(), cases_.size()) << transcript;
    for (std::size_t i = 0; i < cases_.size(); ++i) {
        std::string stored = cases_[i].at("stored");
        // The listing's name ends after its own newline, which then begins the empty line.
        if (!stored.empty() && stored.back() == '\n') stored.pop_back();
        EXPECT_EQ(names[i], stored) << cases_[i].at("what");
    }
}

// Through a pseudo-terminal with its output processing off, the bytes read are the bytes the
// program wrote: no control byte of a name reaches the terminal, the rest of each name does.
TEST_F(TerminalNames, OnATerminalControlsShowAsQuestionMarks) {
    if (const std::string why = make_locales(folder_ / "locales"); !why.empty()) GTEST_SKIP() << why;
    const raw_terminal t = open_raw_terminal();
    ASSERT_GE(t.terminal, 0);
    const std::string screen =
        session_written_to(t.program_side, t.terminal, replies(), "en_US.UTF-8", (folder_ / "locales").string());
    ASSERT_NE(screen.find("Menu: e(x)tract (q)uit -> "), std::string::npos) << screen;
    for (std::size_t i = 0; i < screen.size(); ++i) {
        const auto b = static_cast<unsigned char>(screen[i]);
        EXPECT_TRUE(b >= 0x20 ? b != 0x7F : b == '\n') << "byte " << int{b} << " at " << i;
    }
    for (const name_case& c : terminal_names)
        EXPECT_NE(screen.find("\n       " + c.on_a_terminal + "\n\n"), std::string::npos) << c.what;
    for (unsigned char c1 = 0x80; c1 <= 0x9F; ++c1)
        EXPECT_EQ(screen.find(std::string("\xc2") + static_cast<char>(c1)), std::string::npos) << int{c1};
}

// Into a pipe the names keep every byte stored, as scripts and the golden transcripts expect.
TEST_F(TerminalNames, IntoAPipeNamesAreAsStored) {
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const std::string transcript = session_written_to(channel[1], channel[0], replies());
    for (const name_case& c : terminal_names)
        EXPECT_NE(transcript.find("\n       " + c.stored + "\n\n"), std::string::npos) << c.what;
}

}  // namespace
