// Whether a file reads as a picture database, and the one sentence said of it beside its
// directory. Every front end asks this and shows its words as they are: a file of any other kind
// read by the database's rules claims thousands of pictures, each up to 32767 x 32767, which
// nothing should write out unasked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database.h"

namespace framix {

// The records that decide, the directory's first part: a file whose first records mostly do not
// fit as pictures is no picture database. The page lists its directory in parts of this many, so
// that it knows with the first part.
inline constexpr int verdict_records = 2048;

// What the file's record count, size and records say of it, gathered as its directory is read
// from picture 0 on. The header's type and creator (bytes 60 to 67, fewer in a shorter file) name
// the kind of database a file whose records do not fit is; its first bytes (up to 8) name the
// kind of file one that is no database at all is, where they are those of a picture, an archive
// or a document that people keep beside their databases.
struct database_tally {
    std::uint64_t size = 0;
    std::int16_t count = 0;
    std::string type_and_creator;
    std::string first_bytes;
    int records = 0;
    int unfit = 0;
    int unfit_in_first_part = 0;
    int cut = 0;
    std::vector<int> first_cut;
};

// Reads the record count and the header's type and creator afresh, for a file of `size` bytes.
database_tally start_tally(db_stream& db, std::uint64_t size);

// Counts in the record of picture `index`, with header `p`: only the next one in order counts,
// so that a part read twice does not count twice.
void tally_record(database_tally& tally, int index, const picture_header& p);

// The kind of file that `first_bytes` start, said as the notes say it ("a JPEG picture"); empty
// for any other start. Only a file that is no picture database is named so: a database's name,
// its first bytes, may begin with anything.
std::string_view kind_by_first_bytes(std::string_view first_bytes);

// Why the record count and the file's size rule out a picture database; empty when they do not.
std::string size_note(const database_tally& tally);

// Whether the file is no picture database: by its record count and size, or by the records of
// its first part, once they are counted in.
bool no_picture_database(const database_tally& tally);

// The sentence said of the file beside its directory, once every record is counted in: why it is
// no picture database, or which pictures' rows it ends before; empty when neither.
std::string directory_note(const database_tally& tally);

// The verdict on a whole file of `size` bytes: whether it is a picture database and, when not,
// the sentence why. It reads the records of the first part, and the rest only to count them into
// the sentence of a file that is none.
struct database_verdict {
    bool picture_database = true;
    std::string why;
};
database_verdict judge_database(db_stream& db, std::uint64_t size);

}  // namespace framix
