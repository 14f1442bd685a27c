/*
 * Turns dark frames into each pixel's dark signal, the sensor's black level, its hot pixels and
 * the variance of that estimate. checkCalibrationFrame rejects a frame of the wrong size, depth or
 * saturation. darkSignalOf checks every dark with it, fits each pixel in parallel row blocks,
 * averages the bias into the black level, and flags hot pixels against a robust median and spread.
 * darkVarianceOf takes that DarkSignal and the number of darks, and scales the sensor model's
 * variance by how far the series' times lie from the darks' mean time.
 */
#include "radiance/dark_frames.h"

#include "base/errors.h"
#include "base/parallel.h"

#include <algorithm>
#include <cmath>

namespace fringel {

namespace {

std::string sizeText(const ExposureFrame& frame) {
    return std::to_string(frame.width) + " x " + std::to_string(frame.height) + " pixels";
}

std::string depthText(const ExposureFrame& frame) {
    return frame.eightBit ? std::string("8-bit samples")
                          : "samples up to " + std::to_string(frame.largest);
}

// The median and the standard deviation (from the median absolute deviation) of a plane's
// values, from about a quarter of a million of them.
std::pair<double, double> robustSpread(const Plane& plane) {
    const std::int64_t count = std::int64_t{plane.width()} * plane.height();
    // Every step-th value is taken so about 2^18 = 262,144 remain: a 4000 x 3000 plane gives step
    // 45 and about 266,667 values, and a plane of fewer than 2^18 pixels uses them all.
    const std::int64_t step = std::max<std::int64_t>(1, count / (1 << 18));
    std::vector<float> values;
    for (std::int64_t i = 0; i < count; i += step)
        values.push_back(plane.row(0)[i]);
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    // nth_element places the middle value without a full sort; the same iterator then picks the
    // median of the absolute deviations, which 1.4826 scales to a Gaussian's standard deviation.
    std::nth_element(values.begin(), middle, values.end());
    const double median = *middle;
    for (float& v : values)
        v = static_cast<float>(std::fabs(v - median));
    std::nth_element(values.begin(), middle, values.end());
    return {median, 1.4826 * *middle};
}

} // namespace

void checkCalibrationFrame(const ExposureFrame& frame, const ExposureFrame& reference,
                           const char* what) {
    if (frame.width != reference.width || frame.height != reference.height)
        throw FileError(frame.fileName, std::string("the ") + what + " is " + sizeText(frame) +
                                            ", but the exposures are " + sizeText(reference));
    if (frame.eightBit != reference.eightBit || frame.largest != reference.largest)
        throw FileError(frame.fileName, std::string("the ") + what + " has " + depthText(frame) +
                                            ", but the exposures have " + depthText(reference));
    // A sample counts as at the top when it reaches the largest value the file can store; more
    // than one in a thousand throws, e.g. over 1000 such samples in a 1000 x 1000 frame.
    std::size_t atTop = 0;
    const std::uint16_t* v = frame.samples();
    for (std::size_t i = 0, n = frame.sampleCount(); i < n; ++i)
        atTop += v[i] >= frame.largest;
    if (atTop * 1000 > frame.sampleCount())
        throw FileError(frame.fileName, std::string("the ") + what + " is saturated (" +
                                            std::to_string(atTop) + " samples at " +
                                            std::to_string(frame.largest) + ")");
}

DarkSignal darkSignalOf(const std::vector<ExposureFrame>& darks, const ExposureFrame& reference,
                        double longestTime) {
    // Every dark is checked before any work, so one bad file throws and nothing is returned.
    for (const ExposureFrame& dark : darks)
        checkCalibrationFrame(dark, reference, "dark frame");
    DarkSignal out;
    const std::int32_t w = reference.width, h = reference.height;
    out.bias = Plane(w, h);
    out.rate = Plane(w, h);
    // With no darks, black stays 0, times and hot stay empty, and bias and rate are returned as
    // constructed.
    if (darks.empty()) return out;
    // A line is fitted only when every dark names a finite, non-negative time; one untimed dark
    // makes all of them one length, and times then stays empty.
    const bool timed = std::all_of(darks.begin(), darks.end(), [](const ExposureFrame& d) {
        return d.exposureTime && *d.exposureTime >= 0 && std::isfinite(*d.exposureTime);
    });
    double meanTime = 0, spread = 0;
    if (timed) {
        for (const ExposureFrame& dark : darks) {
            out.times.push_back(*dark.exposureTime);
            meanTime += *dark.exposureTime;
        }
        meanTime /= static_cast<double>(darks.size());
        for (const double t : out.times)
            spread += (t - meanTime) * (t - meanTime);
        // Lengths that differ by less than a part in a million are one length.
        out.fitted = spread > 1e-12 * meanTime * meanTime * static_cast<double>(darks.size());
    }
    const auto n = static_cast<float>(darks.size());
    std::vector<const std::uint16_t*> samples;
    for (const ExposureFrame& dark : darks)
        samples.push_back(dark.samples());
    // Rows go to the cores in blocks of 16, and each block writes only its own rows of bias and
    // rate.
    parallelRows(0, h, 16, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t y = begin; y < end; ++y) {
            float* bias = out.bias.row(static_cast<std::int32_t>(y));
            float* rate = out.rate.row(static_cast<std::int32_t>(y));
            const std::size_t first = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            for (std::int32_t x = 0; x < w; ++x) {
                float sum = 0, moment = 0;
                for (std::size_t k = 0; k < samples.size(); ++k) {
                    const float v = samples[k][first + static_cast<std::size_t>(x)];
                    sum += v;
                    if (out.fitted) moment += v * static_cast<float>(out.times[k] - meanTime);
                }
                const float mean = sum / n;
                // The centred times sum to zero, so slope = sum v_k (t_k - mean) / spread and bias
                // = mean - slope x meanTime. Darks of 1 s and 3 s reading 100 and 110 give
                // meanTime 2, spread 2, moment 10, slope 5 per second and bias 95, a line through
                // both samples.
                const float slope = out.fitted ? moment / static_cast<float>(spread) : 0.0f;
                rate[x] = slope;
                bias[x] = mean - slope * static_cast<float>(meanTime);
            }
        }
    });
    // Each row is summed in double before the rows are added, so a large sensor's total keeps its
    // precision.
    double total = 0;
    for (std::int32_t y = 0; y < h; ++y) {
        const float* bias = out.bias.row(y);
        double rowSum = 0;
        for (std::int32_t x = 0; x < w; ++x)
            rowSum += bias[x];
        total += rowSum;
    }
    out.black = total / (static_cast<double>(w) * h);

    // Hot pixels: the dark signal of the longest exposure against everyone else's.
    Plane longest(w, h);
    // Without a fitted line the rate is 0 and longestTime is ignored, so the hot test runs on the
    // mean dark.
    const auto t = static_cast<float>(out.fitted ? longestTime : 0.0);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            longest.row(y)[x] = out.bias.row(y)[x] + t * out.rate.row(y)[x];
    const auto [median, deviation] = robustSpread(longest);
    // Example: median 100 with deviation 0.2 gives a limit of 103 (the floor of 3 units);
    // deviation 2 gives 120.
    const double limit = median + std::max(10 * deviation, 3.0);
    for (std::int64_t i = 0, count = std::int64_t{w} * h; i < count; ++i)
        if (longest.row(0)[i] > limit) out.hot.push_back(i);
    return out;
}

