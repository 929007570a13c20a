// framix-export on a POSIX file system as an attacker or an accident would meet it: its folder
// exchanged for a link while it writes, a file size limit, a small file system that fills up,
// and a signal in the middle of a picture. Runs that must end as the program ends (a limit, a
// mount, a signal) run in a child process, set up as the program's main sets itself up.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "bitmap/formats.h"
#include "command/export.h"
#include "deflate/deflate.h"
#include "oracle.h"
#include "pdb_builder.h"
#include "program/real_export.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using fixture::patterned;
using fixture::read_file;

// Every name in a folder, the hidden ones (a temporary file's) among them.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

bool is_temporary(const std::string& name) { return name.starts_with(".framix-") && name.ends_with(".part"); }

using framix::file_making;

std::string way_name(file_making way) {
    switch (way) {
        case file_making::linked_by_descriptor: return "linked by descriptor";
        case file_making::linked_through_proc: return "linked through /proc";
        case file_making::renamed: return "renamed";
    }
    return "?";
}

// Every way a folder's files may come to have their names that the system grants in `folder`,
// best first: each tried there, by the system's own calls, on a file of no name; the temporary
// name and rename always.
std::vector<file_making> ways_granted(const fs::path& folder) {
    std::vector<file_making> ways;
    const int in = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int descriptor = openat(in, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
        if (linkat(descriptor, "", in, "trial", AT_EMPTY_PATH) == 0) ways.push_back(file_making::linked_by_descriptor);
        unlinkat(in, "trial", 0);
        const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
        if (linkat(AT_FDCWD, link.c_str(), in, "trial", AT_SYMLINK_FOLLOW) == 0)
            ways.push_back(file_making::linked_through_proc);
        unlinkat(in, "trial", 0);
        close(descriptor);
    }
    close(in);
    ways.push_back(file_making::renamed);
    return ways;
}

// The files' way as the export is given it, or none (the best the folder takes, found by the
// export itself), and the way that is then taken.
struct way_case {
    std::optional<file_making> given;
    file_making taken;
    std::string name() const { return given ? way_name(taken) : "the best, " + way_name(taken); }
};

std::vector<way_case> way_cases(const fs::path& folder) {
    const std::vector<file_making> granted = ways_granted(folder);
    std::vector<way_case> cases = {{std::nullopt, granted.front()}};
    for (const file_making way : granted) cases.push_back({way, way});
    return cases;
}

std::size_t descriptors_open() {
    std::size_t open = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++open;
    return open;
}

// The files the process `child` has open in `folder` that have no name there.
int unnamed_files_open(pid_t child, const fs::path& folder) {
    int found = 0;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        found += !error && target.starts_with(folder.string() + "/#") && target.ends_with(" (deleted)");
    }
    return found;
}

// A picture that claims 32767 x 32767 pixels and holds none: its BMP would be 128 MiB.
fixture::picture claims_the_most() { return {"huge", 32767, 32767, ""}; }

// How a child run of the export ended: its status, or the signal that ended it, and what it said.
struct child_run {
    int status = -1;
    int signal = 0;
    std::string out, errors;
};

// A tmpfs of its own mounted on `at`, in a mount namespace of this process's, with `options`.
bool mount_small_tmpfs(const fs::path& at, const char* options) {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0;
}

// `run` in a child process, which first sets itself up as framix-export's main does, its
// standard output and error kept in files of `folder`; 77 from `prepare` skips.
child_run run_in_child(const fs::path& folder, const std::function<bool()>& prepare,
                       const std::function<int(std::ostream&, std::ostream&)>& run) {
    const fs::path out_file = folder / "child-out", errors_file = folder / "child-errors";
    const pid_t child = fork();
    if (child == 0) {
        if (!prepare()) _exit(77);
        framix::keep_running_when_readers_leave();
        framix::remove_temporary_files_when_ended();
        std::ostringstream out, errors;
        const int status = run(out, errors);
        std::ofstream(out_file) << out.str();
        std::ofstream(errors_file) << errors.str();
        _exit(status);
    }
    child_run r;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return r;
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = read_file(out_file);
    r.errors = read_file(errors_file);
    return r;
}

