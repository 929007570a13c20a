// Whole sessions on the real file system: a script of replies in, the complete transcript, the
// exit status and the files written out.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <iostream>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "oracle.h"
#include "console/session.h"
#include "database/names.h"
#include "program/real_session.h"
#include "system/output_file.h"
#include "system/platform.h"
#include "memory_files.h"
#include "case_name.h"
#include "pdb_builder.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using fixture::patterned;

const std::string banner_and_prompt =
    "--------------------------------------------------\n"
    " Framix v1.01\n\n"
    "   Picture Database management utility\n"
    "   accompanying VeskPaint for the USR PalmPilot.\n\n"
    "--------------------------------------------------\n\n"
    "Enter Working Database file (e.g. VeskPics.PDB) -> ";

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

using fixture::read_file;

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Five pictures: rows with and without fill, an empty one.
std::string five_pictures() {
    return fixture::make_database({patterned("Zero", 16, 10), patterned("One", 160, 160),
                                   patterned("Two", 33, 9), patterned("Three", 0, 0),
                                   patterned("Four", 40, 24)});
}

// Every test runs in a folder of its own holding VeskPics.PDB.
class Session : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fixture::make_temp_folder("framix-session-");
        previous_ = fs::current_path();
        fs::current_path(folder_);
        write_file("VeskPics.PDB", five_pictures());
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }

    int run(const std::string& replies, const framix::session_files& files = framix::disk_session_files()) {
        std::istringstream in(replies);
        std::ostringstream out;
        const int status = framix::run_session(in, out, files);
        output_ = out.str();
        return status;
    }

    // The transcript with its recurring texts written short: <D> the directory of the file
    // named, <M> the menu prompt, <I> the index prompt, <F> the file-name prompt, <R> the range
    // error, <U> the unknown command.
    static std::string expand(std::string text, const std::string& database = "VeskPics.PDB",
                              const fs::path& path = {}) {
        std::stringbuf file(read_file(path.empty() ? fs::path(database) : path), std::ios::in);
        framix::db_stream db = framix::open_db_stream(file);
        std::ostringstream listing;
        const int count = framix::list_directory(db, database, listing);
        const std::pair<std::string, std::string> shorthands[] = {
            {"<D>", listing.str()},
            {"<M>", "Menu: e(x)tract (q)uit -> "},
            {"<I>", "Image to extract (0 to " + std::to_string(count - 1) + ")->  "},
            {"<F>", "File to write (e.g. picture.bmp) ->  "},
            {"<R>", "\nERROR:  Image out of range\n."},
            {"<U>", "Unknown command\n"}};
        for (const auto& [from, to] : shorthands)
            for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        return banner_and_prompt + text;
    }

    void expect_picture(const fs::path& file, int index, const std::string& database = "VeskPics.PDB") {
        EXPECT_EQ(read_file(file), fixture::expected_bmp(read_file(database), index)) << file;
    }

    fs::path folder_, previous_;
    std::string output_;
};

TEST_F(Session, OneLineRunsAWholeExtraction) {
    EXPECT_EQ(run("VeskPics.PDB\nx 2 out.bmp\nq\n"), 0);
    const std::string directory =
        "\n---------------------------------------------\n"
        "\n Directory of file VeskPics.PDB ( 5 records )\n\n"
        "    0: (20 bytes, 16 x 10)\n       Zero\n\n"
        "    1: (3200 bytes, 160 x 160)\n       One\n\n"
        "    2: (54 bytes, 33 x 9)\n       Two\n\n"
        "    3: (0 bytes, 0 x 0)\n       Three\n\n"
        "    4: (144 bytes, 40 x 24)\n       Four\n\n";
    EXPECT_EQ(output_, banner_and_prompt + directory + "Menu: e(x)tract (q)uit -> \n\n" +
                           "Image to extract (0 to 4)->  File to write (e.g. picture.bmp) ->  " +
                           "File out.bmp has been written (134 bytes).\n\n" + directory +
                           "Menu: e(x)tract (q)uit -> \n\n");
    expect_picture("out.bmp", 2);
}

