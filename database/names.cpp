// The names' text. The double-byte code pages come from tables made once from Python's codecs,
// which follow Microsoft's (database/code_pages/make_code_pages.py), so that every system reads
// a name alike, whatever converters it has.
#include "names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "database.h"

namespace framix {

extern const unsigned char code_page_932[];
extern const std::size_t code_page_932_size;
extern const unsigned char code_page_936[];
extern const std::size_t code_page_936_size;
extern const unsigned char code_page_949[];
extern const std::size_t code_page_949_size;
extern const unsigned char code_page_950[];
extern const std::size_t code_page_950_size;

namespace {

constexpr char32_t replacement = 0xFFFD;
constexpr char32_t zero_width_non_joiner = 0x200C;
constexpr char32_t zero_width_joiner = 0x200D;

// Windows-1252's characters for 0x80 to 0x9F; the five it leaves undefined read, as Windows and
// browsers read them, as the C1 controls of their number.
constexpr std::array<char16_t, 32> windows_1252_high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A double-byte table (see make_code_pages.py for its layout): the code point of each byte from
// 0x80 alone, one bit for each pair that maps, and the pairs' code points in order.
constexpr unsigned first_trail = 0x40;
constexpr std::size_t trails = 0x100 - first_trail;
constexpr std::size_t row_bytes = trails / 8;
constexpr std::size_t singles_bytes = 128 * 2;
constexpr std::size_t bits_bytes = 128 * row_bytes;

struct double_byte_table {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::array<std::uint32_t, 128> row_start{};  // how many pairs map before each first byte
};

double_byte_table table_of(const unsigned char* data, std::size_t size) {
    double_byte_table t{data, size, {}};
    std::uint32_t count = 0;
    for (std::size_t row = 0; row < 128; ++row) {
        t.row_start[row] = count;
        for (std::size_t i = 0; i < row_bytes; ++i) count += std::popcount(data[singles_bytes + row * row_bytes + i]);
    }
    return t;
}

const double_byte_table& table_for(code_page page) {
    static const double_byte_table cp932 = table_of(code_page_932, code_page_932_size);
    static const double_byte_table cp936 = table_of(code_page_936, code_page_936_size);
    static const double_byte_table cp949 = table_of(code_page_949, code_page_949_size);
    static const double_byte_table cp950 = table_of(code_page_950, code_page_950_size);
    switch (page) {
        case code_page::shift_jis: return cp932;
        case code_page::gbk: return cp936;
        case code_page::korean: return cp949;
        default: return cp950;
    }
}

char32_t le16(const unsigned char* at) { return static_cast<char32_t>(at[0] | (at[1] << 8)); }

// The code point of a byte alone from 0x80; 0 for the first byte of a pair.
char32_t single_of(const double_byte_table& t, unsigned char byte) { return le16(t.data + 2 * (byte - 0x80u)); }

// The code point of a pair, or 0 where the table has none.
char32_t pair_of(const double_byte_table& t, unsigned char lead, unsigned char trail) {
    if (trail < first_trail) return 0;
    const std::size_t row = lead - 0x80u;
    const std::size_t column = trail - first_trail;
    const unsigned char* bits = t.data + singles_bytes + row * row_bytes;
    if (!(bits[column / 8] & (1u << (column % 8)))) return 0;
    std::uint32_t rank = t.row_start[row];
    for (std::size_t i = 0; i < column / 8; ++i) rank += std::popcount(bits[i]);
    rank += std::popcount(static_cast<unsigned>(bits[column / 8] & ((1u << (column % 8)) - 1)));
    const std::size_t at = singles_bytes + bits_bytes + 2 * std::size_t{rank};
    return at + 2 <= t.size ? le16(t.data + at) : replacement;
}

void decode_double_byte(std::string_view bytes, const double_byte_table& t, std::u32string& out) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.push_back(b);
            continue;
        }
        const char32_t single = single_of(t, b);
        if (single != 0) {
            out.push_back(single);
            continue;
        }
        // A first byte with no second, or a pair the table lacks: one U+FFFD, and a second byte
        // that is ASCII stays a character of its own.
        const auto next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const char32_t code = i + 1 < bytes.size() ? pair_of(t, b, next) : 0;
        out.push_back(code != 0 ? code : replacement);
        if (code != 0 || next >= 0x80) ++i;
    }
}

void decode_windows_1252(std::string_view bytes, std::u32string& out) {
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(b >= 0x80 && b <= 0x9F ? windows_1252_high[b - 0x80u] : char32_t{b});
    }
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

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
    if (page == code_page::utf_8)
        text = code_points_of(stored);
    else if (page == code_page::windows_1252)
        decode_windows_1252(stored, text);
    else
        decode_double_byte(stored, table_for(page), text);
    return text;
}

std::string utf8_of(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) append_utf8(c, out);
    return out;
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

bool is_refused_in_file_names(char32_t c) {
    return c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
}

char32_t ascii_lower(char32_t c) { return in(c, 'A', 'Z') ? c + ('a' - 'A') : c; }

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

}  // namespace

