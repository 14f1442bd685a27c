// The measurement-grade merge as a command on a document: its series files, read again at
// their own depth, become a new layer with its errors, as "Connect" makes a layer of the
// exposures it holds.
#pragma once

#include "base/refusal.h"
#include "document/image_document.h"
#include "radiance/radiance_series.h"

namespace fringel {

// Refused while other work holds the document, for a document without series files, and for
// files whose size differs from the document's layers; files that cannot be read raise
// FileError. The new layer is the document's last, which the window shows next; the document
// can be saved and holds unsaved work. Returns the merge's report (times, fitted ratios, model,
// warnings).
Refusable<MergeReport> mergeDocumentSeries(ImageDocument& document, const MergeSettings& settings);

} // namespace fringel
