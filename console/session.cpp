// The menu loop. Replies are items of one input stream, not lines: several replies typed on
// one line answer successive prompts, so every read takes just its item and leaves the rest.
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "session.h"

#include "bitmap/bitmap.h"
#include "text/unicode.h"

namespace framix {
namespace {

constexpr char banner[] =
    "--------------------------------------------------\n"
    " Framix v1.01\n\n"
    "   Picture Database management utility\n"
    "   accompanying VeskPaint for the USR PalmPilot.\n\n"
    "--------------------------------------------------\n\n";
constexpr char database_prompt[] = "Enter Working Database file (e.g. VeskPics.PDB) -> ";
constexpr char menu_prompt[] = "Menu: e(x)tract (q)uit -> ";
constexpr char after_command[] = "\n\n";
constexpr char unknown_command[] = "Unknown command\n";
constexpr char out_of_range[] = "\nERROR:  Image out of range\n.";
constexpr char output_prompt[] = "File to write (e.g. picture.bmp) ->  ";
// Once the input has ended the program ends as a quit does, after closing the prompt's line.
constexpr char input_ended[] = "\n";

constexpr int escape = 27;

// Replies as the dialogue reads them: bytes as they come, but for a byte-order mark at the very
// start. Notepad begins a file with UTF-8's (EF BB BF), which is skipped; Windows PowerShell 5.1's
// `>` writes UTF-16 LE with its mark (FF FE), and such input is read as UTF-16 LE, each reply
// reaching the dialogue as the same reply typed, in UTF-8. A mark anywhere else is part of a
// reply. Nothing is read before the dialogue asks for its first reply.
class replies : public std::streambuf {
public:
    explicit replies(std::streambuf& source) : source_(source) {}

protected:
    int_type underflow() override {
        if (form_ == form::undecided) decide();
        text_.clear();
        if (!held_.empty()) {
            text_.swap(held_);
        } else if (form_ == form::utf16le) {
            read_utf16le();
        } else if (const int_type c = source_.sbumpc(); !traits_type::eq_int_type(c, traits_type::eof())) {
            text_.push_back(traits_type::to_char_type(c));
        }
        setg(text_.data(), text_.data(), text_.data() + text_.size());
        return text_.empty() ? traits_type::eof() : traits_type::to_int_type(text_[0]);
    }

private:
    enum class form { undecided, bytes, utf16le };

    // Takes the bytes of a mark as long as they match one; those that turn out to begin no mark
    // are held, to be read as they are.
    void decide() {
        form_ = form::bytes;
        const auto takes = [this](unsigned char expected) {
            if (source_.sgetc() != expected) return false;
            held_.push_back(static_cast<char>(source_.sbumpc()));
            return true;
        };
        if (takes(0xEF)) {
            if (takes(0xBB) && takes(0xBF)) held_.clear();
        } else if (takes(0xFF) && takes(0xFE)) {
            held_.clear();
            form_ = form::utf16le;
        }
    }

    // Code units, until one makes a character (or the end of the input); a byte left alone at
    // the end reads as U+FFFD.
    void read_utf16le() {
        while (text_.empty()) {
            const int_type low = source_.sbumpc();
            if (traits_type::eq_int_type(low, traits_type::eof())) {
                end_utf16(utf16_, text_);
                return;
            }
            const int_type high = source_.sbumpc();
            const char16_t unit = traits_type::eq_int_type(high, traits_type::eof())
                                      ? static_cast<char16_t>(replacement_character)
                                      : static_cast<char16_t>(low | (high << 8));
            read_utf16(utf16_, std::u16string_view(&unit, 1), text_);
        }
    }