// The length of the UTF-8 sequence at the start of `s` with its code point; 0 when `s` ends
// inside a sequence that is valid so far; -1 when it starts none.
int utf8_sequence(std::string_view s, char32_t& code) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        code = b0;
        return 1;
    }
    // No lead byte below C2 starts a sequence (C0 and C1 would be overlong); the second byte
    // rules out the other overlong forms, surrogates and code points past U+10FFFF.
    int length;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, code = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, code = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, code = b0 & 0x07;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= s.size()) return 0;
        const auto b = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
        if (!is_continuation(b)) return -1;
        code = (code << 6) | (b & 0x3F);
        if (i == 1 && length == 3 && ((b0 == 0xE0 && b < 0xA0) || (b0 == 0xED && b > 0x9F))) return -1;
        if (i == 1 && length == 4 && ((b0 == 0xF0 && b < 0x90) || (b0 == 0xF4 && b > 0x8F))) return -1;
    }
    return length;
}

code_page code_page_of_language(std::string_view language) {
    std::string tag;
    for (const char c : language) tag.push_back(static_cast<char>(ascii_lower(static_cast<unsigned char>(c))));
    const std::string_view t = tag;
    const auto is_language = [&t](std::string_view code) {
        return t.starts_with(code) && (t.size() == code.size() || t[code.size()] == '_' || t[code.size()] == '-' ||
                                       t[code.size()] == '.' || t[code.size()] == '@');
    };
    if (is_language("ja")) return code_page::shift_jis;
    if (is_language("ko")) return code_page::korean;
    if (is_language("zh")) {
        // Traditional Chinese is written in Taiwan, Hong Kong and Macau, and wherever the tag
        // names the traditional script.
        for (const std::string_view traditional : {"hant", "tw", "hk", "mo"}) {
            for (std::size_t at = t.find(traditional); at != std::string_view::npos; at = t.find(traditional, at + 1)) {
                const std::size_t end = at + traditional.size();
                const bool whole = (t[at - 1] == '_' || t[at - 1] == '-') &&
                                   (end == t.size() || t[end] == '_' || t[end] == '-' || t[end] == '.' || t[end] == '@');
                if (whole) return code_page::big5;
            }
        }
        return code_page::gbk;
    }
    return code_page::windows_1252;
}

std::optional<code_page> code_page_named(std::string_view label) {
    std::string name;
    for (const char c : label) name.push_back(static_cast<char>(ascii_lower(static_cast<unsigned char>(c))));
    for (const name_encoding& e : name_encodings) {
        if (name == e.label) return e.page;
        for (std::string_view rest = e.aliases; !rest.empty();) {
            const std::size_t blank = std::min(rest.find(' '), rest.size());
            if (name == rest.substr(0, blank)) return e.page;
            rest.remove_prefix(std::min(blank + 1, rest.size()));
        }
    }
    return std::nullopt;
}

code_page code_page_of_number(unsigned number) {
    for (const code_page page : {code_page::shift_jis, code_page::gbk, code_page::korean, code_page::big5})
        if (number == static_cast<unsigned>(page)) return page;
    return code_page::windows_1252;
}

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
    std::u32string name = code_points_of(shown);
    for (char32_t& c : name)
        if (is_refused_in_file_names(c)) c = '_';
    const auto first = std::find_if_not(name.begin(), name.end(), is_trimmed);
    const auto last = std::find_if_not(name.rbegin(), name.rend(), is_trimmed).base();
    name = first < last ? std::u32string(first, last) : std::u32string();
    if (const std::size_t device = device_name_length(name)) name.insert(device, 1, U'_');
    std::string file = name.empty() ? std::string(fallback) : utf8_of(name);
    file += extension;
    return file;
}

std::string picture_file_name(std::string_view shown, int index, std::string_view extension) {
    return safe_file_name(shown, "picture-" + std::to_string(index), extension);
}

std::string zip_entry_name(std::string_view shown, int index, int count, std::string_view extension) {
    std::string number = std::to_string(index);
    const std::size_t width = std::to_string(count).size();
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    return number + "-" + picture_file_name(shown, index, extension);
}

std::string zip_file_name(std::string_view shown_database_name) { return zip_folder_name(shown_database_name, 1) + ".zip"; }

std::string zip_folder_name(std::string_view shown_database_name, int number) {
    std::string_view stem = shown_database_name;
    if (stem.size() >= 4 && starts_with_ascii(code_points_of(stem.substr(stem.size() - 4)), ".pdb"))
        stem.remove_suffix(4);
    return safe_file_name(stem, "pictures", number > 1 ? " (" + std::to_string(number) + ")" : "");
}

std::u32string code_points_of(std::string_view utf8) {
    std::u32string codes;
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t code = 0;
        const int length = utf8_sequence(utf8.substr(at), code);
        codes.push_back(length > 0 ? code : replacement);
        at += length > 0 ? static_cast<std::size_t>(length) : 1;
    }
    return codes;
}

void append_utf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

bool is_control(char32_t code) { return code < 0x20 || in(code, 0x7F, 0x9F); }

}  // namespace framix
