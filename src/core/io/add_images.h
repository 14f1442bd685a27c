// "Images As Layer": a further exposure series loaded into the buffer of a document that
// already has layers, so that connecting it appends one more layer to the same document.
#pragma once

#include "base/refusal.h"
#include "document/image_document.h"
#include "io/open_series.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fringel {

inline constexpr const char* kUnknownAddKindMessage = "A co to za rodzaj pliku ??";

// Loads `files` by their kind: BMP files, or formatted text and pictures, both read as pictures
// of the registered formats (".dat" files among them are refused by the picture loader). The
// document's layers and their bitmaps stay as they are; the new exposures are shown and the
// connecting controls come on. A project is refused with a log line, a camera raw file with
// "A co to za rodzaj pliku ??". In both cases, and whenever a file cannot be read, the
// document is left exactly as it was (the error is raised as FileError).
std::optional<Refusal> addImagesAsLayer(ImageDocument& document, OpenWindow& window,
                                        const std::vector<std::string>& files, FileKind kind);

} // namespace fringel
