/*
 * Converts the program's UTF-8 file names to filesystem paths and builds the small strings made
 * from them: a name inside a folder, the base name, the "Written:" log line and a random
 * hexadecimal token.
 */
#include "base/file_names.h"

#include <chrono>
#include <cstdio>
#include <random>

namespace fringel {

std::filesystem::path pathOf(const std::string& name) {
    // The bytes are passed as char8_t so the path reads them as UTF-8 rather than in the
    // platform's narrow encoding.
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string inFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    // "data" and "data/" both give "data/a" for name "a"; only '/' counts as an existing separator
    // here.
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string randomHexToken() {
    // Each thread seeds its own generator once, from random_device XORed with the steady clock.
    thread_local std::mt19937_64 random(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    char token[16];
    // The low 32 bits print as eight zero-padded uppercase hexadecimal digits.
    std::snprintf(token, sizeof token, "%08X", static_cast<unsigned>(random() & 0xFFFFFFFFu));
    return token;
}

std::string writtenLine(const std::string& name) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(pathOf(name), ec);
    // If the absolute path cannot be formed, the name is logged as it was given.
    if (ec) return "Written: " + name;
    const std::u8string text = full.lexically_normal().u8string();
    return "Written: " + std::string(text.begin(), text.end());
}

std::string baseName(const std::string& path) {
    // Either slash separates; a name with neither is returned whole.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace fringel
