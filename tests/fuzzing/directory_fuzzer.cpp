// Fuzz target: the directory listing over arbitrary database bytes, against the listing worked
// out from the bytes alone, and the listing for a terminal, which holds no control character
// but its own newlines. The input is the database image (fuzz_input.h).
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

    std::ostringstream shown;
    framix::list_directory(db, "fuzz.pdb", shown, framix::name_display::controls_shown);
    const std::string text = shown.str();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const bool c1 = b == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
        if ((b < 0x20 && b != '\n') || b == 0x7F || c1) std::abort();
    }
    return 0;
}
