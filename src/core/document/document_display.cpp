/*
 * Keeps a display's navigation state over one document. layerCount follows the exposure buffer or
 * the layer bitmaps, depending on bufferView_. Every shown picture passes through showBitmap,
 * which copies the bitmap, counts a new generation, optionally marks flagged pixels and then tells
 * the view.
 */
#include "document/document_display.h"

#include "document/image_document.h"

namespace fringel {

std::int32_t DocumentDisplay::layerCount() const {
    return static_cast<std::int32_t>(bufferView_ ? document_.bufferBitmaps().length()
                                                 : document_.bitmaps().length());
}

void DocumentDisplay::showBitmap(const Bitmap& bitmap) {
    picture_ = bitmap;
    ++pictureGeneration_;
    if (markFlagged_) {
        const DynamicArray<BitmapRef>& bitmaps = document_.bitmaps();
        // The bitmap is matched to its layer by address, so only a layer bitmap of this document
        // finds flags; exposures match none.
        for (std::int64_t layer = 0; layer < bitmaps.length(); ++layer)
            if (bitmaps[layer].get() == &bitmap) {
                if (const PixelErrors* errors = document_.pixelErrorsOf(layer))
                    markFlaggedPixels(picture_, errors->flags);
                break;
            }
    }
    pictureChanged();
}

void DocumentDisplay::pictureChanged() {
    if (view_) view_->pictureChanged();
}

void DocumentDisplay::showLayer(std::int32_t layer) {
    bufferView_ = false;
    currentLayer_ = layer;
    showBitmap(*document_.bitmaps()[layer]);
}

void DocumentDisplay::showLayersFromFirst() {
    animating_ = !document_.bitmaps().empty();
    currentLayer_ = 0;
    showBitmap(*document_.bitmaps()[0]);
    bufferView_ = false;
}

void DocumentDisplay::showExposures() {
    animating_ = false;
    // Only the mode changes here; the shown picture stays as it was until showFirstExposure or
    // another show call.
    bufferView_ = true;
}

void DocumentDisplay::showFirstExposure() {
    currentLayer_ = 0;
    showBitmap(*document_.bufferBitmaps()[0]);
}

} // namespace fringel
