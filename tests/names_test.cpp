// How names read: the table of cases that every front end's tests share, and what lies beside it
// (the code pages by language, the double-byte pages other than Japanese, file names).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "bitmap/formats.h"
#include "database/database.h"
#include "database/names.h"
#include "names_table.h"

namespace {

using framix::code_page;

std::string on_a_utf8_terminal(const std::string& stored, code_page page) {
    std::string name = stored;
    framix::show_name(name, framix::name_display(framix::name_display::controls_shown, page));
    return name;
}

// The zip of every picture as PNG, named by the PNG's row of the formats.
std::string png_zip(std::string_view database) { return framix::zip_file_name(database, *framix::format_named("png")); }

TEST(NameTable, EveryCaseOnAUtf8TerminalInThePageAndAsAFileName) {
    const auto cases = fixture::name_cases();
    ASSERT_GT(cases.size(), 20u);
    for (const auto& c : cases) {
        const std::string& stored = c.at("stored");
        const int index = std::stoi(c.at("index"));
        EXPECT_EQ(on_a_utf8_terminal(stored, fixture::page_numbered(1252)), c.at("utf8_terminal")) << c.at("what");
        EXPECT_EQ(on_a_utf8_terminal(stored, fixture::page_numbered(932)), c.at("japanese_utf8_terminal")) << c.at("what");
        const std::string english = framix::shown_text(framix::name_text(stored, fixture::page_numbered(1252)));
        const std::string japanese = framix::shown_text(framix::name_text(stored, fixture::page_numbered(932)));
        EXPECT_EQ(english, c.at("page_english")) << c.at("what");
        EXPECT_EQ(japanese, c.at("page_japanese")) << c.at("what");
        EXPECT_EQ(framix::picture_file_name(english, index), c.at("file_english")) << c.at("what");
        EXPECT_EQ(framix::picture_file_name(japanese, index), c.at("file_japanese")) << c.at("what");
        const int count = static_cast<int>(cases.size());
        EXPECT_EQ(framix::zip_entry_name(english, index, count), c.at("zip_english")) << c.at("what");
        EXPECT_EQ(framix::zip_entry_name(japanese, index, count), c.at("zip_japanese")) << c.at("what");
        EXPECT_LE(c.at("zip_japanese").size(), framix::file_name_limit) << c.at("what");
    }
}

// Name text is always valid UTF-8, whatever the bytes: every byte alone and after each lead.
TEST(NameText, IsUtf8WhateverTheBytes) {
    for (const framix::code_page_row& row : framix::code_pages) {
        const code_page page = &row;
        for (int first = 0x80; first <= 0xFF; ++first) {
            for (const int second : {-1, 0x20, 0x40, 0x7F, 0x80, 0xA1, 0xFE, 0xFF}) {
                std::string stored(1, 'a');
                stored += static_cast<char>(first);
                if (second >= 0) stored += static_cast<char>(second);
                const std::string text = framix::name_text(stored, page);
                std::string again;
                for (const char32_t c : framix::code_points_of(text)) framix::append_utf8(c, again);
                EXPECT_EQ(again, text) << page->number << " " << first << " " << second;
            }
        }
    }
}

TEST(NameText, TheOtherDoubleByteCodePages) {
    struct code_page_case {
        code_page page;
        std::string stored;
        std::string text;
    };
    const code_page_case cases[] = {
        {fixture::page_numbered(936), "\xD6\xD0\xCE\xC4", "中文"},
        {fixture::page_numbered(936), "\x81\x40", "丂"},                 // GBK's own, beyond GB 2312
        {fixture::page_numbered(950), "\xA4\xA4\xA4\xE5", "中文"},
        {fixture::page_numbered(950), "\xA4\x40\xF9\xD5", "一龘"},         // Big5's first and last hanzi
        {fixture::page_numbered(949), "\xC7\xD1\xB1\xB9", "한국"},
        {fixture::page_numbered(949), "\x81\x41", "갂"},              // the Unified Hangul Code's own
        {fixture::page_numbered(932), "\x8A\x47", "絵"},
        {fixture::page_numbered(932), "\x88\x9F\xEA\xA4", "亜熙"},  // the first and last of JIS level 2
        {fixture::page_numbered(932), "\xFA\x40", "ⅰ"},            // IBM's extensions, as Windows reads them
    };
    for (const auto& c : cases) EXPECT_EQ(framix::name_text(c.stored, c.page), c.text) << c.page->number;
}

// A name cut by the read is one of its whole 98 bytes; a shorter one that ends inside a
// character was stored so, and reads in the code page.
TEST(NameText, OnlyTheReadCutsAName) {
    const std::string euro = "\xE2\x82\xAC";
    std::string cut(framix::name_limit - 2, 'a');
    cut += euro.substr(0, 2);
    EXPECT_EQ(framix::name_text(cut, fixture::page_numbered(1252)), std::string(framix::name_limit - 2, 'a'));
    std::string shorter = cut.substr(1);
    EXPECT_EQ(framix::name_text(shorter, fixture::page_numbered(1252)),
              std::string(framix::name_limit - 3, 'a') + "\xC3\xA2\xE2\x80\x9A");
    // A cut name whose earlier bytes are no UTF-8 reads wholly in the code page.
    std::string mixed = cut;
    mixed[0] = '\xE9';
    EXPECT_EQ(framix::name_text(mixed, fixture::page_numbered(1252)).substr(0, 3), "\xC3\xA9" "a");
}

// What is no UTF-8 reads in the code page: overlong forms, surrogates, code points past
// U+10FFFF and bytes that start no sequence.
TEST(NameText, OnlyValidUtf8IsUtf8) {
    const std::pair<const char*, const char*> cases[] = {
        {"\xC0\x80", "\xC3\x80\xE2\x82\xAC"},                       // overlong NUL: À€
        {"\xC1\xBF", "\xC3\x81\xC2\xBF"},                            // overlong: Á¿
        {"\xE0\x9F\xBF", "\xC3\xA0\xC5\xB8\xC2\xBF"},               // overlong, three bytes: àŸ¿
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},           // a surrogate: í €
        {"\xF0\x8F\xBF\xBF", "\xC3\xB0\xC2\x8F\xC2\xBF\xC2\xBF"},  // overlong, four bytes
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},  // past U+10FFFF
        {"\xF5\x80\x80\x80", "\xC3\xB5\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
        {"a\x80", "a\xE2\x82\xAC"},                                   // a continuation alone
        {"\xE2\x82" "a", "\xC3\xA2\xE2\x80\x9A" "a"},                  // a sequence broken off
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},                     // U+10FFFF is UTF-8
        {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},                     // and so is U+10000
        {"\xED\x9F\xBF", "\xED\x9F\xBF"},                              // and U+D7FF
    };
    for (const auto& [stored, text] : cases) EXPECT_EQ(framix::name_text(stored, fixture::page_numbered(1252)), text) << stored;
}

