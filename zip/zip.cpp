#include "zip.h"

#include <algorithm>
#include <limits>

namespace framix {
namespace {

constexpr std::uint32_t local_header_signature = 0x04034b50;
constexpr std::uint32_t data_descriptor_signature = 0x08074b50;
constexpr std::uint32_t central_header_signature = 0x02014b50;
constexpr std::uint32_t zip64_end_signature = 0x06064b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::uint32_t end_signature = 0x06054b50;

// Version 2.0 reads deflate and data descriptors; 4.5 is needed for ZIP64's fields.
constexpr std::uint16_t version_plain = 20;
constexpr std::uint16_t version_zip64 = 45;
// The upper byte of "version made by": the system whose attributes the entries carry (3, Unix).
constexpr std::uint16_t made_on_unix = 3 << 8;
constexpr std::uint16_t version_made_by = made_on_unix | version_zip64;

constexpr std::uint16_t flag_data_descriptor = 1 << 3;
constexpr std::uint16_t flag_utf8_name = 1 << 11;
constexpr std::uint16_t entry_flags = flag_data_descriptor | flag_utf8_name;

// A regular file that its owner writes and everyone reads (S_IFREG | 0644), in the upper half of
// the external attributes, where Unix tools look for it.
constexpr std::uint32_t regular_file_mode = 0100644;
constexpr std::uint32_t external_attributes = regular_file_mode << 16;

constexpr std::uint16_t zip64_extra_id = 0x0001;
constexpr std::uint16_t timestamp_extra_id = 0x5455;
constexpr std::uint8_t timestamp_has_modification = 1;
constexpr std::uint16_t timestamp_extra_size = 5;

// A field of 32 or 16 bits that says "see the ZIP64 record".
constexpr std::uint32_t in_zip64_32 = 0xFFFFFFFF;
constexpr std::uint16_t in_zip64_16 = 0xFFFF;

constexpr std::uint64_t zip64_end_record_size = 44;  // what follows the record's size field

// The output is called with pieces of this much or more, but at the end.
constexpr std::size_t pending_size = 64 * 1024;
constexpr std::size_t entry_buffer_size = 64 * 1024;

// The DOS time's range: 1980 to 2107, in steps of two seconds.
constexpr int dos_first_year = 1980;
constexpr int dos_last_year = 2107;
constexpr std::int64_t seconds_per_day = 86400;

void flush_pending(zip_writer& z) {
    if (z.pending.empty()) return;
    if (!z.failed && z.output && !z.output(z.pending)) z.failed = true;
    z.pending.clear();
}

void put_bytes(zip_writer& z, std::span<const std::uint8_t> bytes) {
    z.written += bytes.size();
    if (z.failed) return;
    if (z.pending.size() + bytes.size() > pending_size) flush_pending(z);
    if (bytes.size() >= pending_size) {
        if (!z.failed && z.output && !z.output(bytes)) z.failed = true;
        return;
    }
    z.pending.insert(z.pending.end(), bytes.begin(), bytes.end());
}

// Little-endian fields, gathered in a header before it is put.
void le(std::vector<std::uint8_t>& to, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) to.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void le16(std::vector<std::uint8_t>& to, std::uint64_t value) { le(to, value, 2); }
void le32(std::vector<std::uint8_t>& to, std::uint64_t value) { le(to, value, 4); }
void le64(std::vector<std::uint8_t>& to, std::uint64_t value) { le(to, value, 8); }

void put_text(std::vector<std::uint8_t>& to, std::string_view text) { to.insert(to.end(), text.begin(), text.end()); }

// The extended timestamp's modification time: seconds in 32 bits, signed, as Info-ZIP reads them.
std::uint32_t unix_time_32(std::int64_t seconds) {
    const std::int64_t clamped = std::clamp<std::int64_t>(seconds, std::numeric_limits<std::int32_t>::min(),
                                                          std::numeric_limits<std::int32_t>::max());
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(clamped));
}

void timestamp_extra(std::vector<std::uint8_t>& to, std::int64_t modified) {
    le16(to, timestamp_extra_id);
    le16(to, timestamp_extra_size);
    to.push_back(timestamp_has_modification);
    le32(to, unix_time_32(modified));
}

// The year, month and day of a day counted from 1970-01-01 (the proleptic Gregorian calendar).
struct civil_date {
    std::int64_t year;
    int month;
    int day;
};
civil_date civil_from_days(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t of_era = days - era * 146097;
    const std::int64_t year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    const std::int64_t day_of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
    const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool is_zip64_size(const zip_writer& z, std::uint64_t value) { return value >= z.zip64_size; }

std::uint32_t field_32(const zip_writer& z, std::uint64_t value) {
    return is_zip64_size(z, value) ? in_zip64_32 : static_cast<std::uint32_t>(value);
}

// The ZIP64 extra field of a central header: the sizes and offset that their own fields do not
// hold, in this order; empty when they all fit.
std::vector<std::uint8_t> zip64_extra(const zip_writer& z, const zip_record& r) {
    std::vector<std::uint8_t> values;
    if (is_zip64_size(z, r.size)) le64(values, r.size);
    if (is_zip64_size(z, r.compressed)) le64(values, r.compressed);
    if (is_zip64_size(z, r.offset)) le64(values, r.offset);
    if (values.empty()) return values;
    std::vector<std::uint8_t> extra;
    le16(extra, zip64_extra_id);
    le16(extra, values.size());
    extra.insert(extra.end(), values.begin(), values.end());
    return extra;
}

void put_local_header(zip_writer& z, const zip_record& r) {
    std::vector<std::uint8_t> h;
    const std::uint32_t dos = dos_date_time(r.modified);
    le32(h, local_header_signature);
    le16(h, version_plain);
    le16(h, entry_flags);
    le16(h, static_cast<std::uint16_t>(r.method));
    le32(h, dos);
    // The check and sizes follow the data, in its descriptor.
    le32(h, 0);
    le32(h, 0);
    le32(h, 0);
    le16(h, r.name.size());
    le16(h, 4 + timestamp_extra_size);
    put_text(h, r.name);
    timestamp_extra(h, r.modified);
    put_bytes(z, h);
}

// The descriptor after an entry's data; its sizes of 64 bits where either reaches 4 GiB.
void put_data_descriptor(zip_writer& z, const zip_record& r) {
    std::vector<std::uint8_t> d;
    le32(d, data_descriptor_signature);
    le32(d, r.crc);
    if (is_zip64_size(z, r.compressed) || is_zip64_size(z, r.size)) {
        le64(d, r.compressed);
        le64(d, r.size);
    } else {
        le32(d, r.compressed);
        le32(d, r.size);
    }
    put_bytes(z, d);
}

void put_central_header(zip_writer& z, const zip_record& r) {
    const std::vector<std::uint8_t> zip64 = zip64_extra(z, r);
    std::vector<std::uint8_t> h;
    le32(h, central_header_signature);
    le16(h, version_made_by);
    le16(h, zip64.empty() ? version_plain : version_zip64);
    le16(h, entry_flags);
    le16(h, static_cast<std::uint16_t>(r.method));
    le32(h, dos_date_time(r.modified));
    le32(h, r.crc);
    le32(h, field_32(z, r.compressed));
    le32(h, field_32(z, r.size));
    le16(h, r.name.size());
    le16(h, zip64.size() + 4 + timestamp_extra_size);
    le16(h, 0);  // comment
    le16(h, 0);  // disk
    le16(h, 0);  // internal attributes
    le32(h, external_attributes);
    le32(h, field_32(z, r.offset));
    put_text(h, r.name);
    h.insert(h.end(), zip64.begin(), zip64.end());
    timestamp_extra(h, r.modified);
    put_bytes(z, h);
}

void put_zip64_end(zip_writer& z, std::uint64_t entries, std::uint64_t directory_size, std::uint64_t directory_offset) {
    const std::uint64_t record_offset = z.written;
    std::vector<std::uint8_t> e;
    le32(e, zip64_end_signature);
    le64(e, zip64_end_record_size);
    le16(e, version_made_by);
    le16(e, version_zip64);
    le32(e, 0);  // this disk
    le32(e, 0);  // the directory's disk
    le64(e, entries);
    le64(e, entries);
    le64(e, directory_size);
    le64(e, directory_offset);
    le32(e, zip64_locator_signature);
    le32(e, 0);  // the record's disk
    le64(e, record_offset);
    le32(e, 1);  // disks
    put_bytes(z, e);
}

void put_end(zip_writer& z, std::uint64_t entries, std::uint64_t directory_size, std::uint64_t directory_offset) {
    std::vector<std::uint8_t> e;
    le32(e, end_signature);
    le16(e, 0);
    le16(e, 0);
    const std::uint16_t count = entries >= z.zip64_entries ? in_zip64_16 : static_cast<std::uint16_t>(entries);
    le16(e, count);
    le16(e, count);
    le32(e, field_32(z, directory_size));
    le32(e, field_32(z, directory_offset));
    le16(e, 0);  // comment
    put_bytes(z, e);
}

void put_deflated(zip_writer& z, std::span<const std::uint8_t> bytes, bool last) {
    z.deflated.clear();
    deflate_push(z.deflate, bytes, last, z.deflated);
    z.records.back().compressed += z.deflated.size();
    put_bytes(z, z.deflated);
}

}  // namespace

std::uint32_t dos_date_time(std::int64_t seconds) {
    std::int64_t days = seconds / seconds_per_day;
    std::int64_t in_day = seconds % seconds_per_day;
    if (in_day < 0) {
        in_day += seconds_per_day;
        --days;
    }
    const civil_date date = civil_from_days(days);
    if (date.year < dos_first_year) return (1u << 5 | 1u) << 16;
    if (date.year > dos_last_year)
        return static_cast<std::uint32_t>((dos_last_year - dos_first_year) << 9 | 12 << 5 | 31) << 16 |
               (23u << 11 | 59u << 5 | 29u);
    const auto day_part = static_cast<std::uint32_t>((date.year - dos_first_year) << 9 | date.month << 5 | date.day);
    const auto hour = static_cast<std::uint32_t>(in_day / 3600);
    const auto minute = static_cast<std::uint32_t>(in_day / 60 % 60);
    const auto second = static_cast<std::uint32_t>(in_day % 60);
    return day_part << 16 | hour << 11 | minute << 5 | second / 2;
}

void zip_begin_entry(zip_writer& z, std::string_view name, zip_method method, std::int64_t modified) {
    if (z.entry_open) zip_end_entry(z);
    z.records.push_back({std::string(name), method, modified, 0, 0, 0, z.written});
    z.entry_open = true;
    put_local_header(z, z.records.back());
}

void zip_entry_data(zip_writer& z, std::span<const std::uint8_t> bytes) {
    if (!z.entry_open || bytes.empty()) return;
    zip_record& r = z.records.back();
    r.crc = crc32(bytes, r.crc);
    r.size += bytes.size();
    if (r.method == zip_method::deflated) {
        put_deflated(z, bytes, false);
    } else {
        r.compressed += bytes.size();
        put_bytes(z, bytes);
    }
}

void zip_end_entry(zip_writer& z) {
    if (!z.entry_open) return;
    if (z.records.back().method == zip_method::deflated) put_deflated(z, {}, true);
    z.entry_open = false;
    put_data_descriptor(z, z.records.back());
}

bool zip_end(zip_writer& z) {
    zip_end_entry(z);
    const std::uint64_t directory_offset = z.written;
    for (const zip_record& r : z.records) put_central_header(z, r);
    const std::uint64_t directory_size = z.written - directory_offset;
    const std::uint64_t entries = z.records.size();
    if (entries >= z.zip64_entries || is_zip64_size(z, directory_offset) || is_zip64_size(z, directory_size))
        put_zip64_end(z, entries, directory_size, directory_offset);
    put_end(z, entries, directory_size, directory_offset);
    flush_pending(z);
    return !z.failed;
}

zip_entry_buffer::zip_entry_buffer(zip_writer& z) : zip_(z), buffer_(entry_buffer_size) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

zip_entry_buffer::int_type zip_entry_buffer::overflow(int_type c) {
    hand_over();
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    return zip_.failed ? traits_type::eof() : traits_type::not_eof(c);
}

int zip_entry_buffer::sync() {
    hand_over();
    return zip_.failed ? -1 : 0;
}

void zip_entry_buffer::hand_over() {
    if (pptr() > pbase())
        zip_entry_data(zip_, {reinterpret_cast<const std::uint8_t*>(pbase()), static_cast<std::size_t>(pptr() - pbase())});
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

}  // namespace framix
