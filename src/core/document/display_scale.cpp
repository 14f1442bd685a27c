/*
 * Reads a layer's logarithmic display scale back from its values and its grey picture, then
 * inverts it. displayScaleOf scans the positive finite values, keeping the smallest and the
 * largest together with the grey byte of their pixels. valueAtGrey maps a grey level back to a
 * value by interpolating ln value linearly between those two points.
 */
#include "document/display_scale.h"

#include <cmath>

namespace fringel {

std::optional<DisplayScale> displayScaleOf(const Plane& values, const Bitmap& picture) {
    if (picture.format() != PixelFormat::Bgr24 || picture.width() != values.width() ||
        picture.height() != values.height())
        return std::nullopt;
    DisplayScale scale;
    bool found = false;
    for (std::int32_t y = 0; y < values.height(); ++y) {
        const float* v = values.row(y);
        const std::uint8_t* grey = picture.row(y);
        for (std::int32_t x = 0; x < values.width(); ++x) {
            // Zero, negative, NaN and infinite values are skipped, since none of them has a place
            // on a logarithmic scale.
            if (!(v[x] > 0) || !std::isfinite(v[x])) continue;
            if (!found || v[x] < scale.lowValue) {
                scale.lowValue = v[x];
                scale.lowGrey = grey[3 * x];
            }
            if (!found || v[x] > scale.highValue) {
                scale.highValue = v[x];
                scale.highGrey = grey[3 * x];
            }
            found = true;
        }
    }
    if (!found || scale.highGrey <= scale.lowGrey || !(scale.highValue > scale.lowValue))
        return std::nullopt;
    return scale;
}

double valueAtGrey(const DisplayScale& scale, double grey) {
    const double share = (grey - scale.lowGrey) / (scale.highGrey - scale.lowGrey);
    // With lowGrey 0 at value 1 and highGrey 255 at value 100, grey 127.5 gives share 0.5 and
    // value 1 x 100^0.5 = 10.
    return scale.lowValue * std::pow(scale.highValue / scale.lowValue, share);
}

} // namespace fringel
