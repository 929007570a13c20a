// framix-export run in-process: over files in memory (every failure the system can give, and
// hostile databases), and over the real file system (the refusals made on open files).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "bitmap/png.h"
#include "command/export.h"
#include "deflate/deflate.h"
#include "console/session.h"
#include "memory_files.h"
#include "names_table.h"
#include "oracle.h"
#include "pdb_builder.h"
#include "program/real_export.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using fixture::patterned;

// Files, folders and failures in memory. A name in `unwritable` cannot be created, one in
// `failing_close` is written but its close fails; folders are made by `make_folder` alone.
struct memory_export_disk {
    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    std::set<std::string> unwritable, failing_close;
    bool database_close_fails = false;
    std::map<const std::streambuf*, std::string> being_written;
};

framix::export_files memory_export_files(memory_export_disk& disk) {
    framix::export_files f;
    f.open_database = [&disk](const std::string& name, std::string& failure) -> std::unique_ptr<std::streambuf> {
        const auto found = disk.files.find(name);
        if (found == disk.files.end()) {
            failure = "No such file or directory";
            return nullptr;
        }
        return std::make_unique<std::stringbuf>(found->second, std::ios::in | std::ios::binary);
    };
    f.close_database = [&disk](std::streambuf&) { return !disk.database_close_fails; };
    f.make_folder = [&disk](const std::string& name, std::string& failure) {
        if (disk.files.count(name)) {
            failure = "File exists";
            return false;
        }
        disk.folders.insert(name);
        return true;
    };
    f.create = [&disk](const std::string& name, bool write_over, std::string& failure)
        -> std::unique_ptr<std::streambuf> {
        if (disk.unwritable.count(name)) {
            failure = "No space left on device";
            return nullptr;
        }
        if (disk.files.count(name) && !write_over) {
            failure = "File exists";
            return nullptr;
        }
        auto file = std::make_unique<std::stringbuf>(std::ios::out | std::ios::binary);
        disk.being_written[file.get()] = name;
        return file;
    };
    f.close = [&disk](std::streambuf& file, std::string& failure) {
        const std::string name = disk.being_written.at(&file);
        disk.files[name] = static_cast<std::stringbuf&>(file).str();
        disk.being_written.erase(&file);
        if (!disk.failing_close.count(name)) return true;
        failure = "Input/output error";
        return false;
    };
    f.folder_part_length = [](const std::string& path) {
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? std::size_t{0} : slash + 1;
    };
    f.path_in_folder = [](const std::string& folder, const std::string& name) {
        return folder.empty() ? name : folder.back() == '/' ? folder + name : folder + "/" + name;
    };
    return f;
}

struct ran {
    int status = 0;
    std::string out, errors;
};

ran run_export(const std::vector<std::string>& arguments, const framix::export_files& files, bool progress = false) {
    std::ostringstream out, errors;
    ran r;
    r.status = framix::run_export(arguments, {out, errors, progress}, files);
    r.out = out.str();
    r.errors = errors.str();
    return r;
}

// What the dialogue writes for picture `index` of `database`, asked for as a user would.
std::string dialogue_writes(const std::string& database, int index) {
    fixture::memory_disk disk;
    disk.files["db"] = database;
    std::istringstream replies("db x " + std::to_string(index) + " out.bmp q");
    std::ostringstream transcript;
    framix::run_session(replies, transcript, fixture::memory_files(disk));
    return disk.files.count("out.bmp") ? disk.files.at("out.bmp") : "(nothing written)";
}

// Rows with and without fill, no rows at all, a name to be made safe and a name of nothing.
std::string mixed_pictures() {
    return fixture::make_database({patterned("Zero", 16, 10), patterned("One", 160, 160), patterned("a/b:c", 33, 9),
                                   patterned("", 0, 0), patterned("CON", 40, 24), patterned("Zero", 17, 3)});
}

TEST(ExportProgram, WritesEveryPictureAsTheDialogueWritesIt) {
    memory_export_disk disk;
    const std::string db = mixed_pictures();
    disk.files["backup/VeskPics.PDB"] = db;
    const ran r = run_export({"backup/VeskPics.PDB"}, memory_export_files(disk));
    EXPECT_EQ(r.status, framix::export_all_written);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.out, "backup/VeskPics.PDB: 6 of 6 pictures written into backup/VeskPics\n");
    const std::vector<std::string> names = {"0-Zero.bmp", "1-One.bmp", "2-a_b_c.bmp", "3-picture-3.bmp",
                                            "4-CON_.bmp", "5-Zero.bmp"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string path = "backup/VeskPics/" + names[i];
        ASSERT_TRUE(disk.files.count(path)) << path;
        EXPECT_EQ(disk.files.at(path), dialogue_writes(db, static_cast<int>(i))) << path;
        EXPECT_EQ(disk.files.at(path), fixture::expected_bmp(db, static_cast<int>(i))) << path;
    }
    EXPECT_EQ(disk.files.size(), 1 + names.size());
    EXPECT_EQ(disk.folders, std::set<std::string>{"backup/VeskPics"});
}

