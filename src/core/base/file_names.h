// File names as the program holds them (UTF-8 bytes in a std::string) and the few things done
// with them everywhere: the file system's path, a name inside a folder, and a random token for
// temporary names.
#pragma once

#include <filesystem>
#include <string>

namespace fringel {

// The path of a UTF-8 file name.
std::filesystem::path pathOf(const std::string& name);

// `name` inside `folder`; an empty folder is the current one.
std::string inFolder(const std::string& folder, const std::string& name);

// The name of the file without its folders ("exp_01.bmp" of "/data/series/exp_01.bmp"); either
// slash separates.
std::string baseName(const std::string& path);

// The log line that says where a file was written: "Written: " and its absolute path.
std::string writtenLine(const std::string& name);

// Eight random hexadecimal digits, so that two writers never pick the same temporary name.
std::string randomHexToken();

} // namespace fringel
