// The name a picture's file is given.
#pragma once

#include <cstdint>
#include <string>

namespace framix {

// The file name of picture `index`, whose stored name is `stored`: the name as shown text, with
// nothing a file system refuses and no Windows device name, or "picture-INDEX" when nothing is
// left; then `extension`. The page names its files by this same rule (web/names.mjs).
// To be replaced by the core's own file-name rule once the core has one.
std::string picture_file_name(const std::string& stored, std::int16_t index, const std::string& extension);

}  // namespace framix
