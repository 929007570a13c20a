// framix-export run in-process: over files in memory (every failure the system can give, and
// hostile databases), and over the real file system (the refusals made on open files).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "bitmap/formats.h"
#include "bitmap/png.h"
#include "command/export.h"
#include "command/png_ahead.h"
#include "deflate/deflate.h"
#include "console/session.h"
#include "database/verdict.h"
#include "memory_files.h"
#include "names_table.h"
#include "not_pictures.h"
#include "oracle.h"
#include "pdb_builder.h"
#include "program/real_export.h"
#include "zip/zip.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using fixture::patterned;

// Files, folders and failures in memory. A name in `unwritable` cannot be created, nor one in
// `no_room`, which fails as a full disk does (and one in `no_room_at_close` only at its close); one in
// `failing_close` is written but its close fails (and, as on disk, leaves nothing); folders are
// made by `open_folder` alone. A disk with `room` for so many files says it is full after them
// (no limit when negative); one that keeps `lengths_only` holds a file written as its length, in
// `lengths`, and the first bytes of it, in `files`: the gigabytes a file of another kind claims
// as pictures. A database in `unsized` is opened as a file whose length cannot be told.
constexpr std::size_t bytes_kept = 64;

struct counted_file : std::streambuf {
    std::string first;
    std::uint64_t length = 0;

    std::streamsize xsputn(const char* from, std::streamsize count) override {
        first.append(from, static_cast<std::size_t>(std::min<std::streamsize>(
                               count, static_cast<std::streamsize>(bytes_kept - std::min(bytes_kept, first.size())))));
        length += static_cast<std::uint64_t>(count);
        return count;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        xsputn(&byte, 1);
        return c;
    }
};

struct unsized_file : std::stringbuf {
    using std::stringbuf::stringbuf;
    pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode which) override {
        return from == std::ios_base::end ? pos_type(off_type(-1)) : std::stringbuf::seekoff(offset, from, which);
    }
};

