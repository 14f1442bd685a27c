// Float layers as 32-bit floating-point TIFF files, the form ImageJ/Fiji, tifffile and MATLAB
// read without loss.
#pragma once

#include "document/pixel_errors.h"
#include "document/planes.h"
#include "image/bitmap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fringel {

class ReplacingFile;

// Writes the planes (1 for a grey picture, 3 for red, green and blue; all of one size) as one
// uncompressed TIFF with 32-bit IEEE float samples, interleaved. The file is written whole or
// not at all; failures raise FileError naming it.
void writeFloatTiff(const std::string& fileName, const std::vector<const Plane*>& channels);
// The same into `file`, finished but not yet put in place: the caller commits it.
void writeFloatTiff(ReplacingFile& file, const std::vector<const Plane*>& channels);

// Planes of one size as the pages of one TIFF (a stack for ImageJ, pages for tifffile): page k
// holds pages[k] as 32-bit float grey samples, its ImageDescription names[k]. Written whole or
// not at all.
void writeFloatTiffPages(const std::string& fileName, const std::vector<const Plane*>& pages,
                         const std::vector<std::string>& names);
void writeFloatTiffPages(ReplacingFile& file, const std::vector<const Plane*>& pages,
                         const std::vector<std::string>& names);

// Every page of a TIFF of 32-bit float samples stored in rows: a grey page gives one plane, a
// page of several samples one plane per sample, each with the first line of the page's
// ImageDescription as its name and the further lines as notes (empty when there are none).
// Raises FileError naming the file and the page for anything else.
//
// A page the file declares (one the page before points to, or one of the pages the first
// page's PageNumber tag counts) that cannot be read whole makes the file damaged: FileError
// naming the page. When `incomplete` is given, the pages read before it are returned instead
// and the sentence is put into `incomplete`; a file whose first page cannot be read always
// raises.
struct FloatTiffPage {
    Plane plane;
    std::string name;
    std::string notes;
};
std::vector<FloatTiffPage> readFloatTiffPages(const std::string& fileName,
                                              std::string* incomplete = nullptr);

// An 8-bit grey or 24-bit colour picture as an uncompressed TIFF, written whole or not at all.
void writePictureTiff(const Bitmap& picture, const std::string& fileName);

// The size and samples per pixel of a TIFF file with 32-bit float samples, as written above;
// nullopt for any other file.
struct FloatTiffShape {
    std::int32_t width;
    std::int32_t height;
    std::int32_t samples;
};
std::optional<FloatTiffShape> floatTiffShape(const std::string& fileName);

// The page names of a merged layer: "value" (with the merge's facts on the further lines of
// its description), "sigma", "count", "flags".
std::vector<std::string> radiancePageNames(const MergeFacts& facts);

// A layer read back from a float TIFF: its first page, and the merge's sigma, count and flags
// with its facts when the pages after it are those radiancePageNames names. `incomplete` as
// for readFloatTiffPages.
struct RadianceTiff {
    Plane value;
    std::optional<PixelErrors> errors;
};
RadianceTiff readRadianceTiff(const std::string& fileName, std::string* incomplete = nullptr);

class ImageDocument;
// The float layer `layer` of a document as such a TIFF: the three channels of a colour layer
// (one merged in "RGB" order and shown in photo mode); a layer from the measurement-grade merge
// as four pages, its value, sigma, count and flags; otherwise channel 0 alone.
void writeLayerFloatTiff(const ImageDocument& document, std::int64_t layer,
                         const std::string& fileName);
void writeLayerFloatTiff(const ImageDocument& document, std::int64_t layer, ReplacingFile& file);

} // namespace fringel