TEST(CodePage, FollowsTheLanguage) {
    const std::pair<const char*, code_page> cases[] = {
        {"ja_JP.UTF-8", fixture::page_numbered(932)}, {"ja", fixture::page_numbered(932)},       {"JA-jp", fixture::page_numbered(932)},
        {"ko_KR.EUC-KR", fixture::page_numbered(949)},   {"ko", fixture::page_numbered(949)},          {"zh_CN.UTF-8", fixture::page_numbered(936)},
        {"zh-CN", fixture::page_numbered(936)},             {"zh", fixture::page_numbered(936)},             {"zh-Hans-CN", fixture::page_numbered(936)},
        {"zh_SG", fixture::page_numbered(936)},             {"zh_TW.UTF-8", fixture::page_numbered(950)},   {"zh-TW", fixture::page_numbered(950)},
        {"zh_HK.Big5-HKSCS", fixture::page_numbered(950)}, {"zh-Hant", fixture::page_numbered(950)},       {"zh-Hant-CN", fixture::page_numbered(950)},
        {"zh_MO", fixture::page_numbered(950)},            {"en_US.UTF-8", fixture::page_numbered(1252)},
        {"C", fixture::page_numbered(1252)},        {"POSIX", fixture::page_numbered(1252)}, {"", fixture::page_numbered(1252)},
        {"jam", fixture::page_numbered(1252)},      {"kok_IN", fixture::page_numbered(1252)}, {"zha", fixture::page_numbered(1252)},
        {"de_DE@euro", fixture::page_numbered(1252)}, {"ja@x", fixture::page_numbered(932)},
    };
    for (const auto& [language, page] : cases) EXPECT_EQ(framix::code_page_of_language(language), page) << language;
}

