// Fuzz target: the directory listing over arbitrary database bytes, against the listing worked
// out from the bytes alone, and the listing for a terminal in each code page, valid UTF-8 that
// holds no control character but its own newlines. The input is the database image (fuzz_input.h).
#include <cstdlib>
#include <sstream>

#include "database/database.h"
#include "database/names.h"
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

    // On a terminal, in each code page: valid UTF-8 that holds no control character.
    for (const framix::code_page_row& page : framix::code_pages) {
        std::ostringstream shown;
        framix::list_directory(db, "fuzz.pdb", shown, {framix::name_display::controls_shown, &page});
        const std::string text = shown.str();
        std::string again;
        for (const char32_t c : framix::code_points_of(text)) {
            if ((c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F)) std::abort();
            framix::append_utf8(c, again);
        }
        if (again != text) std::abort();
    }
    return 0;
}
