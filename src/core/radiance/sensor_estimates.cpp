/*
 * Estimates, from the frames of one ExposureStack, what the user left out: the black level from
 * dark frames, the saturation level from a pile-up at the top of the histogram, gain and read
 * noise from the scatter between neighbouring exposures, and the true ratios between those
 * exposures. The noise and ratio estimates pair exposures in the same longest-first order, and
 * both need a SensorModel whose black and saturation are already settled. The ratios
 * fitExposureRatios returns are meant to be passed to timesFromRatios, which relies on their
 * longest-first order.
 */
#include "radiance/sensor_estimates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace fringel {

namespace {

// The indices of the exposures, longest first.
std::vector<int> longestFirst(const std::vector<double>& times) {
    std::vector<int> order(times.size());
    std::iota(order.begin(), order.end(), 0);
    // The sort is stable, so exposures of equal time keep their file order and pair up with a
    // ratio of 1.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return times[a] > times[b]; });
    return order;
}

std::size_t sampleCount(const ExposureStack& stack) {
    return static_cast<std::size_t>(stack.width) * static_cast<std::size_t>(stack.height);
}

} // namespace

double meanDarkLevel(const std::vector<const std::uint16_t*>& frames, std::size_t samples) {
    // No dark frames or no samples gives 0 rather than a division by zero.
    if (frames.empty() || samples == 0) return 0;
    double sum = 0;
    for (const std::uint16_t* frame : frames) {
        // Each frame is summed in integers, so even a large frame adds up exactly before its total
        // turns into a double.
        std::uint64_t frameSum = 0;
        for (std::size_t i = 0; i < samples; ++i)
            frameSum += frame[i];
        sum += static_cast<double>(frameSum);
    }
    return sum / (static_cast<double>(samples) * static_cast<double>(frames.size()));
}

std::optional<double> saturationFromPileUp(const ExposureStack& stack, double black) {
    // One bin for every 16-bit value, so any sample indexes it directly.
    std::vector<std::uint64_t> histogram(65536, 0);
    const std::size_t samples = sampleCount(stack);
    for (const std::uint16_t* frame : stack.frames)
        for (std::size_t i = 0; i < samples; ++i)
            ++histogram[frame[i]];
    int largest = 65535;
    while (largest > 0 && histogram[static_cast<std::size_t>(largest)] == 0)
        --largest;
    const double range = largest - black;
    if (range <= 0) return std::nullopt;
    // For example, largest 4095 and black 0 give a range of 4095 and a tolerance of 8. The top
    // band is then 4087..4095 and the band below 4078..4086, both 9 values wide, and the result is
    // 4095 - 8 - 81.9 = 4005.1.
    const int tolerance = std::max(1, static_cast<int>(std::lround(0.002 * range)));
    const auto countBetween = [&](int from, int to) { // from..to inclusive, clipped at 0
        std::uint64_t n = 0;
        for (int v = std::max(from, 0); v <= to; ++v)
            n += histogram[static_cast<std::size_t>(v)];
        return n;
    };
    const std::uint64_t top = countBetween(largest - tolerance, largest);
    const std::uint64_t below = countBetween(largest - 2 * tolerance - 1, largest - tolerance - 1);
    const std::uint64_t all = samples * stack.frames.size();
    // Clipping stacks many samples at the top; a smooth tail that merely ends there does not.
    if (top * 2000 < all || top < 16 || top < 10 * (below + 1)) return std::nullopt;
    return largest - tolerance - 0.02 * range;
}

