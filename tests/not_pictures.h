// Files that are no picture database, which the database's rules still read as thousands of
// pictures, some of them gigabytes each: what a user meets among a backup's other files.
#pragma once

#include <cstdint>
#include <string>

#include "pdb_builder.h"

namespace fixture {

// A text of 26 KB, such as a README: bytes 76 and 77 ("ra") read as a record count of 29281.
inline std::string text_file() {
    const std::string paragraph =
        "Framix rescues drawings from the picture database of VeskPaint, a paint program for the USR "
        "PalmPilot. The pictures live in a Palm OS database, which the utility reads as a PDB file.\n";
    std::string text;
    while (text.size() < 26000) text += paragraph;
    return text;
}

// A memo database: type "DATA", creator "memo", 40 records of text. Read as picture headers,
// each record claims a picture of thousands of pixels a side, its rows far past the end.
inline std::string memo_database() {
    const int count = 40;
    std::string db(header_size + entry_size * count + 2, '\0');
    db.replace(0, 9, "MemoDB\0\0\0", 9);
    db.replace(60, 8, "DATAmemo");
    put_be16(db, 76, count);
    for (int i = 0; i < count; ++i) {
        put_be32(db, header_size + entry_size * i, static_cast<std::uint32_t>(db.size()));
        db += "Memo " + std::to_string(i) + ": telephone the shop about the new stylus, then write the letter to the "
              "bank and pay the bill before Friday.\n";
        db.push_back('\0');
    }
    return db;
}

// 200 bytes of a header that claims 32767 records: far too short for their record list.
inline std::string claims_file() {
    std::string bytes(200, '\0');
    put_be16(bytes, 76, 32767);
    return bytes;
}

// A file of 256 KB whose header says "PictVesk" and whose 32767 records are one record of
// 32767 x 32767 pixels: 4.4 TB of BMPs, whose rows the file holds none of.
inline std::string terabytes_file() {
    const std::size_t count = 32767;
    const std::size_t record = header_size + entry_size * count + 2;
    std::string db(record + record_header_size, '\0');
    db.replace(0, 8, "VeskPics");
    db.replace(60, 8, "PictVesk");
    put_be16(db, 76, static_cast<std::uint16_t>(count));
    for (std::size_t i = 0; i < count; ++i) put_be32(db, header_size + entry_size * i, static_cast<std::uint32_t>(record));
    put_be32(db, record + 8, record_header_size);              // the rows just after the header
    put_be32(db, record + 12, 32767u * 4096u);                // their size
    put_be16(db, record + 22, 32767);
    put_be16(db, record + 24, 32767);
    return db;
}

}  // namespace fixture