// The core's PNG of picture `index`, as the page saves it.
std::string core_png(const std::string& database, int index, const framix::png_choice& choice) {
    std::stringbuf file(database, std::ios::in | std::ios::binary);
    framix::db_stream db = framix::open_db_stream(file);
    std::ostringstream png(std::ios::binary);
    framix::deflater d;
    framix::write_png(png, db, framix::read_picture_header(db, static_cast<std::int16_t>(index)), choice, d);
    return png.str();
}

// One deflater through every picture, each PNG the core's as the page makes it alone; a picture
// of no pixels makes no PNG, and says so in the core's words.
TEST(ExportProgram, WritesEveryPictureAsTheCoresPng) {
    const std::string db = mixed_pictures();
    const std::pair<std::vector<std::string>, framix::png_choice> choices[] = {
        {{"--png"}, {1, framix::png_colours::handheld}},
        {{"--png", "--scale", "3", "--colours=black-on-transparent"}, {3, framix::png_colours::black_on_transparent}},
        {{"--colours", "black-on-white", "--scale=8", "--png"}, {8, framix::png_colours::black_on_white}}};
    for (const auto& [options, choice] : choices) {
        memory_export_disk disk;
        disk.files["VeskPics.PDB"] = db;
        std::vector<std::string> arguments = options;
        arguments.push_back("VeskPics.PDB");
        const ran r = run_export(arguments, memory_export_files(disk));
        EXPECT_EQ(r.status, framix::export_some_failed) << options.back();
        EXPECT_EQ(r.errors, "framix-export: VeskPics.PDB: " + framix::png_refusal(framix::picture_header{}, 3) + "\n");
        EXPECT_EQ(r.out, "VeskPics.PDB: 5 of 6 pictures written into VeskPics\n");
        const std::vector<std::pair<int, std::string>> names = {
            {0, "0-Zero.png"}, {1, "1-One.png"}, {2, "2-a_b_c.png"}, {4, "4-CON_.png"}, {5, "5-Zero.png"}};
        for (const auto& [index, name] : names) {
            ASSERT_TRUE(disk.files.count("VeskPics/" + name)) << name;
            EXPECT_EQ(disk.files.at("VeskPics/" + name), core_png(db, index, choice)) << name << " " << options.back();
        }
        EXPECT_EQ(disk.files.size(), 1 + names.size());
    }
}

// Each picture's file named by the core's rule, in the user's language, as the shared cases
// say the page and every front end names it (tests/cases/names.tsv).
TEST(ExportProgram, NamesEachPictureByTheSharedCases) {
    const auto cases = fixture::name_cases();
    std::vector<fixture::picture> pictures;
    for (const auto& c : cases) pictures.push_back(patterned(c.at("stored"), 8, 1));
    const std::pair<framix::code_page, std::string> languages[] = {{framix::code_page::windows_1252, "zip_english"},
                                                                   {framix::code_page::shift_jis, "zip_japanese"}};
    for (const auto& [page, column] : languages) {
        memory_export_disk disk;
        disk.files["names.pdb"] = fixture::make_database(pictures);
        std::ostringstream out, errors;
        const framix::export_console console{out, errors, false, framix::name_display::as_stored, page};
        EXPECT_EQ(framix::run_export({"names.pdb"}, console, memory_export_files(disk)), framix::export_all_written)
            << errors.str();
        for (const auto& c : cases) {
            EXPECT_TRUE(disk.files.count("names/" + c.at(column))) << c.at("what") << ": " << c.at(column);
        }
        EXPECT_EQ(disk.files.size(), cases.size() + 1) << column;
    }
}

// Indices take as many digits as the record count, so that the files sort as the pictures do.
TEST(ExportProgram, PadsTheIndexToTheCountsWidth) {
    const std::pair<int, std::vector<std::string>> cases[] = {
        {1, {"0-p.bmp"}},
        {9, {"0-p.bmp", "8-p.bmp"}},
        {10, {"00-p.bmp", "09-p.bmp"}},
        {100, {"000-p.bmp", "099-p.bmp"}}};
    for (const auto& [count, expected] : cases) {
        memory_export_disk disk;
        disk.files["d.pdb"] = fixture::make_database(std::vector<fixture::picture>(count, patterned("p", 8, 1)));
        EXPECT_EQ(run_export({"d.pdb"}, memory_export_files(disk)).status, framix::export_all_written);
        for (const std::string& name : expected) EXPECT_TRUE(disk.files.count("d/" + name)) << count << " " << name;
        EXPECT_EQ(disk.files.size(), static_cast<std::size_t>(count) + 1) << count;
    }
}

