#include "radiance/radiance_merge.h"

#include "base/background.h"
#include "base/errors.h"
#include "base/parallel.h"
#include "base/progress.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

namespace fringel {

namespace {

// Pixels merged together: the sums of a piece this long stay in the first-level cache while
// every frame's samples of it pass by twice.
constexpr std::size_t kPiece = 256;

// A sample this many standard deviations from what the pixel's other samples say is an outlier.
constexpr float kRejectSigmas = 5;

// Per-pixel sums of one piece of a row, kept between the passes over the frames. Plain float
// arrays and selects instead of branches, so the compiler can use vector instructions.
struct PieceSums {
    float bias[kPiece]; // the pixel's black and dark signal per second
    float rate[kPiece];
    float extra[kPiece];      // variance every sample has besides its shot noise
    float response[kPiece];   // the flat field
    float signal[kPiece];     // sum of v - black over unsaturated samples
    float time[kPiece];       // sum of their effective times (response x time)
    float used[kPiece];       // unsaturated samples
    float light[kPiece];      // the samples kept that lie above the noise floor
    float scaledTime[kPiece]; // sum of s t over unsaturated samples, s the variance scale
    float scaled[kPiece];     // sum of s
    float worst[kPiece];      // the largest squared deviation in standard deviations
    float worstAt[kPiece];    // the frame it came from, -1 for none
    float worstSignal[kPiece];
    float worstTime[kPiece];
    float level[kPiece];    // the first pass's radiance, >= 0
    float weighted[kPiece]; // sum of t (v - black) / variance
    float weight[kPiece];   // sum of t^2 / variance
};

// What one exposure brings to every pixel's sums.
struct FrameTerms {
    float exposure; // s
    float scale;    // of the variance
    float ownDark;  // 1 when the samples hold the pixel's own dark signal
    float black;    // the model's, where that was taken out

