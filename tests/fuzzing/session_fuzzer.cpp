// Fuzz target: a whole session in memory. The input gives the reply stream and the database
// image (fuzz_input.h); the session must end by itself, every file it reports as written must
// be exactly as long as its message says and hold what the picture's fields imply, and a file
// that outgrew its disk must be reported as not written and hold the start of such a picture.
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "oracle.h"
#include "console/session.h"
#include "fuzz_input.h"

namespace {

// Files are checked whole up to this size; past it only their length is counted, so that huge
// pictures cost no memory.
constexpr std::size_t kept_bytes = 64 * 1024;

// A file on a disk that holds `capacity` bytes: writes past it fail.
class counted_file : public std::streambuf {
public:
    explicit counted_file(std::uint64_t capacity) : capacity_(capacity) {}
    std::string kept;
    std::uint64_t length = 0;
    bool full = false;

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const auto taken =
            static_cast<std::streamsize>(std::min<std::uint64_t>(static_cast<std::uint64_t>(n), capacity_ - length));
        full |= taken < n;
        const std::size_t room = kept_bytes - std::min(kept_bytes, kept.size());
        kept.append(s, std::min(room, static_cast<std::size_t>(taken)));
        length += static_cast<std::uint64_t>(taken);
        return taken;
    }

private:
    std::uint64_t capacity_;
};

struct written_file {
    std::string name, kept;
    std::uint64_t length;
    bool full;
};

struct fuzz_disk {
    std::uint64_t file_capacity = ~std::uint64_t{0};
    std::string database;
    std::string database_name;
    std::map<const std::streambuf*, std::string> open;
    std::vector<written_file> closed;
};

framix::session_files fuzz_files(fuzz_disk& disk) {
    framix::session_files f;
    // Names starting with 'n' are missing; any other name opens the database image.
    f.open_database = [&disk](const std::string& name) -> std::unique_ptr<std::streambuf> {
        if (!name.empty() && name[0] == 'n') return nullptr;
        disk.database_name = name;
        return std::make_unique<std::stringbuf>(disk.database, std::ios::in | std::ios::binary);
    };
    f.close_database = [](std::streambuf&) { return true; };
    // A name with a slash stands for a folder that does not exist; the database is never written.
    f.output.create = [&disk](const std::string& name) -> std::unique_ptr<std::streambuf> {
        if (name.find('/') != std::string::npos || name == disk.database_name) return nullptr;
        auto file = std::make_unique<counted_file>(disk.file_capacity);
        disk.open[file.get()] = name;
        return file;
    };
    f.output.close = [&disk](std::streambuf& file) {
        const auto& counted = static_cast<counted_file&>(file);
        disk.closed.push_back({disk.open.at(&file), counted.kept, counted.length, counted.full});
        disk.open.erase(&file);
        return true;
    };
    return f;
}

std::uint32_t le32_at(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

void check(bool ok) {
    if (!ok) std::abort();
}

// The file must be some picture's export: its headers and kept bytes those of one of them.
void check_file(const std::string& db, const written_file& f) {
    check(f.kept.size() >= 62);
    const auto width = static_cast<std::int32_t>(le32_at(f.kept, 18));
    const auto height = static_cast<std::int32_t>(le32_at(f.kept, 22));
    check(width >= 0 && width < 32768 && height >= 0 && height < 32768);
    const std::uint64_t words = static_cast<std::uint64_t>((width + 15) / 16);
    const std::uint64_t whole = 62 + static_cast<std::uint64_t>(height) * (2 * words + (words % 2 ? 2 : 0));
    check(f.full ? f.length < whole : f.length == whole);
    check(f.kept.size() == std::min<std::uint64_t>(f.length, kept_bytes));
    const int count = fixture::expected_count(db);
    for (int i = 0; i < count; ++i) {
        // Only a picture of the same size can have given this file; it must give it exactly.
        const std::uint32_t record = fixture::oracle_be32(db, 78 + 8 * static_cast<std::uint32_t>(i));
        if (fixture::oracle_be16(db, record + 22) != width || fixture::oracle_be16(db, record + 24) != height) continue;
        if (fixture::expected_bmp(db, i, f.kept.size()) == f.kept) return;
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_disk disk;
    const fixture::session_input input = fixture::split_session_input(data, size);
    if (!input.full_range) disk.file_capacity = fixture::bounded_file_size;
    disk.database = input.database;
    std::istringstream in(input.replies);
    std::ostringstream out;
    const int status = framix::run_session(in, out, fuzz_files(disk));
    check(status == 0);
    check(disk.open.empty());
    const std::string console = out.str();
    std::size_t at = 0;
    for (const written_file& f : disk.closed) {
        check_file(disk.database, f);
        const std::string message = f.full ? "Error! - Can't write file " + f.name + ".\n"
                                           : "File " + f.name + " has been written (" + std::to_string(f.length) + " bytes).\n\n";
        at = console.find(message, at);
        check(at != std::string::npos);
        at += message.size();
    }
    return 0;
}
