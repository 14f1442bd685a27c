// Connecting an exposure series: the "Connect" button's work.
//
// The exposures of one pattern, taken one stop apart and held in a document's buffer, are
// merged pixel by pixel into one float layer appended to the document: each sample inside the
// cut-off band contributes its value divided by its exposure time, weighted by the value
// itself. Single-channel series give a linear layer (shown as a scaled logarithm); the colour
// order "RGB" gives a three-channel layer of scaled logarithms, shown in colour.
#pragma once

#include "base/host.h"
#include "base/refusal.h"
#include "document/image_document.h"
#include "filters/median.h"
#include "image/color_order.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fringel {

// A region of the exposures: start and size.
struct Region {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The pixel levels that count as well exposed, both included.
struct CutoffBand {
    int low = 0;
    int top = 190;
};

// What a connect works with: the cut-off band, the colour order, the trimming region and the
// median filter.
struct ConnectSettings {
    CutoffBand band;
    // The shutter-table index of the first exposure (see ImageDocument::exposureTable).
    std::int32_t timeIndex = 0;
    ColorOrder colorOrder = ColorOrder::Green;
    // The region to connect; empty for the whole exposures. It is asked for only once the
    // exposures have passed their checks, so a caller that converts typed text here ends a
    // connect with a conversion error at the point where it always has.
    std::function<Region()> trimming;
    bool medianInCalculations = false;
    int medianRadius = kMedianRadiusParameter.initial;
};

// What a connect that merged did, for the window's follow-up steps.
struct ConnectOutcome {
    std::int32_t layer = 0; // the new layer, which the window shows next
    bool photo = false;     // the layer is a three-channel colour picture
    // Pixels of a single-channel merge without a sample inside the band: above it (saturated
    // in every exposure: given the lower bound F x v of their shortest exposure) and below it
    // (left 0).
    std::int64_t noSampleAbove = 0;
    std::int64_t noSampleBelow = 0;
};

// The log line that counts the pixels without a sample inside the band.
std::string bandMissesLine(std::int64_t above, std::int64_t below);

class SeriesConnector {
public:
    explicit SeriesConnector(Host& host) : host_(host) {}

    // The whole "Connect" on `document`: merges the exposures from the shutter-table index
    // settings.timeIndex with the band and colour order of `settings` and renders the new
    // layer into a new layer bitmap, which the outcome names for the window to show. The document
    // is held busy meanwhile. A document that is already busy, exposures that differ from exposure
    // 0, a region outside them and unsupported pixel formats are refused before anything changes;
    // the refusal's message is also the connect's log line at the step where it declined.
    Refusable<ConnectOutcome> connect(ImageDocument& document, const ConnectSettings& settings);

    // Rescales channel 1 of layer `layer` to 0..255 (the display values). `progressDone` is
    // the count of progress units already done; each row adds its width, twice.
    void calibrateScale(Planes& planes, std::int32_t layer, class PixelProgress& progress,
                        std::int64_t progressDone);

    // The merge step of connect: chooses the merge by the pixel format of exposure 0 and the
    // colour order, merges, and frees the buffer; or refuses, with the line logged between
    // the connect's first and last log lines.
    std::optional<Refusal> connectExposures(ImageDocument& document,
                                            const ConnectSettings& settings);

private:
    Refusal refuse(std::string line);
    void mergeSingleChannel(ImageDocument& document, const ConnectSettings& settings,
                            const Region& region, int step, int byteOffset, bool eightBit);
    void mergeRGB(ImageDocument& document, const ConnectSettings& settings);
    // Maps the display channel from `range` to 0..255.
    void scaleDisplay(Plane& display, struct ValueRange range, class PixelProgress& progress,
                      std::int64_t progressDone);
    std::vector<float> exposureFactors(const ImageDocument& document, std::int32_t timeIndex) const;

    Host& host_;
    std::int64_t noSampleAbove_ = 0;
    std::int64_t noSampleBelow_ = 0;
};

} // namespace fringel
