#include "unicode.h"

namespace framix {
namespace {

constexpr char32_t first_high_surrogate = 0xD800;
constexpr char32_t first_low_surrogate = 0xDC00;
constexpr char32_t last_low_surrogate = 0xDFFF;
constexpr char32_t first_beyond_16_bits = 0x10000;

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

bool is_high_surrogate(char32_t c) { return in(c, first_high_surrogate, first_low_surrogate - 1); }
bool is_low_surrogate(char32_t c) { return in(c, first_low_surrogate, last_low_surrogate); }

}  // namespace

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

std::u32string code_points_of(std::string_view utf8) {
    std::u32string codes;
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t code = 0;
        const int length = utf8_sequence(utf8.substr(at), code);
        codes.push_back(length > 0 ? code : replacement_character);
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
    } else if (code < first_beyond_16_bits) {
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

std::string utf8_of(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) append_utf8(c, out);
    return out;
}

void append_utf16(char32_t code, std::u16string& out) {
    if (code < first_beyond_16_bits) {
        out.push_back(static_cast<char16_t>(code));
    } else {
        code -= first_beyond_16_bits;
        out.push_back(static_cast<char16_t>(first_high_surrogate + (code >> 10)));
        out.push_back(static_cast<char16_t>(first_low_surrogate + (code & 0x3FF)));
    }
}

void read_utf16(utf16_reader& reader, std::u16string_view units, std::string& out) {
    for (const char16_t unit : units) {
        const char32_t c = unit;
        if (reader.high != 0) {
            const char32_t high = reader.high;
            reader.high = 0;
            if (is_low_surrogate(c)) {
                append_utf8(first_beyond_16_bits + ((high - first_high_surrogate) << 10) + (c - first_low_surrogate), out);
                continue;
            }
            append_utf8(replacement_character, out);
        }
        if (is_high_surrogate(c))
            reader.high = unit;
        else
            append_utf8(is_low_surrogate(c) ? replacement_character : c, out);
    }
}

bool end_utf16(utf16_reader& reader, std::string& out) {
    if (reader.high == 0) return false;
    reader.high = 0;
    append_utf8(replacement_character, out);
    return true;
}

std::string utf8_of(std::u16string_view text) {
    utf16_reader reader;
    std::string out;
    read_utf16(reader, text, out);
    end_utf16(reader, out);
    return out;
}

bool utf16_of_utf8(std::string_view utf8, std::u16string& out) {
    std::u16string text;
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t code = 0;
        const int length = utf8_sequence(utf8.substr(at), code);
        if (length <= 0) return false;
        append_utf16(code, text);
        at += static_cast<std::size_t>(length);
    }
    out += text;
    return true;
}

bool is_control(char32_t code) { return code < 0x20 || in(code, 0x7F, 0x9F); }

char32_t ascii_lower(char32_t c) { return in(c, 'A', 'Z') ? c + ('a' - 'A') : c; }

std::string ascii_lowered(std::string_view text) {
    std::string lowered;
    for (const char c : text) lowered.push_back(static_cast<char>(ascii_lower(static_cast<unsigned char>(c))));
    return lowered;
}

}  // namespace framix