struct script_case {
    const char* what;
    std::string replies;
    std::string transcript;  // after the database prompt, in the shorthand of `expand`
    std::vector<std::pair<std::string, int>> pictures_written;
};

class Script : public Session, public testing::WithParamInterface<script_case> {};

TEST_P(Script, GivesItsTranscript) {
    const script_case& c = GetParam();
    EXPECT_EQ(run(c.replies), 0) << c.what;
    EXPECT_EQ(output_, expand(c.transcript)) << c.what;
    for (const auto& [file, index] : c.pictures_written) expect_picture(file, index);
}

const std::string quit = "<D><M>\n\n";

std::string repeated(const std::string& text, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += text;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Script,
    testing::Values(
        script_case{"q", "VeskPics.PDB q", quit, {}},
        script_case{"Q", "VeskPics.PDB Q", quit, {}},
        script_case{"quit", "VeskPics.PDB quit", quit, {}},
        script_case{"QUIT", "VeskPics.PDB QUIT extra", quit, {}},
        script_case{"escape", "VeskPics.PDB \x1b", quit, {}},
        script_case{"word starting with escape", "VeskPics.PDB \x1b[A", quit, {}},
        script_case{"unknown commands", "VeskPics.PDB extract exit ? q",
                    "<D><M>\n\n<U><D><M>\n\n<U><D><M>\n\n<U>" + quit, {}},
        script_case{"every spelling of x", "VeskPics.PDB X 0 a.bmp xyz 1 b.bmp Xport 4 c.bmp q",
                    "<D><M>\n\n<I><F>File a.bmp has been written (102 bytes).\n\n"
                    "<D><M>\n\n<I><F>File b.bmp has been written (3262 bytes).\n\n"
                    "<D><M>\n\n<I><F>File c.bmp has been written (254 bytes).\n\n" + quit,
                    {{"a.bmp", 0}, {"b.bmp", 1}, {"c.bmp", 4}}},
        script_case{"out of range both ways", "VeskPics.PDB x -1 x 5 q",
                    "<D><M>\n\n<I><R><D><M>\n\n<I><R>" + quit, {}},
        script_case{"2abc picks 2 and writes abc", "VeskPics.PDB x 2abc q",
                    "<D><M>\n\n<I><F>File abc has been written (134 bytes).\n\n" + quit, {{"abc", 2}}},
        script_case{"output names starting with q", "VeskPics.PDB x 0 quick.bmp x 3 Q q",
                    "<D><M>\n\n<I><F>File quick.bmp has been written (102 bytes).\n\n"
                    "<D><M>\n\n<I><F>File Q has been written (62 bytes).\n\n" + quit,
                    {{"quick.bmp", 0}, {"Q", 3}}},
        script_case{"a blank in the file name", "VeskPics.PDB x 0 my file.bmp q",
                    "<D><M>\n\n<I><F>File my has been written (102 bytes).\n\n<D><M>\n\n<U>" + quit,
                    {{"my", 0}}},
        script_case{"CR LF line ends", "VeskPics.PDB\r\nx\r\n2\r\nout.bmp\r\nq\r\n",
                    "<D><M>\n\n<I><F>File out.bmp has been written (134 bytes).\n\n" + quit, {{"out.bmp", 2}}},
        script_case{"index of any length keeps its low 16 bits",
                    "VeskPics.PDB x 65536 zero.bmp x 65536000000000000002 two.bmp x -65535 one.bmp x 70000 q",
                    "<D><M>\n\n<I><F>File zero.bmp has been written (102 bytes).\n\n"
                    "<D><M>\n\n<I><F>File two.bmp has been written (134 bytes).\n\n"
                    "<D><M>\n\n<I><F>File one.bmp has been written (3262 bytes).\n\n"
                    "<D><M>\n\n<I><R>" + quit,
                    {{"zero.bmp", 0}, {"two.bmp", 2}, {"one.bmp", 1}}},
        script_case{"a name of 200 characters is held whole", "VeskPics.PDB x 0 " + std::string(200, 'n') + " q",
                    "<D><M>\n\n<I><F>File " + std::string(200, 'n') + " has been written (102 bytes).\n\n" + quit,
                    {{std::string(200, 'n'), 0}}},
        script_case{"numbers of a thousand digits",
                    "VeskPics.PDB x -" + std::string(1000, '9') + " one.bmp x " + std::string(1000, '0') +
                        "3 three.bmp x " + std::string(1000, '7') + " x " + repeated("1234567890", 100) + " q",
                    "<D><M>\n\n<I><F>File one.bmp has been written (3262 bytes).\n\n"
                    "<D><M>\n\n<I><F>File three.bmp has been written (62 bytes).\n\n"
                    "<D><M>\n\n<I><R><D><M>\n\n<I><R>" + quit,
                    {{"one.bmp", 1}, {"three.bmp", 3}}},
        script_case{"a command word of a megabyte", "VeskPics.PDB " + std::string(1 << 20, 'x'),
                    "<D><M>\n\n<I>\n", {}},
        script_case{"a word ends at a NUL inside it", std::string("VeskPics.PDB x 0 a\0b.bmp \0x q", 29),
                    "<D><M>\n\n<I><F>File a has been written (102 bytes).\n\n<D><M>\n\n<U>" + quit, {{"a", 0}}},
        // Text that is no number picks no picture and answers the next prompt; a sign is used up.
        script_case{"index that is no number", "VeskPics.PDB x abc x -yz x + q",
                    "<D><M>\n\n<I><R><D><M>\n\n<U><D><M>\n\n<I><R><D><M>\n\n<U><D><M>\n\n<I><R>" + quit, {}},
        // The input ends: the prompt's line is closed and the program ends as a quit does.
        script_case{"input ends at the menu", "VeskPics.PDB", "<D><M>\n", {}},
        script_case{"input ends after a command", "VeskPics.PDB Xyz 1 one.bmp\n\n  ",
                    "<D><M>\n\n<I><F>File one.bmp has been written (3262 bytes).\n\n<D><M>\n", {{"one.bmp", 1}}},
        script_case{"input ends at the index", "VeskPics.PDB x", "<D><M>\n\n<I>\n", {}},
        script_case{"input ends after a sign", "VeskPics.PDB x -", "<D><M>\n\n<I><R><D><M>\n", {}},
        script_case{"input ends at the file name", "VeskPics.PDB x 1 \t ", "<D><M>\n\n<I><F>\n", {}}),
    fixture::case_name());

