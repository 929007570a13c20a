// Fuzz target: the directory listing over arbitrary database bytes, against the listing worked
// out from the bytes alone. The input is the database image (fuzz_input.h).
#include <cstdlib>
#include <sstream>

#include "database/database.h"
#include "fuzz_input.h"
#include "oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes = fixture::directory_input(data, size);
    std::stringbuf file(bytes, std::ios::in);
    framix::db_stream db = framix::open_db_stream(file);
    std::ostringstream out;
    const std::int16_t count = framix::list_directory(db, "fuzz.pdb", out);
    if (count != fixture::expected_count(bytes)) std::abort();
    if (out.str() != fixture::oracle_listing(bytes, "fuzz.pdb")) std::abort();
    return 0;
}
