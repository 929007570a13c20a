// The page's way into the core. It runs in a Web Worker: the chosen File is read where it lies,
// a slice at a time (chosen_file.h), and a picture in any format of the core's table, and the
// zip of many, go to the worker's script in pieces as the core writes them, so neither the
// database, nor a large picture, nor a zip is ever held whole in the WebAssembly memory.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap/formats.h"
#include "bitmap/png.h"
#include "bitmap/rows.h"
#include "database/database.h"
#include "database/names.h"
#include "database/verdict.h"
#include "deflate/deflate.h"
#include "zip/zip.h"

#include "chosen_file.h"

// The worker hands the core its host when it makes it (createFramix({ host })); these are the
// core's only calls into the script, each named in web/shared/protocol.mjs (and chosen_file.cpp's
// read of the File).
EM_JS(void, take_picture_piece, (const char* from, int count), {
    Module.host.takePicturePiece(HEAPU8.slice(from, from + count));
});

// `refusals`: each format's refusal of the picture, in the table's order, one a line (an empty
// line for a format that makes it).
EM_JS(void, take_directory_entry, (int index, int width, int height, const char* line, int line_length,
                                   const char* name, const char* file_name, const char* zip_name, const char* refusals,
                                   double record_start, double rows_end),
      { Module.host.takeDirectoryEntry(index, width, height, UTF8ToString(line, line_length), UTF8ToString(name),
                                       UTF8ToString(file_name), UTF8ToString(zip_name), UTF8ToString(refusals).split('\n'),
                                       record_start, rows_end); });

EM_JS(void, take_entry_names, (int index, const char* name, const char* file_name, const char* zip_name), {
    Module.host.takeEntryNames(index, UTF8ToString(name), UTF8ToString(file_name), UTF8ToString(zip_name));
});

// The zip being made, a piece at a time as the core's zip writer gives it out: a view of the
// WebAssembly memory, good only during the call, which the script copies where it gathers the
// zip. A zip of every picture is as large as the database; a copy of each piece would be that
// much garbage for the tab to collect.
EM_JS(void, take_zip_bytes, (const std::uint8_t* from, int count), {
    Module.host.takeZipBytes(HEAPU8.subarray(from, from + count));
});

