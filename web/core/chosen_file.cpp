#include "chosen_file.h"

#include <emscripten.h>

#include <algorithm>

// The worker's read of its chosen File (readChosenFile, web/shared/protocol.mjs).
EM_JS(int, read_chosen_file, (double position, char* to, int count), {
    return Module.host.readChosenFile(position, count, HEAPU8.subarray(to, to + count));
});

namespace page {

chosen_file::chosen_file() { setg(nullptr, nullptr, nullptr); }

chosen_file::int_type chosen_file::underflow() {
    const std::uint64_t at = position();
    if (!use_held(at)) {
        if (!read_at(at)) return traits_type::eof();
    }
    return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

chosen_file::pos_type chosen_file::seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode which) {
    if (from == std::ios_base::beg) return seekpos(pos_type(offset), which);
    if (from == std::ios_base::cur) return seekpos(pos_type(position() + offset), which);
    return pos_type(off_type(-1));
}

chosen_file::pos_type chosen_file::seekpos(pos_type target, std::ios_base::openmode) {
    const off_type to = target;
    if (to < 0) return pos_type(off_type(-1));
    const auto at = static_cast<std::uint64_t>(to);
    if (!use_held(at)) {
        start_ = at;
        setg(nullptr, nullptr, nullptr);
    }
    return target;
}

std::uint64_t chosen_file::position() const { return start_ + static_cast<std::uint64_t>(gptr() - eback()); }

// Points the get area at `at` in a held slice that has bytes there.
bool chosen_file::use_held(std::uint64_t at) {
    for (file_slice& slice : held_) {
        if (at >= slice.start && at - slice.start < slice.bytes.size()) {
            show(slice, at);
            return true;
        }
    }
    return false;
}

void chosen_file::show(file_slice& slice, std::uint64_t at) {
    slice.last_use = ++clock_;
    start_ = slice.start;
    char* first = slice.bytes.data();
    setg(first, first + (at - slice.start), first + slice.bytes.size());
}

// Reads a new slice from `at`; false at the end of the file (or where it cannot be read).
bool chosen_file::read_at(std::uint64_t at) {
    const bool onward = last_end_ != 0 && at >= last_end_ && at - last_end_ < last_size_;
    const std::size_t size = onward ? std::min(last_size_ * 2, largest_read) : first_read;
    std::vector<char> bytes(size);
    const int got = read_chosen_file(static_cast<double>(at), bytes.data(), static_cast<int>(size));
    last_end_ = at + static_cast<std::uint64_t>(std::max(got, 0));
    last_size_ = size;
    if (got <= 0) {
        start_ = at;
        setg(nullptr, nullptr, nullptr);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(got));
    make_room(bytes.size());
    held_.push_back({at, std::move(bytes), 0});
    show(held_.back(), at);
    return true;
}

// Drops the least recently used slices until `incoming` more bytes fit. The get area is about to
// move to the new slice, so it may point into one dropped here.
void chosen_file::make_room(std::size_t incoming) {
    std::size_t total = incoming;
    for (const file_slice& slice : held_) total += slice.bytes.size();
    while (total > held_limit && !held_.empty()) {
        auto oldest = std::min_element(held_.begin(), held_.end(),
                                       [](const file_slice& a, const file_slice& b) { return a.last_use < b.last_use; });
        total -= oldest->bytes.size();
        held_.erase(oldest);
    }
}

}  // namespace page
