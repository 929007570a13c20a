// The real file system behind the dialogue.
#include <fstream>

#include "database_file.h"
#include "platform.h"
#include "session.h"

namespace framix {
namespace {

bool close_output(std::streambuf& file) { return static_cast<std::filebuf&>(file).close() != nullptr; }

bool close_database(std::streambuf& file) { return static_cast<database_file&>(file).close(); }

}  // namespace

session_files disk_files() {
    // The identity of the open database, taken from the open file itself, so that no export can
    // write over it by another name, and a rename after opening cannot mislead the check.
    auto database = std::make_shared<std::optional<file_identity>>();
    session_files files;
    files.open_database = [database](const std::string& name) -> std::unique_ptr<std::streambuf> {
        const int descriptor = open_for_reading(name);
        if (descriptor < 0) return nullptr;
        auto file = std::make_unique<database_file>(descriptor);
        *database = identity_of(descriptor);
        return file;
    };
    files.close_database = close_database;
    files.output.create = [](const std::string& name) -> std::unique_ptr<std::streambuf> {
        auto file = std::make_unique<std::filebuf>();
        if (!file->open(path_of(name), std::ios::out | std::ios::trunc | std::ios::binary)) return nullptr;
        return file;
    };
    files.output.close = close_output;
    // Should the database's identity be unknown, no existing file is taken for certain not to
    // be it.
    files.output.names_database = [database](const std::string& name) {
        const auto output = identity_of(name);
        return output && (!*database || *output == **database);
    };
    return files;
}

}  // namespace framix