namespace {

// Where an export writes: pieces of up to a mebibyte handed on to the script as they fill. The
// one buffer serves every export in turn (a zip makes thousands of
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

// The zip being made (framix_zip_start to framix_zip_end), its bytes handed to the script as the
// writer gives them out: only its central directory's records are kept here until it ends.
std::unique_ptr<framix::zip_writer> zip;

// The chosen File open, what its directory has said of it so far, and the stored names of the
// entries listed, one after another (`name_ends`: where each ends), so that they are named again
// in another code page without the script handing any back.
struct open_database {
    page::chosen_file file;
    framix::db_stream db = framix::open_db_stream(file);
    framix::database_tally tally;
    std::string stored_names;
    std::vector<std::size_t> name_ends;
};

std::unique_ptr<open_database> database;

// The header of picture `index`, read afresh for an export of it: what earlier reads left in
// the stream's state is forgotten first.
framix::picture_header header_for_export(int index) {
    framix::db_forget(database->db);
    return framix::read_picture_header(database->db, static_cast<std::int16_t>(index));
}

framix::picture_colours colours_of(int choice) {
    return choice >= 0 && choice < static_cast<int>(framix::colour_table.size()) ? static_cast<framix::picture_colours>(choice)
                                                                                  : framix::picture_colours::handheld;
}

// The row of the table numbered `format`, or the first (the console's) for a number it has not.
const framix::picture_format& format_of(int format) {
    const auto formats = framix::picture_formats();
    return format >= 0 && static_cast<std::size_t>(format) < formats.size() ? formats[static_cast<std::size_t>(format)]
                                                                           : formats.front();
}

// The deflater of the formats that deflate (a PNG's image data), kept as long as the worker, so
// that thumbnails and zips of thousands of pictures allocate nothing for each. An exception in
// the script, where a piece goes, may leave its stream open: each picture ends whatever stream
// is there first (an empty one, a few bytes, where the last ended its own), so that it reaches
// nothing of another.
framix::deflater& deflater_for_picture() {
    static framix::deflater deflater;
    static std::vector<std::uint8_t> dropped;
    framix::deflate(deflater, {}, dropped);
    return deflater;
}

// Picture `p` in `format`, through the deflater where the format deflates.
void write_picture(std::ostream& out, const framix::picture_header& p, const framix::picture_format& format,
                   int scale, int colours) {
    format.write(out, database->db, p, {scale, colours_of(colours)}, format.deflates ? &deflater_for_picture() : nullptr);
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

// Entry `index`'s names in `page`, made by the core at once, handed to the script with `hand`:
// its files' names leave room for the extension the page adds, the console's format's, which
// every format's is as long as.
template <typename Hand>
void name_entry(std::string_view stored, framix::code_page page, int index, Hand hand) {
    const framix::entry_names names = framix::entry_names_of(stored, page, index, database->tally.count,
                                                             framix::bmp_format().extension.size());
    hand(names.shown.c_str(), names.file.c_str(), names.zip_entry.c_str());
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
// any text (the chosen file's name) as shown;
EMSCRIPTEN_KEEPALIVE const char* framix_shown_text(int length) { return given_back(framix::shown_text(handed_text(length))); }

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

// and the number of the code page of a language (the browser's).
EMSCRIPTEN_KEEPALIVE int framix_code_page_of_language(int length) {
    return static_cast<int>(framix::code_page_of_language(handed_text(length))->number);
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

// The choices of the formats that take them, as the core has them (bitmap/colours.h): how many
// colours, and of the `colours`-th its name and its label; the smallest scale and the largest.
EMSCRIPTEN_KEEPALIVE int framix_colours_count() { return static_cast<int>(framix::colour_table.size()); }
EMSCRIPTEN_KEEPALIVE const char* framix_colours_name(int colours) {
    return given_back(std::string(framix::colour_table[static_cast<std::size_t>(colours_of(colours))].name));
}
EMSCRIPTEN_KEEPALIVE const char* framix_colours_label(int colours) {
    return given_back(std::string(framix::colour_table[static_cast<std::size_t>(colours_of(colours))].label));
}
EMSCRIPTEN_KEEPALIVE int framix_smallest_scale() { return framix::smallest_scale; }
EMSCRIPTEN_KEEPALIVE int framix_largest_scale() { return framix::largest_scale; }

// Opens the File the script has chosen afresh, of `size` bytes, and gives its record count.
EMSCRIPTEN_KEEPALIVE int framix_open_directory(double size) {
    database = std::make_unique<open_database>();
    database->tally = framix::start_tally(database->db, static_cast<std::uint64_t>(std::max(size, 0.0)));
    return database->tally.count;
}

// Hands the directory entries of pictures `from` to `to` - 1 to the script: the page lists a
// large directory in parts, so that its first cards and thumbnails need not wait for the last.
// Each goes with the console's own text of it (the line before the name), its names in code
// page `page` (Windows' number for it: its name as shown, and the files it saves as and goes
// into a zip as, less their extension), for a picture that cannot be exported the console's
// message, the core's for one that makes no PNG, and for one that can be exported, where its
// record starts and its rows end (what an export of it reads, besides its place in the record
// list). 0, with nothing listed, for a page the core has not.
EMSCRIPTEN_KEEPALIVE int framix_list_entries(int from, int to, int page) {
    const std::optional<framix::code_page> names_page = framix::code_page_numbered(static_cast<unsigned>(page));
    if (!names_page) return 0;
    static framix::directory_entry entry;
    static std::string text;
    static std::string refusals;
    for (int i = from; i < to; ++i) {
        const auto index = static_cast<std::int16_t>(i);
        framix::read_directory_entry(database->db, index, entry);
        framix::tally_record(database->tally, i, entry.header);
        framix::format_entry(text, index, entry);
        if (static_cast<std::size_t>(i) == database->name_ends.size()) {
            database->stored_names += entry.name;
            database->name_ends.push_back(database->stored_names.size());
        }
        refusals.clear();
        for (const framix::picture_format& f : framix::picture_formats()) {
            if (&f != &framix::picture_formats().front()) refusals += '\n';
            refusals += f.refusal(entry.header, index);
        }
        const bool exportable = framix::bmp_format().refusal(entry.header, index).empty();
        name_entry(entry.name, *names_page, i, [&](const char* name, const char* file_name, const char* zip_name) {
            take_directory_entry(i, entry.header.width, entry.header.height, text.data(),
                                 static_cast<int>(text.find('\n')), name, file_name, zip_name, refusals.c_str(),
                                 entry.header.record_offset,
                                 exportable ? static_cast<double>(framix::rows_end(entry.header)) : 0);
        });
    }
    return 1;
}

// Hands every entry listed its names again, in code page `page`; 0, with none handed, for a page
// the core has not.
EMSCRIPTEN_KEEPALIVE int framix_name_entries(int page) {
    const std::optional<framix::code_page> names_page = framix::code_page_numbered(static_cast<unsigned>(page));
    if (!names_page) return 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < database->name_ends.size(); ++i) {
        const std::string_view stored = std::string_view(database->stored_names).substr(start, database->name_ends[i] - start);
        start = database->name_ends[i];
        name_entry(stored, *names_page, static_cast<int>(i), [i](const char* name, const char* file_name, const char* zip_name) {
            take_entry_names(static_cast<int>(i), name, file_name, zip_name);
        });
    }
    return 1;
}

// Writes picture `index` in the `format`-th format to the script in pieces, at `scale` (within
// the core's scales) in the `colours`-th colours of the core's table (colour_table), where the format takes
// them; a picture the format refuses was said so with its entry, and is not asked for.
EMSCRIPTEN_KEEPALIVE void framix_write_picture(int index, int format, int scale, int colours) {
    const framix::picture_header p = header_for_export(index);
    export_pieces pieces(take_picture_piece);
    std::ostream out(&pieces);
    write_picture(out, p, format_of(format), scale, colours);
    out.flush();
}

// Writes the thumbnail of picture `index`, of at most 160 pixels a side, in the handheld's
// colours, to the script in pieces: for a picture too large to draw from whole.
EMSCRIPTEN_KEEPALIVE void framix_write_thumbnail(int index) {
    const framix::picture_header p = header_for_export(index);
    export_pieces pieces(take_picture_piece);
    std::ostream png(&pieces);
    framix::write_reduced_png(png, database->db, p, framix::picture_colours::handheld, deflater_for_picture());
    png.flush();
}

// A new zip, whose bytes go to the script as the core's zip writer gives them out (in pieces of
// some tens of KB); the zip before it, ended or not, is dropped.
EMSCRIPTEN_KEEPALIVE void framix_zip_start() {
    zip = std::make_unique<framix::zip_writer>();
    zip->output = [](std::span<const std::uint8_t> bytes) {
        take_zip_bytes(bytes.data(), static_cast<int>(bytes.size()));
        return true;
    };
}

// Picture `index` into the zip as the entry named by the `length` bytes of text handed over,
// dated `modified` (seconds since 1970, UTC: its database file's modification time), in the
// `format`-th format at `scale` in the colours named `colours`-th where the format takes them,
// kept in the zip as the format's row says (deflated, or stored where it is compressed
// already).
EMSCRIPTEN_KEEPALIVE void framix_zip_picture(int index, int format, int scale, int colours, int length,
                                             double modified) {
    const std::string name(handed_text(length));
    const framix::picture_header p = header_for_export(index);
    const framix::picture_format& f = format_of(format);
    framix::zip_begin_entry(*zip, name, f.in_zip, static_cast<std::int64_t>(modified));
    framix::zip_entry_buffer entry(*zip);
    std::ostream out(&entry);
    write_picture(out, p, f, scale, colours);
    out.flush();
    framix::zip_end_entry(*zip);
}

// Ends the zip: its central directory and end records go to the script.
EMSCRIPTEN_KEEPALIVE void framix_zip_end() {
    framix::zip_end(*zip);
    zip.reset();
}

// The longest slice the core reads of the File at once: an export's reads may end that far
// past the last byte it needs.
EMSCRIPTEN_KEEPALIVE double framix_largest_read() { return static_cast<double>(page::largest_read); }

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
