// Saving a document: the current layer's display bitmap or the whole document as a project
// ("Save"), and the picture shown ("Save Active BMP").
#pragma once

#include "base/host.h"
#include "document/document_display.h"
#include "document/image_document.h"
#include "io/file_kind.h"

#include <cstdint>
#include <optional>
#include <string>

namespace fringel {

// "Save" once the dialog has closed: `name` is the chosen file name, or empty when the user
// cancelled. A BMP is the display bitmap of layer `layer` written to name + ".bmp", a project
// name + ".mdt" with its layer bitmaps (then the document holds nothing unsaved); the other
// kinds write nothing and say so. Ends with the progress bar at 0, and with "Saving done..."
// only when a file was written; a file that cannot be written is logged and raises FileError
// before that, leaving the earlier files as they were.
void saveDocument(Host& host, ImageDocument& document, std::int32_t layer,
                  const std::optional<std::string>& name, FileKind kind);

// "Save Active BMP": the display bitmap of the display's current layer, or the picture shown
// when the document has no layer bitmaps, to name + ".bmp" (a BMP whatever the name says). A
// failed write is logged and raises FileError.
void saveActiveBitmap(const ImageDocument& document, const DocumentDisplay& display,
                      const std::string& name);

} // namespace fringel
