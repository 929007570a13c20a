// What only a POSIX system has: FIFOs and devices named as the database, a database that the
// user may not write, and one that nobody can open for writing at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "console/session.h"
#include "oracle.h"
#include "pdb_builder.h"
#include "system/database_file.h"
#include "system/disk_files.h"
#include "system/platform.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using fixture::read_file;

std::string session(const std::string& replies) {
    std::istringstream in(replies);
    std::ostringstream out;
    framix::run_session(in, out, framix::disk_files());
    return out.str();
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
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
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

}  // namespace
