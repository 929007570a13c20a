// The zip writer read back field by field, its deflated data inflated by zlib: both headers of
// each entry agree, the checks and sizes are those of the data, ZIP64 comes where a field would
// overflow, and the same entries make the same bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "zip/zip.h"

namespace {

using bytes = std::vector<std::uint8_t>;
using framix::zip_method;

constexpr std::uint64_t full_32 = 0xFFFFFFFF;
constexpr std::uint16_t expected_flags = 0x0808;
constexpr std::uint32_t regular_file_0644 = 0100644u << 16;

std::uint64_t le_at(const bytes& z, std::uint64_t at, int size) {
    std::uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | z.at(static_cast<std::size_t>(at) + static_cast<std::size_t>(i));
    return v;
}

// One entry as its central header tells it, sizes and offset taken from ZIP64's field where
// their own say so.
struct central_entry {
    std::string name;
    std::uint16_t made_by = 0;
    std::uint16_t needed = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t dos = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint32_t external = 0;
    std::uint64_t offset = 0;
    bool zip64_extra = false;
    std::uint32_t unix_time = 0;
};

struct read_zip {
    std::vector<central_entry> entries;
    bool zip64_end = false;
    std::uint16_t end_count = 0;
};

// The extra fields of a header: ZIP64's (sizes, offset in order, each where its field is full)
// and the extended timestamp.
void read_extra(const bytes& z, std::uint64_t at, std::uint64_t length, central_entry& e, bool full_size,
                bool full_compressed, bool full_offset) {
    for (std::uint64_t p = at; p < at + length;) {
        const auto id = le_at(z, p, 2);
        const auto size = le_at(z, p + 2, 2);
        std::uint64_t v = p + 4;
        if (id == 0x0001) {
            e.zip64_extra = true;
            if (full_size) e.size = le_at(z, v, 8), v += 8;
            if (full_compressed) e.compressed = le_at(z, v, 8), v += 8;
            if (full_offset) e.offset = le_at(z, v, 8), v += 8;
            EXPECT_EQ(v, p + 4 + size) << "a ZIP64 field of no more than is needed";
        } else if (id == 0x5455) {
            EXPECT_EQ(size, 5u);
            EXPECT_EQ(z.at(v), 1);
            e.unix_time = static_cast<std::uint32_t>(le_at(z, v + 1, 4));
        } else {
            ADD_FAILURE() << "unknown extra field " << id;
        }
        p += 4 + size;
    }
}

read_zip read_central_directory(const bytes& z) {
    read_zip r;
    const std::uint64_t end = z.size() - 22;
    EXPECT_EQ(le_at(z, end, 4), 0x06054b50u);
    r.end_count = static_cast<std::uint16_t>(le_at(z, end + 10, 2));
    std::uint64_t count = r.end_count;
    std::uint64_t directory_size = le_at(z, end + 12, 4);
    std::uint64_t directory = le_at(z, end + 16, 4);
    if (end >= 20 && le_at(z, end - 20, 4) == 0x07064b50) {
        r.zip64_end = true;
        const std::uint64_t record = le_at(z, end - 12, 8);
        EXPECT_EQ(le_at(z, record, 4), 0x06064b50u);
        EXPECT_EQ(le_at(z, record + 4, 8), 44u);
        EXPECT_EQ(le_at(z, record + 24, 8), le_at(z, record + 32, 8));
        count = le_at(z, record + 32, 8);
        directory_size = le_at(z, record + 40, 8);
        directory = le_at(z, record + 48, 8);
        EXPECT_EQ(record, directory + directory_size) << "the ZIP64 end record right after the directory";
    } else {
        EXPECT_EQ(end, directory + directory_size);
    }
    std::uint64_t p = directory;
    for (std::uint64_t i = 0; i < count; ++i) {
        EXPECT_EQ(le_at(z, p, 4), 0x02014b50u);
        central_entry e;
        e.made_by = static_cast<std::uint16_t>(le_at(z, p + 4, 2));
        e.needed = static_cast<std::uint16_t>(le_at(z, p + 6, 2));
        e.flags = static_cast<std::uint16_t>(le_at(z, p + 8, 2));
        e.method = static_cast<std::uint16_t>(le_at(z, p + 10, 2));
        e.dos = static_cast<std::uint32_t>(le_at(z, p + 12, 4));
        e.crc = static_cast<std::uint32_t>(le_at(z, p + 16, 4));
        e.compressed = le_at(z, p + 20, 4);
        e.size = le_at(z, p + 24, 4);
        const auto name_length = le_at(z, p + 28, 2);
        const auto extra_length = le_at(z, p + 30, 2);
        const auto comment_length = le_at(z, p + 32, 2);
        e.external = static_cast<std::uint32_t>(le_at(z, p + 38, 4));
        e.offset = le_at(z, p + 42, 4);
        e.name.assign(z.begin() + static_cast<std::ptrdiff_t>(p + 46),
                      z.begin() + static_cast<std::ptrdiff_t>(p + 46 + name_length));
        read_extra(z, p + 46 + name_length, extra_length, e, e.size == full_32, e.compressed == full_32,
                   e.offset == full_32);
        r.entries.push_back(e);
        p += 46 + name_length + extra_length + comment_length;
    }
    EXPECT_EQ(p, directory + directory_size);
    return r;
}

bytes inflated(const bytes& z, std::uint64_t at, std::uint64_t length) {
    z_stream s{};
    EXPECT_EQ(inflateInit2(&s, -15), Z_OK);
    bytes out(1 << 16);
    bytes all;
    s.next_in = const_cast<Bytef*>(z.data() + at);
    s.avail_in = static_cast<uInt>(length);
    int status = Z_OK;
    while (status == Z_OK) {
        s.next_out = out.data();
        s.avail_out = static_cast<uInt>(out.size());
        status = inflate(&s, Z_NO_FLUSH);
        all.insert(all.end(), out.begin(), out.end() - s.avail_out);
    }
    EXPECT_EQ(status, Z_STREAM_END);
    EXPECT_EQ(s.avail_in, 0u) << "the deflated stream ends where the entry's data does";
    inflateEnd(&s);
    return all;
}

// Each entry's local header, data and descriptor checked against its central header; gives
// each entry's data as read back.
std::vector<bytes> entries_read_back(const bytes& z, const read_zip& r, std::uint64_t zip64_size = full_32) {
    std::vector<bytes> data;
    for (const central_entry& e : r.entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(le_at(z, e.offset, 4), 0x04034b50u);
        EXPECT_EQ(le_at(z, e.offset + 6, 2), e.flags) << "the same flags in both headers";
        EXPECT_EQ(le_at(z, e.offset + 8, 2), e.method);
        EXPECT_EQ(le_at(z, e.offset + 10, 4), e.dos);
        const auto name_length = le_at(z, e.offset + 26, 2);
        const auto extra_length = le_at(z, e.offset + 28, 2);
        EXPECT_EQ(std::string(z.begin() + static_cast<std::ptrdiff_t>(e.offset + 30),
                              z.begin() + static_cast<std::ptrdiff_t>(e.offset + 30 + name_length)),
                  e.name);
        central_entry local;
        read_extra(z, e.offset + 30 + name_length, extra_length, local, false, false, false);
        EXPECT_EQ(local.unix_time, e.unix_time);
        const std::uint64_t start = e.offset + 30 + name_length + extra_length;
        const std::uint64_t descriptor = start + e.compressed;
        EXPECT_EQ(le_at(z, descriptor, 4), 0x08074b50u);
        EXPECT_EQ(le_at(z, descriptor + 4, 4), e.crc);
        const int field = e.compressed >= zip64_size || e.size >= zip64_size ? 8 : 4;
        EXPECT_EQ(le_at(z, descriptor + 8, field), e.compressed);
        EXPECT_EQ(le_at(z, descriptor + 8 + static_cast<std::uint64_t>(field), field), e.size);
        bytes d = e.method == 8 ? inflated(z, start, e.compressed)
                                : bytes(z.begin() + static_cast<std::ptrdiff_t>(start),
                                        z.begin() + static_cast<std::ptrdiff_t>(descriptor));
        EXPECT_EQ(d.size(), e.size);
        EXPECT_EQ(crc32(0, d.data(), static_cast<uInt>(d.size())), e.crc);
        data.push_back(std::move(d));
    }
    return data;
}

struct given_entry {
    std::string name;
    zip_method method;
    bytes data;
};

// Rows of a drawing, as a BMP holds them, and bytes that no deflate shortens.
bytes drawing(std::size_t size) {
    bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i % 20 < 12 ? 0xFF : i / 20 % 7 * 17);
    return b;
}
bytes noise(std::size_t size) {
    std::mt19937 random(7);
    bytes b(size);
    for (std::uint8_t& c : b) c = static_cast<std::uint8_t>(random());
    return b;
}

