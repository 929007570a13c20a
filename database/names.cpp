// The names' text, read in the code pages of text/ and made into what each screen and file
// system takes.
#include "names.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "database.h"

namespace framix {
namespace {

constexpr char32_t zero_width_non_joiner = 0x200C;
constexpr char32_t zero_width_joiner = 0x200D;

// The folder beside a database whose name has no ".pdb" to leave out takes its name and this,
// so that the folder is never the database's own name.
constexpr std::string_view folder_suffix = "-pictures";


// The code points of `bytes` when they are UTF-8 (with `cut_allowed`, but for a sequence cut at
// the end, which is left out); false when they are not.
bool decode_utf8(std::string_view bytes, bool cut_allowed, std::u32string& out) {
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t code = 0;
        const int length = utf8_sequence(bytes.substr(at), code);
        if (length == 0 && cut_allowed) return true;
        if (length <= 0) return false;
        out.push_back(code);
        at += static_cast<std::size_t>(length);
    }
    return true;
}

std::u32string name_code_points(std::string_view stored, code_page page) {
    std::u32string text;
    if (decode_utf8(stored, stored.size() == name_limit, text)) return text;
    text.clear();
    decode_in(page, stored, text);
    return text;
}

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// Unicode's format characters (general category Cf), as of Unicode 14.
constexpr std::array<std::array<char32_t, 2>, 21> format_characters = {{
    {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},   {0x70F, 0x70F},
    {0x890, 0x891},     {0x8E2, 0x8E2},     {0x180E, 0x180E},   {0x200B, 0x200F}, {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x13438}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
}};

bool is_format(char32_t c) {
    return std::any_of(format_characters.begin(), format_characters.end(),
                       [c](const auto& range) { return in(c, range[0], range[1]); });
}

bool is_noncharacter(char32_t c) { return in(c, 0xFDD0, 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// Characters that take their place on the screen and show nothing in it.
bool is_blank_looking(char32_t c) {
    return c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || c == 0x2800 || c == 0x034F;
}

bool reads_as_space(char32_t c) { return in(c, 0x09, 0x0D) || c == 0x2028 || c == 0x2029; }

bool is_joiner(char32_t c) { return c == zero_width_non_joiner || c == zero_width_joiner; }

bool is_variation_selector(char32_t c) { return in(c, 0xFE00, 0xFE0F) || in(c, 0xE0100, 0xE01EF); }

bool is_left_out(char32_t c) {
    return is_control(c) || is_format(c) || is_noncharacter(c) || is_blank_looking(c);
}

// A character that shows something of its own: what a joiner may stand between, and what a
// variation selector may follow.
bool is_visible(char32_t c) {
    return c != ' ' && !reads_as_space(c) && !is_left_out(c) && !is_variation_selector(c) && !is_joiner(c);
}

// Characters that file names do not begin or end with: the dot, and what JavaScript counts as
// white space (the page's file names were made so).
bool is_trimmed(char32_t c) {
    return c == '.' || c == ' ' || in(c, 0x09, 0x0D) || c == 0xA0 || c == 0x1680 || in(c, 0x2000, 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// What a file system refuses, and what a browser changes in the name of a download: Firefox
// writes '%' as '_', Chromium '~' (short names on FAT read it as their own). A name written so
// here is the name the browser keeps, so the page says the name of the file that arrives.
bool is_refused_in_file_names(char32_t c) {
    return c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' ||
           c == '%' || c == '~';
}

// Chromium writes every format character of a download's name as '_', the joiners too, which
// a file's name can do without: they join nothing that it needs.
bool is_left_out_of_file_names(char32_t c) { return is_joiner(c); }

// Firefox writes every white space character of a download's name as one blank, and a run of
// them as one: so does every name here.
void blanks_as_one(std::u32string& name) {
    std::u32string out;
    for (const char32_t c : name) {
        if (is_left_out_of_file_names(c)) continue;
        const bool blank = c != '.' && is_trimmed(c);
        if (blank && !out.empty() && out.back() == ' ') continue;
        out.push_back(blank ? U' ' : c);
    }
    name = out;
}

bool starts_with_ascii(std::u32string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (ascii_lower(text[i]) != static_cast<unsigned char>(word[i])) return false;
    return true;
}

// How long the Windows device name at the start of `name` is, or 0 when it starts with none:
// a device's name is one when white space and then a dot or the end follow it.
std::size_t device_name_length(std::u32string_view name) {
    std::size_t length = 0;
    for (const std::string_view device : {"conin$", "conout$", "clock$", "con", "prn", "aux", "nul"}) {
        if (starts_with_ascii(name, device)) {
            length = device.size();
            break;
        }
    }
    if (length == 0) {
        for (const std::string_view port : {"com", "lpt"}) {
            if (starts_with_ascii(name, port) && name.size() > 3 &&
                (in(name[3], '0', '9') || name[3] == 0xB9 || name[3] == 0xB2 || name[3] == 0xB3))
                length = 4;
        }
    }
    if (length == 0) return 0;
    std::size_t after = length;
    while (after < name.size() && is_trimmed(name[after]) && name[after] != '.') ++after;
    return after == name.size() || name[after] == '.' ? length : 0;
}

// What a file name may not begin or end with besides: a joiner, which joins nothing there, and
// at its start a variation selector, which selects nothing there.
bool is_trimmed_at_start(char32_t c) { return is_trimmed(c) || is_joiner(c) || is_variation_selector(c); }
bool is_trimmed_at_end(char32_t c) { return is_trimmed(c) || is_joiner(c); }

void trim(std::u32string& name) {
    const auto first = std::find_if_not(name.begin(), name.end(), is_trimmed_at_start);
    const auto last = std::find_if_not(name.rbegin(), name.rend(), is_trimmed_at_end).base();
    name = first < last ? std::u32string(first, last) : std::u32string();
}

std::size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// The longest start of `name` that makes at most `room` bytes of UTF-8: whole characters only.
void cut_to(std::u32string& name, std::size_t room) {
    std::size_t bytes = 0;
    auto end = name.begin();
    while (end != name.end() && bytes + utf8_length(*end) <= room) bytes += utf8_length(*end++);
    name.erase(end, name.end());
}

// A file name of `shown` that fits in `room` bytes, or nothing where nothing of it shows: a name
// cut short is trimmed again, since the cut may leave a blank or a dot at its end, and a device's
// name is looked for in what is left (a cut may leave only one).
std::u32string file_name_of(std::string_view shown, std::size_t room) {
    std::u32string name = code_points_of(shown);
    for (char32_t& c : name)
        if (is_refused_in_file_names(c)) c = '_';
    blanks_as_one(name);
    trim(name);
    cut_to(name, room);
    trim(name);
    if (!std::any_of(name.begin(), name.end(), is_visible)) return {};
    if (const std::size_t device = device_name_length(name)) {
        name.insert(device, 1, U'_');
        cut_to(name, room);
        trim(name);
    }
    return name;
}

std::string fitted_file_name(std::string_view shown, std::string_view fallback, std::string_view extension,
                             std::size_t room) {
    room -= std::min(room, extension.size());
    const std::u32string name = file_name_of(shown, room);
    std::string file = name.empty() ? std::string(fallback) : utf8_of(name);
    file += extension;
    return file;
}

// What a picture is called where nothing of its name shows.
std::string picture_fallback(int index) { return "picture-" + std::to_string(index); }

// A picture's file in a zip of `count` pictures with room for an extension of
// `extension_length` bytes, and without it.
std::string zip_entry_stem(std::string_view shown, int index, int count, std::size_t extension_length) {
    std::string number = std::to_string(index);
    const std::size_t width = std::to_string(count).size();
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    number += "-";
    return number + fitted_file_name(shown, picture_fallback(index), {},
                                     file_name_limit - number.size() - extension_length);
}

// A database's name less its extension ".pdb", in any case; `less_extension` is false where it
// has none.
struct database_stem {
    std::string_view text;
    bool less_extension = false;
};

database_stem stem_of(std::string_view shown_database_name) {
    constexpr std::string_view extension = ".pdb";
    std::string_view stem = shown_database_name;
    if (stem.size() >= extension.size() &&
        starts_with_ascii(code_points_of(stem.substr(stem.size() - extension.size())), extension)) {
        stem.remove_suffix(extension.size());
        return {stem, true};
    }
    return {stem, false};
}

// The name of a folder of a database where two of one name are apart: " (2)" on from the second.
std::string folder_number(int number) { return number > 1 ? " (" + std::to_string(number) + ")" : ""; }

// Each run of letters whose lower case is a letter of its own, `offset` further on, for every
// `step`th letter from `first` to `last` (a step of 2 where the cases alternate). Made by
// make_lower_case.py from Python's str.lower.
struct lower_case_run {
    char32_t first, last;
    int offset;
    int step;
};

constexpr std::array<lower_case_run, 181> lower_case_runs = {{
    {0x41, 0x5A, 32, 1}, {0xC0, 0xD6, 32, 1}, {0xD8, 0xDE, 32, 1}, {0x100, 0x12E, 1, 2}, {0x132, 0x136, 1, 2},
    {0x139, 0x147, 1, 2}, {0x14A, 0x176, 1, 2}, {0x178, 0x178, -121, 1}, {0x179, 0x17D, 1, 2},
    {0x181, 0x181, 210, 1}, {0x182, 0x184, 1, 2}, {0x186, 0x186, 206, 1}, {0x187, 0x187, 1, 1},
    {0x189, 0x18A, 205, 1}, {0x18B, 0x18B, 1, 1}, {0x18E, 0x18E, 79, 1}, {0x18F, 0x18F, 202, 1},
    {0x190, 0x190, 203, 1}, {0x191, 0x191, 1, 1}, {0x193, 0x193, 205, 1}, {0x194, 0x194, 207, 1},
    {0x196, 0x196, 211, 1}, {0x197, 0x197, 209, 1}, {0x198, 0x198, 1, 1}, {0x19C, 0x19C, 211, 1},
    {0x19D, 0x19D, 213, 1}, {0x19F, 0x19F, 214, 1}, {0x1A0, 0x1A4, 1, 2}, {0x1A6, 0x1A6, 218, 1},
    {0x1A7, 0x1A7, 1, 1}, {0x1A9, 0x1A9, 218, 1}, {0x1AC, 0x1AC, 1, 1}, {0x1AE, 0x1AE, 218, 1},
    {0x1AF, 0x1AF, 1, 1}, {0x1B1, 0x1B2, 217, 1}, {0x1B3, 0x1B5, 1, 2}, {0x1B7, 0x1B7, 219, 1},
    {0x1B8, 0x1B8, 1, 1}, {0x1BC, 0x1BC, 1, 1}, {0x1C4, 0x1C4, 2, 1}, {0x1C5, 0x1C5, 1, 1},
    {0x1C7, 0x1C7, 2, 1}, {0x1C8, 0x1C8, 1, 1}, {0x1CA, 0x1CA, 2, 1}, {0x1CB, 0x1DB, 1, 2},
    {0x1DE, 0x1EE, 1, 2}, {0x1F1, 0x1F1, 2, 1}, {0x1F2, 0x1F4, 1, 2}, {0x1F6, 0x1F6, -97, 1},
    {0x1F7, 0x1F7, -56, 1}, {0x1F8, 0x21E, 1, 2}, {0x220, 0x220, -130, 1}, {0x222, 0x232, 1, 2},
    {0x23A, 0x23A, 10795, 1}, {0x23B, 0x23B, 1, 1}, {0x23D, 0x23D, -163, 1}, {0x23E, 0x23E, 10792, 1},
    {0x241, 0x241, 1, 1}, {0x243, 0x243, -195, 1}, {0x244, 0x244, 69, 1}, {0x245, 0x245, 71, 1},
    {0x246, 0x24E, 1, 2}, {0x370, 0x372, 1, 2}, {0x376, 0x376, 1, 1}, {0x37F, 0x37F, 116, 1},
    {0x386, 0x386, 38, 1}, {0x388, 0x38A, 37, 1}, {0x38C, 0x38C, 64, 1}, {0x38E, 0x38F, 63, 1},
    {0x391, 0x3A1, 32, 1}, {0x3A3, 0x3AB, 32, 1}, {0x3CF, 0x3CF, 8, 1}, {0x3D8, 0x3EE, 1, 2},
    {0x3F4, 0x3F4, -60, 1}, {0x3F7, 0x3F7, 1, 1}, {0x3F9, 0x3F9, -7, 1}, {0x3FA, 0x3FA, 1, 1},
    {0x3FD, 0x3FF, -130, 1}, {0x400, 0x40F, 80, 1}, {0x410, 0x42F, 32, 1}, {0x460, 0x480, 1, 2},
    {0x48A, 0x4BE, 1, 2}, {0x4C0, 0x4C0, 15, 1}, {0x4C1, 0x4CD, 1, 2}, {0x4D0, 0x52E, 1, 2},
    {0x531, 0x556, 48, 1}, {0x10A0, 0x10C5, 7264, 1}, {0x10C7, 0x10C7, 7264, 1}, {0x10CD, 0x10CD, 7264, 1},
    {0x13A0, 0x13EF, 38864, 1}, {0x13F0, 0x13F5, 8, 1}, {0x1C90, 0x1CBA, -3008, 1},
    {0x1CBD, 0x1CBF, -3008, 1}, {0x1E00, 0x1E94, 1, 2}, {0x1E9E, 0x1E9E, -7615, 1}, {0x1EA0, 0x1EFE, 1, 2},
    {0x1F08, 0x1F0F, -8, 1}, {0x1F18, 0x1F1D, -8, 1}, {0x1F28, 0x1F2F, -8, 1}, {0x1F38, 0x1F3F, -8, 1},
    {0x1F48, 0x1F4D, -8, 1}, {0x1F59, 0x1F5F, -8, 2}, {0x1F68, 0x1F6F, -8, 1}, {0x1F88, 0x1F8F, -8, 1},
    {0x1F98, 0x1F9F, -8, 1}, {0x1FA8, 0x1FAF, -8, 1}, {0x1FB8, 0x1FB9, -8, 1}, {0x1FBA, 0x1FBB, -74, 1},
    {0x1FBC, 0x1FBC, -9, 1}, {0x1FC8, 0x1FCB, -86, 1}, {0x1FCC, 0x1FCC, -9, 1}, {0x1FD8, 0x1FD9, -8, 1},
    {0x1FDA, 0x1FDB, -100, 1}, {0x1FE8, 0x1FE9, -8, 1}, {0x1FEA, 0x1FEB, -112, 1}, {0x1FEC, 0x1FEC, -7, 1},
    {0x1FF8, 0x1FF9, -128, 1}, {0x1FFA, 0x1FFB, -126, 1}, {0x1FFC, 0x1FFC, -9, 1}, {0x2126, 0x2126, -7517, 1},
    {0x212A, 0x212A, -8383, 1}, {0x212B, 0x212B, -8262, 1}, {0x2132, 0x2132, 28, 1}, {0x2160, 0x216F, 16, 1},
    {0x2183, 0x2183, 1, 1}, {0x24B6, 0x24CF, 26, 1}, {0x2C00, 0x2C2F, 48, 1}, {0x2C60, 0x2C60, 1, 1},
    {0x2C62, 0x2C62, -10743, 1}, {0x2C63, 0x2C63, -3814, 1}, {0x2C64, 0x2C64, -10727, 1},
    {0x2C67, 0x2C6B, 1, 2}, {0x2C6D, 0x2C6D, -10780, 1}, {0x2C6E, 0x2C6E, -10749, 1},
    {0x2C6F, 0x2C6F, -10783, 1}, {0x2C70, 0x2C70, -10782, 1}, {0x2C72, 0x2C72, 1, 1}, {0x2C75, 0x2C75, 1, 1},
    {0x2C7E, 0x2C7F, -10815, 1}, {0x2C80, 0x2CE2, 1, 2}, {0x2CEB, 0x2CED, 1, 2}, {0x2CF2, 0x2CF2, 1, 1},
    {0xA640, 0xA66C, 1, 2}, {0xA680, 0xA69A, 1, 2}, {0xA722, 0xA72E, 1, 2}, {0xA732, 0xA76E, 1, 2},
    {0xA779, 0xA77B, 1, 2}, {0xA77D, 0xA77D, -35332, 1}, {0xA77E, 0xA786, 1, 2}, {0xA78B, 0xA78B, 1, 1},
    {0xA78D, 0xA78D, -42280, 1}, {0xA790, 0xA792, 1, 2}, {0xA796, 0xA7A8, 1, 2}, {0xA7AA, 0xA7AA, -42308, 1},
    {0xA7AB, 0xA7AB, -42319, 1}, {0xA7AC, 0xA7AC, -42315, 1}, {0xA7AD, 0xA7AD, -42305, 1},
    {0xA7AE, 0xA7AE, -42308, 1}, {0xA7B0, 0xA7B0, -42258, 1}, {0xA7B1, 0xA7B1, -42282, 1},
    {0xA7B2, 0xA7B2, -42261, 1}, {0xA7B3, 0xA7B3, 928, 1}, {0xA7B4, 0xA7C2, 1, 2}, {0xA7C4, 0xA7C4, -48, 1},
    {0xA7C5, 0xA7C5, -42307, 1}, {0xA7C6, 0xA7C6, -35384, 1}, {0xA7C7, 0xA7C9, 1, 2}, {0xA7D0, 0xA7D0, 1, 1},
    {0xA7D6, 0xA7D8, 1, 2}, {0xA7F5, 0xA7F5, 1, 1}, {0xFF21, 0xFF3A, 32, 1}, {0x10400, 0x10427, 40, 1},
    {0x104B0, 0x104D3, 40, 1}, {0x10570, 0x1057A, 39, 1}, {0x1057C, 0x1058A, 39, 1},
    {0x1058C, 0x10592, 39, 1}, {0x10594, 0x10595, 39, 1}, {0x10C80, 0x10CB2, 64, 1},
    {0x118A0, 0x118BF, 32, 1}, {0x16E40, 0x16E5F, 32, 1}, {0x1E900, 0x1E921, 34, 1},
}};

char32_t lower_case(char32_t c) {
    const auto run = std::upper_bound(lower_case_runs.begin(), lower_case_runs.end(), c,
                                      [](char32_t code, const lower_case_run& r) { return code < r.first; });
    if (run == lower_case_runs.begin()) return c;
    const lower_case_run& r = *std::prev(run);
    if (c > r.last || (c - r.first) % static_cast<char32_t>(r.step) != 0) return c;
    return static_cast<char32_t>(static_cast<std::int32_t>(c) + r.offset);
}

}  // namespace

std::string name_text(std::string_view stored, code_page page) { return utf8_of(name_code_points(stored, page)); }

std::string shown_text(std::string_view text) {
    const std::u32string codes = code_points_of(text);
    std::u32string shown;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const char32_t c = codes[i];
        const char32_t last = shown.empty() ? 0 : shown.back();
        if (reads_as_space(c)) {
            shown.push_back(' ');
        } else if (is_joiner(c)) {
            const bool before = is_visible(last) || (is_variation_selector(last) && !shown.empty());
            if (before && i + 1 < codes.size() && is_visible(codes[i + 1])) shown.push_back(c);
        } else if (is_variation_selector(c)) {
            if (is_visible(last)) shown.push_back(c);
        } else if (!is_left_out(c)) {
            shown.push_back(c);
        }
    }
    return utf8_of(shown);
}

std::string safe_file_name(std::string_view shown, std::string_view fallback, std::string_view extension) {
    return fitted_file_name(shown, fallback, extension, file_name_limit);
}

std::string picture_file_name(std::string_view shown, int index, std::string_view extension) {
    return safe_file_name(shown, picture_fallback(index), extension);
}

std::string zip_entry_name(std::string_view shown, int index, int count, std::string_view extension) {
    return zip_entry_stem(shown, index, count, extension.size()) + std::string(extension);
}

entry_names entry_names_of(std::string_view stored, code_page page, int index, int count, std::size_t extension_length) {
    entry_names names;
    names.shown = shown_text(name_text(stored, page));
    names.file = fitted_file_name(names.shown, picture_fallback(index), {}, file_name_limit - extension_length);
    names.zip_entry = zip_entry_stem(names.shown, index, count, extension_length);
    return names;
}

std::string zip_file_name(std::string_view shown_database_name, std::string_view ending) {
    return safe_file_name(stem_of(shown_database_name).text, "pictures", ending);
}

std::string zip_folder_name(std::string_view shown_database_name, int number) {
    return safe_file_name(stem_of(shown_database_name).text, "pictures", folder_number(number));
}

std::string folder_beside_name(std::string_view shown_database_name, int number) {
    const database_stem stem = stem_of(shown_database_name);
    if (stem.less_extension && !stem.text.empty()) return zip_folder_name(shown_database_name, number);
    return safe_file_name(shown_database_name, "pictures", std::string(folder_suffix) + folder_number(number));
}

std::string folder_key(std::string_view folder) {
    std::string key;
    for (const char32_t c : code_points_of(folder)) append_utf8(lower_case(c), key);
    return key;
}

std::string first_free_folder(std::set<std::string>& taken, const std::function<std::string(int number)>& folder_named) {
    for (int number = 1;; ++number) {
        std::string folder = folder_named(number);
        if (taken.insert(folder_key(folder)).second) return folder;
    }
}

}  // namespace framix