int export_to(std::ostream& out, std::ostream& errors, const std::vector<std::string>& arguments,
              const framix::export_files& files = framix::disk_export_files()) {
    return framix::run_export(arguments, {out, errors}, files);
}

class ExportPosix : public testing::Test {
protected:
    void SetUp() override { folder_ = fixture::make_temp_folder("framix-export-posix-"); }
    void TearDown() override { fs::remove_all(folder_); }
    std::string at(const std::string& name) const { return (folder_ / name).string(); }
    void outputs_of_every_kind(file_making way);
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }
    fs::path folder_;
};

// The folder's name and a link beside it to another folder exchange places, by renameat2, at
// each file the export makes and at each rename into place, and, in a second run, as fast as a
// thread can while it runs. Whatever the name reached at any moment, every picture lands in the
// folder that was opened, and the other gets nothing.
TEST_F(ExportPosix, AFolderExchangedForALinkSendsNothingElsewhere) {
    constexpr int count = 300;
    const std::string db = fixture::make_database(std::vector<fixture::picture>(count, patterned("p", 8, 1)));
    write("db.PDB", db);
    const std::string out = at("out"), link = at("link");
    const auto exchange = [&] { return renameat2(AT_FDCWD, out.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0; };
    const auto check = [&](const std::string& said, const char* how) {
        EXPECT_TRUE(fs::is_empty(folder_ / "elsewhere")) << how;
        // The folder itself is under one of the two names, the link under the other.
        const fs::path real = fs::is_symlink(folder_ / "out") ? folder_ / "link" : folder_ / "out";
        const std::set<std::string> names = names_in(real);
        // The link was in the name's place as the folder was opened: refused, as a link where the
        // name still held it when looked at again to say why, else as no folder.
        const std::string refused = "framix-export: " + out + ": ";
        if (said == refused + "Is a symbolic link, not a folder\n" ||
            said == refused + std::generic_category().message(ENOTDIR) + "\n") {
            EXPECT_TRUE(names.empty()) << how;
            return;
        }
        EXPECT_EQ(said, "") << how;
        EXPECT_EQ(names.size(), std::size_t{count}) << how;
        for (const std::string& name : names) {
            EXPECT_FALSE(is_temporary(name)) << how;
            EXPECT_EQ(read_file(real / name), fixture::expected_bmp(db, std::stoi(name))) << how << " " << name;
        }
    };
    fs::create_directory(folder_ / "elsewhere");
    for (const way_case& way : way_cases(folder_)) {
        fs::remove_all(folder_ / "out");
        fs::remove_all(folder_ / "link");
        fs::create_directory(folder_ / "out");
        fs::create_directory_symlink("elsewhere", folder_ / "link");
        framix::export_files files = framix::disk_export_files(way.given);
        const auto create = files.create;
        const auto close = files.close;
        int exchanges = 0;
        files.create = [&](const framix::export_folder& f, const std::string& name, bool write_over,
                           framix::export_failure& failure) {
            exchanges += exchange();
            return create(f, name, write_over, failure);
        };
        files.close = [&](std::streambuf& file, framix::export_failure& failure) {
            exchanges += exchange();
            return close(file, failure);
        };
        std::ostringstream said_out, said;
        EXPECT_EQ(export_to(said_out, said, {"--into", out, at("db.PDB")}, files), framix::export_all_written);
        EXPECT_EQ(exchanges, 2 * count);
        check(said.str(), ("exchanged at each file, " + way.name()).c_str());
    }

    fs::remove_all(folder_ / "out");
    fs::remove_all(folder_ / "link");
    fs::create_directory(folder_ / "out");
    fs::create_directory_symlink("elsewhere", folder_ / "link");
    std::atomic<bool> done{false};
    std::atomic<int> raced{0};
    std::thread racer([&] {
        while (!done) raced += exchange();
    });
    std::ostringstream ignored, said_racing;
    export_to(ignored, said_racing, {"--into", out, at("db.PDB")});
    done = true;
    racer.join();
    EXPECT_GT(raced.load(), 0);
    check(said_racing.str(), "exchanged by a thread");
}

// A picture beyond the file size limit (`ulimit -f`) fails as a full disk does, rather than
// ending the program (SIGXFSZ): one line, no further picture of that database, no file left.
TEST_F(ExportPosix, TheFileSizeLimitEndsTheDatabasesExport) {
    write("db.PDB", fixture::make_database({patterned("a", 16, 2), claims_the_most(), patterned("c", 16, 2)}));
    write("other.PDB", fixture::make_database({patterned("d", 16, 2)}));
    for (const way_case& way : way_cases(folder_)) {
        fs::remove_all(folder_ / "out");
        const child_run r = run_in_child(
            folder_,
            [] {
                const rlimit limit{64 * 1024, 64 * 1024};
                return setrlimit(RLIMIT_FSIZE, &limit) == 0;
            },
            [&](std::ostream& out, std::ostream& errors) {
                return export_to(out, errors, {"--into", at("out"), at("db.PDB"), at("other.PDB")},
                                 framix::disk_export_files(way.given));
            });
        ASSERT_EQ(r.signal, 0) << way.name() << ": " << strsignal(r.signal);
        EXPECT_EQ(r.status, framix::export_some_failed) << way.name();
        EXPECT_EQ(r.errors, "framix-export: " + at("out") + "/db/1-huge.bmp: File too large\n") << way.name();
        EXPECT_EQ(r.out, at("db.PDB") + ": 1 of 3 pictures written into " + at("out") + "/db\n" + at("other.PDB") +
                             ": 1 of 1 pictures written into " + at("out") + "/other\n") << way.name();
        EXPECT_EQ(names_in(folder_ / "out" / "db"), std::set<std::string>{"0-a.bmp"}) << way.name();
        EXPECT_EQ(names_in(folder_ / "out" / "other"), std::set<std::string>{"0-d.bmp"}) << way.name();
    }
}

// The way a folder's files come to have their names, found by trying a file of no name there:
// the best the system grants on a file system that makes them, leaving nothing of the trial,
// and temporary files renamed on one that makes none (procfs).
TEST_F(ExportPosix, EachFolderIsFoundTheBestWayToNameItsFiles) {
    const int in = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    EXPECT_EQ(framix::file_making_in(in, "trial"), ways_granted(folder_).front());
    EXPECT_TRUE(names_in(folder_).empty());
    close(in);
    const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(proc, 0);
    EXPECT_EQ(framix::file_making_in(proc, "trial"), file_making::renamed);
    close(proc);
}

// A name given a moment too soon (its file's last close failed after) is taken away only where
// it still holds that very file.
TEST_F(ExportPosix, ANameIsTakenAwayOnlyFromItsOwnFile) {
    write("mine", "picture");
    write("other", "someone else's");
    const int in = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    const int descriptor = open(at("mine").c_str(), O_RDONLY | O_CLOEXEC);
    const std::optional<framix::file_identity> mine = framix::identity_of(descriptor);
    close(descriptor);
    ASSERT_TRUE(mine);
    framix::remove_name_of(in, "other", *mine);
    EXPECT_EQ(names_in(folder_), (std::set<std::string>{"mine", "other"}));
    framix::remove_name_of(in, "mine", *mine);
    EXPECT_EQ(names_in(folder_), std::set<std::string>{"other"});
    close(in);
}

// A small file system (a tmpfs of its own, in a mount namespace of the child's) that a hostile
// database fills: one line, the summary, status 1, and neither the partial picture nor its
// temporary file left behind.
TEST_F(ExportPosix, AFullFileSystemEndsTheDatabasesExportAndKeepsNothingPartial) {
    write("db.PDB", fixture::make_database({patterned("a", 16, 2), claims_the_most(), patterned("c", 16, 2)}));
    const fs::path small = folder_ / "small";
    fs::create_directory(small);
    for (const way_case& way : way_cases(folder_)) {
        const child_run r = run_in_child(
            folder_, [&] { return mount_small_tmpfs(small, "size=1m"); },
            [&](std::ostream& out, std::ostream& errors) {
                const int status = export_to(out, errors, {"--into", (small / "out").string(), at("db.PDB")},
                                             framix::disk_export_files(way.given));
                std::ofstream listing(folder_ / "listing");
                for (const std::string& name : names_in(small / "out")) listing << name << "\n";
                return status;
            });
        if (r.status == 77) GTEST_SKIP() << "no tmpfs of its own can be mounted here (not root?)";
        EXPECT_EQ(r.status, framix::export_some_failed) << way.name();
        EXPECT_EQ(r.errors, "framix-export: " + (small / "out").string() + "/1-huge.bmp: No space left on device\n")
            << way.name();
        EXPECT_EQ(r.out, at("db.PDB") + ": 1 of 3 pictures written into " + (small / "out").string() + "\n")
            << way.name();
        EXPECT_EQ(read_file(folder_ / "listing"), "0-a.bmp\n") << way.name();
    }
}

// The core's PNG of picture `index`, made alone.
std::string core_png(const std::string& database, int index) {
    std::stringbuf file(database, std::ios::in | std::ios::binary);
    framix::db_stream db = framix::open_db_stream(file);
    std::ostringstream out(std::ios::binary);
    framix::deflater d;
    framix::format_named("png")->write(out, db, framix::read_picture_header(db, static_cast<std::int16_t>(index)),
                                       {}, &d);
    return out.str();
}

// The PNGs made on workers, each written there into a file of no name and named in its turn:
// the core's bytes on one thread and on several, by every way, nothing else left in the folder;
// a name taken by a file or by a link that points nowhere (which a write through it would make)
// is refused, said as the names taken are, and stays as it was.
TEST_F(ExportPosix, ThePngsWrittenAheadTakeTheirNamesInTurn) {
    constexpr int count = 40;
    std::vector<fixture::picture> pictures;
    for (int i = 0; i < count; ++i) {
        const auto side = static_cast<std::int16_t>(8 + 29 * i % 200);
        pictures.push_back(patterned("p", side, static_cast<std::int16_t>(side / 2 + 1)));
    }
    const std::string db = fixture::make_database(pictures);
    write("db.PDB", db);
    fs::create_directory(folder_ / "elsewhere");
    const fs::path out = folder_ / "out";
    for (const way_case& way : way_cases(folder_)) {
        for (const std::string threads : {"1", "4"}) {
            const std::string what = way.name() + ", " + threads + " threads";
            fs::remove_all(out);
            fs::create_directory(out);
            write("out/05-p.png", "taken");
            fs::create_symlink(folder_ / "elsewhere" / "planted", out / "07-p.png");
            std::ostringstream said, errors;
            EXPECT_EQ(export_to(said, errors, {"--png", "--threads", threads, "--into", out.string(), at("db.PDB")},
                                framix::disk_export_files(way.given)),
                      framix::export_some_failed)
                << what;
            EXPECT_EQ(said.str(), at("db.PDB") + ": 38 of 40 pictures written into " + out.string() + "\n") << what;
            const std::string taken = ": " + std::generic_category().message(EEXIST) + "\n";
            EXPECT_EQ(errors.str(), "framix-export: " + (out / "05-p.png").string() + taken + "framix-export: " +
                                        (out / "07-p.png").string() + taken + "framix-export: " + at("db.PDB") +
                                        ": 2 files are there already; --force writes over them\n")
                << what;
            EXPECT_EQ(names_in(out).size(), std::size_t{count}) << what;
            for (int i = 0; i < count; ++i) {
                const fs::path file = out / (std::string(i < 10 ? "0" : "") + std::to_string(i) + "-p.png");
                if (i == 5) {
                    EXPECT_EQ(read_file(file), "taken") << what;
                } else if (i == 7) {
                    EXPECT_TRUE(fs::is_symlink(file)) << what;
                } else {
                    EXPECT_EQ(read_file(file), core_png(db, i)) << what << " " << file;
                }
            }
            EXPECT_TRUE(fs::is_empty(folder_ / "elsewhere")) << what;
            // Each with the permissions of any new file there (0666 less the umask).
            const int plain = open((out / "plain").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            ASSERT_GE(plain, 0);
            close(plain);
            EXPECT_EQ(fs::status(out / "00-p.png").permissions(), fs::status(out / "plain").permissions()) << what;
        }
    }
}

// A small file system that fills while the workers write PNGs ahead of their turn: the picture
// that finds no room is said in one line, the count is of the pictures named, those are the
// first ones, each whole, and nothing of the pictures begun ahead is left.
TEST_F(ExportPosix, AFullFileSystemEndsThePngsWrittenAheadAndKeepsNothingPartial) {
    constexpr int count = 200;
    std::mt19937 random(43);
    std::vector<fixture::picture> pictures;
    for (int i = 0; i < count; ++i) {
        std::string rows(20 * 160, '\0');
        for (char& c : rows) c = static_cast<char>(random());
        pictures.push_back({"r", 160, 160, rows});
    }
    const std::string db = fixture::make_database(pictures);
    write("db.PDB", db);
    const fs::path small = folder_ / "small";
    fs::create_directory(small);
    for (const way_case& way : way_cases(folder_)) {
        const child_run r = run_in_child(
            folder_, [&] { return mount_small_tmpfs(small, "size=256k"); },
            [&](std::ostream& out, std::ostream& errors) {
                const int status = export_to(out, errors,
                                             {"--png", "--threads", "4", "--into", (small / "out").string(), at("db.PDB")},
                                             framix::disk_export_files(way.given));
                std::ofstream listing(folder_ / "listing");
                for (const std::string& name : names_in(small / "out"))
                    listing << name << (read_file(small / "out" / name) == core_png(db, std::stoi(name)) ? "" : " differs")
                            << "\n";
                return status;
            });
        if (r.status == 77) GTEST_SKIP() << "no tmpfs of its own can be mounted here (not root?)";
        EXPECT_EQ(r.status, framix::export_some_failed) << way.name();
        std::string expected_listing;
        int named = 0;
        const auto name_of = [](int i) { return std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + "-r.png"; };
        for (const std::string listing = read_file(folder_ / "listing");
             expected_listing.size() < listing.size() && listing.starts_with(expected_listing + name_of(named) + "\n");)
            expected_listing += name_of(named++) + "\n";
        EXPECT_EQ(read_file(folder_ / "listing"), expected_listing) << way.name();
        EXPECT_GT(named, 0) << way.name();
        EXPECT_LT(named, count) << way.name();
        EXPECT_EQ(r.errors, "framix-export: " + (small / "out" / name_of(named)).string() + ": No space left on device\n")
            << way.name();
        EXPECT_EQ(r.out, at("db.PDB") + ": " + std::to_string(named) + " of 200 pictures written into " +
                             (small / "out").string() + "\n")
            << way.name();
    }
}

// A signal that ends the program while a picture is being written (its temporary file made,
// empty or with every byte in it, not yet given its name) takes the temporary file with it; the
// program still ends by that signal. The child stops at that point until the signal arrives.
TEST_F(ExportPosix, ASignalMidPictureLeavesNoPartialFile) {
    const std::string db = fixture::make_database({patterned("a", 16, 2), patterned("b", 16, 2)});
    write("db.PDB", db);
    for (const way_case& way : way_cases(folder_)) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            for (const bool written : {false, true}) {
                const std::string what = way.name() + ", " + strsignal(signal) +
                                         (written ? ", picture written" : ", picture made");
                const fs::path out = folder_ / "out";
                fs::remove_all(out);
                int ready[2], never[2];
                ASSERT_EQ(pipe(ready), 0);
                ASSERT_EQ(pipe(never), 0);
                // Tells the parent, then waits for a byte that never comes: the signal ends the wait.
                const auto stop_here = [&] {
                    char byte = 'x';
                    [[maybe_unused]] const ssize_t told = ::write(ready[1], &byte, 1);
                    [[maybe_unused]] const ssize_t waited = read(never[0], &byte, 1);
                };
                const pid_t child = fork();
                if (child == 0) {
                    framix::remove_temporary_files_when_ended();
                    framix::export_files files = framix::disk_export_files(way.given);
                    const auto create = files.create;
                    const auto close = files.close;
                    std::streambuf* stop_at = nullptr;
                    files.create = [&](const framix::export_folder& f, const std::string& name, bool write_over,
                                       framix::export_failure& failure) {
                        auto file = create(f, name, write_over, failure);
                        if (name.starts_with("1-")) {
                            stop_at = file.get();
                            if (!written) stop_here();
                        }
                        return file;
                    };
                    files.close = [&](std::streambuf& file, framix::export_failure& failure) {
                        if (written && &file == stop_at) stop_here();
                        return close(file, failure);
                    };
                    std::ostringstream said, errors;
                    _exit(export_to(said, errors, {"--into", out.string(), at("db.PDB")}, files));
                }
                ASSERT_GT(child, 0);
                char byte = 0;
                ASSERT_EQ(read(ready[0], &byte, 1), 1) << what << ": the child ended before it stopped";
                // Stopped in the middle of picture 1: picture 0 whole, picture 1 only a temporary
                // file, or a file with no name, open in the child.
                const std::set<std::string> before = names_in(out);
                if (way.taken == file_making::renamed) {
                    EXPECT_EQ(before.size(), 2u) << what;
                    EXPECT_TRUE(before.count("0-a.bmp")) << what;
                    EXPECT_TRUE(!before.empty() && is_temporary(*before.begin())) << what;  // ".framix-" sorts before "0-"
                } else {
                    EXPECT_EQ(before, std::set<std::string>{"0-a.bmp"}) << what;
                    EXPECT_EQ(unnamed_files_open(child, out), 1) << what;
                }
                kill(child, signal);
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                for (const int descriptor : {ready[0], ready[1], never[0], never[1]}) close(descriptor);
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << what << ": wait status " << status;
                EXPECT_EQ(names_in(out), std::set<std::string>{"0-a.bmp"}) << what;
                EXPECT_EQ(read_file(out / "0-a.bmp"), fixture::expected_bmp(db, 0)) << what;
            }
        }
    }
}