constexpr std::int64_t a_modification = 1700000001;  // 2023-11-14 22:13:21 UTC

// The zip of `entries`, each written in pieces of `piece` bytes.
bytes zip_of(const std::vector<given_entry>& entries, framix::zip_writer& z, std::size_t piece = 5000) {
    bytes out;
    z.output = [&out](std::span<const std::uint8_t> b) {
        out.insert(out.end(), b.begin(), b.end());
        return true;
    };
    for (const given_entry& e : entries) {
        framix::zip_begin_entry(z, e.name, e.method, a_modification);
        for (std::size_t at = 0; at < e.data.size(); at += piece)
            framix::zip_entry_data(z, std::span(e.data).subspan(at, std::min(piece, e.data.size() - at)));
        framix::zip_end_entry(z);
    }
    EXPECT_TRUE(framix::zip_end(z));
    return out;
}

const std::vector<given_entry> pictures = {
    {"VeskPics/0-Kitten.bmp", zip_method::deflated, drawing(300000)},
    {"VeskPics/1-café.png", zip_method::stored, noise(70000)},
    {"VeskPics/2-.bmp", zip_method::deflated, {}},
    {"VeskPics/3-.png", zip_method::stored, {}},
    {"ネコ/0-猫の絵.bmp", zip_method::deflated, noise(100000)},
};