    // A sample's black: its pixel's own dark signal, or the model's black level.
    float blackOf(float bias, float rate) const {
        return ownDark * (bias + rate * exposure) + (1 - ownDark) * black;
    }
    // The time the pixel collected light for, as the flat field weighs it.
    float timeOf(float response) const { return exposure * response; }
};

FrameTerms frameTerms(const ExposureStack& stack, const SensorModel& model, std::size_t i) {
    return {static_cast<float>(stack.times[i]),
            stack.varianceScales.empty() ? 1.0f : static_cast<float>(stack.varianceScales[i]),
            stack.ownDark.empty() || stack.ownDark[i] ? 1.0f : 0.0f,
            static_cast<float>(model.black)};
}

void mergePiece(const ExposureStack& stack, const SensorModel& model, std::size_t start,
                std::size_t n, std::int32_t y, PieceSums& s, RadianceLayer& out) {
    const auto black = static_cast<float>(model.black);
    const auto saturation = static_cast<float>(model.saturation);
    const auto floor = static_cast<float>(model.noiseFloor());
    const auto darkVariance = static_cast<float>(model.variance(0));
    const auto perElectron = static_cast<float>(1.0 / model.gain);
    // Restricted pointers: the sums, the samples and the outputs never overlap, and saying so
    // spares the vector loops their run-time overlap checks.
    float* __restrict bias = s.bias;
    float* __restrict rate = s.rate;
    float* __restrict extra = s.extra;
    float* __restrict response = s.response;
    float* __restrict signal = s.signal;
    float* __restrict time = s.time;
    float* __restrict used = s.used;
    float* __restrict light = s.light;
    float* __restrict scaledTime = s.scaledTime;
    float* __restrict scaled = s.scaled;
    float* __restrict worst = s.worst;
    float* __restrict worstAt = s.worstAt;
    float* __restrict worstSignal = s.worstSignal;
    float* __restrict worstTime = s.worstTime;
    float* __restrict level = s.level;
    float* __restrict weighted = s.weighted;
    float* __restrict weight = s.weight;
    const PixelCalibration& c = stack.calibration;
    const auto fill = [&](float* to, const float* plane, float otherwise) {
        if (plane)
            std::copy(plane + start, plane + start + n, to);
        else
            std::fill(to, to + n, otherwise);
    };
    fill(bias, c.bias, black);
    fill(rate, c.darkRate, 0.0f);
    fill(extra, c.darkVariance, 0.0f);
    fill(response, c.response, 1.0f);
    for (std::size_t x = 0; x < n; ++x) {
        extra[x] += darkVariance;
        signal[x] = time[x] = used[x] = light[x] = 0;
        scaledTime[x] = scaled[x] = 0;
        worst[x] = 0;
        worstAt[x] = -1;
        worstSignal[x] = worstTime[x] = 0;
        weighted[x] = weight[x] = 0;
    }
    const std::size_t frames = stack.frames.size();
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint16_t* __restrict in = stack.frames[i] + start;
        const FrameTerms f = frameTerms(stack, model, i);
        for (std::size_t x = 0; x < n; ++x) {
            const float v = in[x];
            const float ok = v < saturation ? 1.0f : 0.0f; // a mask, not a branch
            const float b = f.blackOf(bias[x], rate[x]);
            const float d = v - b;
            const float t = f.timeOf(response[x]);
            signal[x] += ok * d;
            time[x] += ok * t;
            used[x] += ok;
            scaledTime[x] += ok * f.scale * t;
            scaled[x] += ok * f.scale;
        }
    }
    if (stack.rejectOutliers && frames >= 3) {
        // Each sample against the radiance of the pixel's others: the deviation's variance is
        // the sample's own plus that of the others' estimate times t^2.
        for (std::size_t i = 0; i < frames; ++i) {
            const std::uint16_t* __restrict in = stack.frames[i] + start;
            const FrameTerms f = frameTerms(stack, model, i);
            const auto index = static_cast<float>(i);
            for (std::size_t x = 0; x < n; ++x) {
                const float v = in[x];
                // Masks multiplied, not joined by &&, which would be a branch.
                const float ok = (v < saturation ? 1.0f : 0.0f) * (used[x] >= 3 ? 1.0f : 0.0f);
                const float b = f.blackOf(bias[x], rate[x]);
                const float d = v - b;
                const float t = f.timeOf(response[x]);
                const float otherTime = time[x] - t;
                const float timed = otherTime > 0 ? 1.0f : 0.0f;
                const float inverse = 1.0f / (timed * otherTime + (1 - timed));
                const float others = timed * (signal[x] - d) * inverse;
                const float l = others > 0 ? others : 0.0f;
                const float own = f.scale * (l * t * perElectron + extra[x]);
                const float otherVariance = (l * (scaledTime[x] - f.scale * t) * perElectron +
                                             (scaled[x] - f.scale) * extra[x]) *
                                            inverse * inverse;
                const float deviation = d - others * t;
                const float z2 = ok * deviation * deviation / (own + t * t * otherVariance);
                const float more = z2 > worst[x] ? 1.0f : 0.0f;
                worst[x] = more * z2 + (1 - more) * worst[x];
                worstAt[x] = more * index + (1 - more) * worstAt[x];
                worstSignal[x] = more * d + (1 - more) * worstSignal[x];
                worstTime[x] = more * t + (1 - more) * worstTime[x];
            }
        }
        const float limit = kRejectSigmas * kRejectSigmas;
        for (std::size_t x = 0; x < n; ++x) {
            const float out = worst[x] > limit ? 1.0f : 0.0f;
            worstAt[x] = out * worstAt[x] + (1 - out) * -1.0f;
            signal[x] -= out * worstSignal[x];
            time[x] -= out * worstTime[x];
            used[x] -= out;
        }
    } else {
        std::fill(worstAt, worstAt + n, -1.0f);
    }
    for (std::size_t x = 0; x < n; ++x) {
        const float first = signal[x] / (time[x] > 0 ? time[x] : 1.0f);
        level[x] = first > 0 ? first : 0.0f;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint16_t* __restrict in = stack.frames[i] + start;
        const FrameTerms f = frameTerms(stack, model, i);
        const auto index = static_cast<float>(i);
        for (std::size_t x = 0; x < n; ++x) {
            const float v = in[x];
            const float b = f.blackOf(bias[x], rate[x]);
            const float t = f.timeOf(response[x]);
            const float variance = f.scale * (level[x] * t * perElectron + extra[x]);
            const float ok = (v < saturation ? 1.0f : 0.0f) * (worstAt[x] != index ? 1.0f : 0.0f);
            const float w = ok * t / variance;
            weighted[x] += w * (v - b);
            weight[x] += w * t;
            light[x] += v - b > floor ? ok : 0.0f;
        }
    }
    const double shortest = *std::min_element(stack.times.begin(), stack.times.end());
    const double top = std::max(model.saturation - model.black, 0.0);
    const auto topValue = static_cast<float>(top / shortest);
    const auto topSigma = static_cast<float>(std::sqrt(model.variance(top)) / shortest);
    const std::size_t at = start - static_cast<std::size_t>(y) * stack.width;
    float* __restrict value = out.value.row(y) + at;
    float* __restrict sigma = out.sigma.row(y) + at;
    float* __restrict count = out.count.row(y) + at;
    float* __restrict flags = out.flags.row(y) + at;
    // Every outcome is computed and the right one kept, which keeps the loop free of branches.
    for (std::size_t x = 0; x < n; ++x) {
        // Which case the pixel is, as weights of 0 or 1; every case's numbers are finite.
        const float saturated = used[x] == 0 ? 1.0f : 0.0f;
        const float dark = light[x] <= 0 ? 1.0f - saturated : 0.0f;
        const float rejected = worstAt[x] >= 0 ? 1.0f : 0.0f;
        const float w = weight[x] > 0 ? weight[x] : 1.0f;
        // A pixel without light keeps its estimate: replacing it by a bound would lift every
        // background and every sum over dark regions.
        const float measured = 1.0f - saturated;
        value[x] = saturated * topValue + measured * (weighted[x] / w);
        sigma[x] = saturated * topSigma + measured / std::sqrt(w);
        count[x] = measured * used[x];
        flags[x] = saturated * static_cast<float>(kSaturatedEverywhere) +
                   dark * static_cast<float>(kNoSignal) +
                   rejected * static_cast<float>(kSampleRejected);
    }
}

void checkStack(const ExposureStack& stack, const SensorModel& model) {
    if (stack.frames.empty()) throw FringelError("There are no exposures to merge");
    if (stack.frames.size() != stack.times.size())
        throw FringelError("The series has " + std::to_string(stack.frames.size()) +
                           " exposures but " + std::to_string(stack.times.size()) +
                           " exposure times");
    if (stack.width <= 0 || stack.height <= 0) throw FringelError("The exposures are empty");
    if ((!stack.varianceScales.empty() && stack.varianceScales.size() != stack.frames.size()) ||
        (!stack.ownDark.empty() && stack.ownDark.size() != stack.frames.size()))
        throw FringelError("The series' resampling notes do not match its exposures");
    for (const double t : stack.times)
        if (!(t > 0) || !std::isfinite(t))
            throw FringelError("Every exposure time must be a positive number of seconds");
    if (!(model.gain > 0) || !std::isfinite(model.gain) || !(model.readNoise >= 0) ||
        !std::isfinite(model.readNoise) || !std::isfinite(model.black) ||
        !std::isfinite(model.saturation))
        throw FringelError("The sensor model needs a positive gain, a read noise of 0 or more "
                           "and finite black and saturation levels");
}

} // namespace