struct memory_export_disk {
    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    std::set<std::string> unwritable, no_room, no_room_at_close, failing_close, unsized;
    // When each database was last modified; one not here cannot tell.
    std::map<std::string, std::int64_t> modified;
    std::map<const std::streambuf*, std::string> databases_open;
    bool database_close_fails = false;
    int room = -1;
    bool lengths_only = false;
    std::map<std::string, std::uint64_t> lengths;
    // Maps an open output stream to the path it was created under, since `close` is handed the
    // stream alone. An entry lives from `create` to `close`.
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
        std::unique_ptr<std::streambuf> file;
        if (disk.unsized.count(name))
            file = std::make_unique<unsized_file>(found->second, std::ios::in | std::ios::binary);
        else
            file = std::make_unique<std::stringbuf>(found->second, std::ios::in | std::ios::binary);
        disk.databases_open[file.get()] = name;
        return file;
    };
    f.database_modified = [&disk](std::streambuf& file) -> std::optional<std::int64_t> {
        const auto found = disk.modified.find(disk.databases_open.at(&file));
        if (found == disk.modified.end()) return std::nullopt;
        return found->second;
    };
    f.close_database = [&disk](std::streambuf&) { return !disk.database_close_fails; };
    f.open_folder = [&disk](const std::string& name, std::string& failure) -> framix::export_folder {
        if (disk.files.count(name)) {
            failure = "File exists";
            return nullptr;
        }
        disk.folders.insert(name);
        return std::make_shared<const std::string>(name);
    };
    f.create = [&disk](const framix::export_folder& folder, const std::string& file_name, bool write_over,
                       framix::export_failure& failure) -> std::unique_ptr<std::streambuf> {
        const std::string& in = *std::static_pointer_cast<const std::string>(folder);
        const std::string name = in + (in.ends_with('/') ? "" : "/") + file_name;
        if (disk.unwritable.count(name)) {
            failure = {"Permission denied", framix::file_failure_kind::other};
            return nullptr;
        }
        if (disk.no_room.count(name) || disk.room == 0) {
            failure = {"No space left on device", framix::file_failure_kind::no_space};
            return nullptr;
        }
        if (disk.files.count(name) && !write_over) {
            failure = {"File exists", framix::file_failure_kind::exists};
            return nullptr;
        }
        if (disk.room > 0) --disk.room;
        std::unique_ptr<std::streambuf> file;
        if (disk.lengths_only)
            file = std::make_unique<counted_file>();
        else
            file = std::make_unique<std::stringbuf>(std::ios::out | std::ios::binary);
        disk.being_written[file.get()] = name;
        return file;
    };
    f.close = [&disk](std::streambuf& file, framix::export_failure& failure) {
        const std::string name = disk.being_written.at(&file);
        disk.being_written.erase(&file);
        if (disk.failing_close.count(name)) {
            failure = {"Input/output error", framix::file_failure_kind::other};
            return false;
        }
        if (disk.no_room_at_close.count(name)) {
            failure = {"Disk quota exceeded", framix::file_failure_kind::no_space};
            return false;
        }
        if (const auto* counted = dynamic_cast<const counted_file*>(&file)) {
            disk.files[name] = counted->first;
            disk.lengths[name] = counted->length;
        } else {
            disk.files[name] = static_cast<std::stringbuf&>(file).str();
        }
        return true;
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

// A file of no name yet, made on a worker for `folder`, in memory.
struct unnamed_in_memory : std::stringbuf {
    explicit unnamed_in_memory(framix::export_folder in) : std::stringbuf(std::ios::out | std::ios::binary), folder(std::move(in)) {}
    framix::export_folder folder;
};

// `files` with files made ahead of their names, as on a disk that makes files with no name: one
// of every three asked for is not made (as when the system has no descriptor to give), and its
// picture is made in its turn. Named by the rules `create` and `close` keep.
framix::export_files with_unnamed_files(framix::export_files files) {
    const auto asked = std::make_shared<std::atomic<int>>(0);
    files.create_unnamed = [asked](const framix::export_folder& folder) -> std::unique_ptr<std::streambuf> {
        if (++*asked % 3 == 0) return nullptr;
        return std::make_unique<unnamed_in_memory>(folder);
    };
    files.close_named = [create = files.create, close = files.close](std::streambuf& file, const std::string& name,
                                                                      framix::export_failure& failure) {
        auto& ahead = static_cast<unnamed_in_memory&>(file);
        const std::unique_ptr<std::streambuf> named = create(ahead.folder, name, false, failure);
        if (!named) return false;
        const std::string bytes = ahead.str();
        named->sputn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return close(*named, failure);
    };
    return files;
}

// What one run left behind. Results and errors are kept apart so that a test can demand that
// either is exactly empty.
struct ran {
    int status = 0;
    std::string out, errors;
};

// Console settings beyond `progress` keep their defaults here. A test that needs a code page or a
// name display calls `framix::run_export` itself.
ran run_export(const std::vector<std::string>& arguments, const framix::export_files& files, bool progress = false) {
    std::ostringstream out, errors;
    ran r;
    r.status = framix::run_export(arguments, {out, errors, progress}, files);
    r.out = out.str();
    r.errors = errors.str();
    return r;
}

// Why the core finds `bytes` no picture database; empty when it finds one.
std::string judged_why(const std::string& bytes) {
    std::stringbuf file(bytes, std::ios::in | std::ios::binary);
    framix::db_stream db = framix::open_db_stream(file);
    return framix::judge_database(db, bytes.size()).why;
}

// What the dialogue writes for picture `index` of `database`, asked for as a user would.
std::string dialogue_writes(const std::string& database, int index) {
    fixture::memory_disk disk;
    disk.files["db"] = database;
    std::istringstream replies("db x " + std::to_string(index) + " out.bmp q");
    std::ostringstream transcript;
    framix::run_session(replies, transcript, fixture::memory_files(disk));
    // The text for a missing file equals no BMP, so a dialogue that wrote nothing shows up as a
    // readable mismatch and not as an exception from `at`.
    return disk.files.count("out.bmp") ? disk.files.at("out.bmp") : "(nothing written)";
}

// Rows with and without fill, no rows at all, a name to be made safe and a name of nothing.
std::string mixed_pictures() {
    // The order matters, as tests name pictures by index. Widths 16, 33 and 40 need fill (33
    // pixels take 6 stored bytes, filled to 8), while 160 and 17 end on a multiple of 4 bytes. The
    // two pictures named "Zero" can share a folder because the index begins the file name.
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
    // Six records give one-digit indices. Slash and colon each become an underscore, the empty
    // name becomes "picture-" with its index, and "CON", a device name on Windows, gets an
    // underscore behind it.
    const std::vector<std::string> names = {"0-Zero.bmp", "1-One.bmp", "2-a_b_c.bmp", "3-picture-3.bmp",
                                            "4-CON_.bmp", "5-Zero.bmp"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string path = "backup/VeskPics/" + names[i];
        ASSERT_TRUE(disk.files.count(path)) << path;
        // Compared twice, with the dialogue and with the BMP built by the fixture, so a fault that
        // dialogue and export have in common is still seen.
        EXPECT_EQ(disk.files.at(path), dialogue_writes(db, static_cast<int>(i))) << path;
        EXPECT_EQ(disk.files.at(path), fixture::expected_bmp(db, static_cast<int>(i))) << path;
    }
    // The database and six pictures make 7, which rules out any file beyond those named above.
    EXPECT_EQ(disk.files.size(), 1 + names.size());
    EXPECT_EQ(disk.folders, std::set<std::string>{"backup/VeskPics"});
}

// The core's picture `index` in `format` (its PNG when not given), as the page saves it.
std::string core_png(const std::string& database, int index, const framix::picture_choice& choice,
                     const framix::picture_format& format = *framix::format_named("png")) {
    std::stringbuf file(database, std::ios::in | std::ios::binary);
    framix::db_stream db = framix::open_db_stream(file);
    std::ostringstream out(std::ios::binary);
    framix::deflater d;
    format.write(out, db, framix::read_picture_header(db, static_cast<std::int16_t>(index)), choice, &d);
    return out.str();
}

// One deflater through every PNG, each picture the core's in the format asked for as the page
// makes it alone; a picture of no pixels makes no PNG or SVG, and says so in the core's words.
TEST(ExportProgram, WritesEveryPictureAsTheCoresPng) {
    const std::string db = mixed_pictures();
    const struct {
        std::vector<std::string> options;
        framix::picture_choice choice;
        std::string format;
    } choices[] = {
        {{"--png"}, {1, framix::picture_colours::handheld}, "png"},
        {{"--png", "--scale", "3", "--colours=black-on-transparent"}, {3, framix::picture_colours::black_on_transparent}, "png"},
        {{"--colours", "black-on-white", "--scale=8", "--png"}, {8, framix::picture_colours::black_on_white}, "png"},
        {{"--png", "--colors=black-on-white"}, {1, framix::picture_colours::black_on_white}, "png"},
        {{"--format", "png", "--scale", "2"}, {2, framix::picture_colours::handheld}, "png"},
        {{"--format=svg"}, {1, framix::picture_colours::handheld}, "svg"},
        {{"--format", "svg", "--scale", "5", "--colours", "black-on-transparent"},
         {5, framix::picture_colours::black_on_transparent}, "svg"},
        // The last format given counts.
        {{"--format", "svg", "--png"}, {1, framix::picture_colours::handheld}, "png"}};
    for (const auto& [options, choice, format_name] : choices) {
        const framix::picture_format& format = *framix::format_named(format_name);
        memory_export_disk disk;
        disk.files["VeskPics.PDB"] = db;
        std::vector<std::string> arguments = options;
        arguments.push_back("VeskPics.PDB");
        const ran r = run_export(arguments, memory_export_files(disk));
        EXPECT_EQ(r.status, framix::export_some_failed) << options.back();
        EXPECT_EQ(r.errors, "framix-export: VeskPics.PDB: " + framix::format_named("png")->refusal(framix::picture_header{}, 3) + "\n");
        EXPECT_EQ(r.out, "VeskPics.PDB: 5 of 6 pictures written into VeskPics\n");
        const std::vector<std::pair<int, std::string>> names = {
            {0, "0-Zero"}, {1, "1-One"}, {2, "2-a_b_c"}, {4, "4-CON_"}, {5, "5-Zero"}};
        for (const auto& [index, stem] : names) {
            const std::string name = stem + "." + format_name;
            ASSERT_TRUE(disk.files.count("VeskPics/" + name)) << name;
            EXPECT_EQ(disk.files.at("VeskPics/" + name), core_png(db, index, choice, format)) << name << " " << options.back();
        }
        EXPECT_EQ(disk.files.size(), 1 + names.size());
    }
}

// The PNGs are made on as many threads as asked (the machine's when not said), the files made
// and named in order all the same: on one thread, on two, on more than there are pictures, and
// written on the workers into files of no name, the same files of the same bytes, the same
// lines in the same order, into folders and into a zip.
// Among the pictures: drawings of several sizes, one refused, one whose name is taken, one that
// cannot be made, one whose rows pass the end of the file, and one whose rows wrap past 2^32,
// not copied ahead of its turn but made when it comes; then a full disk, which ends the
// database with the pictures after it already begun.
TEST(ExportProgram, ThePngsAreTheSameOnAnyNumberOfThreads) {
    std::vector<fixture::picture> pictures;
    for (int i = 0; i < 24; ++i) {
        const auto side = static_cast<std::int16_t>(8 + 37 * i % 300);
        pictures.push_back(patterned("P" + std::to_string(i), side, static_cast<std::int16_t>(side / 2 + 1)));
    }
    pictures[5].width = -4;
    pictures.push_back(patterned("Cut", 64, 400));
    const auto database_of = [](const std::vector<fixture::picture>& of) {
        std::string made = fixture::make_database(of);
        made.resize(made.size() - 1000);
        return made;
    };
    const std::string other = database_of(pictures);
    // Picture 3's rows start 64 bytes short of 2^32 and wrap to the file's start: read in two
    // stretches, they are not copied ahead.
    pictures[3] = patterned("Wrapped", 32, 40);
    std::string db = database_of(pictures);
    fixture::put_be32(db, fixture::record_offset(db, 3) + framix::data_offset_field,
                      static_cast<std::uint32_t>((std::uint64_t{1} << 32) - 64 - fixture::record_offset(db, 3)));
    const std::vector<std::vector<std::string>> runs = {{"--png", "--into", "out", "a.pdb", "b.pdb"},
                                                        {"--png", "--colours", "black-on-white", "--zip", "z.zip", "b.pdb"}};
    for (const std::vector<std::string>& run : runs) {
        std::optional<ran> first;
        std::map<std::string, std::string> first_files;
        for (const std::string threads : {"1", "2", "5", "256", "", "1 ahead", "2 ahead", "5 ahead", " ahead"}) {
            memory_export_disk disk;
            disk.files["a.pdb"] = db;
            disk.files["b.pdb"] = other;
            disk.modified["a.pdb"] = disk.modified["b.pdb"] = 1700000001;
            disk.files["out/a/07-P7.png"] = "taken";
            disk.unwritable = {"out/a/09-P9.png"};
            disk.no_room = {"out/b/20-P20.png"};
            std::vector<std::string> arguments = run;
            // "ahead": the PNGs made on workers written there into files of no name.
            const bool ahead = threads.ends_with("ahead");
            const std::string number = threads.substr(0, threads.find(' '));
            if (!number.empty()) arguments.insert(arguments.begin(), "--threads=" + number);
            const ran r = run_export(arguments, ahead ? with_unnamed_files(memory_export_files(disk)) : memory_export_files(disk));
            if (!first) {
                first = r;
                first_files = disk.files;
                EXPECT_NE(r.errors.find("Image 5 has an invalid size"), std::string::npos) << r.errors;
                if (run[1] == "--into") {
                    EXPECT_EQ(r.out, "a.pdb: 22 of 25 pictures written into out/a\nb.pdb: 19 of 25 pictures written into out/b\n");
                    EXPECT_EQ(disk.files.at("out/a/03-Wrapped.png"), core_png(db, 3, {}));
                    EXPECT_EQ(disk.files.at("out/a/24-Cut.png"), core_png(db, 24, {}));
                    EXPECT_EQ(disk.files.at("out/b/19-P19.png"), core_png(other, 19, {}));
                    EXPECT_EQ(disk.files.count("out/b/21-P21.png"), 0u);
                }
                continue;
            }
            EXPECT_EQ(r.status, first->status) << threads;
            EXPECT_EQ(r.out, first->out) << threads;
            EXPECT_EQ(r.errors, first->errors) << threads;
            EXPECT_TRUE(disk.files == first_files) << threads << " " << run[1];
        }
    }
}

// A file that takes its bytes only as it is flushed, as a buffered file on disk hands them to
// the system.
struct flushed_file : std::streambuf {
    std::string held, sent;
    std::streamsize xsputn(const char* from, std::streamsize count) override {
        held.append(from, static_cast<std::size_t>(count));
        return count;
    }
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) held.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    int sync() override {
        sent += held;
        held.clear();
        return 0;
    }
};

