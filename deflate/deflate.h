// Raw deflate (RFC 1951) of a whole buffer, and the CRC-32 that a zip keeps beside it. The
// page's zip of every picture deflates thousands of small BMPs one after another; these keep
// their work tables from one call to the next, so a picture costs the zip no memory of its own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace framix {

// The check of a zip entry's bytes (CRC-32, as PKZIP and zlib compute it).
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

// `input` as one complete deflate stream, in place of what `out` held. Inputs of 1 GiB or more
// are kept as stored blocks.
void deflate(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out);

}  // namespace framix
