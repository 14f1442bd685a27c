// Projects: the float layers of a document as one text file (".mdt") plus one BMP file per
// layer holding its display bitmap.
//
// The text is plain ASCII with LF line ends: the version 1, then "L,C,W,H" (layers, channels
// of layer 0, its width and height), then per layer its number and one line per column with
// the column's values top to bottom, each written "%g"-style with six significant digits and
// followed by ",". Only channel 0 of each layer is stored. A layer from the measurement-grade
// merge also gets a four-page float TIFF beside the project (layerPlanesFileName) with its
// exact values, sigma, count and flags, which the reader takes back when it fits the layer;
// readers that know nothing of it still read the six-digit values from the text.
#pragma once

#include "base/host.h"
#include "document/image_document.h"
#include "io/open_series.h"
#include "io/project_fault.h"

#include <cstdint>
#include <optional>
#include <string>

namespace fringel {

class ProjectSave;

// The ".mdt" text of one value: the 32-bit float widened and written like "%g" with a point.
std::string projectValueText(float value);

// Writes the document under `name`: name + ".mdt" and name + "_" + l + ".bmp" for every layer
// l (the extensions are always appended). The files are replaced as one unit (see
// ProjectSave): a failure leaves the earlier project as it was. Logs "Saving: (l[0|x,y])" per
// layer, moves the progress bar and lets events run. A document without layers raises
// DynArrayOutOfRange before any file is touched; write failures raise FileError naming the
// file.
void writeProject(Host& host, const ImageDocument& document, const std::string& name);
// The same files written into `save`, which the caller commits: for saves that switch further
// files together with the project.
void writeProjectFiles(Host& host, const ImageDocument& document, ProjectSave& save);

// The most values (layers x channels x width x height) a project may declare; a header beyond
// it is refused before anything is allocated.
inline constexpr std::int64_t kMaxProjectValues = std::int64_t{1} << 30;

// The numbers at the head of a project file: its version and, for version 1, the layers,
// the channels of layer 0, its width and height (0 when absent or not numbers).
struct ProjectHeader {
    std::int32_t version = 0;
    std::int32_t layers = 0;
    std::int32_t channels = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};
// Reads only the head of the file. Raises FileError when it cannot be opened.
ProjectHeader readProjectHeader(const std::string& path);

// Why the reader refuses a version-1 header, or "" when it would read the file: sizes that are
// not positive or exceed the picture limits, more than kMaxProjectValues values, or far more
// values than a file of `fileBytes` bytes can hold (more than 64 times as many as its bytes
// give room for at two bytes a value, plus a million). The reader and `fringel-cli info` both
// ask it, so info says "it opens" exactly when the reader would read the file.
std::string projectHeaderRefusal(const ProjectHeader& header, std::uint64_t fileBytes);

// Reads the project file `path` into the new, empty `document`, after repairing what a killed
// save of it left (repairInterruptedSaves, whose sentences go to the log): the values of channel 0
// of every layer, and the display bitmaps from (path without its last four characters) + "_" + l
// + ".bmp". Logs "File ver: ", "Project Settings: ( ...", "Reading: ( ..." per layer; version
// 2 reads nothing further, others log "Unknow file version (v) !!!".
//
// The body is read tolerantly: every number may follow any white space and is followed by
// one separator, white space or the character that follows the body's first value (so CR LF
// files and other separators read the same), and a column may run over several lines. Texts
// of finite floats read as those floats, texts below the smallest float as 0.
//
// Returns the first place where the body does not hold exactly the values the header declares
// (see ProjectFault), or nothing when every value was read. A value beyond the float range or
// not finite reads as 0 and reading goes on; at a missing number (a number the file ends in
// while values are still to come counts as missing: it may be cut short), stray text or a
// line that does not fit its column reading stops and the values from there on are 0. Either
// way the layer bitmaps are still loaded. When the body holds no fault, a merged layer's
// planes file that cannot be read whole is the fault (kDamagedPlanesFile). The caller reports
// the fault; this only logs the lines above.
//
// Raises FileError for a file that cannot be read, a header projectHeaderRefusal refuses, and
// a missing or unreadable layer bitmap (layers read before it stay).
std::optional<ProjectFault> readProject(ImageDocument& document, OpenWindow& window,
                                        const std::string& path);

} // namespace fringel