// Windows says no language, only its ANSI code page: that page where names of some language
// were stored in it, else the page of the languages no row names; a language said wins.
TEST(CodePage, OfTheSystem) {
    const std::tuple<const char*, const char*, unsigned> cases[] = {
        {"", "cp932", 932},   {"", "cp936", 936},           {"", "cp949", 949},   {"", "cp950", 950},
        {"", "CP1252", 1252}, {"", "cp1251", 1252},         {"", "cp65001", 1252}, {"", "", 1252},
        {"", "cp437", 1252},  {"ja_JP.UTF-8", "UTF-8", 932}, {"C", "cp932", 1252}, {"ko_KR.EUC-KR", "EUC-KR", 949},
    };
    for (const auto& [language, character_set, number] : cases)
        EXPECT_EQ(framix::code_page_of_system(language, character_set)->number, number) << language << character_set;
}

// A number the table has not is no code page, never another; each the table has is its own.
TEST(CodePage, NumberedOnlyByTheTable) {
    for (const unsigned number : {0u, 1u, 437u, 1251u, 1253u, 65000u, 65002u, 932u + 65536u})
        EXPECT_EQ(framix::code_page_numbered(number), std::nullopt) << number;
    std::set<unsigned> numbers;
    for (const framix::code_page_row& row : framix::code_pages) {
        EXPECT_TRUE(numbers.insert(row.number).second) << row.number;
        EXPECT_EQ(framix::code_page_numbered(row.number), &row) << row.number;
        EXPECT_EQ(framix::code_page_named("cp" + std::to_string(row.number)), &row) << row.number;
        EXPECT_EQ(row.table == nullptr, row.label == "utf-8") << row.number;
    }
    // The page's Names list offers these, in this order, and framix-export --names takes them.
    std::vector<std::string> offered;
    for (const framix::code_page_row& row : framix::code_pages)
        if (!row.caption.empty()) offered.push_back(std::to_string(row.number) + " " + std::string(row.caption));
    EXPECT_EQ(offered, (std::vector<std::string>{"1252 Western", "932 Japanese", "936 Chinese (GBK)", "949 Korean",
                                                 "950 Chinese (Big5)"}));
}

// Names known to be UTF-8: what is no UTF-8 is a U+FFFD a byte, in no code page.
TEST(NameText, InUtf8EachByteOfNoCharacterIsAReplacement) {
    const std::pair<std::string, std::string> cases[] = {
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},                                // UTF-8 as it is
        {"Caf\xE9", "Caf\xEF\xBF\xBD"},                                 // Windows-1252's é
        {"\x8A\x47", "\xEF\xBF\xBD" "G"},                             // Shift_JIS's 絵: its second byte is ASCII
        {"\xE2\x82" "a", "\xEF\xBF\xBD\xEF\xBF\xBD" "a"},           // a sequence broken off
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
    };
    for (const auto& [stored, text] : cases) EXPECT_EQ(framix::name_text(stored, fixture::page_numbered(65001)), text) << stored;
    // The read's cut is still no fault of the name's.
    std::string cut(framix::name_limit - 2, 'a');
    cut += "\xE2\x82";
    EXPECT_EQ(framix::name_text(cut, fixture::page_numbered(65001)), std::string(framix::name_limit - 2, 'a'));
}

// The labels and aliases of the encodings, in any case; nothing else, and no part of one.
TEST(CodePage, NamedByTheLabelsBrowsersGiveIt) {
    const std::pair<const char*, std::optional<code_page>> cases[] = {
        {"utf-8", fixture::page_numbered(65001)},          {"UTF8", fixture::page_numbered(65001)},
        {"windows-1252", fixture::page_numbered(1252)}, {"Latin1", fixture::page_numbered(1252)},
        {"shift_jis", fixture::page_numbered(932)},  {"Shift-JIS", fixture::page_numbered(932)},
        {"SJIS", fixture::page_numbered(932)},       {"windows-31j", fixture::page_numbered(932)},
        {"gbk", fixture::page_numbered(936)},              {"GB2312", fixture::page_numbered(936)},
        {"EUC-KR", fixture::page_numbered(949)},        {"ks_c_5601-1987", fixture::page_numbered(949)},
        {"big5", fixture::page_numbered(950)},            {"Big5-HKSCS", fixture::page_numbered(950)},
        {"cp950", fixture::page_numbered(950)},           {"", std::nullopt},
        {"auto", std::nullopt},               {"utf", std::nullopt},
        {"shift_jis ", std::nullopt},         {" gbk", std::nullopt},
        {"big5x", std::nullopt},              {"euc-jp", std::nullopt},
        {"windows-1251", std::nullopt},       {"cp1252 latin1", std::nullopt},
    };
    for (const auto& [label, page] : cases) EXPECT_EQ(framix::code_page_named(label), page) << label;
}

