#include "photometry/order_energy.h"

#include "photometry/aperture.h"
#include "photometry/defect_mask.h"
#include "photometry/lane_sum.h"

#include <cmath>

namespace fringel {

OrderEnergy measureOrderEnergy(const Plane& values, const PixelErrors* errors,
                               const OrderGeometry& g, BackgroundMethod method) {
    return measureApertureEnergy(
        values, errors, g.cx, g.cy, g.radius,
        ringBackground(values, g.cx, g.cy, g.ringInner, g.ringOuter, method));
}

OrderEnergy measureApertureEnergy(const Plane& values, const PixelErrors* errors, double cx,
                                  double cy, double radius, const RingBackground& background) {
    OrderEnergy result;
    result.background = background;
    const ApertureMask mask = circleMask(cx, cy, radius, values.width(), values.height());
    result.apertureArea = mask.area;
    result.apertureClipped = mask.clipped;
    const double bg = result.background.level;
    const double ringVariance = result.background.spread * result.background.spread;
    const bool ownSigma = errors && errors->sigma.width() == values.width() &&
                          errors->sigma.height() == values.height();
    double variance = 0, missingArea = 0;
    for (const ApertureRow& row : mask.rows) {
        const auto n = static_cast<std::size_t>(row.end - row.first);
        const double* w = mask.weightsOf(row);
        const float* v = values.row(row.y) + row.first;
        // A pixel without a finite value (a masked pixel of another tool's layer) adds nothing
        // and its share leaves the area the background is taken over: it counts as background.
        for (std::size_t i = 0; i < n; ++i)
            if (!std::isfinite(v[i]) && w[i] > 0) {
                missingArea += w[i];
                // A defective pixel is an ordinary loss, not a fault of the layer.
                if (flaggedDefective(errors, values.width(), values.height(),
                                     row.first + static_cast<std::int32_t>(i), row.y))
                    ++result.defectivePixels;
                else
                    ++result.nonFinitePixels;
            }
        const auto finite = [&](std::size_t i) { return std::isfinite(v[i]) ? double{v[i]} : 0.0; };
        result.apertureSum += laneSum(n, [&](std::size_t i) { return w[i] * finite(i); });
        if (ownSigma) {
            const float* s = errors->sigma.row(row.y) + row.first;
            variance += laneSum(n, [&](std::size_t i) {
                return std::isfinite(v[i]) && std::isfinite(s[i]) ? w[i] * w[i] * s[i] * s[i] : 0.0;
            });
            const float* f = errors->flags.row(row.y) + row.first;
            for (std::size_t i = 0; i < n; ++i)
                if (w[i] > 0 && std::isfinite(v[i])) {
                    const unsigned bits = pixelFlags(f[i]);
                    result.saturatedPixels += (bits & kSaturatedEverywhere) != 0;
                    result.noSignalPixels += (bits & kNoSignal) != 0;
                }
        } else {
            variance += laneSum(n, [&](std::size_t i) {
                return std::isfinite(v[i])
                           ? w[i] * w[i] * (ringVariance + std::max(double{v[i]} - bg, 0.0))
                           : 0.0;
            });
        }
    }
    result.apertureArea -= missingArea;
    result.energy = result.apertureSum - bg * result.apertureArea;
    const double backgroundPart = result.apertureArea * result.background.sigma;
    // Where the ring shows a slope, the background may bend across the aperture: by up to half
    // the slope's rise over the radius, on average over the aperture.
    const double slopePart = result.apertureArea * result.background.slope * radius / 2;
    result.sigma = std::sqrt(variance + backgroundPart * backgroundPart + slopePart * slopePart);
    return result;
}

void addStreakUncertainty(OrderEnergy& energy, double radius, const double (&streak)[2]) {
    energy.sigma = std::hypot(energy.sigma, 2 * radius * streak[0], 2 * radius * streak[1]);
}

} // namespace fringel