// The folder beside a database is named by the core's rule for names, as any file is: never the
// database's own folder nor its parent, no device, nothing that hides or pretends.
TEST(ExportProgram, MakesAFolderNamedAfterTheDatabaseBesideIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"VeskPics.PDB", "VeskPics"},     {"in/a/b.pdb", "in/a/b"},         {"notes", "notes-pictures"},
        {".pdb", "pdb-pictures"},         {"a.pdb.PDB", "a.pdb"},           {"x.Pdb", "x"},
        {"dir/notes.txt", "dir/notes.txt-pictures"},                        {"..PDB", "pictures"},
        {"l/sub/...PDB", "l/sub/pictures"}, {"aux.PDB", "aux_"},            {"d/ x.PDB", "d/x"},
        {"x..PDB", "x"},                  {"evil\u202Egnp.PDB", "evilgnp"}, {"\t\x1B[2J.pdb", "[2J"},
        {"caf\xE9.pdb", "caf\u00E9"},     {"con .PDB", "con_"}};
    for (const auto& [database, folder] : cases) {
        memory_export_disk disk;
        disk.files[database] = mixed_pictures();
        const ran r = run_export({database}, memory_export_files(disk));
        EXPECT_EQ(disk.folders, std::set<std::string>{folder}) << database;
        EXPECT_TRUE(disk.files.count(folder + "/1-One.bmp")) << database;
        EXPECT_EQ(r.out, database + ": 6 of 6 pictures written into " + folder + "\n");
    }
}

// Two databases in one folder whose folders would be one, in any case: the second has a folder of
// its own, as in the page's zip of several, and nothing of either is lost.
TEST(ExportProgram, GivesTwoDatabasesBesideEachOtherTwoFolders) {
    memory_export_disk disk;
    disk.files["d/Pics.PDB"] = fixture::make_database({patterned("Untitled", 8, 1)});
    disk.files["d/Pics.pdb"] = fixture::make_database({patterned("Untitled", 9, 1)});
    disk.files["d/pics"] = disk.files["e/Pics.PDB"] = fixture::make_database({patterned("Untitled", 10, 1)});
    const ran r = run_export({"--force", "d/Pics.PDB", "d/Pics.pdb", "d/pics", "e/Pics.PDB"}, memory_export_files(disk));
    EXPECT_EQ(r.status, framix::export_all_written) << r.errors;
    EXPECT_EQ(r.out, "d/Pics.PDB: 1 of 1 pictures written into d/Pics\n"
                     "d/Pics.pdb: 1 of 1 pictures written into d/Pics (2)\n"
                     "d/pics: 1 of 1 pictures written into d/pics-pictures\n"
                     "e/Pics.PDB: 1 of 1 pictures written into e/Pics\n");
    EXPECT_EQ(disk.folders, (std::set<std::string>{"d/Pics", "d/Pics (2)", "d/pics-pictures", "e/Pics"}));
    EXPECT_EQ(disk.files.at("d/Pics/0-Untitled.bmp"), fixture::expected_bmp(disk.files.at("d/Pics.PDB"), 0));
    EXPECT_EQ(disk.files.at("d/Pics (2)/0-Untitled.bmp"), fixture::expected_bmp(disk.files.at("d/Pics.pdb"), 0));
}

