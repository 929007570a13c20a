// A stored name as a file name, by the page's rule (web/names.mjs: nameText, shownText,
// safeFileName), until the core has the rule itself.
#include "file_names.h"

#include <array>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

namespace framix {
namespace {

// The handheld's windows-1252 from 0x80 to 0x9F; the five bytes it leaves undefined decode to
// the C1 control of the same value, as browsers decode them.
constexpr std::array<char32_t, 32> windows_1252_high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Valid UTF-8 (shortest forms, no surrogates, at most U+10FFFF) as code points; false otherwise.
bool decode_utf8(std::string_view bytes, std::u32string& text) {
    text.clear();
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                                                    : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) return false;
        text.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return true;
}

std::u32string decode_windows_1252(std::string_view bytes) {
    std::u32string text;
    for (const char b : bytes) {
        const auto byte = static_cast<unsigned char>(b);
        text.push_back(byte >= 0x80 && byte < 0xA0 ? windows_1252_high[byte - 0x80] : char32_t{byte});
    }
    return text;
}

// Unicode's format characters (Cf), which show as nothing: the bidirectional controls among them.
constexpr std::array<std::pair<char32_t, char32_t>, 21> format_characters = {{
    {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
    {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x202A, 0x202E},
    {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
}};

bool invisible(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return true;
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) return true;  // noncharacters
    for (const auto& [first, last] : format_characters)
        if (c >= first && c <= last) return true;
    return false;
}

bool white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// What the page shows of a name: white space controls and the line and paragraph separators as
// spaces, nothing invisible.
std::u32string shown_text(const std::u32string& text) {
    std::u32string shown;
    for (const char32_t c : text) {
        if ((c >= 0x09 && c <= 0x0D) || c == 0x2028 || c == 0x2029)
            shown.push_back(U' ');
        else if (!invisible(c))
            shown.push_back(c);
    }
    return shown;
}

char32_t ascii_lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

// Where Windows would take the name for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to
// LPT9, the digits also as ¹ ² ³), with any extension: the length of the device's name, else 0.
std::size_t device_name_length(const std::u32string& name) {
    const auto starts = [&name](std::u32string_view word) {
        if (name.size() < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if (ascii_lower(name[i]) != word[i]) return false;
        return true;
    };
    std::size_t length = 0;
    for (const std::u32string_view word : {U"con", U"prn", U"aux", U"nul"})
        if (starts(word)) length = 3;
    if (length == 0 && (starts(U"com") || starts(U"lpt")) && name.size() > 3) {
        const char32_t digit = name[3];
        if ((digit >= U'1' && digit <= U'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3) length = 4;
    }
    if (length == 0) return 0;
    std::size_t rest = length;
    while (rest < name.size() && white_space(name[rest])) ++rest;
    return rest == name.size() || name[rest] == U'.' ? length : 0;
}

std::u32string safe_file_name(std::u32string name) {
    for (char32_t& c : name)
        if (std::u32string_view(U"\\/:*?\"<>|").find(c) != std::u32string_view::npos) c = U'_';
    const auto trimmed = [](char32_t c) { return c == U'.' || white_space(c); };
    std::size_t first = 0, end = name.size();
    while (first < end && trimmed(name[first])) ++first;
    while (end > first && trimmed(name[end - 1])) --end;
    name = name.substr(first, end - first);
    if (const std::size_t device = device_name_length(name); device > 0) name.insert(device, 1, U'_');
    return name;
}

void append_utf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string picture_file_name(const std::string& stored, std::int16_t index, const std::string& extension) {
    std::u32string text;
    if (!decode_utf8(stored, text)) text = decode_windows_1252(stored);
    const std::u32string name = safe_file_name(shown_text(text));
    if (name.empty()) return "picture-" + std::to_string(index) + extension;
    std::string file;
    for (const char32_t c : name) append_utf8(c, file);
    return file + extension;
}

}  // namespace framix
