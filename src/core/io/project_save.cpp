#include "io/project_save.h"

#include "base/errors.h"
#include "base/file_names.h"
#include "base/folder_lock.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace fringel {

namespace {

constexpr const char* kTempMarker = ".project-tmp-";
constexpr const char* kBackupMarker = ".project-old-";

// The leftovers of one killed save: its temporary files, its backups with the file each one
// was, and whether its project file had not yet been put in place.
struct Leftovers {
    std::vector<fs::path> temporary;
    std::vector<std::pair<fs::path, fs::path>> backups; // backup, the file it was
    fs::path projectFile; // its temporary project file, while it was not yet put in place
};

// A backup of no bytes stands for a file that did not exist before the save put one there: no
// file a save switches (bitmap, TIFF) is ever empty.
bool marksAbsentFile(const fs::path& backup) {
    std::error_code ec;
    return fs::file_size(backup, ec) == 0 && !ec;
}

// Puts the earlier file back in place of the one the save put there.
bool putBack(const fs::path& backup, const fs::path& file) {
    std::error_code ec;
    if (marksAbsentFile(backup)) {
        fs::remove(file, ec);
        if (ec) return false;
        fs::remove(backup, ec);
        return true;
    }
    fs::rename(backup, file, ec);
    return !ec;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : ", ") + n;
    return text;
}

} // namespace

namespace {

// The leftovers of every interrupted save of the project `name`, by the save's token.
std::map<std::string, Leftovers> leftoversOf(const std::string& name) {
    const fs::path path = pathOf(name);
    const fs::path folder = folderOf(path);
    const std::string base = path.filename().string();
    static const std::regex pattern(
        R"(^(\.mdt|_[0-9]+\.bmp|_[0-9]+_planes\.tif|\.tif)\.project-(tmp|old)-([0-9A-F]{8})$)");
    std::map<std::string, Leftovers> saves;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        std::smatch m;
        if (!file.starts_with(base)) continue;
        const std::string rest = file.substr(base.size());
        if (!std::regex_match(rest, m, pattern)) continue;
        Leftovers& save = saves[m[3].str()];
        if (m[1] == ".mdt" && m[2] == "tmp")
            save.projectFile = it->path();
        else if (m[2] == "old" && m[1] != ".mdt")
            save.backups.emplace_back(it->path(), folder / (base + m[1].str()));
        else
            save.temporary.push_back(it->path());
    }
    return saves;
}

} // namespace

std::vector<std::string> recoverInterruptedSaves(const std::string& name) {
    const std::string base = pathOf(name).filename().string();
    std::error_code ec;
    std::vector<std::string> said;
    for (auto& [token, save] : leftoversOf(name)) {
        const bool pending = !save.projectFile.empty();
        std::vector<std::string> back, kept;
        for (const auto& [backup, file] : save.backups) {
            if (!pending) {
                fs::remove(backup, ec);
            } else if (putBack(backup, file)) {
                back.push_back(file.filename().string());
            } else {
                kept.push_back(backup.filename().string()); // perhaps the only earlier copy
            }
        }
        for (const fs::path& file : save.temporary)
            fs::remove(file, ec);
        // The temporary project file goes last: until it has gone, the save still reads as
        // one to roll back, should this repair be cut short too.
        if (pending && kept.empty()) fs::remove(save.projectFile, ec);
        const std::string project = base + ".mdt";
        if (pending) {
            std::string sentence =
                "An interrupted save of " + project + " was rolled back: the earlier project stays";
            if (!back.empty())
                sentence +=
                    ", with " + joined(back) + (back.size() == 1 ? " as it was" : " as they were");
            if (!kept.empty())
                sentence += "; " + joined(kept) + " could not be put back and " +
                            (kept.size() == 1 ? "is" : "are") + " kept";
            said.push_back(sentence);
        } else if (!save.backups.empty() || !save.temporary.empty()) {
            said.push_back("An interrupted save of " + project +
                           " was finished: the new project stays, and the earlier files it "
                           "kept aside were removed");
        }
    }
    return said;
}

std::vector<std::string> repairInterruptedSaves(const std::string& name) {
    if (leftoversOf(name).empty()) return {};
    const FolderLock lock(name + ".mdt", kProjectLockWait);
    return recoverInterruptedSaves(name);
}