    std::streambuf& source_;
    form form_ = form::undecided;
    std::string held_;
    std::string text_;
    utf16_reader utf16_;
};

bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Skips whitespace; gives the next character, left in the input, or eof.
int skip_space(std::streambuf& in) {
    int c = in.sgetc();
    while (c != std::char_traits<char>::eof() && is_space(c)) c = in.snextc();
    return c;
}

// Reads one word, whole, into `word`; false when the input ended before it. A word's text ends
// at its first NUL, as the handheld's own C strings do.
bool read_word(std::istream& in, std::string& word) {
    std::streambuf& buf = *in.rdbuf();
    int c = skip_space(buf);
    if (c == std::char_traits<char>::eof()) return false;
    word.clear();
    for (; c != std::char_traits<char>::eof() && !is_space(c); c = buf.snextc()) {
        word.push_back(static_cast<char>(c));
    }
    if (const auto nul = word.find('\0'); nul != std::string::npos) word.resize(nul);
    return true;
}

enum class number_reply { number, not_a_number, input_ended };

// An optional sign and decimal digits of any length; the index is the low 16 bits of the value,
// taken as signed. The first character that cannot continue the number stays in the input.
number_reply read_number(std::istream& in, std::int16_t& value) {
    std::streambuf& buf = *in.rdbuf();
    int c = skip_space(buf);
    if (c == std::char_traits<char>::eof()) return number_reply::input_ended;
    const bool negative = c == '-';
    if (c == '-' || c == '+') c = buf.snextc();
    if (!is_digit(c)) return number_reply::not_a_number;
    std::uint16_t low_bits = 0;
    for (; is_digit(c); c = buf.snextc()) {
        low_bits = static_cast<std::uint16_t>(low_bits * 10u + static_cast<unsigned>(c - '0'));
    }
    if (negative) low_bits = static_cast<std::uint16_t>(0u - low_bits);
    value = static_cast<std::int16_t>(low_bits);
    return number_reply::number;
}

void prompt(std::ostream& out, const char* text) { out << text << std::flush; }

bool is_quit(int command) { return command == 'q' || command == 'Q' || command == escape; }

bool is_extract(int command) { return command == 'x' || command == 'X'; }

// The extraction dialogue; false when the input ended during it.
bool extract(std::istream& in, std::ostream& out, db_stream& db, std::int16_t count,
             std::string& reply, const output_files& files) {
    out << "Image to extract (0 to " << count - 1 << ")->  " << std::flush;
    std::int16_t index = 0;
    const number_reply got = read_number(in, index);
    if (got == number_reply::input_ended) return false;
    // Text that is no number picks no picture; it answers the next prompt.
    if (got == number_reply::not_a_number || index < 0 || index >= count) {
        out << out_of_range;
        return true;
    }
    prompt(out, output_prompt);
    if (!read_word(in, reply)) return false;
    export_picture(reply, db, index, files, out);
    return true;
}

// Runs turns until a quit or the end of the input.
void run_menu(std::istream& in, std::ostream& out, db_stream& db, const std::string& database_name,
              const output_files& files, name_display names) {
    std::string reply;
    for (;;) {
        const std::int16_t count = list_directory(db, database_name, out, names);
        prompt(out, menu_prompt);
        if (!read_word(in, reply)) break;
        // The output name overwrites the reply, so the quit test uses the character kept here.
        const int command = reply.empty() ? 0 : static_cast<unsigned char>(reply[0]);
        out << after_command;
        if (is_quit(command)) return;
        if (is_extract(command)) {
            if (!extract(in, out, db, count, reply, files)) break;
        } else {
            out << unknown_command;
        }
    }
    out << input_ended;
}

}  // namespace

int run_session(std::istream& typed, std::ostream& out, const session_files& files, name_display names) {
    replies read(*typed.rdbuf());
    std::istream in(&read);
    out << banner;
    prompt(out, database_prompt);
    std::string database_name;
    if (!read_word(in, database_name)) {
        out << input_ended;
        return 0;
    }
    const std::unique_ptr<std::streambuf> file = files.open_database(database_name);
    if (!file) {
        out << "\nERROR:  Couldn't find file " << database_name << ".\n";
        return 0;
    }
    db_stream db = open_db_stream(*file);
    run_menu(in, out, db, database_name, files.output, names);
    out.flush();
    return files.close_database(*file) ? 0 : -1;
}

}  // namespace framix