// With --into DIR, one database goes into DIR itself, and each of several into a folder of its
// own in DIR, named as the page's zip of several names its folders: two of one name, in any
// case, apart. With --force, no picture of one is written over by another's.
TEST(ExportProgram, GivesEachOfSeveralDatabasesAFolderInTheFolderGiven) {
    memory_export_disk disk;
    disk.files["a/A.PDB"] = fixture::make_database({patterned("Untitled", 8, 1), patterned("One", 8, 2)});
    disk.files["b/A.PDB"] = fixture::make_database({patterned("Untitled", 9, 1), patterned("One", 9, 2)});
    disk.files["a.pdb"] = fixture::make_database({patterned("Untitled", 10, 1)});
    disk.files["notes"] = fixture::make_database({patterned("Untitled", 11, 1)});
    const ran r =
        run_export({"--force", "--into", "out", "a/A.PDB", "b/A.PDB", "a.pdb", "notes"}, memory_export_files(disk));
    EXPECT_EQ(r.status, framix::export_all_written) << r.errors;
    EXPECT_EQ(r.out, "a/A.PDB: 2 of 2 pictures written into out/A\n"
                     "b/A.PDB: 2 of 2 pictures written into out/A (2)\n"
                     "a.pdb: 1 of 1 pictures written into out/a (3)\n"
                     "notes: 1 of 1 pictures written into out/notes\n");
    const std::pair<std::string, std::string> written[] = {
        {"out/A/0-Untitled.bmp", "a/A.PDB"}, {"out/A/1-One.bmp", "a/A.PDB"},     {"out/A (2)/0-Untitled.bmp", "b/A.PDB"},
        {"out/A (2)/1-One.bmp", "b/A.PDB"},  {"out/a (3)/0-Untitled.bmp", "a.pdb"}, {"out/notes/0-Untitled.bmp", "notes"}};
    for (const auto& [file, database] : written) {
        ASSERT_TRUE(disk.files.count(file)) << file;
        EXPECT_EQ(disk.files.at(file), fixture::expected_bmp(disk.files.at(database), file.ends_with("One.bmp")))
            << file;
    }
    EXPECT_EQ(disk.files.size(), 4 + std::size(written));
    EXPECT_EQ(disk.folders, (std::set<std::string>{"out", "out/A", "out/A (2)", "out/a (3)", "out/notes"}));

    memory_export_disk one;
    one.files["a.pdb"] = fixture::make_database({patterned("A", 8, 1)});
    EXPECT_EQ(run_export({"--into", "out", "a.pdb"}, memory_export_files(one)).status, framix::export_all_written);
    EXPECT_EQ(one.folders, std::set<std::string>{"out"});
    EXPECT_TRUE(one.files.count("out/0-A.bmp"));

    // The last --into counts, for all.
    memory_export_disk two;
    two.files["a.pdb"] = fixture::make_database({patterned("A", 8, 1)});
    two.files["b.pdb"] = fixture::make_database({patterned("B", 8, 1)});
    EXPECT_EQ(run_export({"--into", "out", "a.pdb", "--into=pictures", "b.pdb"}, memory_export_files(two)).status, 0);
    EXPECT_EQ(two.folders, (std::set<std::string>{"pictures", "pictures/a", "pictures/b"}));
    EXPECT_TRUE(two.files.count("pictures/a/0-A.bmp") && two.files.count("pictures/b/0-B.bmp"));
}

// A file that is there is left as it is, unless --force; the others are still written.
TEST(ExportProgram, WritesOverNothingWithoutForce) {
    memory_export_disk disk;
    disk.files["VeskPics.PDB"] = mixed_pictures();
    disk.files["VeskPics/1-One.bmp"] = "mine";
    const ran refused = run_export({"VeskPics.PDB"}, memory_export_files(disk));
    EXPECT_EQ(refused.status, framix::export_some_failed);
    EXPECT_EQ(refused.errors, "framix-export: VeskPics/1-One.bmp: File exists\n");
    EXPECT_EQ(refused.out, "VeskPics.PDB: 5 of 6 pictures written into VeskPics\n");
    EXPECT_EQ(disk.files.at("VeskPics/1-One.bmp"), "mine");
    EXPECT_TRUE(disk.files.count("VeskPics/2-a_b_c.bmp"));

    const ran forced = run_export({"--force", "VeskPics.PDB"}, memory_export_files(disk));
    EXPECT_EQ(forced.status, framix::export_all_written);
    EXPECT_EQ(forced.errors, "");
    EXPECT_EQ(disk.files.at("VeskPics/1-One.bmp"), fixture::expected_bmp(disk.files.at("VeskPics.PDB"), 1));
}

