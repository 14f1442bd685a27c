// One writer of a folder's projects at a time, across windows and processes: an advisory lock
// (flock) on the folder itself, so no file is added beside the projects. The system lets it go
// when the process ends, however it ends, so a killed save leaves no stale lock behind.
#pragma once

#include <chrono>
#include <string>

namespace fringel {

class FolderLock {
public:
    // Locks the folder that `fileName` lies in, waiting up to `wait` for another holder to let
    // go. Raises FileError naming `fileName` when the folder cannot be opened or stays locked.
    FolderLock(const std::string& fileName, std::chrono::milliseconds wait);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int descriptor_ = -1;
};

// How long a save or a reader's repair waits for another save in the same folder to end.
inline constexpr std::chrono::milliseconds kProjectLockWait{5000};

} // namespace fringel