std::optional<NoiseEstimate> estimateNoise(const ExposureStack& stack, const SensorModel& model) {
    constexpr int kBins = 48;
    constexpr std::int64_t kFewest = 30;
    const std::vector<int> order = longestFirst(stack.times);
    const double range = model.saturation - model.black;
    if (range <= 0) return std::nullopt;
    const std::size_t samples = sampleCount(stack);
    // Normal equations of y = a x1 + c x2, weighted.
    double s11 = 0, s12 = 0, s22 = 0, s1y = 0, s2y = 0;
    int levels = 0;
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
        const std::uint16_t* longer = stack.frames[static_cast<std::size_t>(order[k])];
        const std::uint16_t* shorter = stack.frames[static_cast<std::size_t>(order[k + 1])];
        // r is at least 1 because of the longest-first order.
        const double r = stack.times[static_cast<std::size_t>(order[k])] /
                         stack.times[static_cast<std::size_t>(order[k + 1])];
        // Resampling scales each exposure's noise variance by its own factor.
        const auto scaleOf = [&](int i) {
            return stack.varianceScales.empty() ? 1.0
                                                : stack.varianceScales[static_cast<std::size_t>(i)];
        };
        const double kl = scaleOf(order[k]), ks = scaleOf(order[k + 1]);
        struct Bin {
            std::int64_t n = 0;
            double level = 0, d = 0, dd = 0;
        };
        std::array<Bin, kBins> bins{};
        const double top = 0.8 * range;
        for (std::size_t i = 0; i < samples; ++i) {
            if (longer[i] >= model.saturation || shorter[i] >= model.saturation) continue;
            const double dl = longer[i] - model.black;
            const double ds = shorter[i] - model.black;
            // When the short exposure truly scales by 1/r, this weighted mean equals dl, so each
            // pair is binned by the long exposure's level.
            const double level = r * (dl + ds) / (1 + r);
            if (level < 0 || level >= top) continue;
            const double d = dl - r * ds;
            // Because level < top, the bin index stays below kBins.
            Bin& bin = bins[static_cast<std::size_t>(level / top * kBins)];
            ++bin.n;
            bin.level += level;
            bin.d += d;
            bin.dd += d * d;
        }
        for (const Bin& bin : bins) {
            if (bin.n < kFewest) continue;
            const double n = static_cast<double>(bin.n);
            // This is the unbiased sample variance of d; kFewest keeps n - 1 well above zero.
            const double variance = (bin.dd - bin.d * bin.d / n) / (n - 1);
            if (!(variance > 0)) continue;
            const double x1 = bin.level / n * (kl + r * ks);
            const double x2 = kl + r * r * ks;
            // The weights are the inverse variance of a sample variance, 2 sigma^4 / (n - 1), so
            // well-filled, quiet bins count most.
            const double w = (n - 1) / (2 * variance * variance);
            s11 += w * x1 * x1;
            s12 += w * x1 * x2;
            s22 += w * x2 * x2;
            s1y += w * x1 * variance;
            s2y += w * x2 * variance;
            ++levels;
        }
    }
    const double det = s11 * s22 - s12 * s12;
    if (levels < 3 || !(std::fabs(det) > 0)) return std::nullopt;
    // Cramer's rule on the 2 x 2 normal equations gives the slope a = 1/gain and the intercept c =
    // readNoise^2 + 1/12.
    const double a = (s1y * s22 - s2y * s12) / det;
    const double c = (s11 * s2y - s12 * s1y) / det;
    if (!(a > 0) || !std::isfinite(a) || !std::isfinite(c)) return std::nullopt;
    NoiseEstimate estimate;
    estimate.gain = 1 / a;
    // The 1/12 is quantisation noise; a smaller intercept gives a read noise of 0 rather than a
    // NaN.
    estimate.readNoise = std::sqrt(std::max(c - 1.0 / 12.0, 0.0));
    estimate.levels = levels;
    return estimate;
}

std::vector<RatioFit> fitExposureRatios(const ExposureStack& stack, const SensorModel& model) {
    constexpr std::int64_t kFewest = 100;
    const std::vector<int> order = longestFirst(stack.times);
    const double range = model.saturation - model.black;
    const std::size_t samples = sampleCount(stack);
    std::vector<RatioFit> fits;
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
        RatioFit fit;
        fit.longer = order[k];
        fit.shorter = order[k + 1];
        const std::uint16_t* longer = stack.frames[static_cast<std::size_t>(fit.longer)];
        const std::uint16_t* shorter = stack.frames[static_cast<std::size_t>(fit.shorter)];
        fit.assumed = stack.times[static_cast<std::size_t>(fit.longer)] /
                      stack.times[static_cast<std::size_t>(fit.shorter)];
        // The sum of both signals is (1 + 1/r) times the longer exposure's level.
        const double sumPerLevel = 1 + 1 / fit.assumed;
        const double low = 20 * model.noiseFloor() * sumPerLevel;
        const double high = 0.8 * range * sumPerLevel;
        double sumLonger = 0, sumShorter = 0;
        for (std::size_t i = 0; i < samples; ++i) {
            if (longer[i] >= model.saturation || shorter[i] >= model.saturation) continue;
            const double dl = longer[i] - model.black;
            const double ds = shorter[i] - model.black;
            const double sum = dl + ds;
            // Selecting by the sum rather than by either signal alone keeps shot noise from
            // biasing the ratio.
            if (sum < low || sum > high) continue;
            sumLonger += dl;
            sumShorter += ds;
            ++fit.pixels;
        }
        // Below 100 pixels, fitted stays 0 and timesFromRatios falls back to the assumed ratio.
        if (fit.pixels >= kFewest && sumShorter > 0) fit.fitted = sumLonger / sumShorter;
        fits.push_back(fit);
    }
    return fits;
}

std::vector<double> timesFromRatios(const std::vector<double>& times,
                                    const std::vector<RatioFit>& ratios) {
    std::vector<double> fitted = times;
    for (const RatioFit& fit : ratios) {
        // The fits arrive longest first, so each pair's longer time has already been updated. For
        // example, times 1, 0.5 and 0.25 with fitted ratios 2.1 and 1.9 become 1, 0.476 and 0.251.
        const double ratio = fit.fitted > 0 ? fit.fitted : fit.assumed;
        fitted[static_cast<std::size_t>(fit.shorter)] =
            fitted[static_cast<std::size_t>(fit.longer)] / ratio;
    }
    return fitted;
}

} // namespace fringel
