// The image document: everything Fringel knows about one opened series.
//
// It owns the raw exposures as loaded (the buffer), the float layers that connecting and the
// project reader produce, one display bitmap per layer, the sorted file names of the series,
// and the per-document state of the measurement, connecting and trimming panels. The window
// that shows a document (or the command line) gives it a Host for log lines and a view that
// is told when the shown picture changes.
#pragma once

#include "base/dynamic_array.h"
#include "base/host.h"
#include "document/measurement_parameters.h"
#include "document/pixel_errors.h"
#include "document/planes.h"
#include "image/bitmap.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fringel {

// Whoever shows the document: told after the shown picture was replaced or drawn on.
class DocumentView {
public:
    virtual ~DocumentView() = default;
    virtual void pictureChanged() = 0;
};

using BitmapRef = std::shared_ptr<Bitmap>;

// The per-document state of measuring and connecting: the measurement's start point, search
// settings, radii and last results, the maximum values the labels relate to, the cut-off band,
// the first shutter time and the trimming region.
struct DocumentSettings {
    // Measurement.
    // Where the next measurement starts: a new document's (100, 100), then the peak that the
    // last measurement found.
    std::int32_t startX = 100;
    std::int32_t startY = 100;
    std::int32_t range = kSearchRangeParameter.initial;
    std::int32_t diodeSize = kDiodeSizeParameter.initial;
    std::int32_t cutLevel = kCutLevelParameter.initial;
    std::int32_t fineTuning = kFineTuningParameter.initial;
    std::int32_t innerRadius = 0;
    std::int32_t outerRadius = 0;
    float energy = 0;
    float energyNoise = 0;
    float diodeReading = 0;
    float maxEnergy = 0;
    float maxDiodeReading = 0;

    // Connecting.
    std::int32_t cutoffLow = 0;
    std::int32_t cutoffTop = 0;
    std::int32_t timeIndex = 0;

    // Trimming region.
    std::int32_t trimX = 0;
    std::int32_t trimY = 0;
    std::int32_t trimWidth = 0;
    std::int32_t trimHeight = 0;
};

// Compares two texts ignoring letter case (Unicode simple case folding of the current C
// locale), the way series file names are ordered. Returns <0, 0 or >0.
int compareTextInsensitive(const std::string& a, const std::string& b);

class ImageDocument {
public:
    static constexpr int kExposureTimeCount = 19;
    // The shutter table every document starts with: the factor of each entry, the
    // reciprocal of its exposure time in seconds, one stop apart.
    static const std::array<float, kExposureTimeCount>& exposureTable();

    explicit ImageDocument(Host& host);
    ImageDocument(const ImageDocument&) = delete;
    ImageDocument& operator=(const ImageDocument&) = delete;

    Host& host() const { return host_; }
    void setView(DocumentView* view) { view_ = view; }

    // Image data.
    Planes planes;
    DynamicArray<BitmapRef> bitmaps;
    DynamicArray<BitmapRef> bufferBitmaps;
    // The shutter table (see exposureTable): the factor of each entry, one stop apart.
    const DynamicArray<float>& exposureTimes() const { return exposureTimes_; }
    // The exposure series' files, in name order (see setSeriesFileNames).
    const std::vector<std::string>& fileNames() const { return fileNames_; }
    // The values of a layer (its first channel), or null when the document has no such layer
    // or the layer holds no channel: the one checked way from a layer's index to its plane.
    const Plane* layerValues(std::int64_t layer) const {
        return layer >= 0 && layer < planes.length() && !planes[layer].empty() ? &planes[layer][0]
                                                                               : nullptr;
    }
    // The pixel errors of a layer, or null when it has none.
    const PixelErrors* pixelErrorsOf(std::int64_t layer) const {
        return layer >= 0 && layer < pixelErrors_.length() ? pixelErrors_[layer].get() : nullptr;
    }
    // Gives layer `layer` what a measurement-grade merge knows of its pixels besides their
    // values; null takes it away.
    void setPixelErrors(std::int64_t layer, std::shared_ptr<const PixelErrors> errors);
    // No layer has pixel errors any more.
    void clearPixelErrors() { pixelErrors_.setLength(0); }

    // The picture the view shows (Image1): a copy of one bitmap, plus any marks drawn on it.
    Bitmap shownPicture;

    // Navigation and view state.
    std::int32_t currentLayer = 0;
    bool animating = false;
    bool bufferView = false;
    bool photoMode = false;
    // Shown layers that carry flags (from the measurement-grade merge) mark their flagged
    // pixels in a colour of their own (markFlaggedPixels).
    bool markFlagged = false;

    // What the user chose and last measured for this document, shown again whenever its window
    // becomes the active one.
    DocumentSettings settings;

