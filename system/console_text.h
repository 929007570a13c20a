// The dialogue's text on a console that speaks UTF-16 (the Windows console): replies typed
// there reach the dialogue as UTF-8, and the dialogue's UTF-8 reaches it as UTF-16. Nothing here
// calls the system; `platform_windows.cpp` supplies the console, and tests a fake one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

#include "text/unicode.h"

namespace framix {

struct wide_console {
    // What the user typed next, as the console gives it (a line in line mode); false once the
    // console has nothing more to give.
    std::function<bool(std::u16string& typed)> read;
    // Shows text; false when the console refuses it.
    std::function<bool(std::u16string_view text)> write;
    // Bytes that are no UTF-8, as the system's ANSI code page reads them.
    std::function<std::u16string(std::string_view bytes)> narrow;
};

// A line of text (or the start of one) as UTF-16: all of it from UTF-8 when it is valid UTF-8,
// else all of it through `narrow`, so that a double-byte code page's character is never split
// into a UTF-8 letter and a stray byte. Unless `final`, a line that is valid UTF-8 up to an
// incomplete sequence at its end is taken up to there. Gives how many bytes were used.
std::size_t line_to_utf16(std::string_view line, bool final, const wide_console& console, std::u16string& out);

// Replies read from the console. Ctrl-Z (U+001A) ends the input where it stands, as it ends
// piped input: what came before it is still read.
class console_input : public std::streambuf {
public:
    explicit console_input(wide_console console) : console_(std::move(console)) {}

protected:
    int_type underflow() override;

private:
    wide_console console_;
    std::string text_;
    std::u16string typed_;
    utf16_reader utf16_;  // a high surrogate at the end of one read waits for the next
    bool ended_ = false;
};

// Replies piped or redirected into the program on Windows, read as bytes: the input ends at a
// Ctrl-Z, as the C runtime's text mode ends it. After the UTF-16 LE mark (FF FE) at the start,
// it ends only at the code unit U+001A (1A 00 at an even place): other code units hold the byte
// 0x1A too (U+041A, К, is 1A 04), which text mode would take for the end. `read` gives bytes
// read (0 at the end of the input, -1 on an error).
class redirected_input : public std::streambuf {
public:
    explicit redirected_input(std::function<std::ptrdiff_t(char* to, std::size_t count)> read)
        : read_(std::move(read)) {}

protected:
    int_type underflow() override;

private:
    std::function<std::ptrdiff_t(char* to, std::size_t count)> read_;
    std::string text_;
    std::string held_;        // a 1A at an even place, the last byte of its read, until the next
    std::string first_;       // the input's first two bytes, once read
    std::uint64_t taken_ = 0; // where in the input the bytes of the next read start
    bool ended_ = false;
};

// The dialogue's text shown on the console, each line decided whole as UTF-8 or the ANSI code
// page: a full buffer shows only the lines that are complete (a line longer than the buffer is
// decided in pieces), every flush shows all there is but a sequence still incomplete, and every
// "\n" goes out as a new line ("\r\n").
class console_output : public std::streambuf {
public:
    explicit console_output(wide_console console);
    ~console_output() override;

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool show(bool whole_lines, bool final);

    wide_console console_;
    std::string buffer_;
};

}  // namespace framix
