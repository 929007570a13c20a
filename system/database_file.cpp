#include "database_file.h"

#include "platform.h"

namespace framix {

database_file::~database_file() { close(); }

bool database_file::close() {
    if (descriptor_ < 0) return true;
    const int descriptor = descriptor_;
    // Cleared first, so that a second `close`, or the destructor after one, returns true without
    // closing a number the system may have reused.
    descriptor_ = -1;
    return close_descriptor(descriptor);
}

database_file::int_type database_file::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (descriptor_ < 0 || read_some(descriptor_, &byte_, 1) != 1) return traits_type::eof();
    setg(&byte_, &byte_, &byte_ + 1);
    return traits_type::to_int_type(byte_);
}

std::streamsize database_file::xsgetn(char* to, std::streamsize count) {
    std::streamsize got = 0;
    if (gptr() < egptr() && count > 0) {  // a byte that `underflow` already holds
        *to = *gptr();
        gbump(1);
        got = 1;
    }
    while (got < count && descriptor_ >= 0) {
        const std::ptrdiff_t n = read_some(descriptor_, to + got, static_cast<std::size_t>(count - got));
        if (n <= 0) break;
        got += n;
    }
    return got;
}

// Seeks from the start, and from the end, which tells the file's length; a seek from where the
// reads stand has no use here.
database_file::pos_type database_file::seekoff(off_type offset, std::ios_base::seekdir from,
                                               std::ios_base::openmode which) {
    if (from == std::ios_base::end) {
        const std::optional<std::uint64_t> length = descriptor_ < 0 ? std::nullopt : file_length(descriptor_);
        if (!length) return pos_type(off_type(-1));
        offset += static_cast<off_type>(*length);
    } else if (from != std::ios_base::beg) {
        return pos_type(off_type(-1));
    }
    return seekpos(pos_type(offset), which);
}

database_file::pos_type database_file::seekpos(pos_type position, std::ios_base::openmode) {
    const off_type at = position;
    if (descriptor_ < 0 || at < 0 || !seek_to(descriptor_, static_cast<std::uint64_t>(at))) return pos_type(off_type(-1));
    // Drops the byte `underflow` may hold: it belongs to the old position and would otherwise be
    // the next one read.
    setg(nullptr, nullptr, nullptr);
    return position;
}

}  // namespace framix
