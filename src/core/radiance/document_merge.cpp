/*
 * Runs the series merge on a document's own files and appends the result as a layer. The document
 * is marked busy for the whole call, the files are merged, and the layer is appended only when its
 * size matches the layers already there.
 */
#include "radiance/document_merge.h"

namespace fringel {

Refusable<MergeReport> mergeDocumentSeries(ImageDocument& document, const MergeSettings& settings) {
    if (document.busy()) return Refusal{busyRefusal("merge")};
    if (document.fileNames().empty())
        return Refusal{"This document holds no exposure files to merge: nothing merged."};
    ImageDocument::BusyScope busy(document);
    // The merge runs before the size check, so a mismatch is refused only after every file was
    // read.
    RadianceMerge merge = mergeExposureFiles(document.host(), document.fileNames(), settings);
    if (document.planes().length() > 0 && !document.planes()[0].empty()) {
        const Plane& first = document.plane(0, 0);
        if (first.width() != merge.layer.value.width() ||
            first.height() != merge.layer.value.height())
            return Refusal{"The files are " + std::to_string(merge.layer.value.width()) + " x " +
                           std::to_string(merge.layer.value.height()) +
                           " pixels, but the document's layers are " +
                           std::to_string(first.width()) + " x " + std::to_string(first.height()) +
                           ": nothing merged."};
    }
    document.setPhotoMode(false);
    appendMergedLayer(document, merge);
    return std::move(merge.report);
}

} // namespace fringel
