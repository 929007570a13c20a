// Writes the databases that the browser tests open, into DIR:
//   damaged.PDB   the sample cut short inside its third picture
//   refused.PDB   pictures of negative width or height between two sound ones, then a 0 x 0
//                 picture whose rows would start past the end and a 16 x 100 one whose rows
//                 start 51 bytes before 2^32 and wrap to the file's start
//   names.PDB     names in windows-1252 and in UTF-8, with control characters, characters no
//                 file name may hold, markup's own characters, invisible format characters
//                 (a right-to-left override among them), Windows' device names, a long name, an empty name,
//                 a 0 x 0 picture; the file ends in a shown pixel
//   empty.PDB     no records
//   ten.PDB       ten pictures, one of them refused and one 0 x 0: fewer save than it has records,
//                 and fewer still as PNG, yet its zips number their entries to two places
//   table.PDB     the table of names that every front end's tests read (tests/cases/names.tsv)
//   large.PDB     one picture above 16 megapixels, one of exactly 16
//   sketch.PDB    one picture above 16 megapixels, blank but for a few strokes (its reduced
//                 thumbnail has clear pixels and set ones)
//   windows.PDB   9 MB of pictures, some of them across the edges of the slices the page reads
//                 (their indexes in windows.edges)
//   huge.PDB      a sparse file past 3 GiB: pictures at 0x200, 0x90000000 and 0xF0000000
//   many.PDB      32767 pictures of 16 x 16, named "Picture 0" to "Picture 32766"
//   notes.txt     a line of text, no database: its record count reads as -1
//   photo.jpg     1000 bytes that start as a JPEG does, whose record count, 257, needs a longer record list than that
//   claims.PDB    200 bytes whose header claims 32767 records
//   addresses.PDB a database of another kind (type "DATA", creator "addr"): 40 records of
//                 addresses, which read as pictures whose rows lie far past the end
//   archive.zip   40000 bytes of a made-up archive whose record list (3000 entries) fits in it,
//                 its "records" nowhere in it
// Usage: make_page_fixtures SAMPLE DIR
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "names_table.h"
#include "pdb_builder.h"