// The workers' PNGs are the core's, each job drops its copy of the rows once made, and once
// every job is done no rows are held; a picture whose rows could not be copied ahead is not
// asked of them; one written into a file a worker makes is flushed there.
TEST(PngAhead, MakesTheCoresPngsAndHoldsNoRowsOnceDone) {
    const std::string db = mixed_pictures();
    std::stringbuf file(db, std::ios::in | std::ios::binary);
    framix::db_stream stream = framix::open_db_stream(file);
    const auto workers = framix::start_png_workers(3);
    const framix::picture_choice choice = {2, framix::picture_colours::black_on_white};
    const framix::picture_format& png = *framix::format_named("png");
    std::vector<std::shared_ptr<framix::png_job>> jobs;
    for (const int index : {0, 1, 2, 4, 5}) {
        const framix::picture_header p = framix::read_picture_header(stream, static_cast<std::int16_t>(index));
        ASSERT_TRUE(framix::can_make_ahead(p)) << index;
        jobs.push_back(framix::make_ahead(*workers, stream, p, png, choice));
    }
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        EXPECT_EQ(framix::made_png(*workers, *jobs[k]), core_png(db, std::vector<int>{0, 1, 2, 4, 5}[k], choice)) << k;
        EXPECT_TRUE(jobs[k]->rows.empty()) << k;
    }
    EXPECT_EQ(framix::rows_in_flight(*workers), 0u);

    // Into a file the worker makes, flushed there, so that its bytes reach the system on the
    // worker; where none is made, in memory as before.
    const framix::picture_header first = framix::read_picture_header(stream, 0);
    const auto into_file = framix::make_ahead(*workers, stream, first, png, choice,
                                              [] { return std::make_unique<flushed_file>(); });
    const auto none_made = framix::make_ahead(*workers, stream, first, png, choice, [] { return nullptr; });
    EXPECT_EQ(framix::made_png(*workers, *into_file), "");
    EXPECT_TRUE(into_file->written);
    ASSERT_TRUE(into_file->file);
    EXPECT_EQ(static_cast<flushed_file&>(*into_file->file).sent, core_png(db, 0, choice));
    EXPECT_EQ(framix::made_png(*workers, *none_made), core_png(db, 0, choice));
    EXPECT_FALSE(none_made->file);

    framix::picture_header wrapping = framix::read_picture_header(stream, 1);
    wrapping.data_offset = 0xFFFFFF00u - wrapping.record_offset;
    EXPECT_FALSE(framix::can_make_ahead(wrapping));
}

// Each picture's file named by the core's rule, in the user's language, as the shared cases
// say the page and every front end names it (tests/cases/names.tsv).
TEST(ExportProgram, NamesEachPictureByTheSharedCases) {
    const auto cases = fixture::name_cases();
    std::vector<fixture::picture> pictures;
    for (const auto& c : cases) pictures.push_back(patterned(c.at("stored"), 8, 1));
    const std::pair<framix::code_page, std::string> languages[] = {{fixture::page_numbered(1252), "zip_english"},
                                                                   {fixture::page_numbered(932), "zip_japanese"}};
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
    // The width comes from the count and not from the highest index: 10 pictures run from "00" to
    // "09", though 9 alone would fit in one digit. First and last are looked up, as the ends of
    // the range.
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
    EXPECT_EQ(refused.errors, "framix-export: VeskPics/1-One.bmp: File exists\n"
                              "framix-export: VeskPics.PDB: 1 file is there already; --force writes over it\n");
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
    disk.files["c.pdb"] = std::string(77, '\0');  // too short for a header
    disk.unwritable = {"a/0-Zero.bmp"};
    disk.failing_close = {"a/4-CON_.bmp"};
    const ran r = run_export({"a.pdb", "missing.pdb", "c.pdb", "b.pdb"}, memory_export_files(disk));
    EXPECT_EQ(r.status, framix::export_some_failed);
    EXPECT_EQ(r.errors,
              "framix-export: a/0-Zero.bmp: Permission denied\n"
              "framix-export: a.pdb: Error! - Image 2 has an invalid size (-2 x 9).\n"
              "framix-export: a/4-CON_.bmp: Input/output error\n"
              "framix-export: missing.pdb: No such file or directory\n"
              "framix-export: c.pdb: This file is not a picture database: it has 77 bytes, and a database's header "
              "alone takes 78. It is exported only with --anyway.\n");
    EXPECT_EQ(r.out, "a.pdb: 3 of 6 pictures written into a\nb.pdb: 6 of 6 pictures written into b\n");
    EXPECT_EQ(disk.folders, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(disk.files.count("a/2-a_b_c.bmp"), 0u);
    EXPECT_EQ(disk.files.at("a/5-Zero.bmp"), fixture::expected_bmp(damaged, 5));
}

// A full disk, found as a picture is made or only as it is closed, ends that database's export:
// one line, no further picture of it tried, the summary says how many were written; the next
// database is still tried.
TEST(ExportProgram, AFullDiskEndsTheDatabasesExport) {
    for (const bool at_close : {false, true}) {
        memory_export_disk disk;
        disk.files["a.pdb"] = disk.files["b.pdb"] = mixed_pictures();
        (at_close ? disk.no_room_at_close : disk.no_room) = {"a/2-a_b_c.bmp"};
        disk.unwritable = {"a/3-picture-3.bmp"};  // would say so, were it tried
        const ran r = run_export({"a.pdb", "b.pdb"}, memory_export_files(disk));
        EXPECT_EQ(r.status, framix::export_some_failed) << at_close;
        EXPECT_EQ(r.errors, std::string("framix-export: a/2-a_b_c.bmp: ") +
                                (at_close ? "Disk quota exceeded\n" : "No space left on device\n")) << at_close;
        EXPECT_EQ(r.out, "a.pdb: 2 of 6 pictures written into a\nb.pdb: 6 of 6 pictures written into b\n") << at_close;
        EXPECT_EQ(disk.files.count("a/4-CON_.bmp"), 0u) << at_close;
        EXPECT_EQ(disk.files.size(), 2u + 2u + 6u) << at_close;
    }
}

TEST(ExportProgram, AFailedCloseOfTheDatabaseIsAFailure) {
    memory_export_disk disk;
    disk.files["a.pdb"] = mixed_pictures();
    disk.database_close_fails = true;
    // The first list is written out as a vector so that the type of the loop's range can be
    // deduced. Exporting and listing are both tried, since each has to notice the failed close.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"a.pdb"}, {"--list", "a.pdb"}}) {
        const ran r = run_export(arguments, memory_export_files(disk));
        EXPECT_EQ(r.status, framix::export_some_failed) << arguments[0];
        EXPECT_EQ(r.errors, "framix-export: a.pdb: Failed to close\n") << arguments[0];
        disk.folders.clear();
        // Pictures from the first round would be in the way of another export without --force, so
        // each round leaves just the database.
        disk.files = {{"a.pdb", mixed_pictures()}};
    }
}

TEST(ExportProgram, AFolderThatCannotBeMadeWritesNothing) {
    memory_export_disk disk;
    disk.files["a.pdb"] = mixed_pictures();
    // "a.pdb" asks for the folder "a", and this file already has the name.
    disk.files["a"] = "a file";
    const ran r = run_export({"a.pdb"}, memory_export_files(disk));
    EXPECT_EQ(r.status, framix::export_some_failed);
    EXPECT_EQ(r.errors, "framix-export: a: File exists\n");
    EXPECT_EQ(r.out, "");
    // The database and the file in the way: no picture was tried after the folder failed.
    EXPECT_EQ(disk.files.size(), 2u);
}

// Files of other kinds that the database's rules read as thousands of pictures, some of them
// gigabytes each, and what the core says of each.
struct other_kind {
    std::string name, bytes, said;
};

std::vector<other_kind> other_kinds() {
    return {{"README.md", fixture::text_file(), "a list of its 29281 records would take 234326 bytes"},
            {"MemoDB.PDB", fixture::memo_database(), "type \u201cDATA\u201d and the creator \u201cmemo\u201d"},
            {"claims.PDB", fixture::claims_file(), "a list of its 32767 records would take 262214 bytes"},
            {"VeskPics.PDB", fixture::terabytes_file(), "32767 of its 32767 records do not fit as pictures"}};
}

