// The table of names (tests/cases/names.tsv) that every front end's tests read: each stored name
// beside what each screen shows of it. Written as text with escapes: \xHH a byte, \u{H...} a
// code point in UTF-8, \\ a backslash.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "database/names.h"

extern const char names_table[];

namespace fixture {

// The core's code page of Windows' number, which its table has (a test of one it lacks stops
// here, with the number).
inline framix::code_page page_numbered(unsigned number) {
    const std::optional<framix::code_page> page = framix::code_page_numbered(number);
    if (!page) throw std::out_of_range("no code page " + std::to_string(number));
    return *page;
}

inline std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
        } else if (text[i + 1] == 'x') {
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16)));
            i += 3;
        } else if (text[i + 1] == 'u') {
            const std::size_t end = text.find('}', i);
            framix::append_utf8(static_cast<char32_t>(std::stoul(std::string(text.substr(i + 3, end - i - 3)), nullptr, 16)),
                                out);
            i = end;
        } else {
            out.push_back(text[++i]);
        }
    }
    return out;
}

// Each case's columns by their heading, unescaped; "index" is its place in the table, and the
// picture's index in a database made of the table's names.
inline std::vector<std::map<std::string, std::string>> name_cases() {
    std::vector<std::vector<std::string>> rows;
    std::string_view rest = names_table;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty()) continue;
        std::vector<std::string> fields;
        for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos; line.remove_prefix(tab + 1))
            fields.emplace_back(line.substr(0, tab));
        fields.emplace_back(line);
        rows.push_back(std::move(fields));
    }
    std::vector<std::map<std::string, std::string>> cases;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::map<std::string, std::string> c;
        for (std::size_t i = 0; i < rows[0].size() && i < rows[r].size(); ++i)
            c[rows[0][i]] = i == 0 ? rows[r][i] : unescaped(rows[r][i]);
        c["index"] = std::to_string(r - 1);
        cases.push_back(std::move(c));
    }
    return cases;
}

}  // namespace fixture
