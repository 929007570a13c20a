// The page's way into the core. It runs in a Web Worker: the chosen File is read where it lies,
// a slice at a time through FileReaderSync, and a picture, in any format of the core's table,
// goes to the worker's script in pieces as its writer writes it, so neither the database nor a
// large picture is ever held whole in the WebAssembly memory.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap/formats.h"
#include "bitmap/png.h"
#include "database/database.h"
#include "database/names.h"
#include "database/verdict.h"
#include "deflate/deflate.h"

// The worker hands the core its host when it makes it (createFramix({ host })); these are the
// core's only calls into the script, each named in web/protocol.mjs.
EM_JS(int, read_chosen_file, (double position, char* to, int count), {
    return Module.host.readChosenFile(position, count, HEAPU8.subarray(to, to + count));
});

EM_JS(void, take_picture_piece, (const char* from, int count), {
    Module.host.takePicturePiece(HEAPU8.slice(from, from + count));
});

// `refusals`: each format's refusal of the picture, in the table's order, one a line (an empty
// line for a format that makes it).
EM_JS(void, take_directory_entry, (int index, int width, int height, const char* line, int line_length,
                                   const char* name, int name_length, const char* refusals,
                                   double record_start, double rows_end),
      { Module.host.takeDirectoryEntry(index, width, height, UTF8ToString(line, line_length),
                                       HEAPU8.slice(name, name + name_length), UTF8ToString(refusals).split('\n'),
                                       record_start, rows_end); });

// `crc` and `size` are the whole file's check and length (the BMP's or the PNG's), given with
// the last piece.
EM_JS(void, take_zip_piece, (const std::uint8_t* from, int count, int last, std::uint32_t crc, double size), {
    Module.host.takeZipPiece(HEAPU8.slice(from, from + count), last !== 0, crc >>> 0, size);
});

namespace {

// Reads of the File, cached. Each FileReaderSync call costs about a millisecond besides its
// bytes, so reading on from where the last read ended (a listing, a large picture's rows) asks
// for twice as much each time, up to 2 MiB (a listing of 106 MB: 1.7 s in 64 KiB reads, 0.2 s
// in 2 MiB ones), while a read elsewhere (a thumbnail's record, name and rows) asks for 64 KiB,
// as the core's own windows do. The last few slices read stay held, 8 MiB at most, so moving
// between a record, its name and its rows goes back to the File once for each. Larger slices
// read no faster, and what the WebAssembly memory once holds it keeps.
constexpr std::size_t first_read = 64 * 1024;
constexpr std::size_t largest_read = 2 * 1024 * 1024;
constexpr std::size_t held_limit = 8 * 1024 * 1024;

struct file_slice {
    std::uint64_t start = 0;
    std::vector<char> bytes;
    std::uint64_t last_use = 0;
};

// The chosen File as the core's stream buffer: the get area is one held slice, or empty at a
// position that no held slice covers.
class chosen_file : public std::streambuf {
public:
    chosen_file() { setg(nullptr, nullptr, nullptr); }

protected:
    int_type underflow() override {
        const std::uint64_t at = position();
        if (!use_held(at)) {
            if (!read_at(at)) return traits_type::eof();
        }
        return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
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
        if (!use_held(at)) {
            start_ = at;
            setg(nullptr, nullptr, nullptr);
        }
        return target;
    }

private:
    std::uint64_t position() const {
        return start_ + static_cast<std::uint64_t>(gptr() - eback());
    }

    // Points the get area at `at` in a held slice that has bytes there.
    bool use_held(std::uint64_t at) {
        for (file_slice& slice : held_) {
            if (at >= slice.start && at - slice.start < slice.bytes.size()) {
                show(slice, at);
                return true;
            }
        }
        return false;
    }

    void show(file_slice& slice, std::uint64_t at) {
        slice.last_use = ++clock_;
        start_ = slice.start;
        char* first = slice.bytes.data();
        setg(first, first + (at - slice.start), first + slice.bytes.size());
    }

