// The image document: everything Fringel knows about one opened series.
//
// It owns the raw exposures as loaded (the buffer), the float layers that connecting and the
// project reader produce with their pixel errors, one display bitmap per layer, the sorted file
// names of the series and the shutter table. What is shown of it, and what the panels remember
// for it, belong to the window that shows it (DocumentDisplay, DocumentSettings). The window
// (or the command line) gives it a Host for log lines.
#pragma once

#include "base/dynamic_array.h"
#include "base/host.h"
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

using BitmapRef = std::shared_ptr<Bitmap>;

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

    // The float layers: per layer its channels (one, or three for a colour connect).
    const Planes& planes() const { return planes_; }
    // Channel `channel` of layer `layer`, to fill or change its values.
    Plane& plane(std::int64_t layer, std::int64_t channel) { return planes_[layer][channel]; }
    const Plane& plane(std::int64_t layer, std::int64_t channel) const {
        return planes_[layer][channel];
    }
    // The channels of layer `layer`, to fill or change their values.
    Layer& channelsOf(std::int64_t layer) { return planes_[layer]; }
    // The values of a layer (its first channel), or null when the document has no such layer
    // or the layer holds no channel: the one checked way from a layer's index to its plane.
    const Plane* layerValues(std::int64_t layer) const {
        return layer >= 0 && layer < planes_.length() && !planes_[layer].empty()
                   ? &planes_[layer][0]
                   : nullptr;
    }
    // One display bitmap per layer (shared with the pictures drawn from it).
    const DynamicArray<BitmapRef>& bitmaps() const { return bitmaps_; }
    // The exposures as loaded, one bitmap each: the series waiting to be connected.
    const DynamicArray<BitmapRef>& bufferBitmaps() const { return bufferBitmaps_; }
    // Puts `exposure` into slot `index` of the buffer (see createBuffer).
    void setBufferBitmap(std::int64_t index, BitmapRef exposure) {
        bufferBitmaps_[index] = std::move(exposure);
    }
    // Frees every exposure bitmap, last first, and empties the buffer.
    void freeBuffer();
    // Whether the layers' three channels are red, green and blue (a colour connect) rather
    // than values and their display channel.
    bool photoMode() const { return photoMode_; }
    void setPhotoMode(bool on) { photoMode_ = on; }

    // The shutter table (see exposureTable): the factor of each entry, one stop apart.
    const DynamicArray<float>& exposureTimes() const { return exposureTimes_; }
    // The exposure series' files, in name order (see setSeriesFileNames).
    const std::vector<std::string>& fileNames() const { return fileNames_; }
    // The pixel errors of a layer, or null when it has none.
    const PixelErrors* pixelErrorsOf(std::int64_t layer) const {
        return layer >= 0 && layer < pixelErrors_.length() ? pixelErrors_[layer].get() : nullptr;
    }
    // Gives layer `layer` what a measurement-grade merge knows of its pixels besides their
    // values; null takes it away.
    void setPixelErrors(std::int64_t layer, std::shared_ptr<const PixelErrors> errors);
    // No layer has pixel errors any more.
    void clearPixelErrors() { pixelErrors_.setLength(0); }

    // Layers or results that no saved project holds yet: a connect, a merge, a measurement or a
    // deleted layer marks them; writing or reading the project clears the mark.
    bool unsaved() const { return unsaved_; }
    // The document holds float layers, which Save can write.
    bool canSave() const { return !planes_.empty(); }
    // Its series is shown or its project read: the picture can be read out.
    bool loaded() const { return loaded_; }
    void markLoaded() { loaded_ = true; }
    void markUnsaved() { unsaved_ = true; }
    void markSaved() { unsaved_ = false; }

    // Replaces the file names by `names`, sorted ascending ignoring letter case, so a series
    // is always loaded in name order whatever order the file dialog returned.
    void setSeriesFileNames(const std::vector<std::string>& names);

    // Adds `addLayers` layers, then gives every layer `channels` channels of width x height
    // samples. Samples that still fit keep their place; new ones are 0.
    void resizePlanes(std::int32_t addLayers, std::int32_t channels, std::int32_t width,
                      std::int32_t height);
    // Appends a layer of `channels` channels of width x height zeros; returns its index.
    std::int32_t appendLayer(int channels, std::int32_t width, std::int32_t height);
    // Appends `layer` as the new last layer; returns its index.
    std::int32_t appendLayer(Layer layer);
    // Keeps the first `count` layers (and their pixel errors) and drops the others.
    void keepLayers(std::int64_t count);
    // Keeps the first `count` channels of layer `layer`.
    void keepChannels(std::int64_t layer, std::int64_t count) { planes_[layer].setLength(count); }

    // Puts a new empty 24-bit bitmap into each of n layer slots.
    void sizeLayerBitmaps(std::int32_t n);

    // Appends one empty 24-bit layer bitmap.
    void growByOneLayer();

    // Drops the last float layer and its bitmap. False, changing nothing, when fewer than two
    // layers are left.
    bool removeLastLayer();

    // The state after a project was read: it can be saved, is loaded and holds nothing unsaved.
    void markProjectRead();

    // Makes n empty 24-bit buffer bitmaps, one per exposure. Logs
    // "Utworzylem schowek na bitmape [n]".
    void createBuffer(std::int32_t n);

    // Fills the shutter-speed table: 19 values from 1/30 to 8000, one stop apart; an entry v
    // stands for an exposure of 1/v second.
    void fillExposureTimes();

    // The closing steps of the window: releases the layers and the layer bitmaps, and logs
    // "Dynamic Arrays deleted from memory..." and "Bitmaps deleted from memory...".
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
    Planes planes_;
    DynamicArray<BitmapRef> bitmaps_;
    DynamicArray<BitmapRef> bufferBitmaps_;
    bool photoMode_ = false;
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
