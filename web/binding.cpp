// The page's way into the core. It runs in a Web Worker: the chosen File is read where it lies,
// a slice at a time through FileReaderSync, and a picture's BMP goes to the worker's script in
// pieces as the export writes it, so neither the database nor a large picture is ever held
// whole in the WebAssembly memory.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "database/database.h"

// The worker's script defines the functions these call (worker.js).
EM_JS(int, read_chosen_file, (double position, char* to, int count), {
    const bytes = framixReadChosenFile(position, count);
    HEAPU8.set(bytes, to);
    return bytes.length;
});

EM_JS(void, take_bmp_piece, (const char* from, int count), {
    framixTakeBmpPiece(HEAPU8.slice(from, from + count));
});

EM_JS(void, take_directory_entry, (int index, int shown_size, int width, int height, const char* name,
                                   int name_length, int exportable),
      { framixTakeDirectoryEntry(index, shown_size, width, height, HEAPU8.slice(name, name + name_length),
                                 exportable !== 0); });

namespace {

// Read-ahead of one slice of the file: the core asks for its 64 KiB windows in turn, and each
// FileReaderSync call costs about a millisecond besides its bytes, so it is asked for 64 of them
// at once (a listing of 106 MB: 1.7 s in 64 KiB reads, 0.4 s in 1 MiB ones, 0.2 s in 4 MiB ones).
constexpr std::size_t slice_size = 4 * 1024 * 1024;

// The chosen File as the core's stream buffer. `start_` is the file position of the first
// byte held; a seek into what is held keeps it.
class chosen_file : public std::streambuf {
public:
    chosen_file() : slice_(slice_size) { setg(slice_.data(), slice_.data(), slice_.data()); }

protected:
    int_type underflow() override {
        start_ += static_cast<std::uint64_t>(egptr() - eback());
        const int got = read_chosen_file(static_cast<double>(start_), slice_.data(), static_cast<int>(slice_.size()));
        setg(slice_.data(), slice_.data(), slice_.data() + std::max(got, 0));
        return got > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }

    pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode which) override {
        if (from == std::ios_base::beg) return seekpos(pos_type(offset), which);
        if (from == std::ios_base::cur) return seekpos(pos_type(position() + offset), which);
        return pos_type(off_type(-1));
    }

    pos_type seekpos(pos_type target, std::ios_base::openmode) override {
        const off_type to = target;
        if (to < 0) return pos_type(off_type(-1));
        const auto at = static_cast<std::uint64_t>(to);
        const auto held = static_cast<std::uint64_t>(egptr() - eback());
        if (at >= start_ && at - start_ <= held) {
            setg(eback(), eback() + (at - start_), egptr());
        } else {
            start_ = at;
            setg(slice_.data(), slice_.data(), slice_.data());
        }
        return target;
    }

private:
    off_type position() const { return static_cast<off_type>(start_) + (gptr() - eback()); }

    std::vector<char> slice_;
    std::uint64_t start_ = 0;
};

// Where an export writes: pieces of up to a mebibyte handed to the script as they fill.
class bmp_pieces : public std::streambuf {
public:
    bmp_pieces() : piece_(1024 * 1024) { setp(piece_.data(), piece_.data() + piece_.size()); }

protected:
    int_type overflow(int_type c) override {
        hand_over();
        if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

    int sync() override {
        hand_over();
        return 0;
    }

private:
    void hand_over() {
        if (pptr() > pbase()) take_bmp_piece(pbase(), static_cast<int>(pptr() - pbase()));
        setp(piece_.data(), piece_.data() + piece_.size());
    }

    std::vector<char> piece_;
};

struct open_database {
    chosen_file file;
    framix::db_stream db = framix::open_db_stream(file);
};

std::unique_ptr<open_database> database;
std::string console_text;

framix::output_files pieces_to_the_script() {
    return {[](const std::string&) -> std::unique_ptr<std::streambuf> { return std::make_unique<bmp_pieces>(); },
            [](std::streambuf& file) { return file.pubsync() == 0; }};
}

}  // namespace

extern "C" {

// Opens the File the script has chosen, hands every directory entry to the script and gives
// the record count.
EMSCRIPTEN_KEEPALIVE int framix_list_directory() {
    database = std::make_unique<open_database>();
    framix::db_stream& db = database->db;
    const std::int16_t count = framix::read_record_count(db);
    framix::directory_entry entry;
    for (std::int16_t i = 0; i < count; ++i) {
        framix::read_directory_entry(db, i, entry);
        take_directory_entry(i, entry.shown_size, entry.header.width, entry.header.height, entry.name.data(),
                             static_cast<int>(entry.name.size()), framix::has_exportable_size(entry.header));
    }
    return count;
}

// Exports picture `index` of the open database in pieces; 0 when it was written whole. What the
// console would print about it is then in `framix_console_text`.
EMSCRIPTEN_KEEPALIVE int framix_export_picture(int index) {
    std::ostringstream console;
    const int result = framix::export_picture("picture.bmp", database->db, static_cast<std::int16_t>(index),
                                              pieces_to_the_script(), console);
    console_text = console.str();
    return result;
}

EMSCRIPTEN_KEEPALIVE const char* framix_console_text() { return console_text.c_str(); }

// Where a record list of `count` records ends: a file shorter than that holds no picture
// database, whatever its first bytes say.
EMSCRIPTEN_KEEPALIVE double framix_record_list_end(int count) {
    return framix::record_list_position + static_cast<double>(count) * framix::record_entry_size;
}

}  // extern "C"