// Refused in one line that names the file and gives the core's sentence, before anything is
// made: no folder, no file, whatever the options; the databases after it are exported. (Onto a
// disk with room for one file, kept as its length: an export that ran away would not hold
// gigabytes.)
TEST(ExportProgram, WritesNothingOfAFileThatIsNoPictureDatabase) {
    for (const other_kind& kind : other_kinds()) {
        const std::string why = judged_why(kind.bytes);
        ASSERT_NE(why.find(kind.said), std::string::npos) << why;
        const std::string refusal = "framix-export: " + kind.name + ": " + why + " It is exported only with --anyway.\n";
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{}, {"--into", "out"}, {"--png", "--scale", "8"}, {"--force"}}) {
            memory_export_disk disk;
            disk.files[kind.name] = kind.bytes;
            disk.lengths_only = true;
            disk.room = 1;
            std::vector<std::string> arguments = options;
            arguments.push_back(kind.name);
            const ran r = run_export(arguments, memory_export_files(disk));
            EXPECT_EQ(r.status, framix::export_some_failed) << kind.name;
            EXPECT_EQ(r.errors, refusal);
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(disk.folders.empty()) << kind.name;
            EXPECT_EQ(disk.files.size(), 1u) << kind.name;
        }
        memory_export_disk disk;
        disk.files[kind.name] = kind.bytes;
        disk.files["good.pdb"] = mixed_pictures();
        disk.lengths_only = true;
        disk.room = 6;
        const ran r = run_export({kind.name, "good.pdb"}, memory_export_files(disk));
        EXPECT_EQ(r.status, framix::export_some_failed);
        EXPECT_EQ(r.errors, refusal);
        EXPECT_EQ(r.out, "good.pdb: 6 of 6 pictures written into good\n");
        EXPECT_EQ(disk.folders, std::set<std::string>{"good"});
        EXPECT_EQ(disk.lengths.size(), 6u);
    }
}

// --anyway writes it all the same, each picture as the database's rules read it: here onto a
// disk with room for two files, each kept as its length and first bytes.
TEST(ExportProgram, ExportsAFileThatIsNoPictureDatabaseWhenAskedAllTheSame) {
    const int room = 2;
    for (const other_kind& kind : other_kinds()) {
        memory_export_disk disk;
        disk.files[kind.name] = kind.bytes;
        disk.lengths_only = true;
        disk.room = room;
        const ran r = run_export({"--anyway", "--into", "out", kind.name}, memory_export_files(disk));
        EXPECT_EQ(r.status, framix::export_some_failed) << kind.name;
        EXPECT_EQ(r.errors.find("--anyway"), std::string::npos) << kind.name;
        EXPECT_EQ(disk.folders, std::set<std::string>{"out"}) << kind.name;
        // The first pictures of a size a BMP can hold, in order, until the disk is full.
        std::stringbuf file(kind.bytes, std::ios::in | std::ios::binary);
        framix::db_stream db = framix::open_db_stream(file);
        std::vector<int> expected;
        for (int i = 0; i < fixture::expected_count(kind.bytes) && static_cast<int>(expected.size()) < room; ++i) {
            if (framix::has_exportable_size(framix::read_picture_header(db, static_cast<std::int16_t>(i))))
                expected.push_back(i);
        }
        std::vector<int> written;
        for (const auto& [name, length] : disk.lengths) {
            const int index = std::stoi(name.substr(4));
            written.push_back(index);
            const framix::picture_header p = framix::read_picture_header(db, static_cast<std::int16_t>(index));
            EXPECT_EQ(length, framix::layout_of(p).file_length) << name;
            EXPECT_EQ(disk.files.at(name), fixture::expected_bmp(kind.bytes, index, bytes_kept)) << name;
        }
        EXPECT_EQ(written, expected) << kind.name;
        EXPECT_EQ(expected.size(), static_cast<std::size_t>(room)) << kind.name;
        EXPECT_EQ(disk.files.size(), 1 + expected.size()) << kind.name;
    }
}

// The pictures a memo database and the file of 32767 claimed pictures would write: gigabytes each.
TEST(ExportProgram, TheFilesRefusedWouldBeHuge) {
    const std::pair<std::string, std::uint64_t> cases[] = {{fixture::memo_database(), 100000000},
                                                           {fixture::terabytes_file(), 134000000}};
    for (const auto& [bytes, least] : cases) {
        std::stringbuf file(bytes, std::ios::in | std::ios::binary);
        framix::db_stream db = framix::open_db_stream(file);
        EXPECT_GT(framix::layout_of(framix::read_picture_header(db, 0)).file_length, least);
    }
}

// Listing writes nothing, and a file of any kind is listed.
TEST(ExportProgram, ListsAFileThatIsNoPictureDatabase) {
    for (const other_kind& kind : other_kinds()) {
        memory_export_disk disk;
        disk.files[kind.name] = kind.bytes;
        const ran r = run_export({"--list", kind.name}, memory_export_files(disk));
        EXPECT_EQ(r.status, framix::export_all_written) << kind.name;
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(r.out, fixture::oracle_listing(kind.bytes, kind.name)) << kind.name;
        EXPECT_TRUE(disk.folders.empty());
    }
}

// A database whose length cannot be told cannot be judged, and is written nothing of unless
// asked for all the same.
TEST(ExportProgram, AFileOfNoKnownLengthIsExportedOnlyAnyway) {
    memory_export_disk disk;
    disk.files["a.pdb"] = mixed_pictures();
    disk.unsized = {"a.pdb"};
    const ran refused = run_export({"a.pdb"}, memory_export_files(disk));
    EXPECT_EQ(refused.status, framix::export_some_failed);
    EXPECT_EQ(refused.errors, "framix-export: a.pdb: Cannot tell how long the file is\n");
    EXPECT_TRUE(disk.folders.empty());
    const ran anyway = run_export({"--anyway", "a.pdb"}, memory_export_files(disk));
    EXPECT_EQ(anyway.status, framix::export_all_written) << anyway.errors;
    EXPECT_EQ(disk.files.at("a/5-Zero.bmp"), fixture::expected_bmp(mixed_pictures(), 5));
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
    // An escape sequence that sets a terminal's title, added behind the last picture. The expected
    // listing is made from the same bytes.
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
    // Called directly, as the helper cannot set the name display. The tab stored in the name has
    // to come out as a question mark.
    framix::run_export({"--list", "b.pdb"}, {out, errors, false, framix::name_display::controls_shown},
                       memory_export_files(disk));
    EXPECT_NE(out.str().find("       tab?here\n"), std::string::npos) << out.str();
}

