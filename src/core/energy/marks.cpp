#include "energy/marks.h"

#include "base/number_text.h"
#include "base/uncertain_text.h"
#include "energy/aperture_method.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace fringel {

namespace {

// A length in pixels as the labels show it: two decimals, the comma.
std::string pixels(double length) {
    return formatGeneral(std::round(length * 100) / 100, 15, ',');
}

// "Position [x, y]": the peak pixel, or the sub-pixel centre of "Aperture" ("[x; y]", since
// its coordinates hold commas).
std::string positionText(const MeasurementRecord& r) {
    if (r.aperture)
        return "Position [" + pixels(r.aperture->x) + "; " + pixels(r.aperture->y) + "]";
    return "Position [" + std::to_string(r.peakX) + ", " + std::to_string(r.peakY) + "]";
}

std::string energyText(const MeasurementRecord& r) {
    if (const std::optional<ApertureReading>& a = r.aperture)
        return "E = " + energyWithSigmaText(a->energy, a->sigma, a->unit);
    return "E = " + formatMeasured(r.energy);
}

struct LabelColumn {
    int x;
    int top;
};

// The widest label a measurement draws, kept as wide as when values had 15 significant digits
// (so the column stands where it always stood), or the position.
int widestLabel(const MeasurementRecord& r, const Canvas& canvas) {
    int widest =
        std::max(canvas.textWidth("Ed = 0,00000000000000E+000"), canvas.textWidth(positionText(r)));
    if (r.aperture) widest = std::max(widest, canvas.textWidth(energyText(r)));
    return widest;
}

// Right of the disc; where the column would leave the picture there and the left of the disc
// has more room, on the left instead, ending 5 pixels before the disc or at the picture's edge.
LabelColumn labelColumn(const MeasurementRecord& r, const Canvas& canvas) {
    const int top = r.peakY - r.outerRadius;
    const std::int64_t right = std::int64_t{r.peakX} + r.outerRadius + 5;
    const std::int64_t rightRoom = canvas.width() - right;
    const std::int64_t leftRoom = std::int64_t{r.peakX} - r.outerRadius - 5;
    const int width = widestLabel(r, canvas);
    if (width <= rightRoom || leftRoom <= rightRoom) return {static_cast<int>(right), top};
    return {static_cast<int>(std::max<std::int64_t>(leftRoom - width, 0)), top};
}

void label(MeasurementRecord& record, Canvas& canvas, int x, int y, std::string text) {
    record.markText = std::move(text);
    canvas.textOut(x, y, record.markText);
}

} // namespace

void drawSearchMarks(MeasurementRecord& record, Canvas& canvas, const Bitmap& layerBitmap) {
    const int x = record.peakX;
    const int y = record.peakY;
    const int rg = record.range;
    canvas.drawBitmap(layerBitmap);
    canvas.setPenColor(kSearchMarkColor);
    canvas.setBrush(std::nullopt);
    canvas.moveTo(x, y - rg);
    canvas.lineTo(x, y + rg);
    canvas.moveTo(x - rg, y);
    canvas.lineTo(x + rg, y);
    canvas.ellipse(x - rg, y - rg, x + rg, y + rg);
}

void drawRadiusMarks(MeasurementRecord& record, Canvas& canvas) {
    const int x = record.peakX;
    const int y = record.peakY;
    const int r = record.innerRadius;
    const int outer = record.outerRadius;
    canvas.setPenColor(kOuterCircleColor);
    canvas.ellipse(x - outer, y - outer, x + outer, y + outer);
    // "Aperture": the ring's inner edge too, where it stands off the aperture.
    const std::int32_t ringInner =
        record.aperture ? static_cast<std::int32_t>(std::lround(record.aperture->ringInner)) : r;
    if (ringInner > r) canvas.ellipse(x - ringInner, y - ringInner, x + ringInner, y + ringInner);
    canvas.setPenColor(kInnerCircleColor);
    canvas.ellipse(x - r, y - r, x + r, y + r);
    const LabelColumn column = labelColumn(record, canvas);
    canvas.setFontColor(kPositionLabelColor);
    label(record, canvas, column.x, column.top, positionText(record));
    canvas.setFontColor(kRadiusLabelColor);
    if (const std::optional<ApertureReading>& a = record.aperture) {
        label(record, canvas, column.x, column.top + 12, "r = " + pixels(a->radius) + " px");
        label(record, canvas, column.x, column.top + 24,
              "ring " + pixels(a->ringInner) + " to " + pixels(a->ringOuter) + " px");
    } else {
        label(record, canvas, column.x, column.top + 12, "r = " + std::to_string(r) + " px");
        label(record, canvas, column.x, column.top + 24, "R = " + std::to_string(outer) + " px");
    }
    canvas.setPenColor(kDiodeSquareColor);
}

void drawEnergyLabels(MeasurementRecord& record, Canvas& canvas, const std::string& diodeText) {
    const LabelColumn column = labelColumn(record, canvas);
    int offset = 36;
    const auto next = [&](std::string text) {
        label(record, canvas, column.x, column.top + offset, std::move(text));
        offset += 12;
    };
    canvas.setFontColor(kEnergyLabelColor);
    next(energyText(record));
    if (record.maxEnergy > 0)
        next("E/Em = " +
             formatMeasured(static_cast<double>(record.energy) / record.maxEnergy * 100) + " %");
    canvas.setFontColor(kDiodeLabelColor);
    next("Ed = " + diodeText);
    if (record.maxDiodeReading > 0)
        next("Ed/Edm = " +
             formatMeasured(static_cast<double>(record.diodeReading) / record.maxDiodeReading *
                            100) +
             " %");
}

} // namespace fringel
