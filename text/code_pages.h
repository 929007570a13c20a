// The code pages that the handheld's desktop software stored names in, one for each language it
// was sold in, and UTF-8: one table, text/code_pages.tsv, which the build makes into
// `code_pages` (and into the page's Names list), so that a page is added by a row there (and its
// decoding table, made by code_pages/make_code_pages.py) and nowhere else.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace framix {

// One row of the table: Windows' number for the page; the label browsers give it, which
// framix-export --names takes, with the other labels and the iconv and Python names it goes by
// (`aliases`, apart by blanks); what the page's Names list calls it (empty: not offered there);
// the languages whose names were stored in it (see `code_page_of_language`); and its decoding
// table (none for UTF-8).
struct code_page_row {
    unsigned number;
    std::string_view label;
    std::string_view caption;
    std::string_view languages;
    std::string_view aliases;
    const unsigned char* table;
    std::size_t table_size;
};

// Every code page, in the table's order.
extern const std::span<const code_page_row> code_pages;

// A code page names are read in: always a row of `code_pages`, as the look-ups below give it. A
// number or label that names no row is none (nullopt), never taken for another page.
using code_page = const code_page_row*;

// The page of a label or alias, in any case.
std::optional<code_page> code_page_named(std::string_view label);

// The page of Windows' number for it.
std::optional<code_page> code_page_numbered(unsigned number);

// The page of a language, named as a locale names it ("ja_JP.UTF-8", "zh_TW", "C") or as a
// browser does ("ja", "zh-Hant", "zh-TW", "ko-KR"), in any case: the row that names its first
// part and one of the subtags after it ("zh-hant": Chinese with "Hant" among them) before the
// row that names its first part alone, and the row of "*" for a language no row names.
code_page code_page_of_language(std::string_view language);

// The page names were stored in on a system that says its `language` (POSIX: the locale's) or,
// saying none (Windows), its character set (its ANSI code page, as iconv names it: "cp932"):
// the language's page, or the page the character set names where that is some language's,
// else the page of a language no row names.
code_page code_page_of_system(std::string_view language, std::string_view character_set);

// Appends `bytes` read in `page`: in UTF-8 each byte that is part of no character as U+FFFD; in
// a page of a table each byte or pair that the table does not map as U+FFFD, and a second byte
// of a pair that is ASCII as that character.
void decode_in(code_page page, std::string_view bytes, std::u32string& out);

}  // namespace framix