TEST(ExportProgram, UsageErrorsExitWithTwoAndWriteNothing) {
    const std::string encodings = "auto, utf-8, windows-1252, shift_jis, gbk, euc-kr or big5";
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
        {{"--scale", "2", "a.pdb"}, "options '--scale' and '--colours' are for --format png or svg"},
        {{"--colours=handheld", "a.pdb"}, "options '--scale' and '--colours' are for --format png or svg"},
        {{"--colors", "handheld", "a.pdb"}, "options '--scale' and '--colours' are for --format png or svg"},
        {{"--png", "--colors=red", "a.pdb"}, "option '--colours' takes handheld, black-on-white or black-on-transparent"},
        {{"--colour", "handheld", "a.pdb"}, "unknown option '--colour'"},
        {{"--format", "gif", "a.pdb"}, "option '--format' takes bmp, png or svg"},
        {{"--format=PNG", "a.pdb"}, "option '--format' takes bmp, png or svg"},
        {{"a.pdb", "--format"}, "option '--format' takes bmp, png or svg"},
        {{"--format", "bmp", "--scale", "2", "a.pdb"}, "options '--scale' and '--colours' are for --format png or svg"},
        {{"--png", "--format", "bmp", "--colours", "handheld", "a.pdb"},
         "options '--scale' and '--colours' are for --format png or svg"},
        {{"--names", "latin9", "a.pdb"}, "option '--names' takes " + encodings},
        {{"--names=", "a.pdb"}, "option '--names' takes " + encodings},
        {{"a.pdb", "--names"}, "option '--names' takes " + encodings},
        {{"--names", "utf-8 ", "a.pdb"}, "option '--names' takes " + encodings},
        {{"a.pdb", "--zip"}, "option '--zip' needs a file"},
        {{"--zip=", "a.pdb"}, "option '--zip' needs a file"},
        {{"--zip", "z.zip", "--into", "x", "a.pdb"}, "options '--zip' and '--into' cannot go together"},
        {{"--list", "--zip", "z.zip", "a.pdb"}, "options '--zip' and '--list' cannot go together"},
        {{"--png", "--threads", "0", "a.pdb"}, "option '--threads' takes a whole number from 1 to 256"},
        {{"--png", "--threads=257", "a.pdb"}, "option '--threads' takes a whole number from 1 to 256"},
        {{"--png", "--threads", "-1", "a.pdb"}, "option '--threads' takes a whole number from 1 to 256"},
        {{"--png", "--threads=2x", "a.pdb"}, "option '--threads' takes a whole number from 1 to 256"},
        {{"--png", "--threads=0000004", "a.pdb"}, "option '--threads' takes a whole number from 1 to 256"},
        {{"--png", "a.pdb", "--threads"}, "option '--threads' takes a whole number from 1 to 256"},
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
        if (option == "--version") {
            EXPECT_EQ(r.out, "framix-export 1.01\n");
        } else {
            EXPECT_EQ(r.out.rfind("Usage: framix-export [OPTION]... DATABASE...\n", 0), 0u) << r.out;
            // Every encoding the option takes, as the core's table names it.
            for (const framix::code_page_row& e : framix::code_pages)
                EXPECT_NE(r.out.find(e.label), std::string::npos) << e.label;
        }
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
                                             fixture::page_numbered(1252), [said = words] { return said; }};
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
    // "--list.pdb" loses its extension and gives the folder "--list". "-" has none to lose, so
    // "-pictures" is added and makes "--pictures".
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
    // And as the pictures go into a zip.
    disk.modified["d.pdb"] = 0;
    const ran zipped = run_export({"--zip", "z.zip", "d.pdb"}, memory_export_files(disk), true);
    EXPECT_EQ(zipped.status, framix::export_all_written);
    EXPECT_EQ(zipped.errors, first + second + "\r" + std::string(second.size() - 1, ' ') + "\r");
    EXPECT_EQ(zipped.out, "d.pdb: 600 of 600 pictures written into z.zip\n");
}

// A failure said while progress is shown starts at the start of the line, with the line cleared.
TEST(ExportProgram, AFailureClearsTheProgressLine) {
    memory_export_disk disk;
    disk.files["d.pdb"] = fixture::make_database(std::vector<fixture::picture>(300, patterned("p", 8, 1)));
    disk.unwritable = {"d/299-p.bmp"};
    const ran r = run_export({"d.pdb"}, memory_export_files(disk), true);
    const std::string report = "\rd.pdb: 256 of 300";
    EXPECT_EQ(r.errors, report + "\r" + std::string(report.size() - 1, ' ') + "\r" +
                            "framix-export: d/299-p.bmp: Permission denied\n");
}

// Of one kind of failure a database's first ten are said, the rest counted in one line after
// them; files there already are summed up with a word of --force. Each database counts afresh.
TEST(ExportProgram, SaysTenFailuresOfAKindAndCountsTheRest) {
    memory_export_disk disk;
    const auto two_digits = [](int i) { return std::string(i < 10 ? "0" : "") + std::to_string(i); };
    disk.files["d.pdb"] = fixture::make_database(std::vector<fixture::picture>(40, patterned("p", 8, 1)));
    for (int i = 0; i < 15; ++i) disk.files["d/" + two_digits(i) + "-p.bmp"] = "mine";
    for (int i = 15; i < 25; ++i) disk.unwritable.insert("d/" + two_digits(i) + "-p.bmp");
    for (int i = 25; i < 28; ++i) disk.failing_close.insert("d/" + two_digits(i) + "-p.bmp");
    disk.files["e.pdb"] = fixture::make_database(std::vector<fixture::picture>(11, patterned("p", 8, 1)));
    for (int i = 0; i < 11; ++i) disk.files["e/" + two_digits(i) + "-p.bmp"] = "mine";
    // Fewer than half refused, so that the file still reads as a picture database.
    std::string refused = fixture::make_database(std::vector<fixture::picture>(24, patterned("p", 8, 1)));
    for (int i = 0; i < 11; ++i) fixture::put_be16(refused, fixture::record_offset(refused, i) + 22, 0xFFFE);
    disk.files["f.pdb"] = refused;

    const ran r = run_export({"d.pdb", "e.pdb", "f.pdb"}, memory_export_files(disk));
    std::string expected;
    const auto line = [&expected](const std::string& what, const std::string& why) {
        expected += "framix-export: " + what + ": " + why + "\n";
    };
    for (int i = 0; i < 10; ++i) line("d/" + two_digits(i) + "-p.bmp", "File exists");
    for (int i = 15; i < 25; ++i) line("d/" + two_digits(i) + "-p.bmp", "Permission denied");
    for (int i = 25; i < 28; ++i) line("d/" + two_digits(i) + "-p.bmp", "Input/output error");
    line("d.pdb", "... and 5 more not written: File exists");
    line("d.pdb", "15 files are there already; --force writes over them");
    for (int i = 0; i < 10; ++i) line("e/" + two_digits(i) + "-p.bmp", "File exists");
    line("e.pdb", "... and 1 more not written: File exists");
    line("e.pdb", "11 files are there already; --force writes over them");
    for (int i = 0; i < 10; ++i)
        line("f.pdb", "Error! - Image " + std::to_string(i) + " has an invalid size (-2 x 1).");
    line("f.pdb", "... and 1 more not written: Image of a size that cannot be exported");
    EXPECT_EQ(r.errors, expected);
    EXPECT_EQ(r.out, "d.pdb: 12 of 40 pictures written into d\n"
                     "e.pdb: 0 of 11 pictures written into e\n"
                     "f.pdb: 13 of 24 pictures written into f\n");
    EXPECT_EQ(r.status, framix::export_some_failed);
}

