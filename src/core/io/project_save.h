// Saving a project as one unit: its ".mdt" text and its layer bitmaps are switched together,
// so a reader finds either the earlier project or the new one, never new bitmaps beside an
// old project file.
//
// Every file is first written under a temporary name: its own name followed by
// ".project-tmp-" and a token of eight hex digits that all files of one save share. The
// switch then moves each existing layer bitmap to a backup name (".project-old-" + token),
// renames its new bitmap into place, and renames the project file last. If that fails, the new
// bitmaps are taken away and the backups put back; once the project file is in place, the
// backups are removed.
//
// A file the save puts where there was none gets an empty backup, which stands for "no file":
// a switch cut short is undone by removing that file again.
//
// A save that was killed on the way leaves such names behind. recoverInterruptedSaves, which
// every save and every reader of the project runs first, puts back the backups of a save
// whose project file never arrived (its temporary project file is still there) and removes
// the backups of one whose project file did: either way the project's names hold one whole
// project again. Only names of this project are touched: name + ".mdt", name + "_" + digits +
// ".bmp", name + "_" + digits + "_planes.tif" and name + ".tif", each followed by the marker
// and a token.
//
// One save of a folder's projects at a time, across windows and processes: a save holds a
// FolderLock from its start to its end, and a second one waits for it (kProjectLockWait) or is
// refused with a sentence.
#pragma once

#include "base/folder_lock.h"
#include "base/replacing_file.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fringel {

class ProjectSave {
public:
    // One rename of the switch; raises std::filesystem::filesystem_error when it fails.
    using Rename =
        std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>;

    // Tidies up after killed saves of the project `name` (without ".mdt") and creates its
    // temporary project file. `rename` does the switch's renames; tests pass one that fails.
    explicit ProjectSave(const std::string& name, Rename rename = {});
    ProjectSave(const ProjectSave&) = delete;
    ProjectSave& operator=(const ProjectSave&) = delete;

    ReplacingFile& projectFile() { return *project_; }
    // The temporary bitmap of the next layer (0, 1, ...).
    ReplacingFile& nextLayerBitmap();
    // The temporary file of layer `layer`'s planes beside its values (layerPlanesFileName), for
    // a layer from the measurement-grade merge; switched with the project.
    ReplacingFile& layerPlanes(std::int64_t layer);
    // A further file switched with the project (connect's float TIFF): its earlier version is
    // kept under a backup name until the project file is in place. It must outlive commit().
    void include(ReplacingFile& file);

    // Finishes every file and puts them all in place, the project file last; raises FileError
    // naming the file that could not be put in place, having restored the earlier files.
    void commit();

private:
    std::string name_;
    std::string token_;
    Rename rename_;
    std::unique_ptr<FolderLock> lock_;
    std::unique_ptr<ReplacingFile> project_;
    std::vector<std::unique_ptr<ReplacingFile>> bitmaps_;
    std::vector<std::unique_ptr<ReplacingFile>> extras_;
    std::vector<ReplacingFile*> included_;
};

// Finishes or rolls back every interrupted save of the project `name` (without ".mdt") and
// removes its leftovers; returns one sentence per save it found, saying what it did. The caller
// holds the folder's lock.
std::vector<std::string> recoverInterruptedSaves(const std::string& name);

// The same for readers of the project: when a save left names behind, takes the folder's lock
// first, so a save still under way is waited for (kProjectLockWait) rather than undone, and
// raises FileError naming the project when it does not end.
std::vector<std::string> repairInterruptedSaves(const std::string& name);

// The display bitmap of layer `layer` of the project `name` (without ".mdt"): name + "_" +
// layer + ".bmp".
std::string layerBitmapFileName(const std::string& name, std::int64_t layer);

// The file beside a project `name` (without ".mdt") that keeps layer `layer`'s exact values,
// sigma, count and flags: name + "_" + layer + "_planes.tif".
std::string layerPlanesFileName(const std::string& name, std::int64_t layer);

} // namespace fringel
