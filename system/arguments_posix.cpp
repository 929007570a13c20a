// The arguments of POSIX systems: bytes, as the file names they are.
#include "platform.h"

namespace framix {

std::vector<std::string> program_arguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

}  // namespace framix