void mergeRadianceRows(const ExposureStack& stack, const SensorModel& model, std::int32_t begin,
                       std::int32_t end, RadianceLayer& out) {
    PieceSums sums;
    const auto width = static_cast<std::size_t>(stack.width);
    for (std::int32_t y = begin; y < end; ++y)
        for (std::size_t x = 0; x < width; x += kPiece)
            mergePiece(stack, model, static_cast<std::size_t>(y) * width + x,
                       std::min(kPiece, width - x), y, sums, out);
}

RadianceLayer mergeRadiance(Host& host, const ExposureStack& stack, const SensorModel& model) {
    checkStack(stack, model);
    RadianceLayer out{Plane(stack.width, stack.height), Plane(stack.width, stack.height),
                      Plane(stack.width, stack.height), Plane(stack.width, stack.height)};
    mergeRadianceInto(host, stack, model, out);
    return out;
}

void mergeRadianceInto(Host& host, const ExposureStack& stack, const SensorModel& model,
                       RadianceLayer& out) {
    checkStack(stack, model);
    for (Plane* plane : {&out.value, &out.sigma, &out.count, &out.flags})
        plane->resize(stack.width, stack.height);
    PixelProgress progress(host, std::int64_t{stack.width} * stack.height);
    std::atomic<std::int64_t> rowsDone{0};
    constexpr std::int32_t kBand = 16;
    runWithEvents(
        host,
        [&] {
            parallelRows(0, stack.height, kBand, [&](std::int64_t b, std::int64_t e) {
                for (std::int64_t y = b; y < e; y += kBand) {
                    const auto bandEnd = static_cast<std::int32_t>(std::min(e, y + kBand));
                    mergeRadianceRows(stack, model, static_cast<std::int32_t>(y), bandEnd, out);
                    rowsDone.fetch_add(bandEnd - y, std::memory_order_relaxed);
                }
            });
        },
        [&] { progress.update(rowsDone.load(std::memory_order_relaxed) * stack.width); });
}

} // namespace fringel
