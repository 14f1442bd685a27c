// What a window shows of its document, and how: which series the navigation steps through (the
// float layers, or the exposures while a series waits to be connected), the step it stands on,
// whether it animates, whether flagged pixels are marked, and the shown picture with any marks
// drawn on it. The document holds data only; whoever shows it (a document window, or the
// command line drawing marks into a file) owns one display per document.
#pragma once

#include "image/bitmap.h"

#include <cstdint>

namespace fringel {

class ImageDocument;

// Whoever paints the display: told after the shown picture was replaced or drawn on.
class DocumentView {
public:
    virtual ~DocumentView() = default;
    virtual void pictureChanged() = 0;
};

class DocumentDisplay {
public:
    explicit DocumentDisplay(const ImageDocument& document) : document_(document) {}
    DocumentDisplay(const DocumentDisplay&) = delete;
    DocumentDisplay& operator=(const DocumentDisplay&) = delete;

    void setView(DocumentView* view) { view_ = view; }

    // The step the navigation stands on: a layer, or an exposure while the exposures are shown.
    std::int32_t currentLayer() const { return currentLayer_; }
    void setCurrentLayer(std::int32_t step) { currentLayer_ = step; }
    // The exposures are shown (a series waiting to be connected) rather than the float layers.
    bool bufferView() const { return bufferView_; }
    bool animating() const { return animating_; }
    void setAnimating(bool on) { animating_ = on; }
    // Shown layers that carry flags (from the measurement-grade merge) mark their flagged
    // pixels in a colour of their own (markFlaggedPixels).
    bool markFlagged() const { return markFlagged_; }
    void setMarkFlagged(bool on) { markFlagged_ = on; }

    // The number of steps the navigation goes through: the exposures while they are shown,
    // else the layers (their bitmaps).
    std::int32_t layerCount() const;

    // The picture the view shows (Image1): a copy of one bitmap, plus any marks drawn on it.
    const Bitmap& picture() const { return picture_; }
    Bitmap& picture() { return picture_; }

    // Shows a copy of `bitmap` (in its own pixel format); later changes to the bitmap do not
    // reach the view until it is shown again. With markFlagged set, a layer bitmap whose layer
    // has flags shows them marked.
    void showBitmap(const Bitmap& bitmap);
    // Tells the view that the picture was drawn on.
    void pictureChanged();
    // Counts the pictures shown (not the marks drawn on them): what is read from a shown
    // picture stays true while this stays the same.
    std::uint64_t pictureGeneration() const { return pictureGeneration_; }

    // Leaves the exposures and shows layer `layer`, which becomes the current step.
    void showLayer(std::int32_t layer);
    // After a project was read: animates when there are layers, shows the first one (the
    // current step) and leaves the exposures.
    void showLayersFromFirst();
    // A new exposure buffer is shown: the animation stops, the navigation steps through the
    // exposures.
    void showExposures();
    // Shows the first exposure, which becomes the current step.
    void showFirstExposure();

private:
    const ImageDocument& document_;
    DocumentView* view_ = nullptr;
    Bitmap picture_;
    std::uint64_t pictureGeneration_ = 0;
    std::int32_t currentLayer_ = 0;
    bool animating_ = false;
    bool bufferView_ = false;
    bool markFlagged_ = false;
};

} // namespace fringel
