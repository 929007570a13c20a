// The files of the real file system: the database is opened only if it is a regular file, and
// no export writes over it, by whatever name, link or stream it is reached.
#pragma once

#include <memory>
#include <optional>
#include <streambuf>
#include <string>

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

// An output file on disk for `name`, or nullptr with why not in `failure`. A file that is there
// already is written only when `write_over` allows it and it is surely not the open database
// whose identity `database` holds.
struct disk_output {
    std::unique_ptr<std::streambuf> file;
    std::string failure;
};
disk_output create_disk_output(const std::string& name, bool write_over, const database_identity& database);

// Closes what `create_disk_output` gave; false, with why in `failure`, when not every byte
// reached the file.
bool close_disk_output(std::streambuf& file, std::string& failure);

// Outputs on disk that refuse the database whose identity `database` holds when each is opened.
output_files disk_outputs(std::shared_ptr<const database_identity> database);

}  // namespace framix
