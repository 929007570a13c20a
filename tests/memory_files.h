// Files held in memory, for running whole sessions without touching the file system.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "bitmap/bitmap.h"
#include "console/session.h"
#include "database/database.h"

namespace fixture {

// The functions from memory_files hold a reference to this disk, so it must outlive them and stay
// at its address.
struct memory_disk {
    std::map<std::string, std::string> files;
    std::set<std::string> unwritable;     // names that cannot be created
    std::string open_database;            // the name the session opened
    // Closing is handed only the buffer, so its address is the way back to the file's name.
    std::map<const std::streambuf*, std::string> being_written;
};

inline framix::session_files memory_files(memory_disk& disk) {
    framix::session_files f;
    f.open_database = [&disk](const std::string& name) -> std::unique_ptr<std::streambuf> {
        const auto found = disk.files.find(name);
        if (found == disk.files.end()) return nullptr;
        disk.open_database = name;
        return std::make_unique<std::stringbuf>(found->second, std::ios::in | std::ios::binary);
    };
    // The disk keeps the database's name after this, so create still refuses it.
    f.close_database = [](std::streambuf&) { return true; };
    f.output.create = [&disk](const std::string& name) -> std::unique_ptr<std::streambuf> {
        // Null stands for a file that can't be created; the opened database counts as one, so no
        // output overwrites it.
        if (disk.unwritable.count(name) || name == disk.open_database) return nullptr;
        // The file exists, empty, from here on; its bytes arrive only on close.
        disk.files[name].clear();
        auto file = std::make_unique<std::stringbuf>(std::ios::out | std::ios::binary);
        disk.being_written[file.get()] = name;
        return file;
    };
    f.output.close = [&disk](std::streambuf& file) {
        // The lookup throws for a buffer that create didn't make or that is already closed, and
        // the cast relies on create making string buffers.
        disk.files[disk.being_written.at(&file)] = static_cast<std::stringbuf&>(file).str();
        disk.being_written.erase(&file);
        return true;
    };
    return f;
}

// One export from a database held in memory to "out.bmp" (or `output`) on a memory disk.
struct exported {
    int result;
    std::string console;
    memory_disk disk;
};

// The database is opened through the disk's own functions, so an output named "db" is refused.
inline exported run_export(const std::string& db, std::int16_t index, const std::string& output = "out.bmp") {
    exported e{0, "", {}};
    e.disk.files["db"] = db;
    const framix::session_files files = memory_files(e.disk);
    const auto file = files.open_database("db");
    framix::db_stream stream = framix::open_db_stream(*file);
    std::ostringstream console;
    e.result = framix::export_picture(output, stream, index, files.output, console);
    e.console = console.str();
    return e;
}

}  // namespace fixture
