#include "output_file.h"

#include <cstring>

#include "platform.h"

namespace framix {
namespace {

constexpr std::size_t buffer_size = 64 * 1024;

}  // namespace

output_file::output_file(int descriptor) : descriptor_(descriptor), buffer_(buffer_size) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

output_file::~output_file() { close(); }

bool output_file::close() {
    if (descriptor_ < 0) return !failed_;
    flush_buffer();
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (!close_descriptor(descriptor)) failed_ = true;
    return !failed_;
}

bool output_file::release() {
    if (descriptor_ >= 0) flush_buffer();
    descriptor_ = -1;
    return !failed_;
}

// The words are kept at once: a later call that fails, on any file, would replace them.
void output_file::write(const char* from, std::size_t count) {
    if (descriptor_ >= 0 && write_all(descriptor_, from, count)) {
        sent_ += count;
        return;
    }
    note_failure();
}

void output_file::note_failure() {
    if (!failed_) {
        failure_ = last_failure();
        failure_kind_ = last_failure_kind();
    }
    failed_ = true;
}

bool output_file::flush_buffer() {
    const auto pending = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (pending > 0) write(buffer_.data(), pending);
    return !failed_;
}

output_file::int_type output_file::overflow(int_type c) {
    if (!flush_buffer()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

// Blocks larger than the buffer go straight to the file rather than being copied through it.
std::streamsize output_file::xsputn(const char* from, std::streamsize count) {
    // A write of nothing may come with no bytes at all (an empty vector's data()).
    if (count <= 0) return 0;
    const auto size = static_cast<std::size_t>(count);
    if (size > static_cast<std::size_t>(epptr() - pptr())) {
        if (!flush_buffer()) return 0;
        if (size >= buffer_.size()) {
            write(from, size);
            return failed_ ? 0 : count;
        }
    }
    std::memcpy(pptr(), from, size);
    pbump(static_cast<int>(size));
    return count;
}

int output_file::sync() { return flush_buffer() ? 0 : -1; }

}  // namespace framix
