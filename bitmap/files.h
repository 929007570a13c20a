// The files the export writes. The system's folder gives the real ones; tests, benchmarks and
// fuzzers give their own.
#pragma once

#include <functional>
#include <memory>
#include <streambuf>
#include <string>

namespace framix {

// What kind of failure a file gave, where it matters what comes next: a name that is taken
// (`--force` would replace it), nothing there, a full disk (no space, a quota, the file size
// limit: no further file fits), or any other.
enum class file_failure_kind : unsigned char { other, exists, missing, no_space };

// Where exports go. `create` opens a file for writing, creating or emptying it, and gives
// nullptr when it cannot, or when the file is the open database itself, by whatever road it is
// reached; `close` closes what `create` gave and tells whether every byte reached the file.
struct output_files {
    std::function<std::unique_ptr<std::streambuf>(const std::string& name)> create;
    std::function<bool(std::streambuf& file)> close;
};

}  // namespace framix
