// The zip container around the pictures: each entry streamed as it is made (a local header, its
// data, a data descriptor with its check and sizes), then the central directory and the end
// records, all to one output. Only the central directory's few numbers and name of each entry
// are kept until the end; no entry and no part of the zip is ever held whole.
//
// Every entry has the same general-purpose flags in both its headers: a data descriptor follows
// its data (bit 3), its name is UTF-8 (bit 11). The zip says it was made on Unix, each entry a
// regular file (0644), so that tools take the names as UTF-8 and extract them as they are.
// Entries are dated by the caller (the database file's modification time), in UTC, as a DOS time
// and as an extended timestamp (exact seconds); so the same database makes the same zip, byte
// for byte, in any place and time zone. ZIP64 records are written where they are needed:
// an entry's sizes or offset at 4 GiB or more, or 65,535 entries or more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "deflate/deflate.h"

namespace framix {

// Where the zip's bytes go, in order; false when they could not be taken, after which the zip
// writes nothing more.
using zip_output = std::function<bool(std::span<const std::uint8_t> bytes)>;

// How an entry's bytes are kept: deflated (a BMP), or stored as they are (a PNG, whose image
// data is deflated already).
enum class zip_method : std::uint16_t { stored = 0, deflated = 8 };

// What the central directory says of an entry, kept from its start to the zip's end.
struct zip_record {
    std::string name;
    zip_method method = zip_method::stored;
    std::int64_t modified = 0;  // seconds since 1970 UTC
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;  // of its local header
};

struct zip_writer {
    zip_output output;
    // Sizes and offsets from which a field of 32 bits holds no more, and entry counts from which
    // one of 16 bits does not: ZIP64 then. Tests lower them, to get there without 4 GiB.
    std::uint64_t zip64_size = 0xFFFFFFFF;
    std::uint64_t zip64_entries = 0xFFFF;

    std::uint64_t written = 0;  // bytes handed to `output` and waiting in `pending`
    bool failed = false;
    bool entry_open = false;
    std::vector<zip_record> records;
    // Bytes gathered before they go to `output`, so that it is called for pieces of some size.
    std::vector<std::uint8_t> pending;
    // The deflater of the deflated entries, one stream after another, and what it gave.
    deflater deflate;
    std::vector<std::uint8_t> deflated;
};

// Starts an entry `name` (UTF-8, '/' between folders), dated `modified` (seconds since 1970,
// UTC); an entry still open is ended first.
void zip_begin_entry(zip_writer& z, std::string_view name, zip_method method, std::int64_t modified);

// The next bytes of the open entry, as they are (the zip deflates or stores them).
void zip_entry_data(zip_writer& z, std::span<const std::uint8_t> bytes);

// Ends the open entry: the rest of its deflated data, then its data descriptor.
void zip_end_entry(zip_writer& z);

// Ends the zip: the open entry, the central directory and the end records (with ZIP64's where
// needed); the last bytes go to the output. False when any byte of the zip could not be given.
bool zip_end(zip_writer& z);

// The DOS time (high 16 bits: the date) of `seconds` since 1970 in UTC; a time before 1980 as
// 1980's first second, one after 2107 as its last two-second step.
std::uint32_t dos_date_time(std::int64_t seconds);

// The open entry as a stream buffer, for the core's writers of BMPs and PNGs: what they write
// goes to the entry a buffer at a time.
class zip_entry_buffer : public std::streambuf {
public:
    explicit zip_entry_buffer(zip_writer& z);

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    void hand_over();
    zip_writer& zip_;
    std::vector<char> buffer_;
};

}  // namespace framix
