/*
 * Runs one energy measurement from the inputs to the stored settings. measureEnergy fills a fresh
 * record and refuses a start point off the plane. Aperture then delegates to measureByAperture,
 * while the other methods search the peak, the radii and the disc sums; both paths end with the
 * diode reading. runMeasurement wraps this for the shown layer: it empties the energy file,
 * measures, draws on a 24-bit picture, writes the cross sections and the results, and copies the
 * record back into the settings.
 */
#include "energy/measurement.h"

#include "base/background.h"
#include "base/uncertain_text.h"
#include "energy/aperture_method.h"
#include "energy/marks.h"
#include "energy/reports.h"
#include "photometry/order_energy.h"

#include <cmath>
#include <limits>

namespace fringel {

// Only the start point, range, radii and diode size are copied; measureEnergy sets the maxima from
// the limits.
void readParameters(MeasurementRecord& record, const MeasurementInput& input) {
    record.peakX = input.startX;
    record.peakY = input.startY;
    record.range = input.range;
    record.innerRadius = input.innerRadius;
    record.outerRadius = input.outerRadius;
    record.diodeSize = input.diodeSize;
}

// Only range, diode size, cut level and fine tuning come from the settings; every other field
// stays as MeasurementInput default-constructs it.
MeasurementInput measurementInputFor(const DocumentSettings& settings) {
    MeasurementInput input;
    input.range = settings.range;
    input.diodeSize = settings.diodeSize;
    input.cutLevel = settings.cutLevel;
    input.fineTuning = settings.fineTuning;
    return input;
}

std::string startOutsideMessage(std::int32_t x, std::int32_t y, const Plane& plane) {
    return "The start point (" + std::to_string(x) + ", " + std::to_string(y) +
           ") lies outside the layer of " + std::to_string(plane.width()) + " x " +
           std::to_string(plane.height()) + " pixels";
}

namespace {

// "Aperture": the order's reading in full, shown with its sigma and unit.
Refusable<MeasurementResult> measureWithAperture(MeasurementRecord& record, const Plane& plane,
                                                 const PixelErrors* errors,
                                                 const MeasurementInput& input, Host& host,
                                                 MeasurementView& view) {
    std::optional<double> frozen;
    // A radius is frozen only when freezing is on and the inner radius is positive; otherwise the
    // photometry finds its own.
    if (input.freezeRadius && input.innerRadius > 0) frozen = input.innerRadius;
    // Finding the layer's lattice takes a moment on a large layer: the window stays alive.
    std::optional<Refusal> refused;
    runWithEvents(host, [&] { refused = measureByAperture(record, plane, errors, frozen); });
    // Returned before record.aperture is read below, because only success fills it.
    if (refused) return std::move(*refused);
    view.radiiFound(record.outerRadius, record.innerRadius);
    const ApertureReading& reading = *record.aperture;
    view.energyShown(energyWithSigmaText(reading.energy, reading.sigma, reading.unit));
    const double noise = noisePercentOf(reading.energy, reading.sigma);
    view.noiseShown(formatMeasured(noise));
    // The percentage is NaN for a zero energy and is then left out of the result.
    return MeasurementResult{record, std::isfinite(noise) ? std::optional(noise) : std::nullopt,
                             std::nullopt};
}

// "Quick", "Fine", "Gauss" or none: the peak searched, then the radii found at the cut level
// (unless frozen), the energy inside r less the ring out to R.
Refusable<MeasurementResult> measureWithPeakSearch(MeasurementRecord& record, const Plane& plane,
                                                   const MeasurementInput& input, Host& host,
                                                   MeasurementView& view) {
    // A returned value is the refusal and ends the measurement; the callback passes the clamped
    // range to the view as soon as it is known.
    if (auto nothing = findPeakNearStart(record, plane, input.method, input.fineTuning, host,
                                         [&](std::int32_t range) { view.rangeClamped(range); }))
        return std::move(*nothing);
    // The window's events run between the search and the radii, as in every long step.
    host.processEvents();
    // With freezeRadius the input's radii are kept and the view is not told of them.
    if (!input.freezeRadius) {
        findRadii(record, plane, input.method, static_cast<float>(input.cutLevel), host);
        view.radiiFound(record.outerRadius, record.innerRadius);
    }
    // sumEnergy also sets energyNoise and shows its own message when R does not fit; the
    // measurement still goes on.
    const EnergySums sums = sumEnergy(record, plane, host);
    record.energy = sums.energy;
    view.energyShown(formatMeasured(record.energy));
    // Without an inner sum the percentage is undefined.
    view.noiseShown(formatMeasured(sums.noisePercent ? *sums.noisePercent
                                                     : std::numeric_limits<double>::quiet_NaN()));
    return MeasurementResult{record, sums.noisePercent, std::nullopt};
}

} // namespace

Refusable<MeasurementResult> measureEnergy(const Plane& plane, const PixelErrors* errors,
                                           const MeasurementInput& input,
                                           const MeasurementLimits& limits, Host& host,
                                           MeasurementView& view) {
    MeasurementRecord record;
    readParameters(record, input);
    record.maxEnergy = limits.maxEnergy;
    record.maxDiodeReading = limits.maxDiodeReading;
    // Checked before any method runs, so every search starts on a pixel that exists.
    if (!plane.contains(record.peakX, record.peakY))
        return Refusal{startOutsideMessage(record.peakX, record.peakY, plane)};
    Refusable<MeasurementResult> result =
        input.method == kApertureMethod
            ? measureWithAperture(record, plane, errors, input, host, view)
            : measureWithPeakSearch(record, plane, input, host, view);
    if (!result) return result;
    MeasurementRecord& measured = result->record;
    // Read on the measured record, whose peak the search may have moved; a clipped square only
    // shows a message.
    if (!readDiode(measured, plane)) host.showMessage(kDiodeClippedMessage);
    view.diodeShown(formatMeasured(measured.diodeReading));
    return result;
}

void drawMeasurement(MeasurementRecord& record, const Plane& plane, const Bitmap& layerBitmap,
                     Canvas& canvas) {
    drawSearchMarks(record, canvas, layerBitmap);
    drawRadiusMarks(record, canvas);
    // Painted with the same edge clipping that readDiode used.
    forEachDiodePixel(record, plane, [&](std::int32_t x, std::int32_t y) {
        canvas.setPixel(x, y, kDiodeSquareColor);
    });
    drawEnergyLabels(record, canvas, formatMeasured(record.diodeReading));
    canvas.setPenColor(kProfileColor);
    plotCrossSections(record, plane,
                      [&](std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
                          canvas.moveTo(x1, y1);
                          canvas.lineTo(x2, y2);
                      });
}

namespace {

// "Aperture": the energy in full with its sigma; on the zero order it becomes the layer's zero
// order, elsewhere it is related to the zero order measured on its layer.
void keepEnergyWithSigma(DocumentSettings& settings, MeasurementResult& result,
                         std::int32_t layer) {
    // A peak-search measurement clears any energy with sigma left from an earlier one.
    const std::optional<ApertureReading>& reading = result.record.aperture;
    if (!reading) {
        settings.energyWithSigma.reset();
        return;
    }
    const LayerEnergy energy{layer, reading->energy, reading->sigma, reading->unit,
                             reading->flags != 0};
    settings.energyWithSigma = energy;
    // Order (0, 0) becomes the zero order, and the line below then relates it to itself.
    if (reading->indexed && reading->m == 0 && reading->n == 0) settings.zeroOrder = energy;
    if (settings.zeroOrder) result.ratioToZero = ratioToZero(energy, *settings.zeroOrder);
}

} // namespace

std::optional<RatioToZero> ratioToZero(const LayerEnergy& energy, const LayerEnergy& zero) {
    // No ratio across layers, and none against a zero energy, which would divide by zero.
    if (energy.layer != zero.layer || zero.energy == 0) return std::nullopt;
    const EnergyRatio r = energyRatio(energy.energy, energy.sigma, zero.energy, zero.sigma);
    return RatioToZero{r.ratio, r.sigma, zero.flagged};
}

Refusable<MeasurementResult> runMeasurement(ImageDocument& document, DocumentDisplay& display,
                                            DocumentSettings& settings,
                                            const MeasurementInput& input, MeasurementView& view,
                                            const TextPainter& text, const TextMeasure& measure) {
    Host& host = document.host();
    // energy.txt is emptied when a measurement starts, whatever becomes of it.
    EnergyFile energyFile(host, input.reportFolder);
    const std::int32_t layer = display.currentLayer();
    const Plane* values = document.layerValues(layer);
    // Refused without values or a bitmap for the layer; every return closes the energy file.
    if (!values || layer >= document.bitmaps().length()) {
        energyFile.close();
        return Refusal{kNoLayerToMeasureMessage};
    }
    const Plane& plane = *values;

    // Measure.
    Refusable<MeasurementResult> result =
        measureEnergy(plane, document.pixelErrorsOf(layer), input,
                      {settings.maxEnergy, settings.maxDiodeReading}, host, view);
    if (!result) {
        energyFile.close();
        return result;
    }
    MeasurementRecord& record = result->record;
    settings.innerRadius = record.innerRadius;
    settings.outerRadius = record.outerRadius;

    // Draw: marks in colour, also over a layer bitmap of another depth.
    Bitmap& picture = display.picture();
    // Replaced by its Bgr24 conversion, so coloured marks can be drawn.
    if (picture.format() != PixelFormat::Bgr24) picture = toBgr24(picture);
    Canvas canvas(picture, text, measure);
    // The layer bitmap is drawn first and covers any marks left from an earlier measurement.
    drawMeasurement(record, plane, *document.bitmaps()[layer], canvas);
    display.pictureChanged();

    // Write.
    writeCrossSections(record, plane, input.reportFolder, host);
    view.peakShown(record.peakX, record.peakY);
    std::optional<double> sigma;
    if (record.aperture) sigma = record.aperture->sigma;
    // The result line is written only with autoCalculate.
    if (input.autoCalculate)
        energyFile.writeResult(record.peakX, record.peakY, record.energy, sigma);

    // The found peak becomes the next start point.
    settings.startX = record.peakX;
    settings.startY = record.peakY;
    settings.range = record.range;
    settings.diodeSize = record.diodeSize;
    settings.energy = record.energy;
    settings.energyNoise = record.energyNoise;
    settings.diodeReading = record.diodeReading;
    // Runs after the plain values are stored and also sets ratioToZero in the returned result.
    keepEnergyWithSigma(settings, *result, layer);
    document.markUnsaved();
    energyFile.close();
    return result;
}

} // namespace fringel