    // Reads a new slice from `at`; false at the end of the file (or where it cannot be read).
    bool read_at(std::uint64_t at) {
        const bool onward = last_end_ != 0 && at >= last_end_ && at - last_end_ < last_size_;
        const std::size_t size = onward ? std::min(last_size_ * 2, largest_read) : first_read;
        std::vector<char> bytes(size);
        const int got = read_chosen_file(static_cast<double>(at), bytes.data(), static_cast<int>(size));
        last_end_ = at + static_cast<std::uint64_t>(std::max(got, 0));
        last_size_ = size;
        if (got <= 0) {
            start_ = at;
            setg(nullptr, nullptr, nullptr);
            return false;
        }
        bytes.resize(static_cast<std::size_t>(got));
        make_room(bytes.size());
        held_.push_back({at, std::move(bytes), 0});
        show(held_.back(), at);
        return true;
    }

    // Drops the least recently used slices until `incoming` more bytes fit. The get area is about to
    // move to the new slice, so it may point into one dropped here.
    void make_room(std::size_t incoming) {
        std::size_t total = incoming;
        for (const file_slice& slice : held_) total += slice.bytes.size();
        while (total > held_limit && !held_.empty()) {
            auto oldest = std::min_element(held_.begin(), held_.end(),
                                           [](const file_slice& a, const file_slice& b) { return a.last_use < b.last_use; });
            total -= oldest->bytes.size();
            held_.erase(oldest);
        }
    }

    std::vector<file_slice> held_;
    std::uint64_t start_ = 0;
    std::uint64_t clock_ = 0;
    std::uint64_t last_end_ = 0;
    std::size_t last_size_ = first_read;
};

// Where an export writes: pieces of up to a mebibyte handed on as they fill, to the script or
// to the zip's deflate. The one buffer serves every export in turn (a zip makes thousands of
// them, most of a few KB).
std::vector<char>& piece_buffer() {
    static std::vector<char> buffer(1024 * 1024);
    return buffer;
}

using piece_taker = void (*)(const char* from, int count);

class export_pieces : public std::streambuf {
public:
    explicit export_pieces(piece_taker take) : piece_(piece_buffer()), take_(take) {
        setp(piece_.data(), piece_.data() + piece_.size());
    }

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
        if (pptr() > pbase()) take_(pbase(), static_cast<int>(pptr() - pbase()));
        setp(piece_.data(), piece_.data() + piece_.size());
    }

    std::vector<char>& piece_;
    piece_taker take_;
};

// A zip entry's BMP on its way to the script: one deflater, kept as long as the worker, so
// that a zip of thousands of pictures allocates nothing for each, and a BMP of any size is
// deflated a piece at a time, each piece's deflated bytes going to the script as they are made.
struct zip_entry {
    framix::deflater deflater;
    std::vector<std::uint8_t> deflated;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    bool open = false;
};

zip_entry& the_zip_entry() {
    static zip_entry entry;
    return entry;
}

void push_zip_piece(std::span<const std::uint8_t> piece, bool last) {
    zip_entry& z = the_zip_entry();
    z.open = !last;
    z.crc = framix::crc32(piece, z.crc);
    z.size += piece.size();
    z.deflated.clear();
    framix::deflate_push(z.deflater, piece, last, z.deflated);
    if (!z.deflated.empty() || last) {
        take_zip_piece(z.deflated.data(), static_cast<int>(z.deflated.size()), last ? 1 : 0, z.crc,
                       static_cast<double>(z.size));
    }
}

// The chosen File open, and what its directory has said of it so far.
struct open_database {
    chosen_file file;
    framix::db_stream db = framix::open_db_stream(file);
    framix::database_tally tally;
};

std::unique_ptr<open_database> database;

// The header of picture `index`, read afresh for an export of it: what earlier reads left in
// the stream's state is forgotten first.
framix::picture_header header_for_export(int index) {
    framix::db_forget(database->db);
    return framix::read_picture_header(database->db, static_cast<std::int16_t>(index));
}

