// How a picture's name reads, the same on every screen. A name is bytes that the handheld's
// desktop software stored: UTF-8, or the code page of the user's language. These functions make
// Unicode text of them (`name_text`), the text that may be shown where nothing invisible may pass
// (`shown_text`), and the file names made of that text (`picture_file_name`, `zip_entry_name`,
// `zip_file_name`). Every front end (the console, the page, any other program) calls these and
// keeps no rule of its own. All text in and out is UTF-8.
//
// A picture saved under its name:
//   picture_file_name(shown_text(name_text(entry.name, page)), index, ".bmp")
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "text/code_pages.h"
#include "text/unicode.h"

namespace framix {

// A stored name (its bytes up to its NUL) as text: valid UTF-8 as it is; a name of the read's
// whole 98 bytes that is UTF-8 but for a character cut at its end, without that character; any
// other in `page` (`decode_in`). Always valid UTF-8; control characters stay, as stored.
std::string name_text(std::string_view stored, code_page page);

// Text as shown where a name must not hide or pretend anything (the page's cards, buttons and
// view, and file names). White space controls and the line and paragraph separators read as a
// space; left out are the other control characters (C0, DEL, C1), the format characters
// (bidirectional controls among them: "evil" U+202E "gnp.exe" would show as "evilexe.png"),
// noncharacters and the characters that show as nothing at all (the Hangul fillers U+115F,
// U+1160, U+3164 and U+FFA0, the braille blank U+2800, U+034F). Two are kept where they do
// something: U+200C and U+200D between two visible characters (emoji sequences, Persian and
// Indic scripts), and a variation selector right after the character it selects.
std::string shown_text(std::string_view text);

// Every name a picture's entry goes by, made at once from its stored name, so that no front end
// makes one of another: the text shown (`shown_text` of `name_text`), the file it saves as
// (`picture_file_name`) and its file in a zip of its directory of `count` pictures
// (`zip_entry_name`), these two without their extension, for which they leave
// `extension_length` bytes: each save adds its format's.
struct entry_names {
    std::string shown;
    std::string file;
    std::string zip_entry;
};
entry_names entry_names_of(std::string_view stored, code_page page, int index, int count, std::size_t extension_length);

// The longest file name, in bytes of UTF-8, that file systems take (255 bytes of UTF-8 are never
// more than the 255 UTF-16 units of NTFS). Every file name below is cut to fit it.
inline constexpr std::size_t file_name_limit = 255;

// Shown text as the name of a file, as every browser keeps it when it saves a download: each
// character that a file system refuses (\ / : * ? " < > |) or a browser changes (% ~) as '_',
// no joiner, each run of white space as one blank, no dots or white space at either end (nor a joiner, nor a variation selector at its
// start, which would join or select nothing), a '_' after a name that Windows takes for a device
// (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, COM and LPT with a superscript 1, 2 or 3,
// CONIN$, CONOUT$, CLOCK$, in any case, with or without an extension), and `fallback` where
// nothing that shows is left; then `extension`. A name too long for `file_name_limit` with its
// extension is cut on a character boundary, and trimmed again.
std::string safe_file_name(std::string_view shown, std::string_view fallback, std::string_view extension);

// The file a picture is saved as: its shown name, or "picture-<index>" where it has none.
std::string picture_file_name(std::string_view shown, int index, std::string_view extension = ".bmp");

// A picture's file in a zip of a directory of `count` pictures: its index first, so that no two
// are the same, padded with zeros to the width of `count`, so that the names sort in the order
// of the pictures; then `extension`. A long name is cut, never its index or its extension.
std::string zip_entry_name(std::string_view shown, int index, int count, std::string_view extension = ".bmp");

// The zip of every picture, named after the database (its shown name, less ".pdb"), with
// `ending` after it: each format's zip has its own (bitmap/formats.h), so that the zips of one
// database never arrive under one name ("VeskPics.zip", "VeskPics-png.zip").
std::string zip_file_name(std::string_view shown_database_name, std::string_view ending = ".zip");

// The folder of a database in a zip of several, and in a folder that several databases are
// exported into: its zip's name less ".zip", with " (`number`)" after it for the second and
// later database whose folder would have the same name (number 2 on; see `first_free_folder`),
// since two folders of one name would be one folder, and pictures of the same index in it
// would overwrite each other.
std::string zip_folder_name(std::string_view shown_database_name, int number);

// The folder that a database's pictures are exported into beside it: as `zip_folder_name`,
// but for a database whose name has no ".pdb" (or nothing before it) its name and "-pictures",
// never the database's own name.
std::string folder_beside_name(std::string_view shown_database_name, int number);

// A folder's name as a file system that ignores case compares it: each letter in lower case.
std::string folder_key(std::string_view folder);

// The first of `folder_named(1)`, `folder_named(2)`, ... whose key is not in `taken` (the keys
// of the folders that other databases in the same place took), which it then takes: no two
// databases share a folder, in any case.
std::string first_free_folder(std::set<std::string>& taken, const std::function<std::string(int number)>& folder_named);


}  // namespace framix
