#include "energy/measurement.h"

#include "base/uncertain_text.h"
#include "energy/marks.h"
#include "energy/reports.h"

#include <limits>

namespace fringel {

void readParameters(MeasurementRecord& record, const MeasurementInput& input) {
    record.peakX = input.startX;
    record.peakY = input.startY;
    record.range = input.range;
    record.innerRadius = input.innerRadius;
    record.outerRadius = input.outerRadius;
    record.diodeSize = input.diodeSize;
}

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

Refusable<MeasurementResult> measureEnergy(const Plane& plane, const MeasurementInput& input,
                                           const MeasurementLimits& limits, Host& host,
                                           MeasurementView& view) {
    MeasurementRecord record;
    readParameters(record, input);
    record.maxEnergy = limits.maxEnergy;
    record.maxDiodeReading = limits.maxDiodeReading;
    if (!plane.contains(record.peakX, record.peakY))
        return Refusal{startOutsideMessage(record.peakX, record.peakY, plane)};
    if (auto nothing = findPeakNearStart(record, plane, input.method, input.fineTuning, host,
                                         [&](std::int32_t range) { view.rangeClamped(range); }))
        return std::move(*nothing);
    // The window's events run between the search and the radii, as in every long step.
    host.processEvents();
    if (!input.freezeRadius) {
        findRadii(record, plane, input.method, static_cast<float>(input.cutLevel), host);
        view.radiiFound(record.outerRadius, record.innerRadius);
    }
    const EnergySums sums = sumEnergy(record, plane, host);
    record.energy = sums.energy;
    view.energyShown(formatMeasured(record.energy));
    // Without an inner sum the percentage is undefined.
    view.noiseShown(formatMeasured(sums.noisePercent ? *sums.noisePercent
                                                     : std::numeric_limits<double>::quiet_NaN()));
    if (!readDiode(record, plane)) host.showMessage(kDiodeClippedMessage);
    view.diodeShown(formatMeasured(record.diodeReading));
    return MeasurementResult{record, sums.noisePercent};
}

void drawMeasurement(MeasurementRecord& record, const Plane& plane, const Bitmap& layerBitmap,
                     Canvas& canvas) {
    drawSearchMarks(record, canvas, layerBitmap);
    drawRadiusMarks(record, canvas);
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

Refusable<MeasurementResult> runMeasurement(ImageDocument& document, DocumentDisplay& display,
                                            DocumentSettings& settings,
                                            const MeasurementInput& input, MeasurementView& view,
                                            const TextPainter& text, const TextMeasure& measure) {
    Host& host = document.host();
    // energy.txt is emptied when a measurement starts, whatever becomes of it.
    EnergyFile energyFile(host, input.reportFolder);
    const std::int32_t layer = display.currentLayer();
    const Plane* values = document.layerValues(layer);
    if (!values || layer >= document.bitmaps().length()) {
        energyFile.close();
        return Refusal{kNoLayerToMeasureMessage};
    }
    const Plane& plane = *values;

    // Measure.
    Refusable<MeasurementResult> result =
        measureEnergy(plane, input, {settings.maxEnergy, settings.maxDiodeReading}, host, view);
    if (!result) {
        energyFile.close();
        return result;
    }
    MeasurementRecord& record = result->record;
    settings.innerRadius = record.innerRadius;
    settings.outerRadius = record.outerRadius;

    // Draw: marks in colour, also over a layer bitmap of another depth.
    Bitmap& picture = display.picture();
    if (picture.format() != PixelFormat::Bgr24) picture = toBgr24(picture);
    Canvas canvas(picture, text, measure);
    drawMeasurement(record, plane, *document.bitmaps()[layer], canvas);
    display.pictureChanged();

    // Write.
    writeCrossSections(record, plane, input.reportFolder, host);
    view.peakShown(record.peakX, record.peakY);
    if (input.autoCalculate) energyFile.writeResult(record.peakX, record.peakY, record.energy);

    settings.startX = record.peakX;
    settings.startY = record.peakY;
    settings.range = record.range;
    settings.diodeSize = record.diodeSize;
    settings.energy = record.energy;
    settings.energyNoise = record.energyNoise;
    settings.diodeReading = record.diodeReading;
    document.markUnsaved();
    energyFile.close();
    return result;
}

} // namespace fringel