TEST_F(Session, InputEndsAtTheDatabasePrompt) {
    for (const char* replies : {"", " \n\t\r\n"}) {
        EXPECT_EQ(run(replies), 0);
        EXPECT_EQ(output_, banner_and_prompt + "\n");
    }
}

TEST_F(Session, DatabaseThatCannotBeOpened) {
    const std::string long_name(300, 'd');
    for (const std::string& name : {std::string("nothere.pdb"), long_name, std::string(".")}) {
        EXPECT_EQ(run(name + " q"), 0);
        EXPECT_EQ(output_, banner_and_prompt + "\nERROR:  Couldn't find file " + name + ".\n");
    }
}

TEST_F(Session, DatabaseWithoutPictures) {
    write_file("Empty.PDB", fixture::make_database({}));
    EXPECT_EQ(run("Empty.PDB x 0 x -1 q"), 0);
    EXPECT_EQ(output_, expand("<D><M>\n\n<I><R><D><M>\n\n<I><R><D><M>\n\n", "Empty.PDB"));
    EXPECT_NE(output_.find("(0 to -1)->  "), std::string::npos);
}

TEST_F(Session, PictureWithANegativeSizeIsRefused) {
    std::string db = five_pictures();
    fixture::put_be16(db, fixture::record_offset(db, 2) + 24, 0xFFFF);
    write_file("Bad.PDB", db);
    write_file("keep.bmp", "precious");
    EXPECT_EQ(run("Bad.PDB x 2 keep.bmp q"), 0);
    EXPECT_EQ(output_, expand("<D><M>\n\n<I><F>Error! - Image 2 has an invalid size (33 x -1).\n<D><M>\n\n",
                              "Bad.PDB"));
    EXPECT_EQ(read_file("keep.bmp"), "precious");
}