Plane darkVarianceOf(const DarkSignal& dark, std::size_t darkCount, const SensorModel& model,
                     const std::vector<double>& seriesTimes) {
    const std::int32_t w = dark.bias.width(), h = dark.bias.height();
    Plane variance(w, h);
    if (darkCount == 0) return variance;
    // How much the estimate's variance grows away from the darks' mean time: 1/n for a mean,
    // 1/n + (t - mean)^2 / sum of (t_k - mean)^2 for a fitted line.
    double share = 1.0 / static_cast<double>(darkCount);
    // Example: darks at 1 s and 3 s (n = 2) and a series reaching 10 s give meanTime 2, spread 2
    // and furthest (10 - 2)^2 = 64, so share = 0.5 + 32 = 32.5. An empty seriesTimes adds nothing.
    if (dark.fitted) {
        double meanTime = 0, spread = 0, furthest = 0;
        for (const double t : dark.times)
            meanTime += t;
        meanTime /= static_cast<double>(dark.times.size());
        for (const double t : dark.times)
            spread += (t - meanTime) * (t - meanTime);
        for (const double t : seriesTimes)
            furthest = std::max(furthest, (t - meanTime) * (t - meanTime));
        share += furthest / spread;
    }
    // A dark sample's variance under the model at its own dark signal above the sensor's black.
    parallelRows(0, h, 64, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t y = begin; y < end; ++y) {
            const float* bias = dark.bias.row(static_cast<std::int32_t>(y));
            float* out = variance.row(static_cast<std::int32_t>(y));
            // The model is taken at the bias alone, not at bias plus rate times a time.
            for (std::int32_t x = 0; x < w; ++x)
                out[x] = static_cast<float>(share * model.variance(bias[x] - model.black));
        }
    });
    return variance;
}

} // namespace fringel
