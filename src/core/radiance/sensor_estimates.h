// What the series itself tells about the sensor and the exposure times, for the levels the
// user did not give: where the highlights clip, the gain and read noise, and the true ratios
// between neighbouring exposures. All work on frames of one size in the frame's units.
#pragma once

#include "radiance/radiance_merge.h"
#include "radiance/sensor_model.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace fringel {

// The mean of every sample of the dark frames: the black level.
double meanDarkLevel(const std::vector<const std::uint16_t*>& frames, std::size_t samples);

// The level where the histogram of all samples piles up at its top (at least 1 sample in 2000,
// and 16, within 0.2 % of the range of the largest sample, and ten times as many as in as wide
// a band just below), less a margin of 2 % of the range above black; nullopt when the samples
// do not pile up.
std::optional<double> saturationFromPileUp(const ExposureStack& stack, double black);

struct NoiseEstimate {
    double gain = 1;
    double readNoise = 1;
    int levels = 0; // the signal levels the line was fitted to
};
// Gain and read noise from the spread of pixels seen unsaturated in two neighbouring exposures:
// the difference d = (v_long - black) - r (v_short - black), r the ratio of their times, has
// the variance s (1 + r) / gain + (1 + r^2) (readNoise^2 + 1/12) at a level s of the long
// exposure. The variance is found per level (pixels binned by their level) and the line fitted
// by weighted least squares. An exposure resampled onto another's grid has its variance scaled
// by the stack's factor for it, k_long and k_short: s (k_l + r k_s) / gain + (k_l + r^2 k_s)
// (readNoise^2 + 1/12). nullopt when fewer than three levels hold enough pixels.
std::optional<NoiseEstimate> estimateNoise(const ExposureStack& stack, const SensorModel& model);

struct RatioFit {
    int longer = 0;  // index of the longer exposure in the stack
    int shorter = 0; // index of the shorter one
    double assumed = 0;
    double fitted = 0; // 0 when too few pixels were well exposed in both
    std::int64_t pixels = 0;
};
// The ratio of every neighbouring pair of exposures (ordered by time, longest first) fitted as
// the sum of the longer exposure's signal over the shorter's, over pixels well exposed in both:
// pixels chosen by the sum of both signals (which keeps the ratio unbiased under shot noise),
// from 20 noise floors up to 80 % of the range of the longer exposure.
std::vector<RatioFit> fitExposureRatios(const ExposureStack& stack, const SensorModel& model);

// Times that follow the fitted ratios, the longest exposure keeping its time; a pair without a
// fit keeps its assumed ratio.
std::vector<double> timesFromRatios(const std::vector<double>& times,
                                    const std::vector<RatioFit>& ratios);

} // namespace fringel