// The number of the last of many descriptors opened at once: a descriptor left open takes a
// lower number, and moves this one up.
int highest_of_many_descriptors() {
    std::vector<int> opened;
    for (int i = 0; i < 32; ++i) opened.push_back(framix::open_database_file("VeskPics.PDB"));
    for (const int descriptor : opened) framix::close_descriptor(descriptor);
    return opened.back();
}

// The open database is never written over, by whatever name it is reached; each refusal closes
// what it opened.
TEST_F(Session, OutputThatNamesTheDatabaseIsRefused) {
    const int highest_before = highest_of_many_descriptors();
    fs::create_directory("sub");
    fs::create_hard_link("VeskPics.PDB", "link.PDB");
    const std::string before = read_file("VeskPics.PDB");
    const std::string absolute = (folder_ / "VeskPics.PDB").string();
    std::string transcript = "<D><M>\n\n";
    std::string replies = "VeskPics.PDB";
    for (const std::string& name : {std::string("VeskPics.PDB"), std::string("./VeskPics.PDB"),
                                    std::string("sub/../VeskPics.PDB"), absolute, std::string("link.PDB")}) {
        transcript += "<I><F>Error! - Can't write file " + name + ".\n<D><M>\n\n";
        replies += " x 0 " + name;
    }
    EXPECT_EQ(run(replies + " q"), 0);
    EXPECT_EQ(output_, expand(transcript));
    EXPECT_EQ(read_file("VeskPics.PDB"), before);
    EXPECT_EQ(highest_of_many_descriptors(), highest_before);
}

// What is still in the buffer at the close is written, with no flush before it, a last byte
// alone among it.
TEST(OutputFile, CloseWritesWhatIsBuffered) {
    const fs::path folder = fixture::make_temp_folder("framix-output-");
    const std::string name = (folder / "out.bmp").string();
    const framix::opened_output opened = framix::open_output_file(name);
    ASSERT_GE(opened.descriptor, 0);
    framix::output_file file(opened.descriptor);
    file.sputn("BM and", 6);
    EXPECT_EQ(file.sputn(nullptr, 0), 0);  // nothing, with no bytes to point at (an empty vector)
    file.sputn(" the rest", 9);
    file.pubsync();
    file.sputc('!');
    EXPECT_TRUE(file.close());
    EXPECT_EQ(read_file(name), "BM and the rest!");
    fs::remove_all(folder);
}

TEST_F(Session, OutputThatIsASymbolicLinkToTheDatabaseIsRefused) {
    std::error_code error;
    fs::create_symlink("VeskPics.PDB", "sym.PDB", error);
    if (error) GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
    const std::string before = read_file("VeskPics.PDB");
    EXPECT_EQ(run("VeskPics.PDB x 0 sym.PDB q"), 0);
    EXPECT_EQ(output_, expand("<D><M>\n\n<I><F>Error! - Can't write file sym.PDB.\n" + quit));
    EXPECT_EQ(read_file("VeskPics.PDB"), before);
}

// The database is known by the open file itself: renamed after it was opened, it is refused
// under its new name, and a new file under its old name is not it.
TEST_F(Session, DatabaseRenamedWhileOpenIsStillKnown) {
    const framix::session_files files = framix::disk_session_files();
    const auto database = files.open_database("VeskPics.PDB");
    ASSERT_TRUE(database);
    std::error_code error;
    fs::rename("VeskPics.PDB", "renamed.PDB", error);
    if (error) GTEST_SKIP() << "an open file cannot be renamed here: " << error.message();
    const std::string before = read_file("renamed.PDB");
    write_file("VeskPics.PDB", "a new file");
    EXPECT_EQ(files.output.create("renamed.PDB"), nullptr);
    const auto other = files.output.create("VeskPics.PDB");
    ASSERT_TRUE(other);
    EXPECT_TRUE(files.output.close(*other));
    EXPECT_EQ(read_file("VeskPics.PDB"), "");
    EXPECT_EQ(read_file("renamed.PDB"), before);
    EXPECT_TRUE(files.close_database(*database));
}

