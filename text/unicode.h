// UTF-8 and UTF-16, read and written here alone: names, replies typed at the Windows console
// or piped in as UTF-16, what the console is shown and what Windows' wide calls give back all
// pass through these, so that every front end reads a broken sequence alike.
#pragma once

#include <string>
#include <string_view>

namespace framix {

inline constexpr char32_t replacement_character = 0xFFFD;

// The length of the UTF-8 sequence at the start of `s` (which is not empty) with its code
// point; 0 when `s` ends inside a sequence that is valid so far; -1 when it starts none
// (overlong forms, surrogates and code points past U+10FFFF start none).
int utf8_sequence(std::string_view s, char32_t& code);

// `utf8` as code points, each sequence that is no UTF-8 as U+FFFD.
std::u32string code_points_of(std::string_view utf8);

void append_utf8(char32_t code, std::string& out);
std::string utf8_of(std::u32string_view text);

void append_utf16(char32_t code, std::u16string& out);

// UTF-16 read as it comes, a code unit or a run of them at a time: `high` is a high surrogate
// still waiting for the low one that the next unit may bring. A surrogate without its partner
// reads as U+FFFD.
struct utf16_reader {
    char16_t high = 0;
};

// Appends `units` as UTF-8, keeping a high surrogate at their end in `reader`.
void read_utf16(utf16_reader& reader, std::u16string_view units, std::string& out);

// Appends U+FFFD for a high surrogate that the input ended after; true where there was one.
bool end_utf16(utf16_reader& reader, std::string& out);

// Whole UTF-16 text as UTF-8.
std::string utf8_of(std::u16string_view text);

// `utf8` as UTF-16; false, with nothing appended, where it is not UTF-8 throughout.
bool utf16_of_utf8(std::string_view utf8, std::u16string& out);

// C0 (U+0000 to U+001F), DEL and C1 (U+0080 to U+009F): the characters a terminal obeys.
bool is_control(char32_t code);

// A to Z as a to z, every other code point as it is.
char32_t ascii_lower(char32_t c);

// `text` with A to Z as a to z and every other byte as it is: how labels, locales and options
// that name an encoding are compared, in any case.
std::string ascii_lowered(std::string_view text);

}  // namespace framix
