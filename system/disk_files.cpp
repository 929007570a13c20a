// The real file system behind the dialogue.
#include "disk_files.h"

#include "database_file.h"
#include "output_file.h"
#include "platform.h"

namespace framix {
namespace {

bool close_output(std::streambuf& file) { return static_cast<output_file&>(file).close(); }

bool close_database(std::streambuf& file) { return static_cast<database_file&>(file).close(); }

// An output that already existed is written only when it is surely another file than the
// database; when either identity is unknown it may be the database, and stays untouched.
bool may_write_over(int descriptor, const std::optional<file_identity>& database) {
    const auto output = identity_of(descriptor);
    return output && database && surely_different(*output, *database);
}

}  // namespace

session_files disk_files() {
    // The identity of the open database, taken from the open file itself, so that a rename
    // after opening cannot mislead the check.
    auto database = std::make_shared<std::optional<file_identity>>();
    session_files files;
    files.open_database = [database](const std::string& name) -> std::unique_ptr<std::streambuf> {
        const int descriptor = open_database_file(name);
        if (descriptor < 0) return nullptr;
        *database = identity_of(descriptor);
        return std::make_unique<database_file>(descriptor);
    };
    files.close_database = close_database;
    // Opened first, then checked, then emptied: the file checked is the file written, whatever
    // the name reaches by the time it is opened.
    files.output.create = [database](const std::string& name) -> std::unique_ptr<std::streambuf> {
        const opened_output out = open_output_file(name);
        if (out.descriptor < 0) return nullptr;
        // A file this open created is new and empty; only one that was there is checked and emptied.
        if (!out.created && (!may_write_over(out.descriptor, *database) || !empty_file(out.descriptor))) {
            close_descriptor(out.descriptor);
            return nullptr;
        }
        return std::make_unique<output_file>(out.descriptor);
    };
    files.output.close = close_output;
    return files;
}

}  // namespace framix