// Identities of two formats (Windows: a 128-bit id on one handle, a 64-bit index on another)
// say nothing about each other, so the output is not taken for another file than the database.
TEST(FileIdentity, OnlyOneFormatTellsFilesApart) {
    using kind = framix::file_identity::kind;
    framix::file_identity a{kind::file_id_128, 7, {1}}, b = a;
    EXPECT_FALSE(framix::surely_different(a, b));
    b.file[0] = 2;
    EXPECT_TRUE(framix::surely_different(a, b));
    b.format = kind::file_index_64;
    EXPECT_FALSE(framix::surely_different(a, b));
    b.file = a.file;
    EXPECT_FALSE(framix::surely_different(a, b));
}

// A file whose every write fails, as on a full disk.
class full_disk_file : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// The real file system, where /dev/full stands for a full disk; where there is no /dev/full
// (Windows), the file access gives a file whose writes fail under that name.
framix::session_files files_with_a_full_disk() {
    framix::session_files files = framix::disk_session_files();
    if (fs::exists("/dev/full")) return files;
    const auto create = files.output.create;
    const auto close = files.output.close;
    files.output.create = [create](const std::string& name) -> std::unique_ptr<std::streambuf> {
        if (name == "/dev/full") return std::make_unique<full_disk_file>();
        return create(name);
    };
    files.output.close = [close](std::streambuf& file) {
        return dynamic_cast<full_disk_file*>(&file) != nullptr || close(file);
    };
    return files;
}

TEST_F(Session, OutputThatCannotBeWritten) {
    std::string transcript = "<D><M>\n\n";
    for (const char* name : {"nodir/out.bmp", "/dev/full", "."})
        transcript += "<I><F>Error! - Can't write file " + std::string(name) + ".\n<D><M>\n\n";
    EXPECT_EQ(run("VeskPics.PDB x 1 nodir/out.bmp x 1 /dev/full x 1 . q", files_with_a_full_disk()), 0);
    EXPECT_EQ(output_, expand(transcript));
}

// Replies are UTF-8: the names typed are the files opened and written, and the transcript
// shows them as typed.
TEST_F(Session, NamesAsTypedInUtf8) {
    fs::copy_file("VeskPics.PDB", fs::path(u8"Bilder-\u00e9.PDB"));
    const std::string database = "Bilder-\xC3\xA9.PDB", output = "caf\xC3\xA9-\xE5\x9B\xBE.bmp";
    EXPECT_EQ(run(database + " x 1 " + output + " q"), 0);
    EXPECT_EQ(output_, expand("<D><M>\n\n<I><F>File " + output + " has been written (3262 bytes).\n\n" + quit,
                              database, "VeskPics.PDB"));
    expect_picture(fs::path(u8"caf\u00e9-\u56fe.bmp"), 1);
}

// UTF-16 LE bytes of UTF-8 text, as Windows PowerShell 5.1's `>` writes a file, after its mark.
std::string utf16le(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (char32_t c : framix::code_points_of(text)) {
        const auto unit = [&bytes](char32_t u) {
            bytes.push_back(static_cast<char>(u & 0xFF));
            bytes.push_back(static_cast<char>(u >> 8));
        };
        if (c < 0x10000) {
            unit(c);
        } else {
            c -= 0x10000;
            unit(0xD800 + (c >> 10));
            unit(0xDC00 + (c & 0x3FF));
        }
    }
    return bytes;
}

