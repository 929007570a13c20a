// The arguments of Windows, from the wide command line: argv holds them in the ANSI code page,
// which loses every character beyond it (a name in another script, a dropped file's path).
#include <windows.h>

#include <shellapi.h>

#include <string_view>

#include "platform.h"
#include "text/unicode.h"

namespace framix {
namespace {

// An argument as UTF-8, by the core's one reading of UTF-16.
std::string utf8_of_wide(std::wstring_view text) { return utf8_of(std::u16string(text.begin(), text.end())); }

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(utf8_of_wide(wide[i]));
    LocalFree(wide);
    return arguments;
}

}  // namespace framix