TEST(ExportProgram, ReportsEveryFailureOnItsOwnLineAndGoesOn) {
    memory_export_disk disk;
    std::string damaged = mixed_pictures();
    fixture::put_be16(damaged, fixture::record_offset(damaged, 2) + 22, 0xFFFE);  // width -2
    disk.files["a.pdb"] = damaged;
    disk.files["b.pdb"] = mixed_pictures();
    disk.files["c.pdb"] = std::string(77, '\0');  // too short for a record count: -1
    disk.unwritable = {"a/0-Zero.bmp"};
    disk.failing_close = {"a/4-CON_.bmp"};
    const ran r = run_export({"a.pdb", "missing.pdb", "c.pdb", "b.pdb"}, memory_export_files(disk));
    EXPECT_EQ(r.status, framix::export_some_failed);
    EXPECT_EQ(r.errors,
              "framix-export: a/0-Zero.bmp: No space left on device\n"
              "framix-export: a.pdb: Error! - Image 2 has an invalid size (-2 x 9).\n"
              "framix-export: a/4-CON_.bmp: Input/output error\n"
              "framix-export: missing.pdb: No such file or directory\n"
              "framix-export: c.pdb: No picture database: its record count is -1\n");
    EXPECT_EQ(r.out, "a.pdb: 3 of 6 pictures written into a\nb.pdb: 6 of 6 pictures written into b\n");
    EXPECT_EQ(disk.folders, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(disk.files.count("a/2-a_b_c.bmp"), 0u);
    EXPECT_EQ(disk.files.at("a/5-Zero.bmp"), fixture::expected_bmp(damaged, 5));
}

TEST(ExportProgram, AFailedCloseOfTheDatabaseIsAFailure) {
    memory_export_disk disk;
    disk.files["a.pdb"] = mixed_pictures();
    disk.database_close_fails = true;
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"a.pdb"}, {"--list", "a.pdb"}}) {
        const ran r = run_export(arguments, memory_export_files(disk));
        EXPECT_EQ(r.status, framix::export_some_failed) << arguments[0];
        EXPECT_EQ(r.errors, "framix-export: a.pdb: Failed to close\n") << arguments[0];
        disk.folders.clear();
        disk.files = {{"a.pdb", mixed_pictures()}};
    }
}

TEST(ExportProgram, AFolderThatCannotBeMadeWritesNothing) {
    memory_export_disk disk;
    disk.files["a.pdb"] = mixed_pictures();
    disk.files["a"] = "a file";
    const ran r = run_export({"a.pdb"}, memory_export_files(disk));
    EXPECT_EQ(r.status, framix::export_some_failed);
    EXPECT_EQ(r.errors, "framix-export: a: File exists\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(disk.files.size(), 2u);
}

// However few its pictures, a database whose folder cannot be made is a failure: the folder beside
// it, the folder given with --into that holds several databases' folders, or its own in that.
TEST(ExportProgram, AFolderThatCannotBeMadeFailsEveryDatabaseInIt) {
    const struct {
        std::vector<std::string> arguments;
        std::string file, errors;
        std::size_t files;
    } cases[] = {
        {{"a.pdb"}, "a", "framix-export: a: File exists\n", 3},
        {{"--into", "d", "a.pdb", "b.pdb"}, "d", "framix-export: d: File exists\nframix-export: d: File exists\n", 3},
        {{"--into", "d", "a.pdb", "b.pdb"}, "d/b", "framix-export: d/b: File exists\n", 4},
    };
    for (const auto& c : cases) {
        memory_export_disk disk;
        disk.files["a.pdb"] = fixture::make_database({patterned("A", 8, 1)});
        disk.files["b.pdb"] = fixture::make_database({patterned("B", 8, 1)});
        disk.files[c.file] = "a file";
        const ran r = run_export(c.arguments, memory_export_files(disk));
        EXPECT_EQ(r.status, framix::export_some_failed) << c.file;
        EXPECT_EQ(r.errors, c.errors) << c.file;
        EXPECT_EQ(disk.files.size(), c.files) << c.file;
        EXPECT_EQ(disk.files.at(c.file), "a file");
    }
}

TEST(ExportProgram, ListsTheDirectoryAsTheDialogueDoesAndWritesNothing) {
    memory_export_disk disk;
    const std::string db = mixed_pictures() + "\x1b]0;title\x07";
    disk.files["a.pdb"] = db;
    disk.files["b.pdb"] = fixture::make_database({patterned("tab\there", 8, 1)});
    const ran r = run_export({"--list", "a.pdb", "b.pdb"}, memory_export_files(disk));
    EXPECT_EQ(r.status, framix::export_all_written);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.out, fixture::oracle_listing(db, "a.pdb") + fixture::oracle_listing(disk.files.at("b.pdb"), "b.pdb"));
    EXPECT_TRUE(disk.folders.empty());
    EXPECT_EQ(disk.files.size(), 2u);

    // On a terminal, names show their control characters as the dialogue shows them there.
    std::ostringstream out, errors;
    framix::run_export({"--list", "b.pdb"}, {out, errors, false, framix::name_display::controls_shown},
                       memory_export_files(disk));
    EXPECT_NE(out.str().find("       tab?here\n"), std::string::npos) << out.str();
}