// A byte-order mark at the very start of the replies: UTF-8's is skipped, and after UTF-16 LE's
// the replies are the same as typed. Anywhere else, or begun and not finished, it is part of a
// reply, and so is UTF-16 BE's, which no Windows tool writes.
TEST(SessionReplies, AMarkAtTheStart) {
    struct marked {
        const char* what;
        std::string replies;
        std::string database_name;  // the name the session opened, or "" when none
        std::string transcript_holds;
    };
    const std::string picture = "\xF0\x9F\x96\xBC\xC3\xA9.bmp";  // 🖼é.bmp, a surrogate pair in UTF-16
    const marked cases[] = {
        {"UTF-8's", "\xEF\xBB\xBF" "db.PDB q", "db.PDB", "Directory of file db.PDB ("},
        {"UTF-16 LE's", utf16le("db.PDB x 0 " + picture + " q"), "db.PDB", "File " + picture + " has been written"},
        {"UTF-16 LE's, lines ended by CR LF", utf16le("db.PDB\r\nx\r\n0\r\nout.bmp\r\nq\r\n"), "db.PDB",
         "File out.bmp has been written"},
        {"UTF-8's before a name of its own", "\xEF\xBB\xBF\xEF\xBB\xBF" "db.PDB q", "",
         "Couldn't find file \xEF\xBB\xBF" "db.PDB."},
        {"UTF-8's later", "db.PDB \xEF\xBB\xBFq", "db.PDB", "Unknown command"},
        {"UTF-8's begun only", "\xEF\xBB" "db.PDB q", "", "Couldn't find file \xEF\xBB" "db.PDB."},
        {"UTF-8's first byte only", "\xEF" "db.PDB q", "", "Couldn't find file \xEF" "db.PDB."},
        {"UTF-16 LE's first byte only", "\xFF" "db.PDB q", "", "Couldn't find file \xFF" "db.PDB."},
        {"UTF-16 BE's", "\xFE\xFF" "db.PDB q", "", "Couldn't find file \xFE\xFF" "db.PDB."},
        {"UTF-16 LE's before surrogates alone and a byte alone", utf16le("a") + std::string("\x00\xD8" "b\x00\x00\xDC" "c", 7),
         "", "Couldn't find file a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD."},
        // A high surrogate that the input ends after is U+FFFD still, not nothing.
        {"UTF-16 LE's before a high surrogate at the end", utf16le("a") + std::string("\x3D\xD8", 2), "",
         "Couldn't find file a\xEF\xBF\xBD."},
        // Each surrogate at the edges of its range: a high one before U+E000, two low ones, the
        // last low one alone, and the last pair, U+10FFFF.
        {"UTF-16 LE's before surrogates at their edges",
         utf16le("a") + std::string("\x00\xD8\x00\xE0\x00\xDC\x01\xDC\xFF\xDF\xFF\xDB\xFF\xDF", 14), "",
         "Couldn't find file a\xEF\xBF\xBD\xEE\x80\x80\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xF4\x8F\xBF\xBF."},
        // U+0000 ends a reply's text, as a NUL byte does: the x after it is no command.
        {"UTF-16 LE's before a NUL inside a reply", utf16le("db.PDB") + std::string("\0\0", 2) + utf16le("x 0 out.bmp q").substr(2),
         "db.PDB", "Unknown command\n"},
    };
    for (const marked& c : cases) {
        fixture::memory_disk disk;
        disk.files["db.PDB"] = fixture::make_database({patterned("One", 16, 2)});
        std::istringstream in(c.replies);
        std::ostringstream out;
        EXPECT_EQ(framix::run_session(in, out, fixture::memory_files(disk)), 0) << c.what;
        EXPECT_EQ(disk.open_database, c.database_name) << c.what;
        EXPECT_NE(out.str().find(c.transcript_holds), std::string::npos) << c.what << "\n" << out.str();
    }
}

TEST_F(Session, ReplyOfAMegabyteIsHeldWhole) {
    const std::string huge(1 << 20, 'd');
    EXPECT_EQ(run(huge), 0);
    EXPECT_EQ(output_, banner_and_prompt + "\nERROR:  Couldn't find file " + huge + ".\n");
    EXPECT_EQ(run("VeskPics.PDB x 1 " + huge + " q"), 0);
    EXPECT_EQ(output_, expand("<D><M>\n\n<I><F>Error! - Can't write file " + huge + ".\n" + quit));
}

