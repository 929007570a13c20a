// A picture being written, in any of the core's formats, or a zip of them: a file written
// straight to its descriptor, through a buffer of its own.
// Every failed write is remembered, so that `close` can tell whether the whole file arrived.
#pragma once

#include <cstdint>
#include <streambuf>
#include <string>
#include <vector>

#include "bitmap/files.h"

namespace framix {

class output_file : public std::streambuf {
public:
    explicit output_file(int descriptor);
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file() override;

    // True when every byte was written and the system closed the file cleanly.
    bool close();

    // Writes what is buffered and lets go of the descriptor, which the caller then closes; true
    // when every byte was written.
    bool release();

    // Why the first write that failed did, in the system's words; empty while none has.
    const std::string& failure() const { return failure_; }
    file_failure_kind failure_kind() const { return failure_kind_; }

    // How many bytes the system has taken so far.
    std::uint64_t bytes_sent() const { return sent_; }

protected:
    // Keeps the latest failure of the system's as the file's, as a write that failed does.
    void note_failure();

    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* from, std::streamsize count) override;
    int sync() override;

private:
    bool flush_buffer();
    void write(const char* from, std::size_t count);

    int descriptor_;
    bool failed_ = false;
    std::uint64_t sent_ = 0;
    std::string failure_;
    file_failure_kind failure_kind_ = file_failure_kind::other;
    std::vector<char> buffer_;
};

}  // namespace framix
