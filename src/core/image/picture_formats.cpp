/*
 * Keeps one table for the whole process that maps an upper-case extension to a description and a
 * decoder, built on first use with the built-in decoders and with known extensions that have no
 * decoder. registerPictureFormat adds or replaces entries and pictureFormat looks them up, both
 * under the table's mutex. loadPicture joins pictureExtension and pictureFormat to pick the
 * decoder, and turns a missing entry or an empty decoder into a FileError. Lookups hand out
 * copies, so a decoder runs without the lock held.
 */
#include "image/picture_formats.h"

#include "base/errors.h"
#include "base/file_names.h"
#include "image/bmp_codec.h"
#include "image/decoders/picture_decoders.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>

namespace fringel {

namespace {

// The cast to unsigned char keeps bytes above 0x7F from reaching toupper as negative values, which
// would be undefined.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The mutex guards formats against registration and lookup from different threads. The constructor
// needs no lock, because it runs while the function-local static is being initialised.
struct Registry {
    std::mutex mutex;
    std::map<std::string, PictureFormat> formats;

    Registry() {
        // Uses operator[], so a later add with the same key replaces the earlier one. The keys
        // here are already upper case, unlike in registerPictureFormat.
        const auto add = [this](const char* ext, const char* description, PictureDecoder d) {
            formats[ext] = PictureFormat{ext, description, std::move(d)};
        };
        add("TIF", "TIFF file", decodeTiff);
        add("TIFF", "TIFF file", decodeTiff);
        add("PNG", "Portable Network Graphic", decodePng);
        add("JPG", "JPEG", decodeJpeg);
        add("JPEG", "JPEG", decodeJpeg);
        add("BMP", "Bitmap", readBmpPicture);
        add("TGA", "Truevision Targa", readTga);
        add("AFI", "Truevision Targa", readTga);
        add("PPM", "Portable Pixelmap", readPnm);
        add("PGM", "Portable Greymap", readPnm);
        add("PBM", "Portable Bitmap", readPnm);
        // Known formats without a decoder here (some are added by the windows' side).
        for (const auto& [ext, description] :
             {std::pair{"DCX", "DCX file"}, std::pair{"EPS", "Encapsulated postscript"},
              std::pair{"PCX", "ZSoft PC Paintbrush"}, std::pair{"PCC", "ZSoft PC Paintbrush"},
              std::pair{"VST", "Truevision Vista"}, std::pair{"PDF", "PDF file"},
              std::pair{"ICO", "Icon"}, std::pair{"EMF", "Enhanced Metafile"},
              std::pair{"WMF", "Metafile"}})
            add(ext, description, {});
    }
};

// Built on the first call, so a registration made during another file's static initialisation
// still finds the table constructed.
Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

void registerPictureFormat(std::string extension, std::string description, PictureDecoder decode) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    // The stored extension is the key itself, so it stays upper case. Unlike pictureFormat, no
    // leading point is removed here.
    std::string key = upper(extension);
    r.formats[key] = PictureFormat{key, std::move(description), std::move(decode)};
}

std::optional<PictureFormat> pictureFormat(std::string_view extension) {
    // Removes a single leading point, so ".tif", "tif" and "TIF" all look up "TIF".
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto it = r.formats.find(upper(extension));
    if (it == r.formats.end()) return std::nullopt;
    // Returns a copy, so the caller's decoder stays valid after the lock is released, even if the
    // entry is replaced later.
    return it->second;
}

std::string pictureExtension(const std::string& fileName) {
    const std::string ext = pathOf(fileName).extension().string();
    // extension() includes the point, so substr(1) drops it: "scan.tiff" gives ".tiff", then
    // "TIFF".
    return upper(ext.empty() ? ext : ext.substr(1));
}

Bitmap loadPicture(const std::string& fileName) {
    const std::string ext = pictureExtension(fileName);
    const std::optional<PictureFormat> format = pictureFormat(ext);
    if (!format)
        throw FileError(fileName, ext.empty() ? "the file name has no extension that names a "
                                                "picture format"
                                              : "unknown picture format \"." + ext +
                                                    "\": no decoder is registered for it");
    // The known-but-unreadable entries hold an empty std::function, which tests false.
    if (!format->decode)
        throw FileError(fileName, format->description + " pictures (." + ext +
                                      ") cannot be read by this program");
    // Whatever the decoder throws passes through unchanged.
    return format->decode(fileName);
}

} // namespace fringel
