// A 256 kB tmpfs mounted on a fresh temporary folder, for writing onto a full disk. Mounting
// needs root; without it mounted() is false and the tests that need the disk are skipped.
#pragma once

#include "core/bmp_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <vector>

namespace fringel::test {

class SmallDisk {
public:
    SmallDisk() {
        mounted_ = ::mount("tmpfs", folder_.file("").c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount(folder_.file("").c_str());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    std::string file(const std::string& name) const { return folder_.file(name); }

    // The names on the disk, sorted, so that no temporary file may be left behind.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder_.file("")))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Fills the free room with the file "filler": any further write fails.
    void fill() const {
        std::FILE* f = std::fopen(file("filler").c_str(), "wb");
        if (!f) return;
        std::setvbuf(f, nullptr, _IONBF, 0);
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        for (char c = 'x'; std::fwrite(&c, 1, 1, f) == 1;) {
        }
        std::fclose(f);
    }

private:
    TempFolder folder_;
    bool mounted_ = false;
};

} // namespace fringel::test
