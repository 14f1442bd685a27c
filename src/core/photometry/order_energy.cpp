#include "photometry/order_energy.h"

#include "photometry/aperture.h"

#include <cmath>

namespace fringel {

OrderEnergy measureOrderEnergy(const Plane& values, const PixelErrors* errors,
                               const OrderGeometry& g, BackgroundMethod method) {
    OrderEnergy result;
    result.background = ringBackground(values, g.cx, g.cy, g.ringInner, g.ringOuter, method);
    const ApertureMask mask = circleMask(g.cx, g.cy, g.radius, values.width(), values.height());
    result.apertureArea = mask.area;
    result.apertureClipped = mask.clipped;
    const double bg = result.background.level;
    const double ringVariance = result.background.spread * result.background.spread;
    const bool ownSigma = errors && errors->sigma.width() == values.width() &&
                          errors->sigma.height() == values.height();
    double variance = 0;
    for (const ApertureRow& row : mask.rows) {
        const float* v = values.row(row.y) + row.first;
        const float* s = ownSigma ? errors->sigma.row(row.y) + row.first : nullptr;
        const float* f = ownSigma ? errors->flags.row(row.y) + row.first : nullptr;
        for (std::size_t i = 0; i < row.weights.size(); ++i) {
            const double w = row.weights[i];
            result.apertureSum += w * v[i];
            const double pixelVariance =
                s ? double{s[i]} * s[i] : ringVariance + std::max(double{v[i]} - bg, 0.0);
            variance += w * w * pixelVariance;
            if (f && w > 0) {
                result.saturatedPixels += f[i] == kSaturatedEverywhere;
                result.noSignalPixels += f[i] == kNoSignal;
            }
        }
    }
    result.energy = result.apertureSum - bg * result.apertureArea;
    const double backgroundPart = result.apertureArea * result.background.sigma;
    result.sigma = std::sqrt(variance + backgroundPart * backgroundPart);
    return result;
}

} // namespace fringel
