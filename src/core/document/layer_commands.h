// Small commands on a document's float layers: the horizontal profile file and removing the
// last layer.
#pragma once

#include "base/host.h"
#include "base/refusal.h"
#include "document/image_document.h"

#include <cstdint>
#include <optional>
#include <string>

namespace fringel {

// Why the rows y0 - 20 .. y0 + 20 do not fit a layer of `height` rows ("row 5 needs rows
// -15 .. 25, the layer has rows 0 .. 59"); empty when they fit.
std::string horizontalLineRowsProblem(std::int32_t y0, std::int32_t height);

// Writes "line.txt" into `folder` ("" = the working directory): for every column of channel 0
// of layer `layer`, the largest of the 41 values in rows y0 - 20 .. y0 + 20, one "%g"
// number and LF per line, and logs the full path written. A document without a layer and rows
// outside the layer are refused before any file is touched. The file is replaced whole or not
// at all: a failed write raises FileError (and logs it), leaving an earlier file as it was.
std::optional<Refusal> writeHorizontalLine(Host& host, const ImageDocument& document,
                                           std::int32_t layer, std::int32_t y0,
                                           const std::string& folder = {});
// The same profile into the file `path`.
std::optional<Refusal> writeHorizontalLineTo(Host& host, const ImageDocument& document,
                                             std::int32_t layer, std::int32_t y0,
                                             const std::string& path);

// Removes the last float layer and its display bitmap; the window then shows the new last
// layer. The only layer is not removed (the document would have nothing left to show): returns
// false and logs why.
bool deleteLastLayer(ImageDocument& document);

} // namespace fringel
