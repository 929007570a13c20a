// The dialogue on a console that speaks UTF-16, through a fake one: what is typed arrives in
// chunks as the console gives them, and what is shown is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "console/session.h"
#include "memory_files.h"
#include "pdb_builder.h"
#include "system/console_text.h"

namespace {

struct fake_console {
    std::vector<std::u16string> typed;  // one chunk a read
    std::size_t reads = 0;
    std::u16string shown;

    framix::wide_console console() {
        framix::wide_console c;
        c.read = [this](std::u16string& chunk) {
            if (reads == typed.size()) return false;
            chunk = typed[reads++];
            return true;
        };
        c.write = [this](std::u16string_view text) {
            shown += text;
            return true;
        };
        // Latin-1 stands in for the ANSI code page.
        c.narrow = [](std::string_view bytes) {
            std::u16string text;
            for (const char b : bytes) text.push_back(static_cast<unsigned char>(b));
            return text;
        };
        return c;
    }
};

std::string read_all(const std::vector<std::u16string>& chunks) {
    fake_console fake;
    fake.typed = chunks;
    framix::console_input input(fake.console());
    return {std::istreambuf_iterator<char>(&input), std::istreambuf_iterator<char>()};
}

struct input_case {
    const char* what;
    std::vector<std::u16string> typed;
    std::string replies;
};

class ConsoleInput : public testing::TestWithParam<input_case> {};

TEST_P(ConsoleInput, ReachesTheDialogueAsUtf8) {
    EXPECT_EQ(read_all(GetParam().typed), GetParam().replies) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleInput,
    testing::Values(
        input_case{"letters beyond ASCII", {u"caf\u00e9-\u00fc-\u56fe.bmp\r\n"}, "caf\xC3\xA9-\xC3\xBC-\xE5\x9B\xBE.bmp\r\n"},
        input_case{"a surrogate pair split between reads", {u"a\xD83D", u"\xDE00z\r\n"}, "a\xF0\x9F\x98\x80z\r\n"},
        input_case{"a surrogate without its partner", {u"a\xDE00", u"\xD83Dz"}, "a\xEF\xBF\xBD\xEF\xBF\xBDz"},
        input_case{"a high surrogate as the input ends", {u"a\xD83D"}, "a\xEF\xBF\xBD"},
        input_case{"Ctrl-Z at the start of a line", {u"x\r\n", u"\x1a\r\n", u"q\r\n"}, "x\r\n"},
        input_case{"Ctrl-Z inside a line", {u"ab\x1a" u"cd\r\n", u"q\r\n"}, "ab"},
        input_case{"Ctrl-Z at the end of a line", {u"ab\x1a", u"q\r\n"}, "ab"},
        input_case{"the last two-byte and the first three-byte letters", {u"\u07ff\u0800"}, "\xDF\xBF\xE0\xA0\x80"},
        input_case{"the last code point", {u"\xDBFF\xDFFF"}, "\xF4\x8F\xBF\xBF"},
        input_case{"the last low surrogate alone", {u"a\xDFFF" u"b"}, "a\xEF\xBF\xBD" "b"},
        input_case{"a reply longer than one read", {std::u16string(4096, u'\u00e9'), u"\r\n"},
                   [] {
                       std::string s;
                       for (int i = 0; i < 4096; ++i) s += "\xC3\xA9";
                       return s + "\r\n";
                   }()}));

std::u16string show(const std::vector<std::string>& flushed) {
    fake_console fake;
    {
        framix::console_output output(fake.console());
        std::ostream out(&output);
        for (const std::string& text : flushed) out << text << std::flush;
    }
    return fake.shown;
}

TEST(ConsoleOutput, ShowsUtf8AsUtf16) {
    EXPECT_EQ(show({"File caf\xC3\xA9-\xE5\x9B\xBE.bmp\n"}), u"File caf\u00e9-\u56fe.bmp\r\n");
    // A sequence split between two writes is shown whole, once the second arrives.
    EXPECT_EQ(show({"caf\xC3", "\xA9 \xF0\x9F", "\x98\x80\n"}), u"caf\u00e9 \U0001F600\r\n");
    // A line with bytes that are no UTF-8 is read whole in the ANSI code page (Latin-1 here),
    // its valid sequences too; the next line is decided afresh.
    EXPECT_EQ(show({"caf\xE9 \xC3\xA9 \xC3(\xED\xA0\xBF \xC0\xAF\n\xC3\xA9\n"}),
              u"caf\u00e9 \u00c3\u00a9 \u00c3(\u00ed\u00a0\u00bf \u00c0\u00af\r\n\u00e9\r\n");
    // Overlong forms and code points past U+10FFFF are no UTF-8 either, each alone on its line;
    // the C1 controls that the code page gives for some of their bytes show as '?'.
    EXPECT_EQ(show({"\xE0\x80\xAF\n\xF0\x80\x80\xAF\n\xF4\x90\x80\x80\n"}),
              u"\u00e0?\u00af\r\n\u00f0??\u00af\r\n\u00f4???\r\n");
    // The edges of each length, and lead bytes F5 to F7, which would start code points past
    // U+10FFFF.
    EXPECT_EQ(show({"\xDF\xBF \xE0\xA0\x80 \xF4\x8F\xBF\xBF\n"}), u"\u07ff \u0800 \U0010FFFF\r\n");
    // The last letters before the surrogates (ED 9F xx), and the first of four bytes.
    EXPECT_EQ(show({"\xED\x9F\x80 \xED\x9F\xBF \xEE\x80\x80 \xF0\x90\x80\x80\n"}),
              u"\ud7c0 \ud7ff \ue000 \U00010000\r\n");
    // Every C1 control the code page gives is shown as '?', from the first to the last.
    EXPECT_EQ(show({"\x80\x9B\x9F\xA0\n"}), u"???\u00a0\r\n");
    EXPECT_EQ(show({"\xF5\xA0\xA0\xA0 \xF6\xA0\xA0\xA0 \xF7\xA0\xA0\xA0\n"}),
              u"\u00f5\u00a0\u00a0\u00a0 \u00f6\u00a0\u00a0\u00a0 \u00f7\u00a0\u00a0\u00a0\r\n");
    // A sequence still incomplete at the end is shown as it is.
    EXPECT_EQ(show({"end\xE5\xBF"}), u"end\u00e5\u00bf");
}

// A full buffer shows only whole lines, so a line across its edge is still decided whole.
TEST(ConsoleOutput, AFullBufferCutsNoLine) {
    const std::string first(4090, 'a');
    EXPECT_EQ(show({first + "\n\xC3\xA9 and \xE9\n"}),
              std::u16string(first.begin(), first.end()) + u"\r\n\u00c3\u00a9 and \u00e9\r\n");
}

TEST(ConsoleOutput, EveryFlushShowsWhatIsComplete) {
    fake_console fake;
    framix::console_output output(fake.console());
    std::ostream out(&output);
    out << "Menu -> " << std::flush;
    EXPECT_EQ(fake.shown, u"Menu -> ");
    out << "\xE5\x9B" << std::flush;
    EXPECT_EQ(fake.shown, u"Menu -> ");
    out << "\xBE" << std::string(10000, 'a') << std::flush;
    EXPECT_EQ(fake.shown, u"Menu -> \u56fe" + std::u16string(10000, u'a'));
}

// A whole session typed at the console: the names typed are the names used and shown, and
// Ctrl-Z then Enter at the menu ends the session as a quit does.
TEST(ConsoleSession, NamesTypedAndShownAndCtrlZEnds) {
    fixture::memory_disk disk;
    disk.files["Bilder-\xC3\xBC.PDB"] = fixture::make_database({fixture::patterned("Zwei \xC3\xBC", 16, 2)});
    fake_console fake;
    fake.typed = {u"Bilder-\u00fc.PDB\r\n", u"x\r\n", u"0\r\n", u"caf\u00e9-\u56fe.bmp\r\n", u"\x1a\r\n", u"q\r\n"};
    framix::console_input input(fake.console());
    framix::console_output output(fake.console());
    std::istream in(&input);
    std::ostream out(&output);
    EXPECT_EQ(framix::run_session(in, out, fixture::memory_files(disk)), 0);
    out.flush();
    EXPECT_EQ(fake.reads, 5u);  // the q after Ctrl-Z is never read
    EXPECT_NE(fake.shown.find(u"Directory of file Bilder-\u00fc.PDB ( 1 records )\r\n"), std::u16string::npos);
    EXPECT_NE(fake.shown.find(u"       Zwei \u00fc\r\n"), std::u16string::npos);
    EXPECT_NE(fake.shown.find(u"File caf\u00e9-\u56fe.bmp has been written (70 bytes).\r\n"), std::u16string::npos);
    EXPECT_TRUE(fake.shown.ends_with(u"Menu: e(x)tract (q)uit -> \r\n"));
    EXPECT_EQ(disk.files.count("caf\xC3\xA9-\xE5\x9B\xBE.bmp"), 1u);
}

// Redirected replies on Windows, read in pieces of `piece` bytes at most: what reaches the
// dialogue, which ends at a Ctrl-Z, or after the UTF-16 LE mark at the code unit U+001A only.
std::string redirected(const std::string& input, std::size_t piece) {
    std::size_t at = 0;
    framix::redirected_input replies([&](char* to, std::size_t count) -> std::ptrdiff_t {
        const std::size_t n = std::min({count, piece, input.size() - at});
        std::copy(input.begin() + static_cast<std::ptrdiff_t>(at), input.begin() + static_cast<std::ptrdiff_t>(at + n), to);
        at += n;
        return static_cast<std::ptrdiff_t>(n);
    });
    return {std::istreambuf_iterator<char>(&replies), std::istreambuf_iterator<char>()};
}

TEST(RedirectedInput, EndsAtCtrlZOrInUtf16AtItsCodeUnit) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"db.PDB q\x1A" "after", "db.PDB q"},
        {"\x1A" "after", ""},
        {"no end", "no end"},
        {"\xFF\x1A" "after", "\xFF"},                      // no mark: FF then a Ctrl-Z
        {"\xFE\xFF" "a\0\x1A\0"s, "\xFE\xFF" "a\0"s},      // UTF-16 BE's mark is no mark here
        // К (U+041A) and U+1A00 hold the byte 0x1A; U+001A ends the input.
        {"\xFF\xFE\x1A\x04" "a\0\0\x1A" "b\0\x1A\0" "c\0"s, "\xFF\xFE\x1A\x04" "a\0\0\x1A" "b\0"s},
        // A byte alone at the end is given as it is, a 1A among them.
        {"\xFF\xFE" "a\0\x1A"s, "\xFF\xFE" "a\0\x1A"s},
        {"\xFF\xFE" "a\0\x1A\x04"s, "\xFF\xFE" "a\0\x1A\x04"s},
    };
    for (const auto& [input, replies] : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4096}})
            EXPECT_EQ(redirected(input, piece), replies) << input << " in pieces of " << piece;
    }
}

}  // namespace