// A stream's own buffer of a few bytes, sent into a log it shares with another stream when it
// is full or flushed: two buffered streams into one file, or one terminal.
struct shared_log_buffer : std::streambuf {
    explicit shared_log_buffer(std::string& log) : log(log) { setp(held.data(), held.data() + held.size()); }
    int_type overflow(int_type c) override {
        sync();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    int sync() override {
        log.append(pbase(), pptr());
        setp(held.data(), held.data() + held.size());
        return 0;
    }
    std::string& log;
    std::array<char, 64> held{};
};

// Into one log, each stream's lines whole and in the order they were said, each sent as it is
// said: a database's failures before its summary, the progress line cleared before any other
// line, and all of a database said before the next is opened.
TEST(ExportProgram, BothStreamsIntoOneLogGetWholeLinesInTheirOrder) {
    memory_export_disk disk;
    disk.files["a.pdb"] = mixed_pictures();
    disk.files["a/1-One.bmp"] = "mine";
    disk.unwritable = {"a/4-CON_.bmp", "many/299-p.bmp"};
    disk.files["many.pdb"] = fixture::make_database(std::vector<fixture::picture>(300, patterned("p", 8, 1)));
    const std::string report = "\rmany.pdb: 256 of 300";
    for (const bool progress : {false, true}) {
        std::string log;
        shared_log_buffer out_buffer(log), errors_buffer(log);
        std::ostream out(&out_buffer), errors(&errors_buffer);
        memory_export_disk fresh = disk;
        framix::export_files files = memory_export_files(fresh);
        std::vector<std::string> said_before;  // the log as each database is opened
        files.open_database = [&log, &said_before, open = files.open_database](const std::string& name,
                                                                              std::string& failure) {
            said_before.push_back(log);
            return open(name, failure);
        };
        EXPECT_EQ(framix::run_export({"a.pdb", "missing.pdb", "many.pdb"}, {out, errors, progress}, files),
                  framix::export_some_failed);
        ASSERT_EQ(said_before.size(), 3u);
        EXPECT_EQ(said_before[0], "");
        EXPECT_TRUE(said_before[1].ends_with("\na.pdb: 4 of 6 pictures written into a\n")) << said_before[1];
        EXPECT_TRUE(said_before[2].ends_with("\nframix-export: missing.pdb: No such file or directory\n"))
            << said_before[2];
        EXPECT_EQ(log, "framix-export: a/1-One.bmp: File exists\n"
                       "framix-export: a/4-CON_.bmp: Permission denied\n"
                       "framix-export: a.pdb: 1 file is there already; --force writes over it\n"
                       "a.pdb: 4 of 6 pictures written into a\n"
                       "framix-export: missing.pdb: No such file or directory\n" +
                           (progress ? report + "\r" + std::string(report.size() - 1, ' ') + "\r" : "") +
                           "framix-export: many/299-p.bmp: Permission denied\n"
                           "many.pdb: 299 of 300 pictures written into many\n")
            << progress;
    }
}

// Names that are no UTF-8 read in the encoding --names gives (the last given counts), or in the
// language's code page: the files' names and, on a terminal, the listing's.
TEST(ExportProgram, ReadsNamesInTheEncodingGiven) {
    const std::string db = fixture::make_database({patterned("\x8A\x47", 8, 1), patterned("Caf\xE9", 8, 1),
                                                   patterned("\xD6\xD0", 8, 1)});
    const std::string western[] = {"\xC5\xA0G", "Caf\xC3\xA9", "\xC3\x96\xC3\x90"};
    const std::string japanese[] = {"\xE7\xB5\xB5", "Caf\xEF\xBF\xBD", "\xEF\xBE\x96\xEF\xBE\x90"};
    const std::string chinese[] = {"\xE5\xA5\x8A", "Caf\xEF\xBF\xBD", "\xE4\xB8\xAD"};
    const std::string utf8[] = {"\xEF\xBF\xBDG", "Caf\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"};
    struct names_case {
        std::vector<std::string> options;
        framix::code_page language;
        const std::string* names;
    };
    const names_case cases[] = {
        {{}, fixture::page_numbered(932), japanese},
        {{"--names", "auto"}, fixture::page_numbered(1252), western},
        {{"--names", "windows-1252"}, fixture::page_numbered(932), western},
        {{"--names=SHIFT_JIS"}, fixture::page_numbered(1252), japanese},
        {{"--names", "gbk"}, fixture::page_numbered(932), chinese},
        {{"--names", "utf-8"}, fixture::page_numbered(932), utf8},
        {{"--names", "Latin1", "--names", "Auto"}, fixture::page_numbered(932), japanese},
    };
    for (const auto& [options, language, names] : cases) {
        const std::string what = options.empty() ? "(none)" : options.back();
        memory_export_disk disk;
        disk.files["n.pdb"] = db;
        std::vector<std::string> arguments = options;
        arguments.push_back("n.pdb");
        std::ostringstream out, errors;
        EXPECT_EQ(framix::run_export(arguments, {out, errors, false, framix::name_display::as_stored, language},
                                     memory_export_files(disk)),
                  framix::export_all_written)
            << what << errors.str();
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(disk.files.count("n/" + std::to_string(i) + "-" + names[i] + ".bmp")) << what << " " << i;

        arguments.insert(arguments.begin(), "--list");
        std::ostringstream listing;
        framix::run_export(arguments,
                           {listing, errors, false, {framix::name_display::controls_shown, language}, language},
                           memory_export_files(disk));
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(listing.str().find("       " + names[i] + "\n"), std::string::npos) << what << " " << i;
    }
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
    int refused = 0;
    for (const std::string& db : damaged) {
        for (const bool png : {false, true}) {
            // Unless asked for all the same, a file the core finds no picture database is written
            // nothing of; any other is written as it is with --anyway.
            memory_export_disk judged;
            judged.files["d.pdb"] = db;
            const ran unasked = run_export(png ? std::vector<std::string>{"--png", "d.pdb"} : std::vector<std::string>{"d.pdb"},
                                           memory_export_files(judged));
            if (const std::string why = judged_why(db); !why.empty()) {
                EXPECT_EQ(unasked.errors, "framix-export: d.pdb: " + why + " It is exported only with --anyway.\n");
                EXPECT_EQ(unasked.status, framix::export_some_failed);
                EXPECT_EQ(unasked.out, "");
                EXPECT_EQ(judged.files.size(), 1u);
                EXPECT_TRUE(judged.folders.empty());
                ++refused;
            }
            memory_export_disk disk;
            disk.files["d.pdb"] = db;
            const std::vector<std::string> arguments =
                png ? std::vector<std::string>{"--anyway", "--png", "d.pdb"} : std::vector<std::string>{"d.pdb", "--anyway"};
            const ran r = run_export(arguments, memory_export_files(disk));
            if (judged_why(db).empty()) {
                EXPECT_EQ(unasked.status, r.status);
                EXPECT_EQ(unasked.errors, r.errors);
                EXPECT_EQ(judged.files, disk.files);
            }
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
    // Files cut short and damaged both ways.
    EXPECT_GT(refused, 20);
    EXPECT_LT(refused, static_cast<int>(2 * damaged.size()) - 20);
}

// What --zip must write: the core's zip of the files that the export writes of the same
// databases (in folders of the database's names where several), each dated by its database.
struct zipped_file {
    std::string name;
    std::string bytes;
    std::int64_t modified;
};

std::string core_zip(const std::vector<zipped_file>& files, framix::zip_method method) {
    std::string out;
    framix::zip_writer z;
    z.output = [&out](std::span<const std::uint8_t> b) {
        out.append(reinterpret_cast<const char*>(b.data()), b.size());
        return true;
    };
    for (const zipped_file& f : files) {
        framix::zip_begin_entry(z, f.name, method, f.modified);
        framix::zip_entry_data(z, {reinterpret_cast<const std::uint8_t*>(f.bytes.data()), f.bytes.size()});
    }
    EXPECT_TRUE(framix::zip_end(z));
    return out;
}

constexpr std::int64_t a_modification = 1700000001;
constexpr std::int64_t another_modification = 1300000000;

// One database's pictures at the zip's top; several, a folder each, named as the export's
// folders in --into are (two of one name told apart), each picture the export's own bytes.
TEST(ExportZip, HoldsThePicturesTheExportWritesDatedByTheirDatabase) {
    const std::string db = mixed_pictures();
    const std::string other = fixture::make_database({patterned("Caf\u00e9", 8, 4)});
    const std::pair<std::vector<std::string>, framix::zip_method> choices[] = {
        {{}, framix::zip_method::deflated},
        {{"--png", "--scale", "2", "--colours", "black-on-white"}, framix::zip_method::stored},
        {{"--format", "svg", "--scale", "3"}, framix::zip_method::deflated}};
    for (const auto& [options, method] : choices) {
        SCOPED_TRACE(options.empty() ? "BMP" : options[0] + options.back());
        memory_export_disk disk;
        disk.files["a/VeskPics.PDB"] = db;
        disk.files["b/VeskPics.pdb"] = other;
        disk.files["b/ネコ.pdb"] = db;
        disk.modified = {{"a/VeskPics.PDB", a_modification}, {"b/VeskPics.pdb", another_modification},
                         {"b/ネコ.pdb", a_modification}};
        // What the export writes of the same databases, into folders.
        std::vector<std::string> into = options;
        into.insert(into.end(), {"--into", "x", "a/VeskPics.PDB", "b/VeskPics.pdb", "b/ネコ.pdb"});
        const ran exported = run_export(into, memory_export_files(disk));
        std::vector<zipped_file> several;
        std::vector<zipped_file> one;
        for (const auto& [name, bytes] : disk.files) {
            if (!name.starts_with("x/")) continue;
            const std::string inside = name.substr(2);
            const std::int64_t modified = inside.starts_with("VeskPics (2)/") ? another_modification : a_modification;
            several.push_back({inside, bytes, modified});
            if (inside.starts_with("VeskPics/")) one.push_back({inside.substr(9), bytes, modified});
        }
        const auto by_picture = [](const zipped_file& a, const zipped_file& b) {
            const auto folder = [](const std::string& n) { return n.substr(0, n.find('/')); };
            const std::string order[] = {"VeskPics", "VeskPics (2)", "ネコ"};
            const auto rank = [&](const std::string& n) { return std::find(std::begin(order), std::end(order), folder(n)) - order; };
            if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
            return std::stoi(a.name.substr(a.name.find('/') + 1)) < std::stoi(b.name.substr(b.name.find('/') + 1));
        };
        std::sort(several.begin(), several.end(), by_picture);
        std::sort(one.begin(), one.end(), [](const auto& a, const auto& b) { return std::stoi(a.name) < std::stoi(b.name); });
        ASSERT_EQ(several.size(), options.empty() ? 13u : 11u) << exported.errors;

        std::vector<std::string> zip_one = options;
        zip_one.insert(zip_one.end(), {"--zip", "out/one.zip", "a/VeskPics.PDB"});
        const ran r = run_export(zip_one, memory_export_files(disk));
        EXPECT_EQ(r.out, "a/VeskPics.PDB: " + std::to_string(one.size()) + " of 6 pictures written into out/one.zip\n");
        ASSERT_TRUE(disk.files.count("out/one.zip"));
        EXPECT_EQ(disk.files.at("out/one.zip"), core_zip(one, method));

        std::vector<std::string> zip_several = options;
        zip_several.insert(zip_several.end(), {"--zip=several.zip", "a/VeskPics.PDB", "b/VeskPics.pdb", "b/ネコ.pdb"});
        const ran s = run_export(zip_several, memory_export_files(disk));
        EXPECT_EQ(s.errors, exported.errors);
        EXPECT_EQ(s.status, exported.status);
        ASSERT_TRUE(disk.files.count("./several.zip"));
        EXPECT_EQ(disk.files.at("./several.zip"), core_zip(several, method));
    }
}

// A file that is no picture database is left out with the line it always gets; a zip of none
// is not made at all.
TEST(ExportZip, LeavesOutWhatIsNoPictureDatabase) {
    memory_export_disk disk;
    disk.files["README"] = fixture::text_file();
    disk.files["VeskPics.PDB"] = fixture::make_database({patterned("One", 8, 2)});
    disk.modified = {{"README", a_modification}, {"VeskPics.PDB", a_modification}};
    const std::string refusal =
        "framix-export: README: " + judged_why(fixture::text_file()) + " It is exported only with --anyway.\n";
    const ran none = run_export({"--zip", "z.zip", "README"}, memory_export_files(disk));
    EXPECT_EQ(none.status, framix::export_some_failed);
    EXPECT_EQ(none.errors, refusal);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(disk.files.count("./z.zip"), 0u);
    EXPECT_TRUE(disk.folders.empty());

    const ran r = run_export({"--zip", "z.zip", "README", "VeskPics.PDB"}, memory_export_files(disk));
    EXPECT_EQ(r.status, framix::export_some_failed);
    EXPECT_EQ(r.errors, refusal);
    EXPECT_EQ(r.out, "VeskPics.PDB: 1 of 1 pictures written into z.zip\n");
    EXPECT_EQ(disk.files.at("./z.zip"),
              core_zip({{"VeskPics/0-One.bmp", fixture::expected_bmp(disk.files.at("VeskPics.PDB"), 0), a_modification}},
                       framix::zip_method::deflated));
}

// A zip that does not arrive whole is a failure, said, with nothing of it counted as written;
// a name taken is written over only with --force; a database whose time cannot be told is left
// out, since its entries could not be dated as it says.
TEST(ExportZip, FailuresOfTheZipAreSaid) {
    const std::string db = fixture::make_database({patterned("One", 8, 2), patterned("Two", 8, 2)});
    const auto disk_with = [&db]() {
        memory_export_disk disk;
        disk.files["VeskPics.PDB"] = db;
        disk.modified["VeskPics.PDB"] = a_modification;
        return disk;
    };
    {
        memory_export_disk disk = disk_with();
        disk.failing_close.insert("./z.zip");
        const ran r = run_export({"--zip", "z.zip", "VeskPics.PDB"}, memory_export_files(disk));
        EXPECT_EQ(r.status, framix::export_some_failed);
        EXPECT_EQ(r.errors, "framix-export: z.zip: Input/output error\n");
        EXPECT_EQ(r.out, "VeskPics.PDB: 0 of 2 pictures written into z.zip\n");
        EXPECT_EQ(disk.files.count("./z.zip"), 0u);
    }
    {
        memory_export_disk disk = disk_with();
        disk.files["./z.zip"] = "mine";
        const ran r = run_export({"--zip", "z.zip", "VeskPics.PDB"}, memory_export_files(disk));
        EXPECT_EQ(r.status, framix::export_some_failed);
        EXPECT_EQ(r.errors, "framix-export: z.zip: File exists; --force writes over it\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(disk.files.at("./z.zip"), "mine");
        const ran forced = run_export({"--force", "--zip", "z.zip", "VeskPics.PDB"}, memory_export_files(disk));
        EXPECT_EQ(forced.status, framix::export_all_written) << forced.errors;
        EXPECT_NE(disk.files.at("./z.zip"), "mine");
    }
    {
        memory_export_disk disk = disk_with();
        disk.modified.clear();
        const ran r = run_export({"--zip", "z.zip", "VeskPics.PDB"}, memory_export_files(disk));
        EXPECT_EQ(r.status, framix::export_some_failed);
        EXPECT_EQ(r.errors, "framix-export: VeskPics.PDB: Cannot tell when the file was last modified\n");
        EXPECT_EQ(disk.files.count("./z.zip"), 0u);
    }
}

// On the real file system: what is refused is decided on the files opened.
class ExportOnDisk : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fixture::make_temp_folder("framix-export-");
        previous_ = fs::current_path();
        // Lets the tests use relative names, so the messages they compare do not contain the
        // temporary path.
        fs::current_path(folder_);
        // The stream is a temporary and closes at the end of this statement, so the database is
        // complete before a test opens it.
        std::ofstream("VeskPics.PDB", std::ios::binary) << mixed_pictures();
    }
    void TearDown() override {
        // The process has to leave the folder first, as some systems refuse to remove a current
        // directory.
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
    // Told from the other failures by the system's own words for it.
    EXPECT_NE(again.errors.find("\nframix-export: VeskPics.PDB: 6 files are there already; --force writes over them\n"),
              std::string::npos) << again.errors;
    const ran forced = run({"--force", "VeskPics.PDB"});
    EXPECT_EQ(forced.status, framix::export_all_written) << forced.errors;
    EXPECT_EQ(fixture::read_file("VeskPics/1-One.bmp"), fixture::expected_bmp(db, 1));
}

// The database under the name of one of its own pictures, by a hard link: even --force leaves it.
// The zip made beside its pictures' database, dated by the database's own modification time,
// whole or not at all; never over a database of the run, even with --force.
TEST_F(ExportOnDisk, WritesTheZipDatedByItsDatabaseAndNeverOverADatabase) {
    const std::string db = fixture::read_file("VeskPics.PDB");
    const auto modified = std::chrono::sys_seconds(std::chrono::seconds(1700000001));
    fs::last_write_time("VeskPics.PDB", std::chrono::file_clock::from_sys(modified));
    const ran r = run({"--zip", "VeskPics.zip", "VeskPics.PDB"});
    EXPECT_EQ(r.status, framix::export_all_written) << r.errors;
    const std::string zip = fixture::read_file("VeskPics.zip");
    // The first entry's extended timestamp, after its local header and name "0-Zero.bmp".
    const std::size_t time_at = 30 + 10 + 5;
    ASSERT_GT(zip.size(), time_at + 4);
    std::uint32_t seconds = 0;
    for (int i = 3; i >= 0; --i) seconds = seconds << 8 | static_cast<unsigned char>(zip[time_at + static_cast<std::size_t>(i)]);
    EXPECT_EQ(seconds, 1700000001u);
    EXPECT_EQ(zip.substr(30, 10), "0-Zero.bmp");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(".")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"VeskPics.PDB", "VeskPics.zip"})) << "no temporary file left";

    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--zip", "VeskPics.PDB", "VeskPics.PDB"},
                                                       {"--force", "--zip", "VeskPics.PDB", "VeskPics.PDB"}}) {
        const ran over = run(arguments);
        EXPECT_EQ(over.status, framix::export_some_failed);
        EXPECT_TRUE(over.errors.starts_with("framix-export: VeskPics.PDB: ")) << over.errors;
        EXPECT_EQ(over.out, "");
        EXPECT_EQ(fixture::read_file("VeskPics.PDB"), db);
    }
}

