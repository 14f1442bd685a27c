// Writing a file so that readers see either the old file or the complete new one.
//
// The bytes go to a fresh temporary file next to the target; commit() flushes it to the disk
// and renames it over the target, then flushes the folder, so a power loss after commit() keeps
// the new file. A writer that is destroyed without commit (an error on the way) removes the
// temporary file and leaves the target as it was. Failures raise FileError naming the target.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace fringel {

class ReplacingFile {
public:
    // The temporary file is the target's name followed by ".tmp-" and eight random hex digits.
    explicit ReplacingFile(std::string fileName);
    // The temporary file is the target's name followed by `tempSuffix`; it must not exist yet.
    ReplacingFile(std::string fileName, const std::string& tempSuffix);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    const std::string& fileName() const { return fileName_; }
    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& tempPath() const { return temp_; }
    void write(const void* data, std::size_t size);
    void write(std::string_view text) { write(text.data(), text.size()); }
    // Closes the temporary file, checking that every byte reached the disk, but leaves the
    // target as it is: for writers of several files that replace them only once all are
    // written (and then rename tempPath() themselves).
    void finish();
    // Finishes the file if that was not done, and puts it in the target's place.
    void commit();

    // For libraries that write through a path of their own: the temporary file's path. The
    // file is closed here first; finish() or commit() then flush what the library wrote.
    std::filesystem::path releasePath();

private:
    [[noreturn]] void fail(const std::string& reason);
    void flushPending();
    void openTemp(const std::string& suffix, int& error);

    std::string fileName_;
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::FILE* file_ = nullptr;
    // Small writes (a picture's rows) gather here and reach the file in large pieces: every
    // call into the system costs far more than copying the bytes.
    std::string pending_;
    bool released_ = false;
    bool committed_ = false;
};

// Flushes a folder's entries (renames, new and removed names) to the disk. Raises FileError
// naming `fileName` when the disk reports an error; a file system that cannot flush folders
// is no error.
void syncFolder(const std::filesystem::path& folder, const std::string& fileName);

// The folder a file name lies in: "." for a bare name.
std::filesystem::path folderOf(const std::filesystem::path& file);

// Checks, before long work, that the file `fileName` can be written: its folder exists, it is
// no folder itself, and a file can be created beside it. Raises FileError naming the file and,
// for a missing folder, the folder.
void requireWritable(const std::string& fileName);

} // namespace fringel