TEST(Zip, EachEntryHoldsItsDataWithTheSameFlagsInBothHeadersMadeOnUnix) {
    framix::zip_writer z;
    const bytes zip = zip_of(pictures, z);
    const read_zip r = read_central_directory(zip);
    EXPECT_FALSE(r.zip64_end);
    EXPECT_EQ(r.end_count, pictures.size());
    ASSERT_EQ(r.entries.size(), pictures.size());
    const std::vector<bytes> data = entries_read_back(zip, r);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(pictures[i].name);
        const central_entry& e = r.entries[i];
        EXPECT_EQ(e.name, pictures[i].name);
        EXPECT_EQ(e.method, static_cast<std::uint16_t>(pictures[i].method));
        EXPECT_EQ(e.flags, expected_flags);
        EXPECT_EQ(e.made_by >> 8, 3) << "made on Unix";
        EXPECT_EQ(e.needed, 20);
        EXPECT_EQ(e.external, regular_file_0644);
        EXPECT_FALSE(e.zip64_extra);
        EXPECT_EQ(e.unix_time, a_modification);
        EXPECT_EQ(e.dos, framix::dos_date_time(a_modification));
        EXPECT_EQ(data[i], pictures[i].data);
    }
    EXPECT_LT(r.entries[0].compressed, r.entries[0].size / 4) << "a drawing is deflated";
}

TEST(Zip, TheSameEntriesMakeTheSameBytesInAnyPieces) {
    framix::zip_writer one;
    framix::zip_writer other;
    const bytes first = zip_of(pictures, one, 5000);
    EXPECT_EQ(zip_of(pictures, other, 1 << 20), first);
    // A writer used once before deflates the same (its deflater reaches nothing of an old zip).
    framix::zip_writer again;
    zip_of(pictures, again);
    again = framix::zip_writer{};
    EXPECT_EQ(zip_of(pictures, again, 777), first);
}

TEST(Zip, AnEntryWrittenThroughItsStreamBuffer) {
    bytes out;
    framix::zip_writer z;
    z.output = [&out](std::span<const std::uint8_t> b) {
        out.insert(out.end(), b.begin(), b.end());
        return true;
    };
    const bytes data = drawing(200000);
    framix::zip_begin_entry(z, "a.bmp", zip_method::deflated, a_modification);
    {
        framix::zip_entry_buffer buffer(z);
        std::ostream o(&buffer);
        for (std::uint8_t c : data) o.put(static_cast<char>(c));
        o.flush();
        EXPECT_TRUE(o);
    }
    ASSERT_TRUE(framix::zip_end(z));
    const read_zip r = read_central_directory(out);
    EXPECT_EQ(entries_read_back(out, r), std::vector<bytes>{data});
}