// An output dropped unpublished, or refused its name at the end, takes its temporary file with
// it and lets go of its descriptor once only: nothing it held back is written into a file opened
// after it under the same descriptor number.
TEST_F(ExportPosix, AnOutputNotPublishedLeavesNothingAndClosesOnce) {
    for (const file_making way : ways_granted(folder_)) {
        const std::string what = way_name(way);
        fs::remove_all(folder_ / "out");
        const std::size_t open_before = descriptors_open();
        outputs_of_every_kind(way);
        EXPECT_EQ(descriptors_open(), open_before) << what << ": the folder or a file left open";
    }
}

void ExportPosix::outputs_of_every_kind(file_making way) {
    {
        const std::string what = way_name(way);
        std::string failure;
        const auto folder = framix::open_disk_folder(at("out"), failure, way);
        ASSERT_TRUE(folder) << failure;
        framix::kept_files kept;
        // A temporary file has a name while it is written; a file with no name shows none.
        const std::size_t shown_while_written = way == file_making::renamed ? 1 : 0;
        {
            framix::export_output dropped = framix::create_export_output(folder, "0-a.bmp", false, kept);
            ASSERT_TRUE(dropped.file) << dropped.failure;
            EXPECT_EQ(names_in(folder_ / "out").size(), shown_while_written) << what;
        }
        EXPECT_TRUE(names_in(folder_ / "out").empty()) << what;

        framix::export_output refused = framix::create_export_output(folder, "0-a.bmp", false, kept);
        ASSERT_TRUE(refused.file) << refused.failure;
        refused.file->sputn("held back", 9);
        write("out/0-a.bmp", "taken meanwhile");
        framix::file_failure_kind kind = framix::file_failure_kind::other;
        EXPECT_FALSE(framix::publish_disk_output(*refused.file, kept, failure, kind)) << what;
        EXPECT_EQ(kind, framix::file_failure_kind::exists) << what << ": " << failure;
        EXPECT_EQ(names_in(folder_ / "out"), std::set<std::string>{"0-a.bmp"}) << what;
        // Opened after the refusal, so that it may get the descriptor number the output had.
        const int victim = open(at("victim").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ASSERT_GE(victim, 0);
        refused.file.reset();
        EXPECT_EQ(::write(victim, "mine", 4), 4);
        EXPECT_EQ(close(victim), 0);
        EXPECT_EQ(read_file(folder_ / "victim"), "mine") << what;
        EXPECT_EQ(read_file(folder_ / "out/0-a.bmp"), "taken meanwhile") << what;

        // What is still buffered at the end reaches the picture.
        framix::export_output whole = framix::create_export_output(folder, "1-b.bmp", false, kept);
        ASSERT_TRUE(whole.file) << whole.failure;
        whole.file->sputn("buffered", 8);
        EXPECT_EQ(names_in(folder_ / "out").size(), 1 + shown_while_written) << what;
        EXPECT_TRUE(framix::publish_disk_output(*whole.file, kept, failure, kind)) << what << ": " << failure;
        EXPECT_EQ(read_file(folder_ / "out/1-b.bmp"), "buffered") << what;
        EXPECT_EQ(names_in(folder_ / "out"), (std::set<std::string>{"0-a.bmp", "1-b.bmp"})) << what;

        // A file with no name made ahead of its name: given one only when it is free, and never
        // the name of a file this run wrote, which is said as such.
        if (way == file_making::renamed) {
            EXPECT_EQ(framix::create_unnamed_output(folder), nullptr) << what;
            return;
        }
        for (const std::string name : {"1-b.bmp", "2-c.bmp"}) {
            const std::unique_ptr<std::streambuf> ahead = framix::create_unnamed_output(folder);
            ASSERT_TRUE(ahead) << what;
            ahead->sputn("ahead", 5);
            EXPECT_EQ(names_in(folder_ / "out").size(), 2u) << what;
            const bool free = name == "2-c.bmp";
            EXPECT_EQ(framix::name_disk_output(*ahead, name, kept, failure, kind), free) << what << " " << name;
            if (!free) {
                EXPECT_EQ(failure, "Was written by this run already, for another picture") << what;
            }
        }
        EXPECT_EQ(read_file(folder_ / "out/1-b.bmp"), "buffered") << what;
        EXPECT_EQ(read_file(folder_ / "out/2-c.bmp"), "ahead") << what;
        // A name the system refuses for another reason is refused in its words.
        const std::unique_ptr<std::streambuf> lost = framix::create_unnamed_output(folder);
        ASSERT_TRUE(lost) << what;
        EXPECT_FALSE(framix::name_disk_output(*lost, "no-folder/3-d.bmp", kept, failure, kind)) << what;
        EXPECT_EQ(failure, std::generic_category().message(ENOENT)) << what;
        EXPECT_EQ(kind, framix::file_failure_kind::missing) << what;
        EXPECT_EQ(names_in(folder_ / "out"), (std::set<std::string>{"0-a.bmp", "1-b.bmp", "2-c.bmp"})) << what;
    }
}

// Files of no name made ahead of their names hold a descriptor each until their turn: with 64
// descriptors a quarter of them, 16, are held at once and the next is not made (its picture is
// then made in its turn), and each named or dropped gives its room back, so that any number
// made one after another are made.
TEST_F(ExportPosix, FilesMadeAheadHoldNoMoreThanAQuarterOfTheDescriptors) {
    if (ways_granted(folder_).front() == file_making::renamed) GTEST_SKIP() << "no file of no name is made here";
    const child_run r = run_in_child(
        folder_,
        [] {
            const rlimit limit{64, 64};
            return setrlimit(RLIMIT_NOFILE, &limit) == 0;
        },
        [&](std::ostream& out, std::ostream&) {
            std::string failure;
            const auto folder = framix::open_disk_folder(at("out"), failure);
            std::vector<std::unique_ptr<std::streambuf>> held;
            for (int i = 0; i < 16; ++i)
                if (auto file = framix::create_unnamed_output(folder)) held.push_back(std::move(file));
            out << held.size() << " held, the next " << (framix::create_unnamed_output(folder) ? "made" : "not made");
            held.clear();
            framix::kept_files kept;
            framix::file_failure_kind kind = framix::file_failure_kind::other;
            int named = 0;
            for (int i = 0; i < 100; ++i) {
                const std::unique_ptr<std::streambuf> file = framix::create_unnamed_output(folder);
                named += file && framix::name_disk_output(*file, std::to_string(i) + ".bmp", kept, failure, kind);
            }
            out << ", " << named << " named one after another";
            return 0;
        });
    EXPECT_EQ(r.out, "16 held, the next not made, 100 named one after another");
    EXPECT_EQ(names_in(folder_ / "out").size(), 100u);
}

}  // namespace
