/*
 * Builds a flat field from one calibration exposure and derives its per-pixel noise. flatFieldOf
 * takes each sample minus its bias-plane value (or the model's black when `bias` is null),
 * averages that signal over a centred rectangle of about a tenth of the area, and divides every
 * pixel by that mean. Responses below kDeadResponse are clamped to it and their indices recorded.
 * flatRelativeVariance then reads the stored signal and centreMean from that result, so it needs a
 * FlatField built by flatFieldOf.
 */
#include "radiance/flat_field.h"

#include "base/errors.h"
#include "base/number_text.h"
#include "base/parallel.h"
#include "radiance/dark_frames.h"

#include <algorithm>
#include <cmath>

namespace fringel {

FlatField flatFieldOf(const ExposureFrame& flat, const ExposureFrame& reference,
                      const SensorModel& model, const Plane* bias) {
    checkCalibrationFrame(flat, reference, "flat field");
    const std::int32_t w = flat.width, h = flat.height;
    FlatField out;
    out.signal = Plane(w, h);
    out.response = Plane(w, h);
    const std::uint16_t* samples = flat.samples();
    for (std::int32_t y = 0; y < h; ++y) {
        float* signal = out.signal.row(y);
        const float* b = bias ? bias->row(y) : nullptr;
        const std::uint16_t* v =
            samples + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (std::int32_t x = 0; x < w; ++x)
            signal[x] = static_cast<float>(v[x] - (b ? double{b[x]} : model.black));
    }
    // The central tenth of the area: sides of 1 / sqrt(10) of the picture's, at least a pixel.
    const double side = 1 / std::sqrt(10.0);
    // For a 4000 px wide frame, 4000 × 0.3162 rounds to 1265 columns, and x0 = (4000 − 1265) / 2 =
    // 1367 centres them.
    const auto cw = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(w * side)));
    const auto ch = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(h * side)));
    const std::int32_t x0 = (w - cw) / 2, y0 = (h - ch) / 2;
    double sum = 0;
    for (std::int32_t y = y0; y < y0 + ch; ++y)
        for (std::int32_t x = x0; x < x0 + cw; ++x)
            sum += out.signal.row(y)[x];
    out.centreMean = sum / (static_cast<double>(cw) * ch);
    // The negated test also refuses a NaN mean, not only a small one.
    if (!(out.centreMean > 20 * model.noiseFloor()))
        throw FileError(flat.fileName, "the flat field holds no light: its centre lies " +
                                           formatGeneral(out.centreMean, 6, '.') +
                                           " units above black, less than 20 noise floors (" +
                                           formatGeneral(20 * model.noiseFloor(), 6, '.') + ")");
    const auto inverse = static_cast<float>(1 / out.centreMean);
    const auto dead = static_cast<float>(kDeadResponse);
    for (std::int32_t y = 0; y < h; ++y) {
        const float* signal = out.signal.row(y);
        float* response = out.response.row(y);
        for (std::int32_t x = 0; x < w; ++x) {
            const float r = signal[x] * inverse;
            // The index is built in 64 bits, so y × w cannot overflow on large frames.
            if (!(r >= dead)) out.dead.push_back(std::int64_t{y} * w + x);
            response[x] = r >= dead ? r : dead;
        }
    }
    return out;
}

Plane flatRelativeVariance(const FlatField& flat, const SensorModel& model) {
    const std::int32_t w = flat.signal.width(), h = flat.signal.height();
    Plane out(w, h);
    // Flooring the signal at the dead response keeps dead or negative pixels from dividing by a
    // value near zero.
    const double floor = kDeadResponse * flat.centreMean;
    // Each row is written by exactly one worker, in chunks of 64 rows.
    parallelRows(0, h, 64, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t y = begin; y < end; ++y) {
            const float* signal = flat.signal.row(static_cast<std::int32_t>(y));
            float* v = out.row(static_cast<std::int32_t>(y));
            for (std::int32_t x = 0; x < w; ++x) {
                const double s = std::max(double{signal[x]}, floor);
                v[x] = static_cast<float>(model.variance(s) / (s * s));
            }
        }
    });
    return out;
}

} // namespace fringel
