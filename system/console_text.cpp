#include "console_text.h"

namespace framix {
namespace {

constexpr char16_t ctrl_z = 0x1A;
constexpr std::size_t redirected_read_size = 4096;
constexpr std::size_t output_buffer_size = 4096;

}  // namespace

// Returns how many bytes of the line were used: fewer than all only when `final` is false and the
// line stops inside a sequence, whose bytes the caller must offer again. One invalid sequence
// sends the whole line through `narrow`, replacing what was decoded before it, so `out` is
// appended to only at the end.
std::size_t line_to_utf16(std::string_view line, bool final, const wide_console& console, std::u16string& out) {
    std::u16string text;
    std::size_t at = 0;
    while (at < line.size()) {
        char32_t code = 0;
        const int length = utf8_sequence(line.substr(at), code);
        if (length == 0 && !final) break;
        if (length <= 0) {
            // Some code pages leave bytes of 0x80 to 0x9F unmapped, and the system then gives the
            // C1 control of that number, which a console that obeys C1 controls would take for
            // an escape.
            text = console.narrow(line);
            for (char16_t& c : text)
                if (c >= 0x80 && c <= 0x9F) c = u'?';
            at = line.size();
            break;
        }
        append_utf16(code, text);
        at += static_cast<std::size_t>(length);
    }
    out += text;
    return at;
}

console_input::int_type console_input::underflow() {
    while (gptr() == egptr()) {
        if (ended_ || !console_.read(typed_)) {
            ended_ = true;
            text_.clear();
            if (!end_utf16(utf16_, text_)) return traits_type::eof();
        } else {
            std::u16string_view typed = typed_;
            if (const auto z = typed.find(ctrl_z); z != std::u16string_view::npos) {
                typed = typed.substr(0, z);
                ended_ = true;
            }
            text_.clear();
            read_utf16(utf16_, typed, text_);
        }
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }
    return traits_type::to_int_type(*gptr());
}

redirected_input::int_type redirected_input::underflow() {
    while (gptr() == egptr()) {
        if (ended_) return traits_type::eof();
        char chunk[redirected_read_size];
        const std::ptrdiff_t n = read_(chunk, sizeof chunk);
        std::string bytes;
        bytes.swap(held_);
        if (n > 0) bytes.append(chunk, static_cast<std::size_t>(n));
        if (n <= 0) ended_ = true;
        const std::uint64_t start = taken_;
        if (start < 2) first_ += bytes.substr(0, static_cast<std::size_t>(2 - start));
        const bool utf16le = first_.size() == 2 && first_ == "\xFF\xFE";
        std::size_t end = bytes.size();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != static_cast<char>(ctrl_z)) continue;
            if (!utf16le) {
                end = i, ended_ = true;
                break;
            }
            // In UTF-16LE, Ctrl-Z is 1A 00 at an even offset of the stream. U+1A00, stored 00 1A,
            // is passed over here, and U+041A, stored 1A 04, by the check of the next byte.
            if ((start + i) % 2 != 0) continue;
            if (i + 1 == bytes.size()) {
                if (!ended_) held_ = bytes.substr(i), end = i;  // its code unit's other byte is yet to come
                break;
            }
            if (bytes[i + 1] == '\0') {
                end = i, ended_ = true;
                break;
            }
        }
        // A held byte is left uncounted: it comes first in the next `bytes`, whose offset `taken_`
        // must give for the parity test to stay right.
        taken_ = start + (held_.empty() ? bytes.size() : end);
        text_ = bytes.substr(0, end);
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }
    return traits_type::to_int_type(*gptr());
}

console_output::console_output(wide_console console) : console_(std::move(console)) {
    buffer_.resize(output_buffer_size);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

console_output::~console_output() { show(false, true); }

bool console_output::show(bool whole_lines, bool final) {
    const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    std::size_t end = pending.size();
    if (const auto last = pending.rfind('\n'); whole_lines && last != std::string_view::npos) end = last + 1;
    std::u16string text;
    std::size_t used = 0;
    // Converting each line alone keeps an invalid byte in one from changing how the others are
    // read.
    while (used < end) {
        const auto newline = pending.find('\n', used);
        const std::size_t line_end = newline < end ? newline + 1 : end;
        used += line_to_utf16(pending.substr(used, line_end - used), final, console_, text);
        if (used < line_end) break;  // a sequence that the next write completes
    }
    // What is not shown yet moves to the front.
    const std::string tail(pending.substr(used));
    std::copy(tail.begin(), tail.end(), buffer_.begin());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    pbump(static_cast<int>(tail.size()));
    std::u16string lines;
    for (const char16_t c : text) {
        if (c == u'\n') lines.push_back(u'\r');
        lines.push_back(c);
    }
    return lines.empty() || console_.write(lines);
}

// Holds back an unfinished line if a whole one can go, so that it can later be converted in one
// piece.
console_output::int_type console_output::overflow(int_type c) {
    if (!show(true, false)) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int console_output::sync() { return show(false, false) ? 0 : -1; }

}  // namespace framix
