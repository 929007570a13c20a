// framix-export: every picture of each database given on the command line written as a file of
// its own, or each database's directory listed.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "bitmap/files.h"
#include "database/database.h"

namespace framix {

inline constexpr int export_all_written = 0;
inline constexpr int export_some_failed = 1;
inline constexpr int export_usage_error = 2;

// Why a file could not be written, in the system's words, and the kind of failure it was.
struct export_failure {
    std::string why;
    file_failure_kind kind = file_failure_kind::other;
};

// A folder opened for the export, which every file of it is made in, whatever its name reaches
// later; what it holds is the binding's own.
using export_folder = std::shared_ptr<const void>;

// How the export reaches files. Each call that fails says why in `failure`, in the system's
// words. The program binds these to the real file system; tests give their own.
struct export_files {
    // Takes note of a database named, before anything is written, so that no write of the run
    // ever replaces it (may be empty).
    std::function<void(const std::string& name)> keep_database;
    // The database, open for reading; nullptr when it cannot be opened or is no regular file.
    std::function<std::unique_ptr<std::streambuf>(const std::string& name, std::string& failure)> open_database;
    // False when the database did not close cleanly.
    std::function<bool(std::streambuf& file)> close_database;
    // When the open database was last modified, in seconds since 1970 UTC (what a zip's entries
    // are dated by); nothing where that cannot be told.
    std::function<std::optional<std::int64_t>(std::streambuf& file)> database_modified;
    // Makes a folder, or finds one there already, and opens it; nullptr when neither.
    std::function<export_folder(const std::string& name, std::string& failure)> open_folder;
    // A file `name` in `folder`, new, or with `write_over` in the place of one that is there
    // (never a database of the run, nor a file the run wrote).
    std::function<std::unique_ptr<std::streambuf>(const export_folder& folder, const std::string& name,
                                                  bool write_over, export_failure& failure)>
        create;
    // Closes what `create` gave, which only then takes its name; false, and nothing of it left,
    // when not every byte reached the file.
    std::function<bool(std::streambuf& file, export_failure& failure)> close;
    // A file in `folder` whose name is not known yet, made and written on any thread (the PNGs'
    // workers write each picture's file so), with no name until `close_named` gives it one:
    // nullptr where the folder makes none such, or none can be made now, and the picture is then
    // made by `create` in its turn (may be empty).
    std::function<std::unique_ptr<std::streambuf>(const export_folder& folder)> create_unnamed;
    // Closes what `create_unnamed` gave, which only then takes the name `name`, never in the
    // place of anything: false, and nothing of it left, when not every byte reached the file or
    // the name is refused (as `create` refuses it without `write_over`).
    std::function<bool(std::streambuf& file, const std::string& name, export_failure& failure)> close_named;
    // The length of a path's folder part, with its last separator; a name put into a folder.
    std::function<std::size_t(const std::string& path)> folder_part_length;
    std::function<std::string(const std::string& folder, const std::string& name)> path_in_folder;
};

// Where the export speaks: what it did on `out`, each failure as a line on `errors`, and, when
// `progress`, how far it has come on `errors` too, as a line written over and over (a terminal).
// `names` is how the listing shows names; `handheld` the code page that names are read in where
// they are no UTF-8 (the user's language), unless --names says another. Each stream is given
// whole lines, each flushed before the other is written, so that the two into one file or
// terminal never cut into each other. `out_failure` gives why writing to
// `out` failed, in the system's words, once it has (empty where they are not known).
struct export_console {
    std::ostream& out;
    std::ostream& errors;
    bool progress = false;
    name_display names = name_display::as_stored;
    code_page handheld = code_page_of_language({});
    std::function<std::string()> out_failure = nullptr;
};

// Runs the program on its arguments (those after the program's own name); gives its exit status:
// `export_all_written`, `export_some_failed` or `export_usage_error`.
int run_export(const std::vector<std::string>& arguments, const export_console& console, const export_files& files);

}  // namespace framix
