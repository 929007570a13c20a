// Reading the table of code pages, and text in them. The tables come from Python's codecs, which
// follow Microsoft's (code_pages/make_code_pages.py), so that every system reads a name alike,
// whatever converters it has.
#include "code_pages.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "unicode.h"

namespace framix {
namespace {

// A decoding table (see make_code_pages.py for its layout): the code point of each byte from
// 0x80 alone, one bit for each pair that maps, and the pairs' code points in order.
constexpr unsigned first_trail = 0x40;
constexpr std::size_t trails = 0x100 - first_trail;
constexpr std::size_t bits_row_bytes = trails / 8;
constexpr std::size_t singles_bytes = 128 * 2;
constexpr std::size_t bits_bytes = 128 * bits_row_bytes;

// A row's language that stands for every language no other row names.
constexpr std::string_view any_other_language = "*";

struct decoding_table {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::array<std::uint32_t, 128> row_start{};  // how many pairs map before each first byte
};

decoding_table table_of(const code_page_row& page) {
    decoding_table t{page.table, page.table_size, {}};
    std::uint32_t count = 0;
    for (std::size_t row = 0; row < 128; ++row) {
        t.row_start[row] = count;
        for (std::size_t i = 0; i < bits_row_bytes; ++i)
            count += std::popcount(t.data[singles_bytes + row * bits_row_bytes + i]);
    }
    return t;
}

// The table of a page that has one, its rows counted once.
const decoding_table& table_for(code_page page) {
    static const std::vector<decoding_table> tables = [] {
        std::vector<decoding_table> made;
        for (const code_page_row& row : code_pages) made.push_back(row.table ? table_of(row) : decoding_table{});
        return made;
    }();
    return tables[static_cast<std::size_t>(page - code_pages.data())];
}

char32_t le16(const unsigned char* at) { return static_cast<char32_t>(at[0] | (at[1] << 8)); }

// The code point of a byte alone from 0x80; 0 for the first byte of a pair.
char32_t single_of(const decoding_table& t, unsigned char byte) { return le16(t.data + 2 * (byte - 0x80u)); }

// The code point of a pair, or 0 where the table has none.
char32_t pair_of(const decoding_table& t, unsigned char lead, unsigned char trail) {
    if (trail < first_trail) return 0;
    const std::size_t row = lead - 0x80u;
    const std::size_t column = trail - first_trail;
    const unsigned char* bits = t.data + singles_bytes + row * bits_row_bytes;
    if (!(bits[column / 8] & (1u << (column % 8)))) return 0;
    std::uint32_t rank = t.row_start[row];
    for (std::size_t i = 0; i < column / 8; ++i) rank += std::popcount(bits[i]);
    rank += std::popcount(static_cast<unsigned>(bits[column / 8] & ((1u << (column % 8)) - 1)));
    const std::size_t at = singles_bytes + bits_bytes + 2 * std::size_t{rank};
    return at + 2 <= t.size ? le16(t.data + at) : replacement_character;
}

void decode_by_table(std::string_view bytes, const decoding_table& t, std::u32string& out) {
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
        out.push_back(code != 0 ? code : replacement_character);
        if (code != 0 || next >= 0x80) ++i;
    }
}

// The words of `list`, apart by blanks, each given to `found` until it says so.
template <typename Found>
bool any_word(std::string_view list, Found found) {
    while (!list.empty()) {
        const std::size_t blank = std::min(list.find(' '), list.size());
        if (found(list.substr(0, blank))) return true;
        list.remove_prefix(std::min(blank + 1, list.size()));
    }
    return false;
}

// A language tag's parts: its first, and the subtags after it, up to a locale's character set
// (".UTF-8") or modifier ("@euro").
std::vector<std::string_view> parts_of(std::string_view tag) {
    tag = tag.substr(0, std::min(tag.find_first_of(".@"), tag.size()));
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t end = std::min(tag.find_first_of("_-"), tag.size());
        parts.push_back(tag.substr(0, end));
        if (end == tag.size()) return parts;
        tag.remove_prefix(end + 1);
    }
}

// How well a row's language (a first part with a subtag or without) names a language's parts:
// 2 with its subtag, 1 with its first part alone, 0 not at all.
int match_of(std::string_view row_language, const std::vector<std::string_view>& parts) {
    const std::size_t dash = row_language.find('-');
    if (row_language.substr(0, dash) != parts.front()) return 0;
    if (dash == std::string_view::npos) return 1;
    const std::string_view subtag = row_language.substr(dash + 1);
    return std::find(parts.begin() + 1, parts.end(), subtag) != parts.end() ? 2 : 0;
}

code_page page_of_other_languages() {
    for (const code_page_row& row : code_pages)
        if (row.languages == any_other_language) return &row;
    return &code_pages.front();
}

}  // namespace

std::optional<code_page> code_page_named(std::string_view label) {
    const std::string name = ascii_lowered(label);
    for (const code_page_row& row : code_pages) {
        const auto is_name = [&name](std::string_view word) { return word == name; };
        if (name == row.label || any_word(row.aliases, is_name)) return &row;
    }
    return std::nullopt;
}

std::optional<code_page> code_page_numbered(unsigned number) {
    for (const code_page_row& row : code_pages)
        if (row.number == number) return &row;
    return std::nullopt;
}

code_page code_page_of_language(std::string_view language) {
    const std::string tag = ascii_lowered(language);
    const std::vector<std::string_view> parts = parts_of(tag);
    code_page best = page_of_other_languages();
    int best_match = 0;
    for (const code_page_row& row : code_pages) {
        any_word(row.languages, [&](std::string_view named) {
            const int match = match_of(named, parts);
            if (match > best_match) best = &row, best_match = match;
            return false;
        });
    }
    return best;
}

code_page code_page_of_system(std::string_view language, std::string_view character_set) {
    if (!language.empty()) return code_page_of_language(language);
    const std::optional<code_page> named = code_page_named(character_set);
    return named && !(*named)->languages.empty() ? *named : page_of_other_languages();
}

void decode_in(code_page page, std::string_view bytes, std::u32string& out) {
    if (!page->table) {
        out += code_points_of(bytes);
        return;
    }
    decode_by_table(bytes, table_for(page), out);
}

}  // namespace framix