framix::picture_colours colours_of(int choice) {
    return choice >= 0 && choice < static_cast<int>(framix::colour_names.size()) ? static_cast<framix::picture_colours>(choice)
                                                                                  : framix::picture_colours::handheld;
}

// The row of the table numbered `format`, or the first (the console's) for a number it has not.
const framix::picture_format& format_of(int format) {
    const auto formats = framix::picture_formats();
    return format >= 0 && static_cast<std::size_t>(format) < formats.size() ? formats[static_cast<std::size_t>(format)]
                                                                           : formats.front();
}

// The one deflater of the worker's life, the zip's, between streams: a zip cut short by an
// exception in the script leaves its entry's stream open, and it is ended, unseen.
framix::deflater& idle_deflater() {
    zip_entry& z = the_zip_entry();
    if (z.open) framix::deflate(z.deflater, {}, z.deflated);
    z.open = false;
    return z.deflater;
}

// Text that the script hands over (a stored name, a file's name, a language) and the text the
// core gives back, both kept for the next call.
std::vector<char>& text_buffer() {
    static std::vector<char> buffer(framix::name_limit);
    return buffer;
}

std::string_view handed_text(int length) {
    return {text_buffer().data(), std::min(static_cast<std::size_t>(std::max(length, 0)), text_buffer().size())};
}

// The folders taken in the zip of several databases being made (their keys, folder_key).
std::set<std::string>& taken_folders() {
    static std::set<std::string> taken;
    return taken;
}

const char* given_back(std::string text) {
    static std::string kept;
    kept = std::move(text);
    return kept.c_str();
}

}  // namespace