TEST(ExportProgram, UsageErrorsExitWithTwoAndWriteNothing) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "no database given"},
        {{"--force"}, "no database given"},
        {{"--bogus", "a.pdb"}, "unknown option '--bogus'"},
        {{"a.pdb", "-x"}, "unknown option '-x'"},
        {{"a.pdb", "--into"}, "option '--into' needs a folder"},
        {{"--into=", "a.pdb"}, "option '--into' needs a folder"},
        {{"--List", "a.pdb"}, "unknown option '--List'"},
        {{"--png", "--scale", "0", "a.pdb"}, "option '--scale' takes a whole number from 1 to 8"},
        {{"--png", "--scale=9", "a.pdb"}, "option '--scale' takes a whole number from 1 to 8"},
        {{"--png", "--scale", "2x", "a.pdb"}, "option '--scale' takes a whole number from 1 to 8"},
        {{"--png", "a.pdb", "--scale"}, "option '--scale' takes a whole number from 1 to 8"},
        {{"--png", "--colours", "red", "a.pdb"},
         "option '--colours' takes handheld, black-on-white or black-on-transparent"},
        {{"--png", "a.pdb", "--colours"}, "option '--colours' takes handheld, black-on-white or black-on-transparent"},
        {{"--scale", "2", "a.pdb"}, "options '--scale' and '--colours' are for --png"},
        {{"--colours=handheld", "a.pdb"}, "options '--scale' and '--colours' are for --png"},
    };
    for (const auto& [arguments, error] : cases) {
        memory_export_disk disk;
        disk.files["a.pdb"] = mixed_pictures();
        const ran r = run_export(arguments, memory_export_files(disk));
        EXPECT_EQ(r.status, framix::export_usage_error) << error;
        EXPECT_EQ(r.errors, "framix-export: " + error + "\nTry 'framix-export --help' for more information.\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(disk.files.size(), 1u) << error;
    }
}

TEST(ExportProgram, HelpAndVersionAnswerAloneAndWriteNothing) {
    for (const std::string option : {"--help", "-h", "--version"}) {
        memory_export_disk disk;
        disk.files["a.pdb"] = mixed_pictures();
        const ran r = run_export({option, "a.pdb"}, memory_export_files(disk));
        EXPECT_EQ(r.status, framix::export_all_written) << option;
        EXPECT_EQ(r.errors, "") << option;
        EXPECT_EQ(disk.files.size(), 1u) << option;
        if (option == "--version")
            EXPECT_EQ(r.out, "framix-export 1.01\n");
        else
            EXPECT_EQ(r.out.rfind("Usage: framix-export [OPTION]... DATABASE...\n", 0), 0u) << r.out;
    }
}

// Standard output that takes nothing (a pipe whose reader has gone): whatever was to be said
// there, the failure is said with the system's words where the console knows them, and the run
// fails; the pictures are still written.
TEST(ExportProgram, AStandardOutputThatFailsIsAFailureWithItsReason) {
    struct taking_nothing : std::streambuf {
        int_type overflow(int_type) override { return traits_type::eof(); }
    };
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"a.pdb"}, "Broken pipe"}, {{"--list", "a.pdb"}, "Broken pipe"}, {{"--help"}, "Broken pipe"},
        {{"--version"}, "Broken pipe"}, {{"a.pdb"}, ""},
    };
    for (const auto& [arguments, words] : cases) {
        memory_export_disk disk;
        disk.files["a.pdb"] = mixed_pictures();
        taking_nothing closed;
        std::ostream out(&closed);
        std::ostringstream errors;
        const framix::export_console console{out, errors, false, framix::name_display::as_stored,
                                             framix::code_page::windows_1252, [said = words] { return said; }};
        EXPECT_EQ(framix::run_export(arguments, console, memory_export_files(disk)), framix::export_some_failed)
            << arguments[0];
        EXPECT_EQ(errors.str(), "framix-export: standard output: " +
                                    (words.empty() ? std::string("Not every byte was written") : words) + "\n")
            << arguments[0];
        if (arguments == std::vector<std::string>{"a.pdb"}) {
            EXPECT_EQ(disk.files.at("a/5-Zero.bmp"), fixture::expected_bmp(disk.files.at("a.pdb"), 5));
        }
    }
}

// After "--" every argument is a database, one that looks like an option too; "-" is a name.
TEST(ExportProgram, DatabasesMayLookLikeOptions) {
    memory_export_disk disk;
    disk.files["--list.pdb"] = disk.files["-"] = mixed_pictures();
    const ran r = run_export({"-", "--", "--list.pdb"}, memory_export_files(disk));
    EXPECT_EQ(r.status, framix::export_all_written) << r.errors;
    EXPECT_TRUE(disk.files.count("--list/0-Zero.bmp") && disk.files.count("--pictures/0-Zero.bmp"));
}