    // Layers or results that no saved project holds yet: a connect, a merge, a measurement or a
    // deleted layer marks them; writing or reading the project clears the mark.
    bool unsaved() const { return unsaved_; }
    // The document holds float layers, which Save can write.
    bool canSave() const { return !planes.empty(); }
    // Its series is shown or its project read: the picture can be read out.
    bool loaded() const { return loaded_; }
    void markLoaded() { loaded_ = true; }
    void markUnsaved() { unsaved_ = true; }
    void markSaved() { unsaved_ = false; }

    // The number of steps the navigation goes through: the exposures while the buffer is shown,
    // else the layers (their bitmaps).
    std::int32_t layerCount() const {
        return static_cast<std::int32_t>(bufferView ? bufferBitmaps.length() : bitmaps.length());
    }

    // Replaces the file names by `names`, sorted ascending ignoring letter case, so a series
    // is always loaded in name order whatever order the file dialog returned.
    void setSeriesFileNames(const std::vector<std::string>& names);

    // Adds `addLayers` layers, then gives every layer `channels` channels of width x height
    // samples. Samples that still fit keep their place; new ones are 0.
    void resizePlanes(std::int32_t addLayers, std::int32_t channels, std::int32_t width,
                      std::int32_t height);

    // Clears `animating` and puts a new empty 24-bit bitmap into each of n layer slots; the
    // navigation steps through those n layers.
    void sizeLayerBitmaps(std::int32_t n);

    // Appends one empty 24-bit layer bitmap.
    void growByOneLayer();

    // Drops the last float layer and its bitmap and shows the layer before it, which becomes
    // the current one. False, changing nothing, when fewer than two layers are left.
    bool removeLastLayer();

    // The state after a project was read: the first layer is shown and current, the document
    // shows its float layers (not an exposure buffer), can be saved, is loaded, holds nothing
    // unsaved, and animates when it has layers.
    void showLayersFromFirst();

    // Clears `animating` and makes n empty 24-bit buffer bitmaps, which the document shows
    // (bufferView): the navigation steps through those n exposures. Logs
    // "Utworzylem schowek na bitmape [n]".
    void createBuffer(std::int32_t n);

    // Shows a copy of `bitmap` (in its own pixel format); later changes to the bitmap do not
    // reach the view until it is shown again. With markFlagged set, a layer bitmap whose layer
    // has flags shows them marked.
    void showBitmap(const Bitmap& bitmap);

    // Tells the view that shownPicture was drawn on.
    void pictureChanged();

    // Fills the shutter-speed table: 19 values from 1/30 to 8000, one stop apart; an entry v
    // stands for an exposure of 1/v second.
    void fillExposureTimes();

    // The closing steps of the window: stops a running animation, releases the layers and the
    // layer bitmaps, and logs "Dynamic Arrays deleted from memory..." and
    // "Bitmaps deleted from memory...".
    void close();

    // Work that reads or changes this document in a long loop (connecting, filtering, loading,
    // saving, measuring) holds a BusyScope; other work on the document is refused or deferred
    // meanwhile. The animation only shows layers, so it holds the document with a HoldScope,
    // which keeps it alive but lets work run. A window asked to close while its document is
    // held defers closing until every loop has let go.
    bool busy() const { return busyDepth_ > 0; }
    bool held() const { return busyDepth_ > 0 || holdDepth_ > 0; }

private:
    int busyDepth_ = 0;
    int holdDepth_ = 0;
    // Counts itself in one of the counters above while it lives.
    template <int ImageDocument::*Counter> class CountingScope {
    public:
        explicit CountingScope(ImageDocument& doc) : doc_(doc) { ++(doc_.*Counter); }
        ~CountingScope() { --(doc_.*Counter); }
        CountingScope(const CountingScope&) = delete;
        CountingScope& operator=(const CountingScope&) = delete;

    private:
        ImageDocument& doc_;
    };

public:
    using BusyScope = CountingScope<&ImageDocument::busyDepth_>;
    using HoldScope = CountingScope<&ImageDocument::holdDepth_>;

private:
    Host& host_;
    DocumentView* view_ = nullptr;
    std::vector<std::string> fileNames_;
    bool unsaved_ = false;
    bool loaded_ = false;
    DynamicArray<float> exposureTimes_;
    // Per layer, what a measurement-grade merge knows of its pixels besides their values; empty
    // (or shorter than the layers) for layers that have no such knowledge.
    DynamicArray<std::shared_ptr<const PixelErrors>> pixelErrors_;
};

// The shutter-table index of the last of `count` exposures that start at index `first` and lie
// `step` entries apart (one stop per entry).
constexpr std::int64_t lastShutterIndex(std::int64_t first, std::int64_t count, int step = 1) {
    return first + step * (count > 0 ? count - 1 : 0);
}

// The sentence that refuses `count` exposures from shutter-table index `first` when they run
// past either end of the table; empty when they fit.
std::string shutterTableRefusal(std::int64_t count, std::int64_t first);

// The log line that refuses `action` (for example "save it") on a busy document.
inline std::string busyRefusal(std::string_view action) {
    return "This document is still busy; " + std::string(action) +
           " when its running work has ended.";
}

} // namespace fringel
