/*
 * Holds an exclusive flock on a file's folder for the lifetime of a FolderLock; the open
 * descriptor is what keeps the lock, and taking it is retried every 20 ms until a deadline.
 */
#include "base/folder_lock.h"

#include "base/errors.h"
#include "base/file_names.h"
#include "base/replacing_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace fringel {

FolderLock::FolderLock(const std::string& fileName, std::chrono::milliseconds wait) {
    const std::string folder = folderOf(pathOf(fileName)).string();
    // O_CLOEXEC keeps programs this process starts from inheriting the descriptor, and with it the
    // lock.
    descriptor_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor_ < 0)
        throw FileError(fileName, "cannot open its folder " + folder + " to lock it");
    const auto until = std::chrono::steady_clock::now() + wait;
    // LOCK_NB makes each try return at once; EWOULDBLOCK (held elsewhere) and EINTR are retried.
    while (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        // A file system that cannot lock (some network shares) is written without the lock.
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        // On timeout the descriptor is closed before throwing, because a throwing constructor runs
        // no destructor.
        if (std::chrono::steady_clock::now() >= until) {
            ::close(descriptor_);
            throw FileError(fileName, "another save in its folder is under way; try again once "
                                      "it has ended");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

FolderLock::~FolderLock() {
    ::close(descriptor_); // closing lets the lock go
}

} // namespace fringel
