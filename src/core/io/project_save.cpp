#include "io/project_save.h"

#include "base/errors.h"
#include "base/file_names.h"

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

// The leftovers of one killed save: its files by name, and whether its project file had not
// yet been put in place.
struct Leftovers {
    std::vector<fs::path> files;
    std::vector<std::pair<fs::path, fs::path>> backups; // backup, the bitmap it was
    bool projectFilePending = false;
};

// Puts back the backups of saves that never put their project file in place, and removes
// every temporary and backup file of the project `name`. A backup that cannot be put back is
// kept: it may be the only copy of an earlier bitmap.
void removeLeftovers(const fs::path& name) {
    const fs::path folder = folderOf(name);
    const std::string base = name.filename().string();
    static const std::regex pattern(
        R"(^(\.mdt|_[0-9]+\.bmp|_[0-9]+_planes\.tif)\.project-(tmp|old)-([0-9A-F]{8})$)");
    std::map<std::string, Leftovers> saves;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        std::smatch m;
        if (!file.starts_with(base)) continue;
        const std::string rest = file.substr(base.size());
        if (!std::regex_match(rest, m, pattern)) continue;
        Leftovers& save = saves[m[3].str()];
        if (m[2] == "old" && m[1] != ".mdt")
            save.backups.emplace_back(it->path(), folder / (base + m[1].str()));
        else
            save.files.push_back(it->path());
        if (m[1] == ".mdt" && m[2] == "tmp") save.projectFilePending = true;
    }
    for (auto& [token, save] : saves) {
        for (const auto& [backup, bitmap] : save.backups) {
            std::error_code failed;
            if (save.projectFilePending)
                fs::rename(backup, bitmap, failed);
            else
                fs::remove(backup, failed);
        }
        for (const fs::path& file : save.files)
            fs::remove(file, ec);
    }
}

// One file of the switch: where it goes, and what became of the file it replaces.
struct Switched {
    const ReplacingFile* file = nullptr;
    fs::path backup;
    bool backedUp = false;
    bool placed = false;
};

// Takes the switched files away again, the last first, and puts the backups back.
void rollBack(const std::vector<Switched>& switched) {
    for (auto it = switched.rbegin(); it != switched.rend(); ++it) {
        std::error_code ignored;
        if (it->backedUp)
            fs::rename(it->backup, it->file->target(), ignored);
        else if (it->placed)
            fs::remove(it->file->target(), ignored);
    }
}

} // namespace

ProjectSave::ProjectSave(const std::string& name, Rename rename)
    : name_(name), token_(randomHexToken()), rename_(std::move(rename)) {
    if (!rename_) rename_ = [](const fs::path& from, const fs::path& to) { fs::rename(from, to); };
    removeLeftovers(pathOf(name_));
    project_ = std::make_unique<ReplacingFile>(name_ + ".mdt", kTempMarker + token_);
}

ReplacingFile& ProjectSave::nextLayerBitmap() {
    const std::string fileName = name_ + "_" + std::to_string(bitmaps_.size()) + ".bmp";
    bitmaps_.push_back(std::make_unique<ReplacingFile>(fileName, kTempMarker + token_));
    return *bitmaps_.back();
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
