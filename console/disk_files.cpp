// The real file system behind the dialogue.
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <utility>

#include "session.h"

namespace framix {
namespace {

using file_identity = std::pair<dev_t, ino_t>;

std::optional<file_identity> identity_of(const std::string& name) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) return std::nullopt;
    return file_identity{st.st_dev, st.st_ino};
}

bool is_directory(const std::string& name) {
    struct stat st {};
    return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool close_file(std::streambuf& file) { return static_cast<std::filebuf&>(file).close() != nullptr; }

}  // namespace

session_files disk_files() {
    // The identity of the open database, so that no export can write over it by another path.
    auto database = std::make_shared<std::optional<file_identity>>();
    session_files files;
    files.open_database = [database](const std::string& name) -> std::unique_ptr<std::streambuf> {
        // A directory opens for reading here but holds no bytes to read: it is no database.
        if (is_directory(name)) return nullptr;
        auto file = std::make_unique<std::filebuf>();
        // The database stream reads in large blocks of its own; a second buffer would only copy.
        file->pubsetbuf(nullptr, 0);
        if (!file->open(name, std::ios::in | std::ios::binary)) return nullptr;
        *database = identity_of(name);
        return file;
    };
    files.close_database = close_file;
    files.output.create = [](const std::string& name) -> std::unique_ptr<std::streambuf> {
        auto file = std::make_unique<std::filebuf>();
        if (!file->open(name, std::ios::out | std::ios::trunc | std::ios::binary)) return nullptr;
        return file;
    };
    files.output.close = close_file;
    files.output.names_database = [database](const std::string& name) {
        const auto output = identity_of(name);
        return output && *database && *output == **database;
    };
    return files;
}

}  // namespace framix