// Whitespace, q, Q and escape, x and X, and everything else, each byte value as a command.
TEST_F(Session, EveryByteAsACommand) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool space = c == ' ' || (c >= '\t' && c <= '\r');
        std::string turn = "<D><M>\n\n<U>";
        if (space || c == 'q' || c == 'Q' || c == '\x1b') turn = "";
        if (c == 'x' || c == 'X') turn = "<D><M>\n\n<I><R>";  // q is no number: out of range, then quits
        EXPECT_EQ(run("VeskPics.PDB " + std::string(1, c) + " q"), 0) << "byte " << b;
        EXPECT_EQ(output_, expand(turn + quit)) << "byte " << b;
    }
}

// Cut anywhere, the input still ends the session; cut between replies, the session has said
// what the whole script says up to that point, then closes the prompt's line.
TEST_F(Session, InputMayEndAnywhere) {
    const std::string script = "VeskPics.PDB x 2 out.bmp X -1 Xq 3\r\n\x1b";
    ASSERT_EQ(run(script), 0);
    const std::string whole = output_;
    for (std::size_t n = 0; n < script.size(); ++n) {
        EXPECT_EQ(run(script.substr(0, n)), 0) << n;
        ASSERT_FALSE(output_.empty());
        EXPECT_EQ(output_.back(), '\n') << n;
        if (n > 0 && std::isspace(static_cast<unsigned char>(script[n - 1]))) {
            EXPECT_EQ(whole.substr(0, output_.size() - 1), output_.substr(0, output_.size() - 1)) << n;
        }
    }
}

