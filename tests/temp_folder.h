// A new, empty folder in the system's temporary folder, for tests that use the real file system.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace fixture {

inline std::filesystem::path make_temp_folder(const std::string& prefix) {
    static std::mt19937_64 random{std::random_device{}()};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
        const std::filesystem::path folder = base / (prefix + std::to_string(random()));
        if (std::filesystem::create_directory(folder)) return folder;
    }
}

}  // namespace fixture
