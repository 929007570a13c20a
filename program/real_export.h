// framix-export bound to the real system, as its `main` runs it; tests run the same binding.
#pragma once

#include <memory>
#include <optional>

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

// The files on disk. What the run must keep (its databases and what it wrote) is shared by the
// database opens and the outputs, so that no output ever replaces any of them, by any name or
// link. Each folder's files come to have their names by `way` where given (each way can so be
// tried on any system), else the best the folder takes.
inline export_files disk_export_files(std::optional<file_making> way = std::nullopt) {
    const auto kept = std::make_shared<kept_files>();
    export_files files;
    files.keep_database = [kept](const std::string& name) { keep_database(name, *kept); };
    files.open_database = [kept](const std::string& name, std::string& failure) {
        database_identity identity;
        auto file = open_disk_database(name, identity);
        if (!file) failure = last_failure();
        // Kept also as it was opened, in case another file has taken the name since it was noted.
        if (identity) keep_identity(*identity, kept->databases);
        return file;
    };
    files.close_database = close_disk_database;
    files.database_modified = disk_database_modified;
    files.open_folder = [way](const std::string& name, std::string& failure) -> export_folder {
        return open_disk_folder(name, failure, way);
    };
    files.create = [kept](const export_folder& folder, const std::string& name, bool write_over,
                          export_failure& failure) {
        export_output out = create_export_output(std::static_pointer_cast<const disk_folder>(folder), name,
                                                 write_over, *kept);
        failure = {out.failure, out.kind};
        return std::move(out.file);
    };
    files.close = [kept](std::streambuf& file, export_failure& failure) {
        return publish_disk_output(file, *kept, failure.why, failure.kind);
    };
    files.create_unnamed = [](const export_folder& folder) {
        return create_unnamed_output(std::static_pointer_cast<const disk_folder>(folder));
    };
    files.close_named = [kept](std::streambuf& file, const std::string& name, export_failure& failure) {
        return name_disk_output(file, name, *kept, failure.why, failure.kind);
    };
    files.folder_part_length = folder_part_length;
    files.path_in_folder = path_in_folder;
    return files;
}

}  // namespace framix