// Every label and alias is one that browsers give that encoding (the Encoding Standard's labels),
// or the cpNNN of its number, as iconv and Python name it: none is mistyped.
TEST(CodePage, EveryLabelIsABrowsersOrItsNumber) {
    const std::pair<code_page, std::set<std::string>> browsers[] = {
        {fixture::page_numbered(65001), {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
        {fixture::page_numbered(1252),
         {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
          "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252",
          "x-cp1252"}},
        {fixture::page_numbered(932),
         {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis"}},
        {fixture::page_numbered(936),
         {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58", "x-gbk"}},
        {fixture::page_numbered(949),
         {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989",
          "ksc5601", "ksc_5601", "windows-949"}},
        {fixture::page_numbered(950), {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
    };
    for (const framix::code_page_row& e : framix::code_pages) {
        const auto known = std::find_if(std::begin(browsers), std::end(browsers),
                                        [&e](const auto& b) { return b.first == &e; });
        ASSERT_NE(known, std::end(browsers)) << e.label;
        EXPECT_TRUE(known->second.count(std::string(e.label))) << e.label;
        std::istringstream aliases{std::string(e.aliases)};
        for (std::string alias; aliases >> alias;)
            EXPECT_TRUE(known->second.count(alias) || alias == "cp" + std::to_string(e.number)) << alias;
    }
}

// Each label and alias names its own row's encoding: written in lower case, as what is given is
// compared, and in no other row.
TEST(CodePage, EachLabelOfTheTableOnce) {
    std::set<std::string> seen;
    for (const framix::code_page_row& e : framix::code_pages) {
        std::vector<std::string> labels = {std::string(e.label)};
        std::istringstream aliases{std::string(e.aliases)};
        for (std::string alias; aliases >> alias;) labels.push_back(alias);
        for (const std::string& label : labels) {
            EXPECT_TRUE(seen.insert(label).second) << label;
            EXPECT_EQ(framix::code_page_named(label), &e) << label;
            EXPECT_EQ(label.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ "), std::string::npos) << label;
        }
    }
}

TEST(ShownText, NothingInvisibleAndWhiteSpaceAsASpace) {
    const std::pair<const char*, const char*> cases[] = {
        {"\x01" "a\x1f" "b\x7f" "c", "abc"},
        {"a\xC2\x80" "b\xC2\x9B" "c\xC2\x9F" "d", "abcd"},
        {"a\tb\nc\rd\xE2\x80\xA8" "e\xE2\x80\xA9" "f\vg\fh", "a b c d e f g h"},
        {"\xEF\xBB\xBFname", "name"},
        {"a\xC2\xAD" "b\xE2\x80\x8B" "c\xE2\x81\xA0" "d\xF3\xA0\x80\x81" "e", "abcde"},
        {"a\xEF\xB7\x90" "b\xEF\xBF\xBE" "c\xF0\x9F\xBF\xBE" "d\xEF\xBF\xBF" "e", "abcde"},
        {"\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 \xE2\x9C\x93", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 \xE2\x9C\x93"},
        // A joiner after a space or before one joins nothing.
        {"a \xE2\x80\x8D" "b", "a b"},
        {"a\xE2\x80\x8D b", "a b"},
        // A joiner after a variation selector joins an emoji sequence: ❤️‍🔥.
        {"\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x94\xA5", "\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x94\xA5"},
        // A variation selector after a space, or after another, selects nothing.
        {"a \xEF\xB8\x8F", "a "},
        {"a\xEF\xB8\x8F\xEF\xB8\x8E", "a\xEF\xB8\x8F"},
        {"a\xF3\xA0\x84\x80", "a\xF3\xA0\x84\x80"},
        {"\xF3\xA0\x84\x80" "a", "a"},
        // Letters with combining marks stay, the joiner after a virama too: क्‍ष.
        {"\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D\xE0\xA4\xB7", "\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D\xE0\xA4\xB7"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(framix::shown_text(text), shown) << text;
}

// Each range of Unicode's format characters (Cf, as Python's unicodedata gives them for Unicode
// 14) is left out from its first character to its last, and the characters beside it stay.
TEST(ShownText, FormatCharactersFromTheFirstOfEachRangeToItsLast) {
    const char32_t kept[] = {0xAC,    0xAE,    0x5FF,   0x606,   0x61B,   0x61D,   0x6DC,   0x6DE,   0x70E,
                             0x710,   0x88F,   0x892,   0x8E1,   0x8E3,   0x180D,  0x180F,  0x200A,  0x2010,
                             0x202F,  0x205F,  0x2065,  0x2070,  0xFEFE,  0xFF00,  0xFFF8,  0xFFFC,  0x110BC,
                             0x110BE, 0x110CC, 0x110CE, 0x1342F, 0x13439, 0x1BC9F, 0x1BCA4, 0x1D172, 0x1D17B,
                             0xE0000, 0xE0002, 0xE001F, 0xE0080};
    const char32_t left_out[] = {0xAD,    0x600,   0x605,   0x61C,   0x6DD,   0x70F,   0x890,   0x891,
                                 0x8E2,   0x180E,  0x200B,  0x200F,  0x202A,  0x202E,  0x2060,  0x2064,
                                 0x2066,  0x206F,  0xFEFF,  0xFFF9,  0xFFFB,  0x110BD, 0x110CD, 0x13430,
                                 0x13438, 0x1BCA0, 0x1BCA3, 0x1D173, 0x1D17A, 0xE0001, 0xE0020, 0xE007F};
    for (const char32_t c : kept) {
        std::string text = "a";
        framix::append_utf8(c, text);
        text += "b";
        EXPECT_EQ(framix::shown_text(text), text) << std::hex << static_cast<unsigned>(c);
    }
    for (const char32_t c : left_out) {
        std::string text = "a";
        framix::append_utf8(c, text);
        text += "b";
        EXPECT_EQ(framix::shown_text(text), "ab") << std::hex << static_cast<unsigned>(c);
    }
}

TEST(FileNames, NothingAFileSystemRefusesAndNoDevice) {
    const std::pair<const char*, const char*> cases[] = {
        {"arrow", "arrow.bmp"},
        {"a\\b/c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j.bmp"},
        {"  ..name.. ", "name.bmp"},
        {"\xE3\x80\x80name\xC2\xA0", "name.bmp"},
        {"...", "fallback.bmp"},
        {"", "fallback.bmp"},
        {"CON", "CON_.bmp"},
        {"nul.txt", "nul_.txt.bmp"},
        {"com1", "com1_.bmp"},
        {"COM9.txt", "COM9_.txt.bmp"},
        {"com0", "com0_.bmp"},
        {"LPT0.a.b", "LPT0_.a.b.bmp"},
        {"lpt1", "lpt1_.bmp"},
        {"LPT9 .x", "LPT9_ .x.bmp"},
        {"COM\xC2\xB9", "COM\xC2\xB9_.bmp"},
        {"lpt\xC2\xB2", "lpt\xC2\xB2_.bmp"},
        {"Lpt\xC2\xB3.txt", "Lpt\xC2\xB3_.txt.bmp"},
        {"com\xC2\xB4", "com\xC2\xB4.bmp"},
        {"aux", "aux_.bmp"},
        {"prn", "prn_.bmp"},
        {"conin$", "conin$_.bmp"},
        {"CONOUT$.log", "CONOUT$_.log.bmp"},
        {"Clock$", "Clock$_.bmp"},
        {"clock", "clock.bmp"},
        {"conin", "conin.bmp"},
        {"console", "console.bmp"},
        {"com10", "com10.bmp"},
        {"my con", "my con.bmp"},
        {"con x", "con x.bmp"},
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(framix::safe_file_name(text, "fallback", ".bmp"), name) << text;
}

TEST(FileNames, PicturesZipEntriesAndTheZip) {
    EXPECT_EQ(framix::picture_file_name("Arrow", 3), "Arrow.bmp");
    EXPECT_EQ(framix::picture_file_name("Arrow", 3, ".png"), "Arrow.png");
    EXPECT_EQ(framix::picture_file_name("", 7), "picture-7.bmp");
    EXPECT_EQ(framix::zip_entry_name("one", 1, 4), "1-one.bmp");
    EXPECT_EQ(framix::zip_entry_name("", 2, 4), "2-picture-2.bmp");
    EXPECT_EQ(framix::zip_entry_name("nul", 12, 40), "12-nul_.bmp");
    // Padded to the record count's width, so that they sort.
    EXPECT_EQ(framix::zip_entry_name("one", 1, 10), "01-one.bmp");
    EXPECT_EQ(framix::zip_entry_name("x", 7, 32767), "00007-x.bmp");
    EXPECT_EQ(framix::zip_entry_name("y", 32766, 32767), "32766-y.bmp");
    EXPECT_EQ(framix::zip_entry_name("z", 99, 100), "099-z.bmp");
    EXPECT_EQ(framix::zip_entry_name("z", 9, 9), "9-z.bmp");
    EXPECT_EQ(framix::zip_file_name("VeskPics.PDB"), "VeskPics.zip");
    EXPECT_EQ(framix::zip_file_name("backup.pdb.pdb"), "backup.pdb.zip");
    EXPECT_EQ(framix::zip_file_name("notes"), "notes.zip");
    EXPECT_EQ(framix::zip_file_name(".pdb"), "pictures.zip");
    EXPECT_EQ(framix::zip_file_name("pdb"), "pdb.zip");
    EXPECT_EQ(framix::zip_file_name("a:b.pdb"), "a_b.zip");
    EXPECT_EQ(framix::zip_file_name("com1.pdb"), "com1_.zip");
    // The zip of PNGs says so, apart from the BMPs'.
    EXPECT_EQ(png_zip("VeskPics.PDB"), "VeskPics-png.zip");
    EXPECT_EQ(png_zip(".pdb"), "pictures-png.zip");
    EXPECT_EQ(png_zip("com1.pdb"), "com1_-png.zip");
}

// The zip of PNGs is named apart from the zip of BMPs, by the same rule otherwise.
TEST(FileNames, AZipOfPngsSaysSo) {
    const std::pair<const char*, const char*> cases[] = {
        {"VeskPics.PDB", "VeskPics-png.zip"},
        {"backup.pdb.pdb", "backup.pdb-png.zip"},
        {"notes", "notes-png.zip"},
        {".pdb", "pictures-png.zip"},
        {" . .pdb", "pictures-png.zip"},
        {"a:b.pdb", "a_b-png.zip"},
        {"com1.pdb", "com1_-png.zip"},
    };
    for (const auto& [database, expected] : cases) {
        EXPECT_EQ(png_zip(database), expected) << database;
        EXPECT_NE(png_zip(database), framix::zip_file_name(database)) << database;
    }
    EXPECT_EQ(framix::databases_zip_file_name(framix::bmp_format()), "databases.zip");
    EXPECT_EQ(framix::databases_zip_file_name(*framix::format_named("png")), "databases-png.zip");
}

// No two formats' zips of one database, or of several, share a name.
TEST(FileNames, EachFormatsZipHasANameOfItsOwn) {
    std::set<std::string> names;
    for (const framix::picture_format& f : framix::picture_formats()) {
        EXPECT_TRUE(names.insert(framix::zip_file_name("VeskPics.PDB", f)).second) << f.name;
        EXPECT_TRUE(names.insert(framix::databases_zip_file_name(f)).second) << f.name;
    }
}

std::string times(std::string_view text, std::size_t n) {
    std::string out;
    while (n-- > 0) out += text;
    return out;
}

// `first` then `rest`, appended: GCC 12 at -O3 takes "literal" + a long temporary for an
// overlapping copy (-Wrestrict), a false positive.
std::string after(std::string_view first, const std::string& rest) {
    std::string out(first);
    out += rest;
    return out;
}

// A name too long for a file system is cut on a character's boundary, its index and extension
// kept; what the cut leaves at the end is trimmed as any end is, and may be a device's name.
TEST(FileNames, CutToFitAFileSystem) {
    const std::string euros = times("\u20AC", 98);  // 294 bytes
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {framix::picture_file_name(euros, 1), times("\u20AC", 83) + ".bmp", "3-byte characters"},
        {framix::picture_file_name(euros, 1, ".png"), times("\u20AC", 83) + ".png", "a PNG"},
        {framix::zip_entry_name(euros, 7, 32767), after("00007-", times("\u20AC", 81)) + ".bmp", "an index first"},
        {framix::picture_file_name(times("a", 251), 1), times("a", 251) + ".bmp", "as long as fits"},
        {framix::picture_file_name(times("a", 252), 1), times("a", 251) + ".bmp", "one byte more"},
        {framix::picture_file_name(times("\U0001F600", 70), 1), times("\U0001F600", 62) + ".bmp", "4-byte characters"},
        {framix::picture_file_name(times("\u00E9", 126) + "x", 1), times("\u00E9", 125) + ".bmp", "2-byte ones"},
        {framix::picture_file_name(times("a", 249) + " .xyz", 1), times("a", 249) + ".bmp", "a blank and a dot at the cut"},
        {framix::picture_file_name(after("x", times("\u0080", 126)), 1), after("x", times("\u0080", 125)) + ".bmp", "U+0080, of 2"},
        {framix::picture_file_name(times("\u07FF", 126), 1), times("\u07FF", 125) + ".bmp", "U+07FF, of 2 bytes"},
        {framix::picture_file_name(times("\u0800", 84), 1), times("\u0800", 83) + ".bmp", "U+0800, of 3 bytes"},
        {framix::picture_file_name(times("\uFFFD", 84), 1), times("\uFFFD", 83) + ".bmp", "U+FFFD, of 3 bytes"},
        {framix::picture_file_name(times("\U00010000", 63), 1), times("\U00010000", 62) + ".bmp", "U+10000, of 4"},
        {framix::picture_file_name(after("aux", times(".", 248)) + "x", 1), "aux_.bmp", "a device left by the cut"},
        {framix::picture_file_name(after("aux", times(" ", 248)) + "x", 1), "aux x.bmp", "blanks as one before the cut"},
        {framix::picture_file_name(after("aux.", times("a", 247)), 1), after("aux_.", times("a", 246)) + ".bmp", "a device's '_' cuts"},
        {framix::picture_file_name(after("aux.", times("a", 245)) + " x", 1), after("aux_.", times("a", 245)) + ".bmp",
         "a blank where the device's '_' cuts"},
        {framix::picture_file_name(times(" ", 260) + "name", 1), "name.bmp", "blanks before the cut"},
        {framix::picture_file_name(times("a", 248) + "\u200C\u0628", 1), times("a", 248) + "\u0628.bmp", "a joiner, left out before the cut"},
        {framix::zip_file_name(times("z", 260) + ".pdb"), times("z", 251) + ".zip", "a zip"},
        {png_zip(times("z", 260) + ".pdb"), times("z", 247) + "-png.zip", "a zip of PNGs"},
        {framix::zip_folder_name(times("z", 260) + ".pdb", 12), times("z", 250) + " (12)", "a folder"},
        {framix::folder_beside_name(times("z", 260), 2), times("z", 242) + "-pictures (2)", "a folder beside"},
    };
    for (const auto& [name, expected, what] : cases) {
        EXPECT_EQ(name, expected) << what;
        EXPECT_LE(name.size(), framix::file_name_limit) << what;
    }
}

// What a browser changes in the name of a download is changed here already, so that the name
// the page says, the file the browser writes, the zip's entry and framix-export's file are one.
TEST(FileNames, NothingABrowserChanges) {
    const std::pair<const char*, const char*> cases[] = {
        {"50%off", "50_off.bmp"},
        {"~1 draft~", "_1 draft_.bmp"},
        {"a\u200Db", "ab.bmp"},
        {"\u0645\u06CC\u200C\u062E", "\u0645\u06CC\u062E.bmp"},
        {"nbsp\u00A0x", "nbsp x.bmp"},
        {"two  blanks", "two blanks.bmp"},
        {"a \u3000\u2003 \u202F\u205F\u1680b", "a b.bmp"},
        {"first  .x", "first .x.bmp"},
        {"con\u00A0\u00A0.txt", "con_ .txt.bmp"},
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(framix::safe_file_name(text, "fallback", ".bmp"), name) << text;
    EXPECT_EQ(framix::zip_entry_name("50%\u00A0off", 3, 40), "03-50_ off.bmp");
    EXPECT_EQ(framix::zip_file_name("~50%.PDB"), "_50_.zip");
}

// A name of which nothing shows is no name: the nameless picture's name instead.
TEST(FileNames, NothingThatShowsIsNoName) {
    const std::pair<const char*, const char*> cases[] = {
        {"\u2008\u200C\u2008", "fallback.bmp"},
        {"\u200D", "fallback.bmp"},
        {"\u3000\uFE0F", "fallback.bmp"},
        {"\uFE0F\u2764", "\u2764.bmp"},
        {"\u2764\uFE0F", "\u2764\uFE0F.bmp"},
        {" a\u200C ", "a.bmp"},
        {"\u200Cb", "b.bmp"},
        {"\u3164", "fallback.bmp"},
        {"a\u2008b", "a b.bmp"},
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(framix::safe_file_name(text, "fallback", ".bmp"), name) << text;
}

TEST(FileNames, FoldersOfDatabasesInOneZip) {
    const std::tuple<std::string_view, int, std::string_view> cases[] = {
        {"VeskPics.PDB", 1, "VeskPics"}, {"VeskPics.PDB", 2, "VeskPics (2)"}, {"VeskPics.PDB", 12, "VeskPics (12)"},
        {".pdb", 1, "pictures"},          {".pdb", 3, "pictures (3)"},        {"a/b:c.pdb", 1, "a_b_c"},
        {"aux.pdb", 1, "aux_"},           {"aux.pdb", 2, "aux_ (2)"},          {" x. ", 1, "x"},
    };
    for (const auto& [database, number, folder] : cases)
        EXPECT_EQ(framix::zip_folder_name(database, number), folder) << database << ' ' << number;
}

// Beside a database: as in a zip, but a database without ".pdb" has its folder named after it and
// "-pictures", and the rule for names holds for the folder as for any file.
TEST(FileNames, TheFolderBesideADatabase) {
    const std::tuple<std::string_view, int, std::string_view> cases[] = {
        {"Pics.PDB", 1, "Pics"},   {"Pics.pdb", 2, "Pics (2)"},        {"notes", 1, "notes-pictures"},
        {"notes", 3, "notes-pictures (3)"}, {".pdb", 1, "pdb-pictures"}, {"..PDB", 1, "pictures"},
        {"...PDB", 1, "pictures"}, {"aux.PDB", 1, "aux_"},            {" x.PDB", 1, "x"},
        {"x..PDB", 1, "x"},        {"aux", 1, "aux_-pictures"},
        {"a:b.pdb", 1, "a_b"},     {"", 1, "pictures-pictures"},
    };
    for (const auto& [database, number, folder] : cases)
        EXPECT_EQ(framix::folder_beside_name(database, number), folder) << database << ' ' << number;
}

// As a file system that ignores case compares names: every letter that has a lower case, in
// each script, with those whose case alternates letter by letter.
TEST(FileNames, FolderKeysIgnoreCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"VeskPics", "veskpics"},
        {"\u00C0\u00D6\u00D7\u00D8\u00DE\u00DF", "\u00E0\u00F6\u00D7\u00F8\u00FE\u00DF"},  // Latin-1, x and sharp s stay
        {"\u0100\u0101\u012E\u0130\u0139\u0178", "\u0101\u0101\u012F\u0130\u013A\u00FF"},  // alternating, I with a dot stays
        {"\u0391\u03A9\u03A2\u0386", "\u03B1\u03C9\u03A2\u03AC"},
        {"\u0401\u0410\u042F\u0460\u04C1", "\u0451\u0430\u044F\u0461\u04C2"},
        {"\u0531\u10A0\u13A0\u1E9E\u2160\u24B6\uFF21\uFF3A", "\u0561\u2D00\uAB70\u00DF\u2170\u24D0\uFF41\uFF5A"},
        {"\U00010400\U0001E900", "\U00010428\U0001E922"},
        {"z[@`{", "z[@`{"},
    };
    for (const auto& [folder, key] : cases) EXPECT_EQ(framix::folder_key(folder), key) << folder;
}

TEST(FileNames, NoTwoDatabasesShareAFolderWhateverTheCaseOfTheirNames) {
    std::set<std::string> taken;
    std::vector<std::string> folders;
    for (const std::string_view database :
         {"VeskPics.PDB", "VeskPics.pdb", "veskpics.PDB", "VeskPics (2).PDB", "Other.PDB", "VESKPICS.PDB", "\u00C9t\u00E9.PDB",
          "\u00E9T\u00C9.pdb"})
        folders.push_back(framix::first_free_folder(taken, [database](int n) { return framix::zip_folder_name(database, n); }));
    EXPECT_EQ(folders, (std::vector<std::string>{"VeskPics", "VeskPics (2)", "veskpics (3)", "VeskPics (2) (2)", "Other",
                                                 "VESKPICS (4)", "\u00C9t\u00E9", "\u00E9T\u00C9 (2)"}));
    EXPECT_EQ(taken.size(), folders.size());
}

}  // namespace
