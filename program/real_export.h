// framix-export bound to the real system, as its `main` runs it; tests run the same binding.
#pragma once

#include <memory>

#include "command/export.h"
#include "system/disk_files.h"
#include "system/output_file.h"
#include "system/platform.h"

namespace framix {

// Standard output as framix-export writes it: the console's own where it is the console (on
// Windows), else its descriptor (1 on every system) written through the system's own calls, so
// that a write that fails, to a pipe whose reader has gone say, keeps the system's words for it.
struct export_standard_output {
    std::unique_ptr<std::streambuf> console = console_output_buffer();
    std::unique_ptr<output_file> descriptor = console ? nullptr : std::make_unique<output_file>(1);

    std::streambuf* buffer() const { return console ? console.get() : descriptor.get(); }
    std::string failure() const { return descriptor ? descriptor->failure() : std::string(); }
};

// The files on disk. The open database's identity is shared with the outputs, so that no
// output is ever the database being read, by any name or link.
inline export_files disk_export_files() {
    const auto database = std::make_shared<database_identity>();
    export_files files;
    files.open_database = [database](const std::string& name, std::string& failure) {
        auto file = open_disk_database(name, *database);
        if (!file) failure = last_failure();
        return file;
    };
    files.close_database = close_disk_database;
    files.make_folder = [](const std::string& name, std::string& failure) {
        if (make_folder(name)) return true;
        failure = last_failure();
        return false;
    };
    files.create = [database](const std::string& name, bool write_over, std::string& failure) {
        disk_output out = create_disk_output(name, write_over, *database);
        failure = out.failure;
        return std::move(out.file);
    };
    files.close = close_disk_output;
    files.folder_part_length = folder_part_length;
    files.path_in_folder = path_in_folder;
    files.name_taken = words_for_a_name_taken();
    return files;
}

}  // namespace framix
