// fringel-cli info: what a picture or project file holds, without loading it all.
#include "base/errors.h"
#include "commands.h"
#include "image/picture_formats.h"
#include "io/float_tiff.h"
#include "io/project.h"
#include "io/project_save.h"
#include "option_table.h"

#include <cstdio>
#include <filesystem>

namespace fringel::cli {

namespace {

// Printed by readOptions through helpText when `--help` follows the command, ahead of the
// generated option list; it ends in an empty line so "Options:" stands apart.
constexpr const char* kAbout =
    "Usage: fringel-cli info FILE [--json]\n"
    "\n"
    "Describes a picture or a project. Prints one line:\n"
    "  picture WIDTH HEIGHT FORMAT    (FORMAT: gray8 or bgr24, as the picture is read for\n"
    "                                  connecting; float32 and float32x3 for float TIFF files)\n"
    "  project WIDTH HEIGHT float32 LAYERS CHANNELS\n"
    "A picture is any file of a readable format (BMP, TIFF, PNG, JPEG, PPM/PGM/PBM, TGA,\n"
    "ICO); a project is a .mdt file (only its head is read). A project whose head the\n"
    "reader would refuse (sizes beyond the limits, or far more values than the file can\n"
    "hold) or whose layer bitmaps are missing exits with 1; what a killed save left is\n"
    "first repaired, as the reader does, and said on stderr.\n"
    "\n";

} // namespace

int infoCommand(Arguments& args) {
    std::string file;
    bool json = false;
    // Column 25 is where each option's help starts in `--help`. The only positional word goes to
    // `file` through oneInput, so a second file name is a usage error.
    const CommandOptions table{
        "info", kAbout, {flag("--json", "print one JSON object instead of the line", json)},
        25,     "",     oneInput("info", "file", file)};
    // readOptions returns false only after it has printed the help, so `info --help` exits 0
    // without touching any file.
    if (!readOptions(args, table)) return 0;
    if (file.empty()) throw UsageError("info: no file given");
    requireFiles({file});

    // The extension alone picks the project branch, so a `.mdt` file is never handed to
    // loadPicture and only its head is read.
    if (pictureExtension(file) == "MDT") {
        // "Would this open?", as the reader answers it: a killed save repaired first, the
        // reader's own limits and room check, and every layer's bitmap there.
        const std::string base = file.substr(0, file.size() - 4);
        // The repair runs before the head is read, so the head checked below is the repaired one.
        // Each repair line goes to stderr, leaving stdout to the single result line.
        for (const std::string& line : repairInterruptedSaves(base))
            std::fprintf(stderr, "fringel-cli: %s\n", line.c_str());
        const ProjectHeader h = readProjectHeader(file);
        // Only version 1 is described; any other version is a FileError, reported with exit code
        // 1, before the limits are looked at.
        if (h.version != 1)
            throw FileError(file, "unknown project file version " + std::to_string(h.version));
        // The file's size on disk goes with the head, so the refusal can compare the value count
        // the head claims against what the file could hold. An empty string means the reader would
        // accept it.
        const std::string refusal = projectHeaderRefusal(h, std::filesystem::file_size(file));
        if (!refusal.empty()) throw FileError(file, refusal);
        // Layers are numbered 0 to layers-1, each with its own bitmap name derived from the base.
        // With a layer count of 0 no bitmap is required.
        for (std::int32_t l = 0; l < h.layers; ++l)
            requireFiles({layerBitmapFileName(base, l)});
        if (json)
            std::printf("{\"kind\": \"project\", \"width\": %d, \"height\": %d, \"format\": "
                        "\"float32\", \"layers\": %d, \"channels\": %d, \"version\": %d}\n",
                        h.width, h.height, h.layers, h.channels, h.version);
        else
            std::printf("project %d %d float32 %d %d\n", h.width, h.height, h.layers, h.channels);
        return 0;
    }
    // Float TIFF files (the float layers exported for other tools) are described, not read.
    if (const auto shape = floatTiffShape(file)) {
        // One sample per pixel prints as "float32"; otherwise the count is appended, so 3 samples
        // give "float32x3".
        const std::string format =
            shape->samples == 1 ? "float32" : "float32x" + std::to_string(shape->samples);
        if (json)
            std::printf("{\"kind\": \"picture\", \"width\": %d, \"height\": %d, \"format\": "
                        "\"%s\"}\n",
                        shape->width, shape->height, format.c_str());
        else
            std::printf("picture %d %d %s\n", shape->width, shape->height, format.c_str());
        return 0;
    }
    // Only files that are neither projects nor float TIFFs reach this full load. The format
    // printed is the pixel format the picture was loaded into.
    const Bitmap picture = loadPicture(file);
    if (json)
        std::printf("{\"kind\": \"picture\", \"width\": %d, \"height\": %d, \"format\": \"%s\"}\n",
                    picture.width(), picture.height(), pixelFormatName(picture.format()));
    else
        std::printf("picture %d %d %s\n", picture.width(), picture.height(),
                    pixelFormatName(picture.format()));
    return 0;
}

} // namespace fringel::cli
