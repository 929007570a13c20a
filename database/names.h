// How a picture's name reads, the same on every screen. A name is bytes that the handheld's
// desktop software stored: UTF-8, or the code page of the user's language. These functions make
// Unicode text of them (`name_text`), the text that may be shown where nothing invisible may pass
// (`shown_text`), and the file names made of that text (`picture_file_name`, `zip_entry_name`,
// `zip_file_name`, `png_zip_file_name`). Every front end (the console, the page, any other program) calls these and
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

namespace framix {

// The code pages that names were stored in, one for each language the desktop software was sold
// in: Windows-1252 for the Western languages; Shift_JIS (932) for Japanese, GBK (936) for
// simplified Chinese, the Unified Hangul Code (949) for Korean and Big5 (950) for traditional
// Chinese, each as Windows reads it. And UTF-8 (Windows' number for it), for names known to be
// UTF-8 only: a byte that is part of no UTF-8 character then reads as U+FFFD.
enum class code_page : unsigned short {
    windows_1252 = 1252, shift_jis = 932, gbk = 936, korean = 949, big5 = 950, utf_8 = 65001
};

// The encodings a user may name for the names: each by the label browsers give it, with other
// labels browsers take for it and the cpNNN name iconv and Python know it by (`aliases`,
// separated by blanks), and what the page's list of them calls it (nothing for UTF-8, which that
// list leaves out: a name that is UTF-8 reads so whatever is chosen). The page's list is those
// with a caption, in this order.
struct name_encoding {
    std::string_view label;
    code_page page;
    std::string_view caption;
    std::string_view aliases;
};
inline constexpr std::array<name_encoding, 6> name_encodings = {{
    {"utf-8", code_page::utf_8, "", "utf8 unicode-1-1-utf-8 cp65001"},
    {"windows-1252", code_page::windows_1252, "Western", "cp1252 latin1 iso-8859-1 l1 ascii us-ascii"},
    {"shift_jis", code_page::shift_jis, "Japanese", "shift-jis sjis ms932 windows-31j cp932"},
    {"gbk", code_page::gbk, "Chinese (GBK)", "gb2312 x-gbk cp936"},
    {"euc-kr", code_page::korean, "Korean", "ks_c_5601-1987 windows-949 cp949"},
    {"big5", code_page::big5, "Chinese (Big5)", "big5-hkscs cn-big5 x-x-big5 cp950"},
}};

// The encoding of a label or alias of `name_encodings`, in any case; none for any other text.
std::optional<code_page> code_page_named(std::string_view label);

// The code page of a language, named as a locale names it ("ja_JP.UTF-8", "zh_TW", "C") or as a
// browser does ("ja", "zh-Hant", "zh-TW", "ko-KR"): Windows-1252 for any other.
code_page code_page_of_language(std::string_view language);

// The code page of a Windows code page number (the system's ANSI code page): the number's own
// where it is one of the four double-byte pages, else Windows-1252.
code_page code_page_of_number(unsigned number);

// A stored name (its bytes up to its NUL) as text: valid UTF-8 as it is; a name of the read's
// whole 98 bytes that is UTF-8 but for a character cut at its end, without that character; any
// other in `page`, where a byte or pair that `page` does not map reads as U+FFFD (in UTF-8, each
// byte that is part of no character). Always valid UTF-8; control characters stay, as stored.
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

// The zip of every picture, named after the database (its shown name, less ".pdb").
std::string zip_file_name(std::string_view shown_database_name);

// The zip of every picture as a PNG: as `zip_file_name`, with "-png" before ".zip", so that the
// two zips of one database never arrive under one name ("VeskPics.zip", "VeskPics-png.zip").
std::string png_zip_file_name(std::string_view shown_database_name);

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

// The zip of several databases, a folder for each.
inline constexpr std::string_view databases_zip_file_name = "databases.zip";
inline constexpr std::string_view databases_png_zip_file_name = "databases-png.zip";

// Decoding and encoding UTF-8, for the front ends that show names character by character.
// The length of the UTF-8 sequence at the start of `s` (which is not empty) with its code
// point; 0 when `s` ends inside a sequence that is valid so far; -1 when it starts none. The one
// reading of UTF-8 everywhere: names, and what the Windows console is given.
int utf8_sequence(std::string_view s, char32_t& code);

// `code_points_of` reads each sequence that is no UTF-8 as U+FFFD.
std::u32string code_points_of(std::string_view utf8);
void append_utf8(char32_t code, std::string& out);

// C0 (U+0000 to U+001F), DEL and C1 (U+0080 to U+009F): the characters a terminal obeys.
bool is_control(char32_t code);

// `text` with A to Z as a to z and every other byte as it is: how labels, locales and options
// that name an encoding are compared, in any case.
std::string ascii_lowered(std::string_view text);

}  // namespace framix