TEST(ExportProgram, ShowsProgressOnlyWhenAsked) {
    memory_export_disk disk;
    disk.files["d.pdb"] = fixture::make_database(std::vector<fixture::picture>(600, patterned("p", 8, 1)));
    const ran quiet = run_export({"d.pdb"}, memory_export_files(disk));
    EXPECT_EQ(quiet.errors, "");
    disk.files = {{"d.pdb", disk.files.at("d.pdb")}};
    const ran shown = run_export({"d.pdb"}, memory_export_files(disk), true);
    EXPECT_EQ(shown.status, framix::export_all_written);
    // Each report written over the one before, the line left empty at the end.
    const std::string first = "\rd.pdb: 256 of 600", second = "\rd.pdb: 512 of 600";
    EXPECT_EQ(shown.errors, first + second + "\r" + std::string(second.size() - 1, ' ') + "\r");
    EXPECT_EQ(shown.out, "d.pdb: 600 of 600 pictures written into d\n");
}

// A failure said while progress is shown starts at the start of the line, with the line cleared.
TEST(ExportProgram, AFailureClearsTheProgressLine) {
    memory_export_disk disk;
    disk.files["d.pdb"] = fixture::make_database(std::vector<fixture::picture>(300, patterned("p", 8, 1)));
    disk.unwritable = {"d/299-p.bmp"};
    const ran r = run_export({"d.pdb"}, memory_export_files(disk), true);
    const std::string report = "\rd.pdb: 256 of 300";
    EXPECT_EQ(r.errors, report + "\r" + std::string(report.size() - 1, ' ') + "\r" +
                            "framix-export: d/299-p.bmp: No space left on device\n");
}

// Any bytes are read by the database's rules: each picture is written as those rules make it,
// as BMP or PNG, or refused with the core's reason, and the status says whether all were written.
TEST(ExportProgram, DamagedDatabasesGiveDefinedFiles) {
    const std::string whole = mixed_pictures();
    std::mt19937 random(33);
    std::vector<std::string> damaged;
    for (std::size_t length = 0; length <= whole.size(); length += 7) damaged.push_back(whole.substr(0, length));
    for (int i = 0; i < 200; ++i) {
        std::string bytes = whole;
        for (int k = 0; k < 8; ++k) bytes[random() % bytes.size()] = static_cast<char>(random());
        fixture::put_be16(bytes, 76, static_cast<std::uint16_t>(random() % 12));
        damaged.push_back(bytes);
    }
    for (const std::string& db : damaged) {
        for (const bool png : {false, true}) {
            memory_export_disk disk;
            disk.files["d.pdb"] = db;
            const std::vector<std::string> arguments =
                png ? std::vector<std::string>{"--png", "d.pdb"} : std::vector<std::string>{"d.pdb"};
            const ran r = run_export(arguments, memory_export_files(disk));
            const int count = fixture::expected_count(db);
            int written = 0;
            for (const auto& [name, bytes] : disk.files) {
                if (name == "d.pdb") continue;
                const int index = std::stoi(name.substr(2));
                EXPECT_EQ(bytes, png ? core_png(db, index, {}) : fixture::expected_bmp(db, index)) << name;
                ++written;
            }
            if (count < 0) {
                EXPECT_EQ(r.errors, "framix-export: d.pdb: No picture database: its record count is " +
                                        std::to_string(count) + "\n");
            } else {
                EXPECT_EQ(r.out, "d.pdb: " + std::to_string(written) + " of " + std::to_string(count) +
                                     " pictures written into d\n");
            }
            EXPECT_EQ(r.status, written == count ? framix::export_all_written : framix::export_some_failed);
        }
    }
}

// On the real file system: what is refused is decided on the files opened.
class ExportOnDisk : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fixture::make_temp_folder("framix-export-");
        previous_ = fs::current_path();
        fs::current_path(folder_);
        std::ofstream("VeskPics.PDB", std::ios::binary) << mixed_pictures();
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }
    static ran run(const std::vector<std::string>& arguments) {
        return run_export(arguments, framix::disk_export_files());
    }
    fs::path folder_, previous_;
};

TEST_F(ExportOnDisk, WritesEveryPictureIntoANewFolderAndNothingOver) {
    const std::string db = fixture::read_file("VeskPics.PDB");
    const ran first = run({"VeskPics.PDB"});
    EXPECT_EQ(first.status, framix::export_all_written) << first.errors;
    EXPECT_EQ(fixture::read_file("VeskPics/2-a_b_c.bmp"), fixture::expected_bmp(db, 2));
    EXPECT_EQ(fixture::read_file("VeskPics/3-picture-3.bmp"), fixture::expected_bmp(db, 3));

    std::ofstream("VeskPics/1-One.bmp", std::ios::binary) << "mine";
    const ran again = run({"VeskPics.PDB"});
    EXPECT_EQ(again.status, framix::export_some_failed);
    // The reason in the system's words: "File exists", "The file exists".
    const std::string refused = "framix-export: " + framix::path_in_folder("VeskPics", "1-One.bmp") + ": ";
    const auto line = again.errors.find(refused);
    ASSERT_NE(line, std::string::npos) << again.errors;
    EXPECT_EQ(again.errors.substr(line + refused.size(), again.errors.find('\n', line) - line - refused.size())
                  .ends_with("ile exists"), true) << again.errors;
    EXPECT_EQ(fixture::read_file("VeskPics/1-One.bmp"), "mine");
    const ran forced = run({"--force", "VeskPics.PDB"});
    EXPECT_EQ(forced.status, framix::export_all_written) << forced.errors;
    EXPECT_EQ(fixture::read_file("VeskPics/1-One.bmp"), fixture::expected_bmp(db, 1));
}