extern "C" {

// Room for `size` bytes of text for one of the calls below, which reads it from there.
EMSCRIPTEN_KEEPALIVE char* framix_text_buffer(int size) {
    text_buffer().resize(static_cast<std::size_t>(std::max(size, 1)));
    return text_buffer().data();
}

// The names as the page shows them, decided by the core as for every front end (database/names.h):
// a stored name of `length` bytes read in code page `page` (1252, 932, 936, 949 or 950);
EMSCRIPTEN_KEEPALIVE const char* framix_name_text(int length, int page) {
    return given_back(framix::shown_text(framix::name_text(handed_text(length), framix::code_page_of_number(page))));
}

// any text (the chosen file's name) as shown;
EMSCRIPTEN_KEEPALIVE const char* framix_shown_text(int length) { return given_back(framix::shown_text(handed_text(length))); }

// the file of picture `index`, from its shown name, without the extension, which the page adds
// (each format's, all as long, for which the name leaves room);
EMSCRIPTEN_KEEPALIVE const char* framix_picture_file_name(int length, int index) {
    // Every format's extension is as long as the console's.
    const std::string_view extension = framix::bmp_format().extension;
    std::string name = framix::picture_file_name(handed_text(length), index, extension);
    name.resize(name.size() - extension.size());
    return given_back(std::move(name));
}

// the picture's file in a zip of a directory of `count` pictures, from its shown name, in the
// `format`-th format;
EMSCRIPTEN_KEEPALIVE const char* framix_zip_entry_name(int length, int index, int count, int format) {
    return given_back(framix::zip_entry_name(handed_text(length), index, count, format_of(format).extension));
}

// the zip of every picture in the `format`-th format, from the database's shown name;
EMSCRIPTEN_KEEPALIVE const char* framix_zip_file_name(int length, int format) {
    return given_back(framix::zip_file_name(handed_text(length), format_of(format)));
}

// the folder of a database in a zip of several, from its shown name: one that no database
// before it in the zip has, in any case (since framix_forget_folders);
EMSCRIPTEN_KEEPALIVE const char* framix_zip_folder_name(int length) {
    const std::string shown(handed_text(length));
    return given_back(framix::first_free_folder(taken_folders(), [&shown](int number) {
        return framix::zip_folder_name(shown, number);
    }));
}

// a new zip of several, whose folders take no name yet;
EMSCRIPTEN_KEEPALIVE void framix_forget_folders() { taken_folders().clear(); }

// the zip of several databases in the `format`-th format;
EMSCRIPTEN_KEEPALIVE const char* framix_databases_zip_file_name(int format) {
    return given_back(framix::databases_zip_file_name(format_of(format)));
}

// and the code page of a language (the browser's).
EMSCRIPTEN_KEEPALIVE int framix_code_page_of_language(int length) {
    return static_cast<int>(framix::code_page_of_language(handed_text(length)));
}

// The formats, as the core's table has them (bitmap/formats.h): how many, and of the
// `format`-th its name, its label, its files' extension and MIME type, and whether it takes a
// scale and colours; and the format of pixels that every browser draws and copies: the
// thumbnail of a picture too large to draw whole (framix_write_thumbnail) is one.
EMSCRIPTEN_KEEPALIVE int framix_format_count() { return static_cast<int>(framix::picture_formats().size()); }
EMSCRIPTEN_KEEPALIVE const char* framix_format_name(int format) { return given_back(std::string(format_of(format).name)); }
EMSCRIPTEN_KEEPALIVE const char* framix_format_label(int format) { return given_back(std::string(format_of(format).label)); }
EMSCRIPTEN_KEEPALIVE const char* framix_format_extension(int format) {
    return given_back(std::string(format_of(format).extension));
}
EMSCRIPTEN_KEEPALIVE const char* framix_format_mime_type(int format) {
    return given_back(std::string(format_of(format).mime_type));
}
EMSCRIPTEN_KEEPALIVE int framix_format_chosen(int format) { return format_of(format).chosen ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int framix_raster_format() {
    const auto formats = framix::picture_formats();
    return static_cast<int>(framix::format_named("png") - formats.data());
}

// Opens the File the script has chosen afresh, of `size` bytes, and gives its record count.
EMSCRIPTEN_KEEPALIVE int framix_open_directory(double size) {
    database = std::make_unique<open_database>();
    database->tally = framix::start_tally(database->db, static_cast<std::uint64_t>(std::max(size, 0.0)));
    return database->tally.count;
}

// Hands the directory entries of pictures `from` to `to` - 1 to the script: the page lists a
// large directory in parts, so that its first cards and thumbnails need not wait for the last.
// Each goes with the console's own text of it (the line before the name), each format's refusal
// (the first, the console's message for a picture it cannot export), and for one that can be
// exported, where its record starts and its rows end (what an export of it reads, besides its
// place in the record list).
EMSCRIPTEN_KEEPALIVE void framix_list_entries(int from, int to) {
    static framix::directory_entry entry;
    static std::string text;
    static std::string refusals;
    for (int i = from; i < to; ++i) {
        const auto index = static_cast<std::int16_t>(i);
        framix::read_directory_entry(database->db, index, entry);
        framix::tally_record(database->tally, i, entry.header);
        framix::format_entry(text, index, entry);
        refusals.clear();
        for (const framix::picture_format& f : framix::picture_formats()) {
            if (&f != &framix::picture_formats().front()) refusals += '\n';
            refusals += f.refusal(entry.header, index);
        }
        const bool exportable = framix::export_refusal(entry.header, index).empty();
        take_directory_entry(i, entry.header.width, entry.header.height, text.data(),
                             static_cast<int>(text.find('\n')), entry.name.data(), static_cast<int>(entry.name.size()),
                             refusals.c_str(), entry.header.record_offset,
                             exportable ? static_cast<double>(framix::rows_end(entry.header)) : 0);
    }
}

// Writes picture `index` in the `format`-th format to the script in pieces, at `scale` (1 to 8)
// in the colours named `colours`-th in the core's list (colour_names), where the format takes
// them; a picture the format refuses was said so with its entry, and is not asked for.
EMSCRIPTEN_KEEPALIVE void framix_write_picture(int index, int format, int scale, int colours) {
    const framix::picture_header p = header_for_export(index);
    export_pieces pieces(take_picture_piece);
    std::ostream out(&pieces);
    format_of(format).write(out, database->db, p, {scale, colours_of(colours)}, &idle_deflater());
    out.flush();
}

// Writes the BMP of picture `index` for a zip entry: deflated as it is written, in pieces
// handed to the script, the last with the BMP's check and size.
EMSCRIPTEN_KEEPALIVE void framix_zip_bmp(int index) {
    zip_entry& z = the_zip_entry();
    // A zip cut short by an exception in the script leaves its entry's stream open: it is ended,
    // unseen, so that this entry's stream reaches nothing of it.
    if (z.open) framix::deflate(z.deflater, {}, z.deflated);
    z.open = false;
    z.crc = 0;
    z.size = 0;
    const framix::picture_header p = header_for_export(index);
    export_pieces pieces([](const char* from, int count) {
        push_zip_piece({reinterpret_cast<const std::uint8_t*>(from), static_cast<std::size_t>(count)}, false);
    });
    std::ostream bmp(&pieces);
    framix::write_bmp(bmp, database->db, p);
    bmp.flush();
    push_zip_piece({}, true);
}

// Writes the thumbnail of picture `index`, of at most 160 pixels a side, in the handheld's
// colours, to the script in pieces: for a picture too large to draw from whole.
EMSCRIPTEN_KEEPALIVE void framix_write_thumbnail(int index) {
    const framix::picture_header p = header_for_export(index);
    export_pieces pieces(take_picture_piece);
    std::ostream png(&pieces);
    framix::write_reduced_png(png, database->db, p, framix::picture_colours::handheld, idle_deflater());
    png.flush();
}

// Writes the PNG of picture `index` at `scale` (1 to 8) for a zip entry, stored as it is (its
// image data is deflated already), in pieces handed to the script, the last with the PNG's check
// and size.
EMSCRIPTEN_KEEPALIVE void framix_zip_png(int index, int scale, int colours) {
    framix::deflater& d = idle_deflater();
    static std::uint32_t crc;
    static std::uint64_t size;
    crc = 0;
    size = 0;
    const framix::picture_header p = header_for_export(index);
    export_pieces pieces([](const char* from, int count) {
        const std::span<const std::uint8_t> piece(reinterpret_cast<const std::uint8_t*>(from), static_cast<std::size_t>(count));
        crc = framix::crc32(piece, crc);
        size += piece.size();
        take_zip_piece(piece.data(), count, 0, crc, static_cast<double>(size));
    });
    std::ostream png(&pieces);
    framix::write_png(png, database->db, p, {scale, colours_of(colours)}, d);
    png.flush();
    take_zip_piece(nullptr, 0, 1, crc, static_cast<double>(size));
}

// The longest slice the core reads of the File at once: an export's reads may end that far
// past the last byte it needs.
EMSCRIPTEN_KEEPALIVE double framix_largest_read() { return static_cast<double>(largest_read); }

// What the core says of the open File as a whole, as every front end says it
// (database/verdict.h): how many entries decide, and so make the directory's first part;
EMSCRIPTEN_KEEPALIVE int framix_verdict_records() { return framix::verdict_records; }

// whether it is no picture database, by what its directory has said so far;
EMSCRIPTEN_KEEPALIVE int framix_no_picture_database() { return framix::no_picture_database(database->tally) ? 1 : 0; }

// why its record count and size rule out a picture database (empty when they do not);
EMSCRIPTEN_KEEPALIVE const char* framix_size_note() { return given_back(framix::size_note(database->tally)); }

// and the note beside its directory, once every entry is listed (empty for none).
EMSCRIPTEN_KEEPALIVE const char* framix_directory_note() { return given_back(framix::directory_note(database->tally)); }

}  // extern "C"
