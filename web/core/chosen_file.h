// The chosen File as the core's stream buffer, read where it lies a slice at a time through the
// worker's FileReaderSync (its host's readChosenFile).
#pragma once

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <vector>

namespace page {

// Reads of the File, cached. Each FileReaderSync call costs about a millisecond besides its
// bytes, so reading on from where the last read ended (a listing, a large picture's rows) asks
// for twice as much each time, up to 2 MiB (a listing of 106 MB: 1.7 s in 64 KiB reads, 0.2 s
// in 2 MiB ones), while a read elsewhere (a thumbnail's record, name and rows) asks for 64 KiB,
// as the core's own windows do. The last few slices read stay held, 8 MiB at most, so moving
// between a record, its name and its rows goes back to the File once for each. Larger slices
// read no faster, and what the WebAssembly memory once holds it keeps.
constexpr std::size_t first_read = 64 * 1024;
constexpr std::size_t largest_read = 2 * 1024 * 1024;
constexpr std::size_t held_limit = 8 * 1024 * 1024;

struct file_slice {
    std::uint64_t start = 0;
    std::vector<char> bytes;
    std::uint64_t last_use = 0;
};

// The chosen File as the core's stream buffer: the get area is one held slice, or empty at a
// position that no held slice covers.
class chosen_file : public std::streambuf {
public:
    chosen_file();

protected:
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type target, std::ios_base::openmode) override;

private:
    std::uint64_t position() const;
    bool use_held(std::uint64_t at);
    void show(file_slice& slice, std::uint64_t at);
    bool read_at(std::uint64_t at);
    void make_room(std::size_t incoming);

    std::vector<file_slice> held_;
    std::uint64_t start_ = 0;
    std::uint64_t clock_ = 0;
    std::uint64_t last_end_ = 0;
    std::size_t last_size_ = first_read;
};

}  // namespace page