// The database under the name of one of its own pictures, by a hard link: even --force leaves it.
TEST_F(ExportOnDisk, NeverWritesTheDatabaseEvenWithForce) {
    const std::string db = fixture::read_file("VeskPics.PDB");
    fs::create_directory("out");
    fs::create_hard_link("VeskPics.PDB", "out/1-One.bmp");
    const ran r = run({"--force", "--into", "out", "VeskPics.PDB"});
    EXPECT_EQ(r.status, framix::export_some_failed);
    EXPECT_EQ(r.errors, "framix-export: " + framix::path_in_folder("out", "1-One.bmp") +
                            ": Is the database being read, or cannot be told from it\n");
    EXPECT_EQ(fixture::read_file("VeskPics.PDB"), db);
    EXPECT_EQ(fixture::read_file("out/2-a_b_c.bmp"), fixture::expected_bmp(db, 2));
}

// A path of UTF-8, as the export names its files, on every system.
fs::path utf8_path(const std::string& path) { return std::u8string(path.begin(), path.end()); }

// A name that makes a file name longer than any file system takes is cut to fit, its index and
// extension kept: each picture is written.
TEST_F(ExportOnDisk, WritesAPictureWhoseNameIsTooLongForAFileName) {
    const std::string euros(98, '\x80');  // 294 bytes as Windows-1252 reads it
    std::string katakana;
    for (int i = 0; i < 98; ++i) katakana.push_back(static_cast<char>(0xB1 + i % 40));
    const std::string db = fixture::make_database({patterned(euros, 8, 1), patterned(katakana, 9, 1)});
    std::ofstream("long.PDB", std::ios::binary) << db;
    for (const auto& [page, second] : {std::pair{framix::code_page::windows_1252, std::string("\u00B1\u00B2")},
                                       std::pair{framix::code_page::shift_jis, std::string("\uFF71\uFF72")}}) {
        std::ostringstream out, errors;
        const framix::export_console console{out, errors, false, framix::name_display::as_stored, page};
        EXPECT_EQ(framix::run_export({"--force", "long.PDB"}, console, framix::disk_export_files()),
                  framix::export_all_written) << errors.str();
        const std::string first = framix::zip_entry_name(framix::shown_text(framix::name_text(euros, page)), 0, 2);
        const std::string other = framix::zip_entry_name(framix::shown_text(framix::name_text(katakana, page)), 1, 2);
        EXPECT_LE(first.size(), framix::file_name_limit);
        EXPECT_EQ(other.substr(0, 2 + second.size()), "1-" + second);
        EXPECT_EQ(fixture::read_file(utf8_path("long/" + first)), fixture::expected_bmp(db, 0)) << first;
        EXPECT_EQ(fixture::read_file(utf8_path("long/" + other)), fixture::expected_bmp(db, 1)) << other;
    }
}

// A file in the folder's place: one failure, for the folder, and no file tried in it.
TEST_F(ExportOnDisk, AFolderThatCannotBeMadeIsOneFailure) {
    std::ofstream("VeskPics", std::ios::binary) << "a file";
    const ran r = run({"VeskPics.PDB"});
    EXPECT_EQ(r.status, framix::export_some_failed);
    EXPECT_EQ(r.errors.rfind("framix-export: VeskPics: ", 0), 0u) << r.errors;
    EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
    EXPECT_EQ(fixture::read_file("VeskPics"), "a file");
}

TEST_F(ExportOnDisk, RefusesAFolderAsADatabaseAndSaysWhy) {
    fs::create_directory("folder.pdb");
    const ran r = run({"folder.pdb", "missing.pdb"});
    EXPECT_EQ(r.status, framix::export_some_failed);
    EXPECT_EQ(r.errors.rfind("framix-export: folder.pdb: ", 0), 0u) << r.errors;
    EXPECT_NE(r.errors.find("\nframix-export: missing.pdb: "), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists("folder"));
}

}  // namespace
