// UTF-8 and UTF-16 as the core reads and writes them for every front end, and a picture's names
// made at once.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>

#include "database/database.h"
#include "database/names.h"
#include "names_table.h"
#include "text/unicode.h"

namespace {

constexpr std::string_view fffd = "\xEF\xBF\xBD";

// UTF-16 given in every two pieces reads as given whole: a pair split between two reads waits
// for its second half, and a half without its partner is U+FFFD, wherever the input ends.
TEST(Utf16, ReadInPiecesAsWhole) {
    const std::tuple<std::u16string, std::string> cases[] = {
        {u"a\xD83D\xDE00z", "a\xF0\x9F\x98\x80z"},
        {u"\xD83D\xDE00\xD83D\xDE00", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
        {u"a\xDE00\xD83Dz", "a\xEF\xBF\xBD\xEF\xBF\xBDz"},
        {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {u"a\xD83D", "a\xEF\xBF\xBD"},
        {u"\xDBFF\xDFFF\xD800\xDC00", "\xF4\x8F\xBF\xBF\xF0\x90\x80\x80"},
        {u"\x7F\x80\x7FF\x800\xFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
    };
    for (const auto& [units, utf8] : cases) {
        EXPECT_EQ(framix::utf8_of(std::u16string_view(units)), utf8);
        for (std::size_t cut = 0; cut <= units.size(); ++cut) {
            framix::utf16_reader reader;
            std::string out;
            framix::read_utf16(reader, std::u16string_view(units).substr(0, cut), out);
            framix::read_utf16(reader, std::u16string_view(units).substr(cut), out);
            framix::end_utf16(reader, out);
            EXPECT_EQ(out, utf8) << cut;
        }
    }
    framix::utf16_reader reader;
    std::string out;
    EXPECT_FALSE(framix::end_utf16(reader, out));
    framix::read_utf16(reader, u"\xD83D", out);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(framix::end_utf16(reader, out));
    EXPECT_EQ(out, fffd);
    EXPECT_FALSE(framix::end_utf16(reader, out));
}

// UTF-8 becomes UTF-16 only whole: text that is not UTF-8 throughout gives nothing, and the
// caller reads it otherwise (Windows: in its ANSI code page).
TEST(Utf16, OfUtf8OnlyWhole) {
    const std::tuple<std::string, std::u16string> valid[] = {
        {"", u""},
        {"plain", u"plain"},
        {"caf\xC3\xA9 \xE5\x9B\xBE", u"caf\u00E9 \u56FE"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& [utf8, units] : valid) {
        std::u16string out = u">";
        EXPECT_TRUE(framix::utf16_of_utf8(utf8, out)) << utf8;
        EXPECT_EQ(out, u">" + units) << utf8;
        EXPECT_EQ(framix::utf8_of(std::u16string_view(units)), utf8);
    }
    for (const std::string not_utf8 : {"caf\xE9", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xE2\x82", "\x80"}) {
        std::u16string out = u">";
        EXPECT_FALSE(framix::utf16_of_utf8(not_utf8, out)) << not_utf8;
        EXPECT_EQ(out, u">") << not_utf8;
    }
}

// Each name of an entry is the one its own rule makes, for every case of the table of names,
// and a name long enough to be cut leaves room for an extension of the length asked for.
TEST(EntryNames, EachAsItsOwnRuleMakesIt) {
    const auto cases = fixture::name_cases();
    const int count = static_cast<int>(cases.size());
    for (const auto& c : cases) {
        const int index = std::stoi(c.at("index"));
        for (const unsigned number : {1252u, 932u, 65001u}) {
            const framix::code_page page = fixture::page_numbered(number);
            const framix::entry_names names = framix::entry_names_of(c.at("stored"), page, index, count, 4);
            const std::string shown = framix::shown_text(framix::name_text(c.at("stored"), page));
            EXPECT_EQ(names.shown, shown) << c.at("what");
            EXPECT_EQ(names.file + ".png", framix::picture_file_name(shown, index, ".png")) << c.at("what");
            EXPECT_EQ(names.zip_entry + ".bmp", framix::zip_entry_name(shown, index, count, ".bmp")) << c.at("what");
        }
    }
    // Half-width katakana: three bytes of UTF-8 each, too many for a file name.
    const std::string long_name(framix::name_limit, '\xB1');
    const std::string shown = framix::shown_text(framix::name_text(long_name, fixture::page_numbered(932)));
    ASSERT_GT(shown.size(), framix::file_name_limit);
    for (const std::string_view extension : {"", ".bmp", ".jpeg"}) {
        const framix::entry_names names =
            framix::entry_names_of(long_name, fixture::page_numbered(932), 7, 300, extension.size());
        EXPECT_EQ(names.file + std::string(extension), framix::picture_file_name(shown, 7, extension));
        EXPECT_EQ(names.zip_entry + std::string(extension), framix::zip_entry_name(shown, 7, 300, extension));
        EXPECT_EQ(names.zip_entry.substr(0, 4), "007-");
        EXPECT_LE(names.zip_entry.size() + extension.size(), framix::file_name_limit);
        EXPECT_GT(names.zip_entry.size() + extension.size(), framix::file_name_limit - 3);
    }
    const framix::entry_names unnamed = framix::entry_names_of("\x01\x02", fixture::page_numbered(1252), 3, 10, 4);
    EXPECT_EQ(unnamed.shown, "");
    EXPECT_EQ(unnamed.file, "picture-3");
    EXPECT_EQ(unnamed.zip_entry, "03-picture-3");
}

}  // namespace
