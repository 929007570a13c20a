// Fuzz target: the directory listing over arbitrary database bytes.
#include <cstdlib>
#include <sstream>

#include "database/database.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::stringbuf file(bytes, std::ios::in);
    framix::db_stream db = framix::open_db_stream(file);
    std::ostringstream out;
    const std::int16_t count = framix::list_directory(db, "fuzz.pdb", out);
    // The count is numRecords as stored, or -1 when the file cannot hold it.
    const std::int16_t stored = size >= 78 ? static_cast<std::int16_t>((data[76] << 8) | data[77]) : -1;
    if (count != stored) std::abort();
    if (out.str().rfind("\n---------------------------------------------\n", 0) != 0) std::abort();
    return 0;
}
