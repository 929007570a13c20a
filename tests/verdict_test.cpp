// Whether a file reads as a picture database, and what is said of it beside its directory: the
// core's words, which the page and framix-export both show.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "database/verdict.h"
#include "not_pictures.h"
#include "pdb_builder.h"

namespace {

using fixture::patterned;

// Records as the tally meets them, in a file of `file_size` bytes: one whose rows end at its
// last byte, one whose rows end a byte past it, one whose size no BMP can hold (its rows, read
// as they are stored, would end far past the file too).
constexpr std::uint64_t file_size = 100000;

framix::picture_header ending_at(std::uint32_t end) {
    framix::picture_header p;
    p.record_offset = end - 2;
    p.width = 16;
    p.height = 1;
    return p;
}
const framix::picture_header fits = ending_at(file_size);
const framix::picture_header past = ending_at(file_size + 1);
const framix::picture_header refused = [] {
    framix::picture_header p;
    p.width = -100;
    p.height = 5;
    return p;
}();

// A file of `size` bytes whose records are `records`, all counted in.
framix::database_tally tallied(const std::vector<framix::picture_header>& records, std::uint64_t size = file_size,
                               const std::string& type_and_creator = "PictVesk") {
    framix::database_tally t;
    t.size = size;
    t.count = static_cast<std::int16_t>(records.size());
    t.type_and_creator = type_and_creator;
    for (std::size_t i = 0; i < records.size(); ++i) framix::tally_record(t, static_cast<int>(i), records[i]);
    return t;
}

std::vector<framix::picture_header> repeated(const framix::picture_header& p, std::size_t n) {
    return std::vector<framix::picture_header>(n, p);
}

std::vector<framix::picture_header> joined(std::initializer_list<std::vector<framix::picture_header>> parts) {
    std::vector<framix::picture_header> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(Verdict, TheRecordCountAndSizeRuleOutAPictureDatabase) {
    struct size_case {
        std::int16_t count;
        std::uint64_t size;
        std::string note;
    };
    const size_case cases[] = {
        {-2, 1000, "This file is not a picture database: its header gives a negative number of records."},
        {-32768, 1000000, "This file is not a picture database: its header gives a negative number of records."},
        {-1, 77, "This file is not a picture database: it has 77 bytes, and a database's header alone takes 78."},
        {-1, 78, "This file is not a picture database: its header gives a negative number of records."},
        {-1, 1, "This file is not a picture database: it has 1 byte, and a database's header alone takes 78."},
        {-1, 0, "This file is empty: it holds no pictures, nor anything else."},
        {40, 397, "This file is not a picture database: a list of its 40 records would take 398 bytes, and the file has 397."},
        {0, 77, "This file is not a picture database: it has 77 bytes, and a database's header alone takes 78."},
        {1, 85, "This file is not a picture database: a list of its 1 records would take 86 bytes, and the file has 85."},
        {40, 398, ""},
        {0, 78, ""},
        {32767, 262214, ""},
    };
    for (const auto& c : cases) {
        framix::database_tally t;
        t.count = c.count;
        t.size = c.size;
        EXPECT_EQ(framix::size_note(t), c.note) << c.count << " in " << c.size;
        EXPECT_EQ(framix::directory_note(t), c.note) << c.count << " in " << c.size;
        EXPECT_EQ(framix::no_picture_database(t), !c.note.empty()) << c.count << " in " << c.size;
    }
}

// More than half of the records refused, or with rows past the end of the file, make a file no
// picture database; half of them do not.
TEST(Verdict, AFileWhoseRecordsMostlyDoNotFitIsNone) {
    const std::pair<std::vector<framix::picture_header>, bool> cases[] = {
        {{fits, fits, past}, false}, {{fits, past}, false},        {{fits, refused}, false},
        {{past, refused, fits}, true}, {{past}, true},             {{refused}, true},
        {{fits}, false},             {{}, false},                  {{refused, past, fits, fits, past}, true},
    };
    for (const auto& [records, unfit] : cases) {
        EXPECT_EQ(framix::no_picture_database(tallied(records)), unfit) << records.size() << " records";
    }
}

// The records of the first part decide; the sentence counts them all.
TEST(Verdict, TheFirstPartDecidesAndTheNoteCountsEveryRecord) {
    const std::size_t part = framix::verdict_records;
    const framix::database_tally unfit_first =
        tallied(joined({repeated(past, part / 2 + 1), repeated(fits, part / 2 - 1), repeated(fits, 4000)}));
    EXPECT_TRUE(framix::no_picture_database(unfit_first));
    const std::string said = framix::directory_note(unfit_first);
    EXPECT_EQ(said.rfind("This file does not look like a picture database: 1025 of its 6048 records", 0), 0u) << said;

    const framix::database_tally fit_first =
        tallied(joined({repeated(fits, part / 2), repeated(past, part / 2), repeated(past, 4000)}));
    EXPECT_FALSE(framix::no_picture_database(fit_first));
    EXPECT_EQ(framix::directory_note(fit_first),
              "The file ends before the rows of pictures 1024, 1025, 1026, 1027, 1028 and 5019 more: what is missing "
              "shows as set bits (black), in the thumbnails and in the saved files.");

    // Until the first part is all counted in, what has been decides.
    framix::database_tally partway = tallied(repeated(past, 3));
    partway.count = 5000;
    EXPECT_TRUE(framix::no_picture_database(partway));
}

TEST(Verdict, OnlyTheNextRecordInOrderCounts) {
    framix::database_tally t = tallied({fits});
    framix::tally_record(t, 0, past);  // the same record again
    framix::tally_record(t, 2, past);  // one skipped
    EXPECT_EQ(t.records, 1);
    EXPECT_FALSE(framix::no_picture_database(t));
    EXPECT_EQ(framix::directory_note(t), "");
    framix::tally_record(t, 1, past);
    framix::tally_record(t, 2, past);
    EXPECT_TRUE(framix::no_picture_database(t));
}

TEST(Verdict, NamesThePicturesWhoseRowsTheFileEndsBeforeFiveAtTheMost) {
    const std::string tail = ": what is missing shows as set bits (black), in the thumbnails and in the saved files.";
    const std::pair<std::vector<framix::picture_header>, std::string> cases[] = {
        {{fits}, ""},
        {{}, ""},
        // A record refused for its size is said so with its entry, not here.
        {{fits, fits, refused}, ""},
        {{fits, fits, fits, past}, "The file ends before the rows of picture 3" + tail},
        {joined({{fits}, repeated(past, 5), repeated(fits, 5)}),
         "The file ends before the rows of pictures 1, 2, 3, 4, 5" + tail},
        {joined({{fits}, repeated(past, 6), repeated(fits, 6)}),
         "The file ends before the rows of pictures 1, 2, 3, 4, 5 and 1 more" + tail},
    };
    for (const auto& [records, note] : cases) {
        const framix::database_tally t = tallied(records);
        EXPECT_FALSE(framix::no_picture_database(t)) << note;
        EXPECT_EQ(framix::directory_note(t), note) << records.size() << " records";
    }
}

TEST(Verdict, NamesTheTypeAndCreatorInPrintableAsciiAndHexadecimal) {
    EXPECT_EQ(framix::directory_note(tallied({past, refused, fits}, file_size, "DATAaddr")),
              "This file does not look like a picture database: 2 of its 3 records do not fit as pictures (their "
              "sizes cannot be, or their rows would lie past the end of the file). Its header names the type "
              "\u201c" "DATA\u201d and the creator \u201c" "addr\u201d.");
    const std::string note = framix::directory_note(tallied({past}, file_size, std::string("\x20\x7e\x7f\x1f\x00\xff", 6)));
    EXPECT_NE(note.find("the type \u201c ~\\x7f\\x1f\u201d and the creator \u201c\\x00\\xff\u201d."), std::string::npos)
        << note;
}

// The header's codes as the file holds them, any bytes: fewer in a shorter file, none past its end;
// and its first bytes, which name a file of another kind.
TEST(Verdict, ReadsTheTypeAndCreatorThatTheFileHolds) {
    const std::string codes("DA\0A\xFFmem", 8);
    std::string header(70, '\0');
    header.replace(60, 8, codes);
    for (const std::size_t length : {70, 68, 64, 63, 60}) {
        std::stringbuf file(header.substr(0, length), std::ios::in | std::ios::binary);
        framix::db_stream db = framix::open_db_stream(file);
        const framix::database_tally t = framix::start_tally(db, length);
        EXPECT_EQ(t.type_and_creator, codes.substr(0, length - 60)) << length;
        // Its first bytes too, zeros among them, eight of them however long the file.
        EXPECT_EQ(t.first_bytes, std::string(8, '\0')) << length;
        EXPECT_EQ(t.size, length);
    }
}

// A file of another kind that a user keeps beside the database is named by its kind, whether its
// size or its records rule it out; a database whose name, its first bytes, starts as one of
// those kinds does is still a database.
TEST(Verdict, NamesTheKindOfAFileThatIsNoDatabase) {
    const auto file_of = [](std::string start, std::size_t size) {
        start.resize(size, '\x5A');
        return start;
    };
    const std::pair<std::string, std::string> cases[] = {
        {file_of("\xFF\xD8\xFF\xE0", 5000), "a JPEG picture"},
        {file_of("\x89PNG\r\n\x1A\n", 300), "a PNG picture"},
        {file_of("GIF87a", 40), "a GIF picture"},
        {file_of("GIF89a", 4000000), "a GIF picture"},
        {file_of("BM", 1000), "a BMP picture"},
        {file_of("PK\x03\x04", 100), "a zip archive"},
        {file_of(std::string("PK\x05\x06", 4), 22), "a zip archive"},
        {file_of("%PDF-1.4", 100000), "a PDF document"},
        {fixture::memo_database(), ""},
    };
    for (const auto& [bytes, kind] : cases) {
        std::stringbuf file(bytes, std::ios::in | std::ios::binary);
        framix::db_stream db = framix::open_db_stream(file);
        const framix::database_verdict verdict = framix::judge_database(db, bytes.size());
        EXPECT_FALSE(verdict.picture_database) << kind;
        if (!kind.empty()) EXPECT_EQ(verdict.why, "This file is not a picture database: it is " + kind + ".");
        else EXPECT_EQ(verdict.why.find("it is a"), std::string::npos) << verdict.why;
    }
    for (const std::string title : {"BMPs", "GIF89a drawings", "%PDF-like", "PK"}) {
        const std::string database = fixture::make_database({patterned("One", 16, 2)}, title);
        std::stringbuf file(database, std::ios::in | std::ios::binary);
        framix::db_stream db = framix::open_db_stream(file);
        EXPECT_TRUE(framix::judge_database(db, database.size()).picture_database) << title;
    }
    EXPECT_EQ(framix::kind_by_first_bytes("GIF8"), "");
    for (const std::size_t length : {0, 3, 8}) {
        const std::string bytes = std::string("\xFF\xD8\xFF\xE0\0\x10JF", 8).substr(0, length);
        std::stringbuf file(bytes, std::ios::in | std::ios::binary);
        framix::db_stream db = framix::open_db_stream(file);
        EXPECT_EQ(framix::start_tally(db, length).first_bytes, bytes) << length;
    }
    EXPECT_EQ(framix::kind_by_first_bytes(""), "");
}

// The whole verdict on the bytes of whole files, each as a user meets it.
TEST(Verdict, JudgesWholeFiles) {
    const std::string unfit_words =
        " records do not fit as pictures (their sizes cannot be, or their rows would lie past the end of the file). "
        "Its header names the type \u201c";
    std::string cut_short = fixture::make_database(
        {patterned("Whole", 160, 160), patterned("Whole too", 160, 160), patterned("Cut", 160, 160)});
    cut_short.resize(cut_short.size() - 100);
    const std::pair<std::string, std::string> cases[] = {
        {fixture::make_database({patterned("One", 16, 2), patterned("Two", 160, 160), patterned("", 0, 0)}), ""},
        {fixture::make_database({}), ""},
        {cut_short, ""},
        {fixture::text_file(),
         "This file is not a picture database: a list of its 29281 records would take 234326 bytes, and the file has "
         "26169."},
        {fixture::claims_file(),
         "This file is not a picture database: a list of its 32767 records would take 262214 bytes, and the file has "
         "200."},
        {fixture::memo_database(),
         "This file does not look like a picture database: 40 of its 40" + unfit_words + "DATA\u201d and the creator "
         "\u201cmemo\u201d."},
        {fixture::terabytes_file(),
         "This file does not look like a picture database: 32767 of its 32767" + unfit_words +
             "Pict\u201d and the creator \u201cVesk\u201d."},
        {std::string(), "This file is empty: it holds no pictures, nor anything else."},
    };
    for (const auto& [bytes, why] : cases) {
        std::stringbuf file(bytes, std::ios::in | std::ios::binary);
        framix::db_stream db = framix::open_db_stream(file);
        const framix::database_verdict verdict = framix::judge_database(db, bytes.size());
        EXPECT_EQ(verdict.picture_database, why.empty()) << why;
        EXPECT_EQ(verdict.why, why);
    }
}

}  // namespace
