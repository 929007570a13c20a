// The real file system behind the dialogue.
#include "disk_files.h"

#include "database_file.h"
#include "output_file.h"

namespace framix {
namespace {

bool close_output(std::streambuf& file) { return static_cast<output_file&>(file).close(); }

// An output that already existed is written only when it is surely another file than the
// database; when either identity is unknown it may be the database, and stays untouched.
bool may_write_over(int descriptor, const database_identity& database) {
    const auto output = identity_of(descriptor);
    return output && database && surely_different(*output, *database);
}

}  // namespace

std::unique_ptr<std::streambuf> open_disk_database(const std::string& name, database_identity& identity) {
    const int descriptor = open_database_file(name);
    if (descriptor < 0) return nullptr;
    identity = identity_of(descriptor);
    return std::make_unique<database_file>(descriptor);
}

bool close_disk_database(std::streambuf& file) { return static_cast<database_file&>(file).close(); }

// Opened first, then checked, then emptied: the file checked is the file written, whatever the
// name reaches by the time it is opened.
disk_output create_disk_output(const std::string& name, bool write_over, const database_identity& database) {
    const opened_output out = write_over ? open_output_file(name) : open_new_output_file(name);
    if (out.descriptor < 0) return {nullptr, last_failure()};
    // A file this open created is new and empty; only one that was there is checked and emptied.
    if (!out.created) {
        if (!may_write_over(out.descriptor, database)) {
            close_descriptor(out.descriptor);
            return {nullptr, "Is the database being read, or cannot be told from it"};
        }
        if (!empty_file(out.descriptor)) {
            disk_output refused{nullptr, last_failure()};
            close_descriptor(out.descriptor);
            return refused;
        }
    }
    return {std::make_unique<output_file>(out.descriptor), {}};
}

bool close_disk_output(std::streambuf& file, std::string& failure) {
    if (close_output(file)) return true;
    failure = last_failure();
    return false;
}

output_files disk_outputs(std::shared_ptr<const database_identity> database) {
    output_files files;
    files.create = [database](const std::string& name) { return create_disk_output(name, true, *database).file; };
    files.close = close_output;
    return files;
}

}  // namespace framix