TEST_F(ExportOnDisk, NeverWritesTheDatabaseEvenWithForce) {
    const std::string db = fixture::read_file("VeskPics.PDB");
    fs::create_directory("out");
    fs::create_hard_link("VeskPics.PDB", "out/1-One.bmp");
    const ran r = run({"--force", "--into", "out", "VeskPics.PDB"});
    EXPECT_EQ(r.status, framix::export_some_failed);
    EXPECT_EQ(r.errors, "framix-export: " + framix::path_in_folder("out", "1-One.bmp") +
                            ": Is a database of this run, or cannot be told from one\n");
    EXPECT_EQ(fixture::read_file("VeskPics.PDB"), db);
    EXPECT_EQ(fixture::read_file("out/2-a_b_c.bmp"), fixture::expected_bmp(db, 2));
}

// A link planted in a picture's place, symbolic or hard, to a file outside: without --force the
// name is refused; with it the name is replaced by the picture, never written through, and the
// file outside stays as it was.
TEST_F(ExportOnDisk, ALinkInAPicturesPlaceIsReplacedNeverWrittenThrough) {
    const std::string db = fixture::read_file("VeskPics.PDB");
    for (const bool symbolic : {false, true}) {
        for (const bool force : {false, true}) {
            const std::string what = std::string(symbolic ? "symbolic" : "hard") + (force ? ", --force" : "");
            fs::remove_all("out");
            fs::create_directory("out");
            std::ofstream("outside", std::ios::binary) << "outside";
            try {
                if (symbolic)
                    fs::create_symlink(fs::absolute("outside"), "out/1-One.bmp");
                else
                    fs::create_hard_link("outside", "out/1-One.bmp");
            } catch (const fs::filesystem_error& e) {
                std::cout << what << ": no link made here (" << e.what() << ")\n";
                continue;
            }
            std::vector<std::string> arguments = {"--into", "out", "VeskPics.PDB"};
            if (force) arguments.insert(arguments.begin(), "--force");
            const ran r = run(arguments);
            EXPECT_EQ(fixture::read_file("outside"), "outside") << what;
            EXPECT_EQ(r.status, force ? framix::export_all_written : framix::export_some_failed) << what << r.errors;
            if (force) {
                EXPECT_FALSE(fs::is_symlink("out/1-One.bmp")) << what;
                EXPECT_EQ(fixture::read_file("out/1-One.bmp"), fixture::expected_bmp(db, 1)) << what;
            } else {
                EXPECT_NE(r.errors.find("1-One.bmp: "), std::string::npos) << what << r.errors;
                EXPECT_NE(r.errors.find("ile exists\n"), std::string::npos) << what << r.errors;
                EXPECT_TRUE(r.errors.ends_with("1 file is there already; --force writes over it\n")) << what << r.errors;
            }
            EXPECT_EQ(fixture::read_file("out/2-a_b_c.bmp"), fixture::expected_bmp(db, 2)) << what;
        }
    }
}

