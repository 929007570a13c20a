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
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "command/export.h"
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

// A picture that claims 32767 x 32767 pixels and holds none: its BMP would be 128 MiB.
fixture::picture claims_the_most() { return {"huge", 32767, 32767, ""}; }

// How a child run of the export ended: its status, or the signal that ended it, and what it said.
struct child_run {
    int status = -1;
    int signal = 0;
    std::string out, errors;
};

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
    fs::create_directory(folder_ / "out");
    fs::create_directory(folder_ / "elsewhere");
    fs::create_directory_symlink("elsewhere", folder_ / "link");

    framix::export_files files = framix::disk_export_files();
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
    check(said.str(), "exchanged at each file");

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
    const child_run r = run_in_child(
        folder_,
        [] {
            const rlimit limit{64 * 1024, 64 * 1024};
            return setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        [&](std::ostream& out, std::ostream& errors) {
            return export_to(out, errors, {"--into", at("out"), at("db.PDB"), at("other.PDB")});
        });
    ASSERT_EQ(r.signal, 0) << strsignal(r.signal);
    EXPECT_EQ(r.status, framix::export_some_failed);
    EXPECT_EQ(r.errors, "framix-export: " + at("out") + "/db/1-huge.bmp: File too large\n");
    EXPECT_EQ(r.out, at("db.PDB") + ": 1 of 3 pictures written into " + at("out") + "/db\n" + at("other.PDB") +
                         ": 1 of 1 pictures written into " + at("out") + "/other\n");
    EXPECT_EQ(names_in(folder_ / "out" / "db"), std::set<std::string>{"0-a.bmp"});
    EXPECT_EQ(names_in(folder_ / "out" / "other"), std::set<std::string>{"0-d.bmp"});
}

// A small file system (a tmpfs of its own, in a mount namespace of the child's) that a hostile
// database fills: one line, the summary, status 1, and neither the partial picture nor its
// temporary file left behind.
TEST_F(ExportPosix, AFullFileSystemEndsTheDatabasesExportAndKeepsNothingPartial) {
    write("db.PDB", fixture::make_database({patterned("a", 16, 2), claims_the_most(), patterned("c", 16, 2)}));
    const fs::path small = folder_ / "small";
    fs::create_directory(small);
    const child_run r = run_in_child(
        folder_,
        [&] {
            return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") == 0;
        },
        [&](std::ostream& out, std::ostream& errors) {
            const int status = export_to(out, errors, {"--into", (small / "out").string(), at("db.PDB")});
            std::ofstream listing(folder_ / "listing");
            for (const std::string& name : names_in(small / "out")) listing << name << "\n";
            return status;
        });
    if (r.status == 77) GTEST_SKIP() << "no tmpfs of its own can be mounted here (not root?)";
    EXPECT_EQ(r.status, framix::export_some_failed);
    EXPECT_EQ(r.errors, "framix-export: " + (small / "out").string() + "/1-huge.bmp: No space left on device\n");
    EXPECT_EQ(r.out, at("db.PDB") + ": 1 of 3 pictures written into " + (small / "out").string() + "\n");
    EXPECT_EQ(read_file(folder_ / "listing"), "0-a.bmp\n");
}

// A signal that ends the program while a picture is being written (its temporary file made,
// empty or with every byte in it, not yet given its name) takes the temporary file with it; the
// program still ends by that signal. The child stops at that point until the signal arrives.
TEST_F(ExportPosix, ASignalMidPictureLeavesNoPartialFile) {
    const std::string db = fixture::make_database({patterned("a", 16, 2), patterned("b", 16, 2)});
    write("db.PDB", db);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const bool written : {false, true}) {
            const std::string what = std::string(strsignal(signal)) + (written ? ", picture written" : ", picture made");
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
                framix::export_files files = framix::disk_export_files();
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
            // Stopped in the middle of picture 1: picture 0 whole, picture 1 only a temporary file.
            const std::set<std::string> before = names_in(out);
            ASSERT_EQ(before.size(), 2u) << what;
            EXPECT_TRUE(before.count("0-a.bmp")) << what;
            EXPECT_TRUE(is_temporary(*before.begin())) << what;  // ".framix-" sorts before "0-"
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

// An output dropped unpublished, or refused its name at the end, takes its temporary file with
// it and lets go of its descriptor once only: nothing it held back is written into a file opened
// after it under the same descriptor number.
TEST_F(ExportPosix, AnOutputNotPublishedLeavesNothingAndClosesOnce) {
    std::string failure;
    const auto folder = framix::open_disk_folder(at("out"), failure);
    ASSERT_TRUE(folder) << failure;
    framix::kept_files kept;
    {
        framix::export_output dropped = framix::create_export_output(folder, "0-a.bmp", false, kept);
        ASSERT_TRUE(dropped.file) << dropped.failure;
        EXPECT_EQ(names_in(folder_ / "out").size(), 1u);
    }
    EXPECT_TRUE(names_in(folder_ / "out").empty());

    framix::export_output refused = framix::create_export_output(folder, "0-a.bmp", false, kept);
    ASSERT_TRUE(refused.file) << refused.failure;
    refused.file->sputn("held back", 9);
    write("out/0-a.bmp", "taken meanwhile");
    framix::file_failure_kind kind = framix::file_failure_kind::other;
    EXPECT_FALSE(framix::publish_disk_output(*refused.file, kept, failure, kind));
    EXPECT_EQ(kind, framix::file_failure_kind::exists) << failure;
    EXPECT_EQ(names_in(folder_ / "out"), std::set<std::string>{"0-a.bmp"});
    // Opened after the refusal, so that it may get the descriptor number the output had.
    const int victim = open(at("victim").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(victim, 0);
    refused.file.reset();
    EXPECT_EQ(::write(victim, "mine", 4), 4);
    EXPECT_EQ(close(victim), 0);
    EXPECT_EQ(read_file(folder_ / "victim"), "mine");
    EXPECT_EQ(read_file(folder_ / "out/0-a.bmp"), "taken meanwhile");

    // What is still buffered at the end reaches the picture.
    framix::export_output whole = framix::create_export_output(folder, "1-b.bmp", false, kept);
    ASSERT_TRUE(whole.file) << whole.failure;
    whole.file->sputn("buffered", 8);
    EXPECT_TRUE(framix::publish_disk_output(*whole.file, kept, failure, kind)) << failure;
    EXPECT_EQ(read_file(folder_ / "out/1-b.bmp"), "buffered");
    EXPECT_EQ(names_in(folder_ / "out"), (std::set<std::string>{"0-a.bmp", "1-b.bmp"}));
}

}  // namespace
