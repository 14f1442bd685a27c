#include "base/replacing_file.h"

#include "base/errors.h"
#include "base/file_names.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fringel {

namespace {

constexpr std::size_t kGatherBytes = std::size_t{1} << 20;

std::string errorText(int code) {
    return std::generic_category().message(code);
}

// fsync on a file or folder opened by name; 0 or the error.
int syncPath(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

} // namespace

ReplacingFile::ReplacingFile(std::string fileName)
    : fileName_(std::move(fileName)), target_(pathOf(fileName_)) {
    // A temporary name that did not exist before ("x" mode), so two writers never share one.
    int openError = 0;
    for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
        openTemp(".tmp-" + randomHexToken(), openError);
        if (!file_ && openError != EEXIST) break;
    }
    if (!file_)
        throw FileError(fileName_, "cannot create a temporary file: " + errorText(openError));
    pending_.reserve(kGatherBytes);
}

ReplacingFile::ReplacingFile(std::string fileName, const std::string& tempSuffix)
    : fileName_(std::move(fileName)), target_(pathOf(fileName_)) {
    int openError = 0;
    openTemp(tempSuffix, openError);
    if (!file_)
        throw FileError(fileName_, "cannot create a temporary file: " + errorText(openError));
    pending_.reserve(kGatherBytes);
}

void ReplacingFile::openTemp(const std::string& suffix, int& error) {
    temp_ = target_;
    temp_ += suffix;
    file_ = std::fopen(temp_.c_str(), "wbx");
    error = errno;
}

ReplacingFile::~ReplacingFile() {
    if (committed_) return;
    if (file_) std::fclose(file_);
    std::error_code ignored;
    fs::remove(temp_, ignored);
}

void ReplacingFile::fail(const std::string& reason) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    std::error_code ignored;
    fs::remove(temp_, ignored);
    committed_ = true; // nothing left to clean up
    throw FileError(fileName_, reason);
}

void ReplacingFile::write(const void* data, std::size_t size) {
    if (!file_) fail("write after the file was closed");
    if (pending_.size() + size > kGatherBytes) flushPending();
    if (size >= kGatherBytes) {
        if (std::fwrite(data, 1, size, file_) != size) fail("write error: " + errorText(errno));
        return;
    }
    pending_.append(static_cast<const char*>(data), size);
}

void ReplacingFile::flushPending() {
    if (pending_.empty()) return;
    if (std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size())
        fail("write error: " + errorText(errno));
    pending_.clear();
}

fs::path ReplacingFile::releasePath() {
    // Only closed here: finish() flushes the file to the disk once the library has written it.
    if (file_) {
        flushPending();
        const bool closed = std::fclose(file_) == 0;
        const int closeError = errno;
        file_ = nullptr;
        if (!closed) fail("write error on closing: " + errorText(closeError));
    }
    released_ = true;
    return temp_;
}

void ReplacingFile::finish() {
    if (released_) {
        // A library wrote the file through its path and closed it: flush it by name.
        released_ = false;
        if (const int error = syncPath(temp_, O_RDONLY))
            fail("cannot write the file to the disk: " + errorText(error));
        return;
    }
    if (!file_) return;
    flushPending();
    const bool flushed = std::fflush(file_) == 0;
    const int flushError = errno;
    // The data must be on the disk before the rename makes it the target.
    const bool synced = flushed && ::fsync(::fileno(file_)) == 0;
    const int syncError = errno;
    const bool closed = std::fclose(file_) == 0;
    const int closeError = errno;
    file_ = nullptr;
    if (!flushed) fail("write error: " + errorText(flushError));
    if (!synced) fail("cannot write the file to the disk: " + errorText(syncError));
    if (!closed) fail("write error on closing: " + errorText(closeError));
}

void ReplacingFile::commit() {
    finish();
    std::error_code ec;
    fs::rename(temp_, target_, ec);
    if (ec) fail("cannot replace the file: " + ec.message());
    committed_ = true;
    syncFolder(folderOf(target_), fileName_);
}

void syncFolder(const fs::path& folder, const std::string& fileName) {
    const int error = syncPath(folder, O_RDONLY | O_DIRECTORY);
    // Some file systems cannot flush a folder (EINVAL); that loses nothing they could keep.
    if (error != 0 && error != EINVAL && error != ENOTSUP && error != EACCES)
        throw FileError(fileName, "cannot write the folder to the disk: " + errorText(error));
}

fs::path folderOf(const fs::path& file) {
    const fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

void requireWritable(const std::string& fileName) {
    const fs::path target = pathOf(fileName);
    const fs::path folder = folderOf(target);
    std::error_code ec;
    const fs::file_status folderStatus = fs::status(folder, ec);
    if (!fs::exists(folderStatus))
        throw FileError(fileName, "the folder \"" + folder.string() + "\" does not exist");
    if (!fs::is_directory(folderStatus))
        throw FileError(fileName, "\"" + folder.string() + "\" is not a folder");
    if (fs::is_directory(fs::status(target, ec)))
        throw FileError(fileName, "a folder of that name is in the way");
    // Creating (and at once removing) a temporary file finds a folder we may not write to.
    const ReplacingFile probe(fileName);
}

} // namespace fringel