// Every database named is kept from every write of the run, whichever comes first: here one is
// named by the name of another's picture, in the other's folder, and is left as it was.
TEST_F(ExportOnDisk, ADatabaseUnderAPicturesNameIsNeverReplaced) {
    const std::string picture_db = fixture::make_database({patterned("a", 16, 2)});
    const std::string db = fixture::make_database({patterned("a", 24, 3), patterned("b", 8, 1)});
    std::ofstream("db.PDB", std::ios::binary) << db;
    const std::string folder = framix::path_in_folder("k", "db");
    const std::string named = framix::path_in_folder(folder, "0-a.bmp");
    for (const bool picture_first : {true, false}) {
        fs::remove_all("k");
        fs::create_directories(folder);
        std::ofstream(named, std::ios::binary) << picture_db;
        const std::vector<std::string> databases =
            picture_first ? std::vector<std::string>{named, "db.PDB"} : std::vector<std::string>{"db.PDB", named};
        std::vector<std::string> arguments = {"--force", "--into", "k"};
        arguments.insert(arguments.end(), databases.begin(), databases.end());
        const ran r = run(arguments);
        EXPECT_EQ(r.status, framix::export_some_failed) << picture_first;
        EXPECT_EQ(fixture::read_file(named), picture_db) << picture_first << r.errors;
        EXPECT_NE(r.errors.find("framix-export: " + named + ": Is a database of this run"), std::string::npos)
            << picture_first << r.errors;
        EXPECT_EQ(fixture::read_file(framix::path_in_folder(folder, "1-b.bmp")), fixture::expected_bmp(db, 1));
    }
}

// No file the run wrote is replaced by the same run: a database named twice (by two names), whose
// second export would write over the first's every picture, says so for each, with or without
// --force, and the first's files stay.
TEST_F(ExportOnDisk, AFileThisRunWroteIsNeverReplacedByIt) {
    const std::string db = fixture::read_file("VeskPics.PDB");
    const std::string again = framix::path_in_folder(".", "VeskPics.PDB");
    for (const bool force : {false, true}) {
        fs::remove_all("VeskPics");
        std::vector<std::string> arguments = {"VeskPics.PDB", again};
        if (force) arguments.insert(arguments.begin(), "--force");
        const ran r = run(arguments);
        EXPECT_EQ(r.status, framix::export_some_failed) << force;
        const std::string line = ": Was written by this run already, for another picture\n";
        std::size_t lines = 0;
        for (std::size_t at = r.errors.find(line); at != std::string::npos; at = r.errors.find(line, at + 1)) ++lines;
        EXPECT_EQ(lines, 6u) << force << r.errors;
        EXPECT_EQ(fixture::read_file(framix::path_in_folder("VeskPics", "2-a_b_c.bmp")), fixture::expected_bmp(db, 2));
    }
}

// A link in the folder's place is no folder: nothing is written where it points.
TEST_F(ExportOnDisk, ALinkInTheFoldersPlaceIsRefused) {
    fs::create_directory("elsewhere");
    try {
        fs::create_directory_symlink(fs::absolute("elsewhere"), "out");
    } catch (const fs::filesystem_error& e) {
        GTEST_SKIP() << "no link made here: " << e.what();
    }
    const ran r = run({"--into", "out", "VeskPics.PDB"});
    EXPECT_EQ(r.status, framix::export_some_failed);
    EXPECT_EQ(r.errors.rfind("framix-export: out: ", 0), 0u) << r.errors;
    EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
    EXPECT_TRUE(fs::is_empty("elsewhere"));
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
    for (const auto& [page, second] : {std::pair{fixture::page_numbered(1252), std::string("\u00B1\u00B2")},
                                       std::pair{fixture::page_numbered(932), std::string("\uFF71\uFF72")}}) {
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
    // The first line break is also the last character, so there is exactly one line. Its reason is
    // in the system's words and is not compared.
    EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
    EXPECT_EQ(fixture::read_file("VeskPics"), "a file");
}

// The file's length is the open file's own: a header too short for its record list and a
// database cut short before its pictures' rows are refused by it, the database beside them,
// whose length lets it be whole, is not. (Files whose export, had it run, would be a few KB.)
TEST_F(ExportOnDisk, WritesNothingOfAFileThatIsNoPictureDatabase) {
    std::string claims(200, '\0');
    fixture::put_be16(claims, 76, 100);
    const std::string cut = fixture::make_database(std::vector<fixture::picture>(4, patterned("p", 160, 160))).substr(0, 3000);
    std::ofstream("claims.pdb", std::ios::binary) << claims;
    std::ofstream("cut.pdb", std::ios::binary) << cut;
    std::ofstream("empty.pdb", std::ios::binary);
    const ran r = run({"claims.pdb", "cut.pdb", "empty.pdb", "VeskPics.PDB"});
    EXPECT_EQ(r.status, framix::export_some_failed);
    EXPECT_EQ(r.errors, "framix-export: claims.pdb: This file is not a picture database: a list of its 100 records would "
                        "take 878 bytes, and the file has 200. It is exported only with --anyway.\n"
                        "framix-export: cut.pdb: " + judged_why(cut) + " It is exported only with --anyway.\n"
                        "framix-export: empty.pdb: This file is empty: it holds no pictures, nor anything else. "
                        "It is exported only with --anyway.\n");
    EXPECT_EQ(judged_why(cut).rfind("This file does not look like a picture database: 4 of its 4 records", 0), 0u);
    EXPECT_FALSE(fs::exists("claims"));
    EXPECT_FALSE(fs::exists("cut"));
    EXPECT_FALSE(fs::exists("empty"));
    EXPECT_EQ(fixture::read_file("VeskPics/5-Zero.bmp"), fixture::expected_bmp(mixed_pictures(), 5));
}

TEST_F(ExportOnDisk, RefusesAFolderAsADatabaseAndSaysWhy) {
    fs::create_directory("folder.pdb");
    // The missing database comes second to show that the run goes on after the folder was refused.
    const ran r = run({"folder.pdb", "missing.pdb"});
    EXPECT_EQ(r.status, framix::export_some_failed);
    EXPECT_EQ(r.errors.rfind("framix-export: folder.pdb: ", 0), 0u) << r.errors;
    // The line break in front proves that this message starts a line of its own.
    EXPECT_NE(r.errors.find("\nframix-export: missing.pdb: "), std::string::npos) << r.errors;
    // "folder" is where the pictures of "folder.pdb" would have gone; a refused database must not
    // leave it behind.
    EXPECT_FALSE(fs::exists("folder"));
}

}  // namespace
