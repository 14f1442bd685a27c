// One energy measurement on a document, step by step: search, marks, radii, energy, diode,
// labels, cross sections, report lines, and the results remembered for the document.
#pragma once

#include "base/refusal.h"
#include "document/document_display.h"
#include "document/document_settings.h"
#include "document/image_document.h"
#include "energy/energy_sums.h"
#include "energy/measurement_record.h"
#include "energy/peak_search.h"
#include "energy/radii.h"
#include "image/canvas.h"

#include <cstdint>
#include <optional>
#include <string>

namespace fringel {

// What a measurement starts from.
struct MeasurementInput {
    std::int32_t startX = 0; // the start point
    std::int32_t startY = 0;
    std::int32_t innerRadius = 0; // r and R as they stand (used with a frozen radius)
    std::int32_t outerRadius = 0;
    // Half the side of the square the peak is searched in.
    std::int32_t range = kSearchRangeParameter.initial;
    std::int32_t diodeSize = kDiodeSizeParameter.initial; // side of the diode square
    PeakMethod method = kApertureMethod;                  // how the peak and the radii are found
    int fineTuning = kFineTuningParameter.initial;        // peak fine tuning, percent
    int cutLevel = kCutLevelParameter.initial; // lower peak cut level, in tenths of a percent
    bool freezeRadius = false;
    bool autoCalculate = false;
    std::string reportFolder; // where energy.txt and the cross sections go ("" = here)
};

// The settings remembered for a document's next measurement (search range, diode size, the
// two levels); the other fields keep the start values of a new document.
MeasurementInput measurementInputFor(const DocumentSettings& settings);

// Where a measurement shows its results while it runs (the window, or nothing).
class MeasurementView {
public:
    virtual ~MeasurementView() = default;
    virtual void rangeClamped(std::int32_t range) = 0;
    // The radii found: R, then r.
    virtual void radiiFound(std::int32_t outer, std::int32_t inner) = 0;
    virtual void energyShown(const std::string& text) = 0;
    virtual void noiseShown(const std::string& text) = 0;
    virtual void diodeShown(const std::string& text) = 0;
    virtual void peakShown(std::int32_t x, std::int32_t y) = 0;
};

class SilentMeasurementView : public MeasurementView {
public:
    void rangeClamped(std::int32_t) override {}
    void radiiFound(std::int32_t, std::int32_t) override {}
    void energyShown(const std::string&) override {}
    void noiseShown(const std::string&) override {}
    void diodeShown(const std::string&) override {}
    void peakShown(std::int32_t, std::int32_t) override {}
};

// The start point, radii, range and diode size of a new record from the input.
void readParameters(MeasurementRecord& record, const MeasurementInput& input);

// The message shown when the start point lies outside the layer.
std::string startOutsideMessage(std::int32_t x, std::int32_t y, const Plane& plane);

// The refusal of a measurement on a document that shows no connected layer.
inline constexpr const char* kNoLayerToMeasureMessage =
    "There is no connected layer to measure here: connect the series first";

// The message shown when the diode square reaches over the layer's edge.
inline constexpr const char* kDiodeClippedMessage =
    "The diode square reaches over the edge of the image: the reading is the mean of its "
    "pixels inside the image";

// An energy over the zero order's on the same layer, with its sigma from both energies'.
struct RatioToZero {
    double ratio = 0;
    double sigma = 0;
    bool upperBound = false; // the zero order is flagged (saturated): a lower bound of it
};

// What a measurement found.
struct MeasurementResult {
    MeasurementRecord record;
    // Ring energy in percent of the inner sum, or 100 sigma / E with "Aperture"; if defined.
    std::optional<double> noisePercent;
    std::optional<RatioToZero> ratioToZero; // "Aperture" on a layer whose zero order is known
};

// The energy over the zero order's, when both have sigmas and were measured on one layer.
std::optional<RatioToZero> ratioToZero(const LayerEnergy& energy, const LayerEnergy& zero);

// The maximum values the labels relate E and Ed to (0: no such label).
struct MeasurementLimits {
    float maxEnergy = 0;
    float maxDiodeReading = 0;
};

// Measure: the peak next to the start point, the radii (unless frozen), the energy and the
// diode reading on `plane`, each shown in `view` as it is found. Refused when the start lies
// outside the plane or the search found nothing. A radius or diode square over the plane's edge
// is reported by a message and measured as far as the plane goes.
// `errors` are the layer's pixel errors (null on a connected layer), which "Aperture" takes its
// sigma from.
Refusable<MeasurementResult> measureEnergy(const Plane& plane, const PixelErrors* errors,
                                           const MeasurementInput& input,
                                           const MeasurementLimits& limits, Host& host,
                                           MeasurementView& view);

// Draw: the layer bitmap, then the marks of a measurement: the search cross and circle, the
// radius circles with their labels, the diode square, the energy and diode labels and the
// profiles of the cross sections. The record keeps the last label drawn.
void drawMeasurement(MeasurementRecord& record, const Plane& plane, const Bitmap& layerBitmap,
                     Canvas& canvas);

// "Find" on a document: measures on channel 0 of the display's current layer, draws onto the
// display's picture (texts through `text`, which `measure` measures, so that labels that would
// leave the picture go left of the disc), then writes the cross sections and, with "Auto
// Calculate", the result line of energy.txt (emptied when the measurement starts), and keeps
// the results in `settings`, which also give the labels' maximum values. With "Aperture" the
// energy keeps its sigma: a measurement on the layer's zero order becomes the zero order that
// later ones on the layer are related to, and energy.txt's line gains the sigma as a last
// column. Returns the result,
// or a refusal when there is no such layer, the start lies outside the layer or the search
// found nothing; `settings` then keep their stored results. A report file that cannot be
// written raises FileError.
Refusable<MeasurementResult> runMeasurement(ImageDocument& document, DocumentDisplay& display,
                                            DocumentSettings& settings,
                                            const MeasurementInput& input, MeasurementView& view,
                                            const TextPainter& text = {},
                                            const TextMeasure& measure = {});

} // namespace fringel