// A screen behind an output buffer of its own: text shows only once it is flushed (or once the
// buffer fills, as a terminal's does).
class screen : public std::streambuf {
public:
    std::string shown;
    screen() { setp(buffer_, buffer_ + sizeof buffer_); }
    bool holds_unshown_text() const { return pptr() != pbase(); }

protected:
    int sync() override {
        shown.append(pbase(), pptr());
        setp(buffer_, buffer_ + sizeof buffer_);
        return 0;
    }
    int_type overflow(int_type c) override {
        sync();
        if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

private:
    char buffer_[1 << 16];
};

// A person typing one reply at a time: each arrives only when the dialogue waits for more
// input, and what the screen showed at that moment is noted.
class typist : public std::streambuf {
public:
    typist(std::vector<std::string> replies, const screen& s) : replies_(std::move(replies)), screen_(s) {}
    std::vector<std::string> seen_at_wait;
    bool waited_with_unshown_text = false;
    std::function<void(std::size_t reply)> before_reply = [](std::size_t) {};

protected:
    int_type underflow() override {
        if (next_ == replies_.size()) return traits_type::eof();
        seen_at_wait.push_back(screen_.shown);
        waited_with_unshown_text |= screen_.holds_unshown_text();
        before_reply(next_);
        std::string& reply = replies_[next_++];
        setg(reply.data(), reply.data(), reply.data() + reply.size());
        return traits_type::to_int_type(reply[0]);
    }

private:
    std::vector<std::string> replies_;
    std::size_t next_ = 0;
    const screen& screen_;
};

// Every prompt is on the screen before the dialogue waits for its reply.
TEST_F(Session, EachPromptIsShownBeforeItsReplyIsAwaited) {
    screen s;
    typist t({"VeskPics.PDB\n", "x\n", "1\n", "out.bmp\n", "q\n"}, s);
    std::istream in(&t);
    std::ostream out(&s);
    EXPECT_EQ(framix::run_session(in, out, framix::disk_session_files()), 0);
    EXPECT_FALSE(t.waited_with_unshown_text);
    const std::string prompts[] = {"Enter Working Database file (e.g. VeskPics.PDB) -> ", "Menu: e(x)tract (q)uit -> ",
                                   "Image to extract (0 to 4)->  ", "File to write (e.g. picture.bmp) ->  ",
                                   "has been written (3262 bytes).\n\n" + expand("<D><M>").substr(banner_and_prompt.size())};
    ASSERT_EQ(t.seen_at_wait.size(), std::size(prompts));
    for (std::size_t i = 0; i < std::size(prompts); ++i) {
        const std::string& seen = t.seen_at_wait[i];
        EXPECT_TRUE(seen.size() >= prompts[i].size() && seen.ends_with(prompts[i])) << "wait " << i << ":\n" << seen;
    }
    EXPECT_TRUE(t.seen_at_wait[0].starts_with(banner_and_prompt));
}

// The database rewritten in place after it was listed: the export copies the new bytes, also
// from a window past the first that the listing left filled with the old ones.
TEST_F(Session, DatabaseRewrittenBetweenListingAndExport) {
    const auto version = [](const char* name, int width) {
        std::vector<fixture::picture> pictures;
        for (int i = 0; i < 64; ++i) pictures.push_back(patterned(name + std::to_string(i), width, 160));
        return fixture::make_database(pictures);
    };
    const std::string before = version("old", 160), after = version("new", 150);
    ASSERT_EQ(before.size(), after.size());
    ASSERT_GT(fixture::record_offset(after, 50), 2 * 64 * 1024u);
    write_file("VeskPics.PDB", before);
    screen s;
    typist t({"VeskPics.PDB\n", "x\n", "50\n", "out.bmp\n", "q\n"}, s);
    t.before_reply = [&after](std::size_t reply) {
        if (reply != 3) return;
        std::fstream file("VeskPics.PDB", std::ios::in | std::ios::out | std::ios::binary);
        file << after;  // the same file, not a new one under its name
    };
    std::istream in(&t);
    std::ostream out(&s);
    EXPECT_EQ(framix::run_session(in, out, framix::disk_session_files()), 0);
    EXPECT_NE(s.shown.find("old50"), std::string::npos);
    EXPECT_NE(s.shown.find("new50"), std::string::npos);
    EXPECT_EQ(read_file("out.bmp"), fixture::expected_bmp(after, 50));
}

// Another process swaps the output's name between a plain file and a link to the database
// while exports run: whichever the name reaches when it is opened, the database stays whole.
TEST_F(Session, OutputNameSwappedWithALinkToTheDatabase) {
    const std::string before = read_file("VeskPics.PDB");
    std::error_code error;
    fs::create_symlink("VeskPics.PDB", "probe", error);
    const bool symbolic = !error;  // else (wine) a hard link, another name of the same file
    fs::remove("probe", error);
    std::atomic<bool> stop = false;
    std::atomic<int> swaps = 0;
    std::thread swapper([&] {
        std::error_code ignored;
        while (!stop) {
            if (symbolic)
                fs::create_symlink("VeskPics.PDB", "next-link", ignored);
            else
                fs::create_hard_link("VeskPics.PDB", "next-link", ignored);
            fs::rename("next-link", "out.bmp", ignored);
            write_file("next-plain", "plain");
            fs::rename("next-plain", "out.bmp", ignored);
            ++swaps;
        }
    });
    std::string replies = "VeskPics.PDB";
    for (int i = 0; i < 200; ++i) replies += " x 3 out.bmp";
    int written = 0, refused = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
        run(replies + " q");
        written += count_of(output_, "File out.bmp has been written (62 bytes).");
        refused += count_of(output_, "Error! - Can't write file out.bmp.");
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(read_file("VeskPics.PDB"), before) << written << " written, " << refused << " refused";
    EXPECT_GT(swaps, 0);
    std::cout << swaps << " swaps; " << written << " exports written, " << refused << " refused\n";
}

// Closing the database is what the exit status reports.
TEST(SessionExit, FailedCloseGivesMinusOne) {
    fixture::memory_disk disk;
    disk.files["db"] = fixture::make_database({});
    framix::session_files files = fixture::memory_files(disk);
    files.close_database = [](std::streambuf&) { return false; };
    std::istringstream in("db q");
    std::ostringstream out;
    EXPECT_EQ(framix::run_session(in, out, files), -1);
    // The program exits with it as 255 on every system, as DOS did.
    EXPECT_EQ(framix::exit_status(-1), 255);
    EXPECT_EQ(framix::exit_status(0), 0);
}

}  // namespace
