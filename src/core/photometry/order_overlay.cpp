/*
 * Turns a measured order table into circles and labels, then optionally into a bitmap.
 * orderOverlay lists two ring circles for every row about its lattice point, then an aperture
 * circle and a label for every row about its fitted centre. labelStride and labelShown thin the
 * labels so neighbouring ones keep apart. orderOverlayPicture draws all of it over a log-scaled
 * picture of the layer, measuring the widest label in the canvas's own font before it picks the
 * stride.
 */
#include "photometry/order_overlay.h"

#include "document/float_layer.h"
#include "image/small_font.h"

#include <algorithm>
#include <cmath>

namespace fringel {

namespace {

// The sign comes from v and the digits from its whole part, so -0.5 gives "-½" (trunc is -0,
// magnitude 0), 1.5 gives "1½" and -2 gives "-2".
std::string indexText(double v) {
    const double whole = std::trunc(v);
    const bool half = v != whole;
    std::string text = v < 0 ? "-" : "";
    const auto magnitude = static_cast<long long>(std::fabs(whole));
    // The zero digit is dropped only before a half sign, so 0.5 reads "½", not "0½", while 0 still
    // reads "0".
    if (!half || magnitude != 0) text += std::to_string(magnitude);
    if (half) text += "\u00BD";
    return text;
}

} // namespace

std::string orderLabel(double m, double n) {
    std::string label = "(";
    label += indexText(m);
    label += ',';
    label += indexText(n);
    label += ')';
    return label;
}

OrderOverlay orderOverlay(const OrderTable& table, std::optional<std::size_t> selected) {
    OrderOverlay overlay;
    const OrderGeometry& shape = table.shape;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const OrderRow& row = table.rows[i];
        // The ring lies about the lattice point, the aperture about the fitted centre.
        const Vector2 ring = table.lattice.at(row.m, row.n);
        overlay.circles.push_back({ring.x, ring.y, shape.ringInner, OverlayStyle::Ring, i});
        overlay.circles.push_back({ring.x, ring.y, shape.ringOuter, OverlayStyle::Ring, i});
    }
    // A second pass, so that every aperture circle comes after all the rings and is drawn over
    // them.
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const OrderRow& row = table.rows[i];
        // Orange marks an aperture whose own measurement is in doubt: a saturated zero order
        // is marked on its own aperture, not on every other.
        const bool flagged = (row.flags & ~kFlagZeroSaturated) != 0;
        // The selected style wins over the flagged one; the label's flagged colour is kept either
        // way.
        const OverlayStyle style = selected == i ? OverlayStyle::Selected
                                   : flagged     ? OverlayStyle::FlaggedAperture
                                                 : OverlayStyle::Aperture;
        overlay.circles.push_back({row.x, row.y, shape.radius, style, i});
        // The label sits just below the aperture, clear of the spot.
        overlay.labels.push_back(
            {row.x, row.y + shape.radius + 2, row.m, row.n, orderLabel(row.m, row.n), flagged, i});
    }
    // A label such as "(-10,-10)" is 54 font pixels wide: as large as the spacing allows.
    overlay.labelScale = std::clamp(static_cast<int>(table.lattice.nearestSpacing() / 80), 1, 4);
    return overlay;
}

// For example, a spacing of 40 and a label width of 54 want 64.8: half (20), 1 (40) fall short, 2
// (80) is returned. Once the decade passes 1e6 the loop returns anyway, which ends it for a zero
// or NaN spacing (it gives 1e7).
double labelStride(const OrderTable& table, double labelWidth) {
    const double spacing = table.lattice.nearestSpacing();
    const double wanted = 1.2 * labelWidth;
    if (0.5 * spacing >= wanted) return 0.5;
    for (double decade = 1;; decade *= 10)
        for (const double step : {1.0, 2.0, 5.0})
            if (step * decade * spacing >= wanted || decade > 1e6) return step * decade;
}

// An exact test: with stride 0.5 every whole and half order shows, with stride 2 only orders whose
// m and n are both even.
bool labelShown(const OverlayLabel& label, double stride) {
    const auto multiple = [stride](double v) {
        const double q = v / stride;
        return q == std::round(q);
    };
    return multiple(label.m) && multiple(label.n);
}

Rgb overlayColor(OverlayStyle style) {
    switch (style) {
    case OverlayStyle::Aperture:
        return {0, 220, 0};
    case OverlayStyle::FlaggedAperture:
        return {255, 150, 0};
    case OverlayStyle::Ring:
        return {40, 80, 200};
    case OverlayStyle::Selected:
        return {255, 0, 255};
    }
    return {};
}

Rgb overlayLabelColor(bool flagged) {
    return flagged ? Rgb{255, 150, 0} : Rgb{255, 255, 0};
}

Bitmap orderOverlayPicture(const Plane& values, const OrderTable& table) {
    Bitmap picture = logScalePicture(values);
    const OrderOverlay overlay = orderOverlay(table);
    Canvas canvas(picture, smallFontPainter(overlay.labelScale),
                  smallFontMeasure(overlay.labelScale));
    canvas.setBrush(std::nullopt);
    for (const OverlayCircle& c : overlay.circles) {
        canvas.setPenColor(overlayColor(c.style));
        // The bounding box runs from the rounded left and top edge to one past the rounded right
        // and bottom edge.
        canvas.ellipse(static_cast<int>(std::lround(c.cx - c.r)),
                       static_cast<int>(std::lround(c.cy - c.r)),
                       static_cast<int>(std::lround(c.cx + c.r)) + 1,
                       static_cast<int>(std::lround(c.cy + c.r)) + 1);
    }
    // The width is measured at the overlay's label scale on a picture the size of the layer, so it
    // is in the same pixels as the lattice spacing labelStride compares it with.
    int widest = 0;
    for (const OverlayLabel& label : overlay.labels)
        widest = std::max(widest, canvas.textWidth(label.text));
    const double stride = labelStride(table, widest);
    for (const OverlayLabel& label : overlay.labels) {
        if (!labelShown(label, stride)) continue;
        canvas.setFontColor(overlayLabelColor(label.flagged));
        const int width = canvas.textWidth(label.text);
        // Centred across label.x; label.y is the label's top edge.
        canvas.textOut(static_cast<int>(std::lround(label.x)) - width / 2,
                       static_cast<int>(std::lround(label.y)), label.text);
    }
    return picture;
}

} // namespace fringel