namespace {

// The page reads a listing in slices of 64 KiB, then twice as much each time up to 4 MiB
// (web/core/chosen_file.h), and keeps them for the thumbnails: where those slices end.
std::vector<std::uint32_t> listing_read_edges(std::uint32_t file_size) {
    std::vector<std::uint32_t> edges;
    std::uint32_t size = 64 * 1024;
    for (std::uint32_t edge = size; edge < file_size; edge += size) {
        edges.push_back(edge);
        size = std::min<std::uint32_t>(size * 2, 4 * 1024 * 1024);
    }
    return edges;
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string sketch_database() {
    const int width = 4100, height = 4000;
    const std::size_t row = fixture::row_bytes(width);
    std::string rows(row * height, '\0');
    for (int y = 0; y < height; ++y) {
        rows[row * static_cast<std::size_t>(y) + static_cast<std::size_t>(y) * row / height] = '\x80';  // a diagonal
        if (y % 700 < 40) std::fill_n(rows.begin() + static_cast<std::ptrdiff_t>(row * y + 100), 60, '\xFF');  // bars
    }
    return fixture::make_database({{"Sketch", width, height, rows}});
}

std::string names_database() {
    using fixture::patterned;
    return fixture::make_database({
        patterned("Caf\xe9 na\xefve \x80 \x81", 24, 10),    // windows-1252, with an undefined byte
        patterned("\xc3\x9c" "ber \xe5\x9b\xbe", 17, 9),    // UTF-8: "Über 图"
        patterned("tab\there\x01" "bell\x7f" "end", 8, 8),
        patterned("", 30, 5),
        patterned("a/b\\c:d*e?f\"g<h>i|j", 5, 30),
        patterned("Nothing", 0, 0),
        patterned("Two\nlines", 16, 2),
        patterned(". dots and spaces .", 3, 3),
        patterned("R&amp;D &lt;b&gt; & co", 8, 8),  // text that markup would read as markup
        patterned("evil\xe2\x80\xaegnp.exe", 8, 8),  // U+202E: shown as it stands, "evilexe.png"
        patterned("soft\xc2\xadhy\xe2\x80\x8bphen\xef\xbb\xbf", 8, 8),  // U+00AD, U+200B, U+FEFF
        patterned("CON", 8, 8),
        patterned("nul.txt", 8, 8),
        patterned("Com1 .old", 8, 8),
        patterned("Drawing_with_a_very_long_name_1", 8, 8),  // 31 bytes, no space to wrap at
        // Last in the file, rows of whole words: the file's last byte is a pixel that shows.
        patterned("Last", 16, 2),
    });
}

// The table of names that every front end's tests read, one picture for each.
std::string table_database() {
    std::vector<fixture::picture> pictures;
    for (const auto& c : fixture::name_cases()) pictures.push_back(fixture::patterned(c.at("stored"), 16, 1));
    return fixture::make_database(pictures);
}

// Ten records, so two places for each zip entry's number, whichever pictures save: the fourth
// has a negative width, the last no pixels.
std::string ten_database() {
    std::vector<fixture::picture> pictures;
    for (int i = 0; i < 10; ++i) pictures.push_back(fixture::patterned("Ten " + std::to_string(i), 16, 8));
    pictures[3] = fixture::patterned("Refused", -1, 8);
    pictures[9] = fixture::patterned("Nothing", 0, 0);
    return fixture::make_database(pictures);
}

std::string refused_database() {
    using fixture::patterned;
    // A sound picture after the refused ones: it is the zip's second entry and picture 3.
    std::vector<fixture::picture> pictures = {patterned("Fine", 16, 16), patterned("Narrow", 8, 4),
                                              patterned("Tall", 8, 4),   patterned("After", 24, 8),
                                              patterned("Nothing", 0, 0), patterned("Wrapped", 16, 100)};
    std::string db = fixture::make_database(pictures);
    fixture::put_be16(db, fixture::record_offset(db, 1) + 22, static_cast<std::uint16_t>(-3));
    fixture::put_be16(db, fixture::record_offset(db, 2) + 24, static_cast<std::uint16_t>(-1));
    fixture::put_be32(db, fixture::record_offset(db, 4) + 8, 0x40000000);
    fixture::put_be32(db, fixture::record_offset(db, 5) + 8, 0u - 51 - fixture::record_offset(db, 5));
    return db;
}

// Pictures of 200 x 300 (7800 bytes) one after another, and the indexes of those whose rows
// cross the edge of a slice the page reads.
bool write_windows_database(const std::string& dir) {
    std::vector<fixture::picture> pictures;
    for (int i = 0; i < 1200; ++i) pictures.push_back(fixture::patterned("Window " + std::to_string(i), 200, 300));
    const std::string db = fixture::make_database(pictures);
    const std::vector<std::uint32_t> read_edges = listing_read_edges(static_cast<std::uint32_t>(db.size()));
    std::string edges;
    for (int i = 0; i < 1200; ++i) {
        const std::uint32_t record = fixture::record_offset(db, i);
        const std::uint32_t first = record + fixture::be32_at(db, record + 8);
        const std::uint32_t end = first + fixture::be32_at(db, record + 12);
        for (const std::uint32_t edge : read_edges) {
            if (first < edge && edge < end) edges += std::to_string(i) + "\n";
        }
    }
    return !edges.empty() && write_file(dir + "/windows.PDB", db) && write_file(dir + "/windows.edges", edges);
}

// Each record alone at its position, the space between never written, so that the file takes
// little more than its three records on disk.
bool write_huge_database(const std::string& dir) {
    const std::vector<std::uint32_t> positions = {0x200, 0x90000000, 0xF0000000};
    std::string head(fixture::header_size + fixture::entry_size * positions.size(), '\0');
    head.replace(0, 8, "VeskPics");
    head.replace(60, 8, "PictVesk");
    fixture::put_be16(head, 76, static_cast<std::uint16_t>(positions.size()));
    std::ofstream out(dir + "/huge.PDB", std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        fixture::put_be32(head, fixture::header_size + fixture::entry_size * i, positions[i]);
        // One picture alone in a database of its own is a record laid out as the builder lays it.
        const std::string one = fixture::make_database(
            {fixture::patterned("Far " + std::to_string(i), static_cast<std::int16_t>(48 + 16 * i), 40)});
        const std::string record = one.substr(fixture::record_offset(one, 0));
        out.seekp(static_cast<std::streamoff>(positions[i]));
        out.write(record.data(), static_cast<std::streamsize>(record.size()));
    }
    out.seekp(0);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    out.close();
    return static_cast<bool>(out);
}

std::string many_database() {
    std::vector<fixture::picture> pictures;
    for (int i = 0; i < 32767; ++i) pictures.push_back(fixture::patterned("Picture " + std::to_string(i), 16, 16));
    return fixture::make_database(pictures);
}

// Not a database: bytes of a made-up photograph, whose record count (bytes 76 and 77) happens to
// read as 257.
std::string photo() {
    std::string bytes(1000, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245 + 12345;
        byte = static_cast<char>(state >> 24);
    }
    // A JPEG's start of image and its first marker, as every JPEG begins.
    bytes[0] = '\xff';
    bytes[1] = '\xd8';
    bytes[2] = '\xff';
    bytes[3] = '\xe0';
    bytes[76] = 0x01;
    bytes[77] = 0x01;
    return bytes;
}

// 200 bytes of a header that claims 32767 records.
std::string claims() {
    std::string bytes(200, '\0');
    fixture::put_be16(bytes, 76, 32767);
    return bytes;
}

// An address book: the records hold names and telephone numbers, no picture headers.
std::string addresses() {
    const int count = 40;
    std::string db(fixture::header_size + fixture::entry_size * count + 2, '\0');
    db.replace(0, 11, "AddressDB\0\0");
    db.replace(60, 8, "DATAaddr");
    fixture::put_be16(db, 76, count);
    for (int i = 0; i < count; ++i) {
        fixture::put_be32(db, fixture::header_size + fixture::entry_size * i, static_cast<std::uint32_t>(db.size()));
        db += "Friend number " + std::to_string(i) + " of the address book\tTelephone 555-01" +
              std::to_string(10 + i) + "\tStreet and town, written out in full\n";
        db.push_back('\0');
    }
    return db;
}

// An archive's bytes, with a record count (bytes 76 and 77) of 3000, whose record list fits in
// the file and whose record positions lie past its end.
std::string archive() {
    std::string bytes(40000, '\0');
    std::uint32_t state = 777;
    for (char& byte : bytes) {
        state = state * 1103515245 + 12345;
        byte = static_cast<char>(state >> 24);
    }
    bytes.replace(0, 4, "PK\x03\x04");
    fixture::put_be16(bytes, 76, 3000);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_page_fixtures SAMPLE DIR\n";
        return 2;
    }
    const std::string sample = read_file(argv[1]), dir = argv[2];
    const bool written =
        sample.size() > 7000 && write_file(dir + "/damaged.PDB", sample.substr(0, 7000)) &&
        write_file(dir + "/refused.PDB", refused_database()) && write_file(dir + "/names.PDB", names_database()) &&
        write_file(dir + "/empty.PDB", fixture::make_database({})) && write_file(dir + "/ten.PDB", ten_database()) &&
        write_file(dir + "/table.PDB", table_database()) &&
        write_file(dir + "/large.PDB", fixture::make_database({fixture::patterned("Mural", 4001, 4001),
                                                                 fixture::patterned("Poster", 4000, 4000)})) &&
        write_file(dir + "/sketch.PDB", sketch_database()) && write_windows_database(dir) && write_huge_database(dir) &&
        write_file(dir + "/many.PDB", many_database()) && write_file(dir + "/notes.txt", "Shopping: milk, bread, a new stylus.\n") && write_file(dir + "/photo.jpg", photo()) &&
        write_file(dir + "/claims.PDB", claims()) && write_file(dir + "/addresses.PDB", addresses()) &&
        write_file(dir + "/archive.zip", archive());
    if (!written) {
        std::cerr << "make_page_fixtures: cannot write the fixtures into " << dir << "\n";
        return 1;
    }
    return 0;
}
