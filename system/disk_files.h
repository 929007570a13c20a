// The files of the real file system: the database is opened only if it is a regular file, and
// no export writes over it, by whatever name, link or stream it is reached.
#pragma once

#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <array>
#include <set>

#include "bitmap/files.h"
#include "platform.h"

namespace framix {

// The identity of the open database, which the outputs are checked against; empty while none
// is open, or when the system cannot tell it.
using database_identity = std::optional<file_identity>;

// The database named, open for reading, its identity taken into `identity` from the open file
// itself, so that a rename after opening cannot mislead the check; nullptr when it cannot be.
std::unique_ptr<std::streambuf> open_disk_database(const std::string& name, database_identity& identity);
bool close_disk_database(std::streambuf& file);
// When what `open_disk_database` gave was last modified (seconds since 1970 UTC), from the open
// file; nothing where the system cannot tell.
std::optional<std::int64_t> disk_database_modified(std::streambuf& file);

// An output file on disk for `name`, or nullptr with why not in `failure`. A file that is there
// already is written over only when it is surely not the open database whose identity
// `database` holds.
struct disk_output {
    std::unique_ptr<std::streambuf> file;
    std::string failure;
};
disk_output create_disk_output(const std::string& name, const database_identity& database);

// Outputs on disk that refuse the database whose identity `database` holds when each is opened.
output_files disk_outputs(std::shared_ptr<const database_identity> database);

// What a run of the export must keep whole: every database it was given, by identity (taken
// from each file opened), and every file it wrote, so that no later write of the run replaces
// any of them.
struct kept_identities {
    std::set<file_identity> identities;
    // How many of each format are kept: an identity of another format may be any of them.
    std::array<std::size_t, identity_formats> of_format{};
};
struct kept_files {
    kept_identities databases;
    kept_identities written;
};
void keep_identity(const file_identity& id, kept_identities& kept);

// Takes the identity of the database named, as it is now, into `kept`; a name that opens no
// regular file holds nothing to keep.
void keep_database(const std::string& name, kept_files& kept);

// A folder made or found and opened, closed when the last of its outputs is done with it, and
// the way its files come to have their names: `way` where given, else the best the folder
// takes; nullptr with why in `failure` when it can be neither made nor found. `most_ahead`: how
// many files of no name may be held open ahead of their names at once, from the descriptors
// the process may hold, asked once here rather than at every file.
struct disk_folder {
    folder_handle handle = no_folder;
    file_making way = file_making::renamed;
    std::size_t most_ahead = 0;
};
std::shared_ptr<const disk_folder> open_disk_folder(const std::string& name, std::string& failure,
                                                    std::optional<file_making> way = std::nullopt);

// A picture for `name` in `folder`, written to a file there that has no name, or a temporary
// one (with `write_over` always, or where the folder makes no file without a name), and given
// the name by `publish_disk_output` once whole; nullptr with why, and its kind, when the name is
// not to be taken: without `write_over` a name that holds anything, with it a database or a
// file of this run. An output dropped unpublished takes its file with it.
struct export_output {
    std::unique_ptr<std::streambuf> file;
    std::string failure;
    file_failure_kind kind = file_failure_kind::other;
};
export_output create_export_output(std::shared_ptr<const disk_folder> folder, const std::string& name,
                                   bool write_over, const kept_files& kept);

// Closes what `create_export_output` gave and, when every byte arrived, gives it its name, the
// kept files checked once more just before; false with why and its kind, the file removed,
// when not.
bool publish_disk_output(std::streambuf& file, kept_files& kept, std::string& failure, file_failure_kind& kind);

// A picture in `folder` whose name is not known yet, made and written on any thread: a file with
// no name, given one by `name_disk_output`, never in the place of anything; nullptr where the
// folder makes none such, or none can be made now.
std::unique_ptr<std::streambuf> create_unnamed_output(std::shared_ptr<const disk_folder> folder);

// Closes what `create_unnamed_output` gave and, when every byte arrived, gives it the name
// `name`, as `publish_disk_output` does without `write_over`.
bool name_disk_output(std::streambuf& file, const std::string& name, kept_files& kept, std::string& failure,
                      file_failure_kind& kind);

}  // namespace framix