// ZIP64 where a field would be full, found with the thresholds lowered: the sizes and offsets of
// an entry from `zip64_size`, the count of entries from `zip64_entries`.
struct zip64_case {
    const char* what;
    std::uint64_t zip64_size;
    std::uint64_t zip64_entries;
    std::size_t entries;
    std::size_t entry_size;
    bool zip64_end;
    std::vector<bool> zip64_extra;  // for each entry
};

class Zip64 : public testing::TestWithParam<zip64_case> {};

TEST_P(Zip64, FieldsThatWouldBeFullAreInZip64sRecords) {
    const zip64_case& c = GetParam();
    std::vector<given_entry> entries;
    for (std::size_t i = 0; i < c.entries; ++i)
        entries.push_back({std::to_string(i) + ".png", zip_method::stored, noise(c.entry_size)});
    framix::zip_writer z;
    z.zip64_size = c.zip64_size;
    z.zip64_entries = c.zip64_entries;
    const bytes zip = zip_of(entries, z);
    const read_zip r = read_central_directory(zip);
    EXPECT_EQ(r.zip64_end, c.zip64_end);
    EXPECT_EQ(r.end_count, c.entries >= c.zip64_entries ? 0xFFFF : c.entries);
    ASSERT_EQ(r.entries.size(), c.entries);
    const std::vector<bytes> data = entries_read_back(zip, r, c.zip64_size);
    for (std::size_t i = 0; i < c.entries; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.entries[i].zip64_extra, c.zip64_extra[i]);
        EXPECT_EQ(r.entries[i].needed, c.zip64_extra[i] ? 45 : 20);
        EXPECT_EQ(r.entries[i].flags, expected_flags);
        EXPECT_EQ(data[i], entries[i].data);
    }
}

// Each entry of these is 30 + 5 + 9 bytes of header, its data and 16 bytes of descriptor: the
// directory of one entry of 100 bytes starts at 160.
INSTANTIATE_TEST_SUITE_P(Thresholds, Zip64, testing::Values(
    zip64_case{"none", full_32, 0xFFFF, 3, 100, false, {false, false, false}},
    zip64_case{"entries one short", full_32, 4, 3, 100, false, {false, false, false}},
    zip64_case{"entries at the threshold", full_32, 3, 3, 100, true, {false, false, false}},
    zip64_case{"sizes at the threshold", 100, 0xFFFF, 1, 100, true, {true}},
    zip64_case{"sizes one short, the offset past", 101, 0xFFFF, 2, 100, true, {false, true}},
    zip64_case{"the directory offset only", 160, 0xFFFF, 1, 100, true, {false}}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name) if (c == ' ' || c == ',') c = '_';
        return name;
    });

TEST(Zip, AnOutputThatFailsEndsTheZipAsFailedAndIsNotCalledAgain) {
    int calls = 0;
    framix::zip_writer z;
    z.output = [&calls](std::span<const std::uint8_t>) {
        ++calls;
        return false;
    };
    framix::zip_begin_entry(z, "0.png", zip_method::stored, 0);
    const bytes data = noise(200000);
    framix::zip_entry_data(z, data);
    framix::zip_entry_data(z, data);
    EXPECT_FALSE(framix::zip_end(z));
    EXPECT_EQ(calls, 1);
}

struct dos_case {
    std::int64_t seconds;
    unsigned year, month, day, hour, minute, second;
};

TEST(Zip, DosTimesInUtcWithinTheirRange) {
    const dos_case cases[] = {
        {1700000001, 2023, 11, 14, 22, 13, 20},  // odd seconds down to the step of two
        {1700000000, 2023, 11, 14, 22, 13, 20},
        {315532800, 1980, 1, 1, 0, 0, 0},
        {951782400, 2000, 2, 29, 0, 0, 0},   // a leap day
        {4354819199, 2107, 12, 31, 23, 59, 58},  // the last
        {0, 1980, 1, 1, 0, 0, 0},             // before 1980: its first second
        {-1, 1980, 1, 1, 0, 0, 0},
        {315532799, 1980, 1, 1, 0, 0, 0},
        {4354819200, 2107, 12, 31, 23, 59, 58},  // after 2107: its last
    };
    for (const dos_case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::uint32_t expected = ((c.year - 1980) << 9 | c.month << 5 | c.day) << 16 |
                                       (c.hour << 11 | c.minute << 5 | c.second / 2);
        EXPECT_EQ(framix::dos_date_time(c.seconds), expected);
    }
}

}  // namespace