namespace {

// One file of the switch: where it goes, and what became of the file it replaces.
struct Switched {
    const ReplacingFile* file = nullptr;
    fs::path backup;
    bool backedUp = false;
    bool placed = false;
};

// Takes the switched files away again, the last first, and puts the backups back.
void rollBack(const std::vector<Switched>& switched) {
    for (auto it = switched.rbegin(); it != switched.rend(); ++it)
        if (it->backedUp) putBack(it->backup, it->file->target());
}

} // namespace

ProjectSave::ProjectSave(const std::string& name, Rename rename)
    : name_(name), token_(randomHexToken()), rename_(std::move(rename)),
      lock_(std::make_unique<FolderLock>(name + ".mdt", kProjectLockWait)) {
    if (!rename_) rename_ = [](const fs::path& from, const fs::path& to) { fs::rename(from, to); };
    recoverInterruptedSaves(name_);
    project_ = std::make_unique<ReplacingFile>(name_ + ".mdt", kTempMarker + token_);
}

ReplacingFile& ProjectSave::nextLayerBitmap() {
    const std::string fileName =
        layerBitmapFileName(name_, static_cast<std::int64_t>(bitmaps_.size()));
    bitmaps_.push_back(std::make_unique<ReplacingFile>(fileName, kTempMarker + token_));
    return *bitmaps_.back();
}

std::string layerBitmapFileName(const std::string& name, std::int64_t layer) {
    return name + "_" + std::to_string(layer) + ".bmp";
}

std::string layerPlanesFileName(const std::string& name, std::int64_t layer) {
    return name + "_" + std::to_string(layer) + "_planes.tif";
}

ReplacingFile& ProjectSave::layerPlanes(std::int64_t layer) {
    const std::string fileName = layerPlanesFileName(name_, layer);
    extras_.push_back(std::make_unique<ReplacingFile>(fileName, kTempMarker + token_));
    included_.push_back(extras_.back().get());
    return *extras_.back();
}

void ProjectSave::include(ReplacingFile& file) {
    included_.push_back(&file);
}

void ProjectSave::commit() {
    std::vector<const ReplacingFile*> members;
    for (const auto& bitmap : bitmaps_)
        members.push_back(bitmap.get());
    for (const ReplacingFile* file : included_)
        members.push_back(file);
    for (auto& bitmap : bitmaps_)
        bitmap->finish();
    for (ReplacingFile* file : included_)
        file->finish();
    project_->finish();

    std::set<fs::path> folders{folderOf(project_->target())};
    std::vector<Switched> switched;
    const ReplacingFile* current = nullptr;
    // The earlier files back in place, and the temporary files gone at once rather than when
    // the save is destroyed.
    const auto discard = [&] {
        rollBack(switched);
        project_.reset();
        bitmaps_.clear();
        extras_.clear();
    };
    try {
        for (const ReplacingFile* file : members) {
            current = file;
            folders.insert(folderOf(file->target()));
            Switched& entry = switched.emplace_back();
            entry.file = file;
            entry.backup = file->target();
            entry.backup += kBackupMarker + token_;
            std::error_code ec;
            const fs::file_status earlier = fs::symlink_status(file->target(), ec);
            // A folder in the way is not moved aside: the rename below fails on it.
            if (fs::exists(earlier) && !fs::is_directory(earlier)) {
                rename_(file->target(), entry.backup);
                entry.backedUp = true;
            } else if (!fs::exists(earlier)) {
                // An empty backup says there was no file: a save killed after the rename
                // below is rolled back by removing the new one.
                std::FILE* marker = std::fopen(entry.backup.c_str(), "wbx");
                if (!marker)
                    throw fs::filesystem_error("cannot mark the file as new", entry.backup,
                                               std::error_code(errno, std::generic_category()));
                std::fclose(marker);
                entry.backedUp = true;
            }
            rename_(file->tempPath(), file->target());
            entry.placed = true;
        }
        // The bitmaps and backups reach the disk before the project file names them.
        for (const fs::path& folder : folders)
            syncFolder(folder, project_->fileName());
        current = project_.get();
        rename_(project_->tempPath(), project_->target());
    } catch (const fs::filesystem_error& e) {
        const std::string fileName = current->fileName();
        discard();
        throw FileError(fileName, "cannot replace the file: " + e.code().message());
    } catch (...) {
        discard();
        throw;
    }
    for (const fs::path& folder : folders)
        syncFolder(folder, project_->fileName());
    for (const Switched& entry : switched) {
        std::error_code ignored;
        if (entry.backedUp) fs::remove(entry.backup, ignored);
    }
}

} // namespace fringel
