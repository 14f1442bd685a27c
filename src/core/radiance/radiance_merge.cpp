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

// Per-pixel sums of one piece of a row, kept between the passes over the frames. Plain float
// arrays and selects instead of branches, so the compiler can use vector instructions.
struct PieceSums {
    float signal[kPiece];   // sum of v - black over unsaturated samples
    float time[kPiece];     // sum of their times
    float used[kPiece];     // unsaturated samples
    float light[kPiece];    // 1 when some sample lies above the noise floor
    float level[kPiece];    // the first pass's radiance, >= 0
    float weighted[kPiece]; // sum of t (v - black) / variance
    float weight[kPiece];   // sum of t^2 / variance
};

void mergePiece(const ExposureStack& stack, const SensorModel& model, std::size_t start,
                std::size_t n, std::int32_t y, PieceSums& s, RadianceLayer& out) {
    const auto black = static_cast<float>(model.black);
    const auto saturation = static_cast<float>(model.saturation);
    const auto floor = static_cast<float>(model.noiseFloor());
    const auto darkVariance = static_cast<float>(model.variance(0));
    const auto perElectron = static_cast<float>(1.0 / model.gain);
    // Restricted pointers: the sums, the samples and the outputs never overlap, and saying so
    // spares the vector loops their run-time overlap checks.
    float* __restrict signal = s.signal;
    float* __restrict time = s.time;
    float* __restrict used = s.used;
    float* __restrict light = s.light;
    float* __restrict level = s.level;
    float* __restrict weighted = s.weighted;
    float* __restrict weight = s.weight;
    for (std::size_t x = 0; x < n; ++x) {
        signal[x] = time[x] = used[x] = light[x] = 0;
        weighted[x] = weight[x] = 0;
    }
    const std::size_t frames = stack.frames.size();
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint16_t* __restrict in = stack.frames[i] + start;
        const auto t = static_cast<float>(stack.times[i]);
        for (std::size_t x = 0; x < n; ++x) {
            const float v = in[x];
            const float ok = v < saturation ? 1.0f : 0.0f; // a mask, not a branch
            const float d = v - black;
            signal[x] += ok * d;
            time[x] += ok * t;
            used[x] += ok;
            light[x] = d > floor ? light[x] + ok - light[x] * ok : light[x]; // light or ok
        }
    }
    for (std::size_t x = 0; x < n; ++x) {
        const float first = signal[x] / (time[x] > 0 ? time[x] : 1.0f);
        level[x] = first > 0 ? first : 0.0f;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint16_t* __restrict in = stack.frames[i] + start;
        const auto t = static_cast<float>(stack.times[i]);
        for (std::size_t x = 0; x < n; ++x) {
            const float v = in[x];
            const float variance = level[x] * t * perElectron + darkVariance;
            const float w = (v < saturation ? t : 0.0f) / variance;
            weighted[x] += w * (v - black);
            weight[x] += w * t;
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
        const float dark = light[x] == 0 ? 1.0f - saturated : 0.0f;
        const float w = weight[x] > 0 ? weight[x] : 1.0f;
        // A pixel without light keeps its estimate: replacing it by a bound would lift every
        // background and every sum over dark regions.
        const float measured = 1.0f - saturated;
        value[x] = saturated * topValue + measured * (weighted[x] / w);
        sigma[x] = saturated * topSigma + measured / std::sqrt(w);
        count[x] = measured * used[x];
        flags[x] = saturated * kSaturatedEverywhere + dark * kNoSignal;
    }
}

void checkStack(const ExposureStack& stack, const SensorModel& model) {
    if (stack.frames.empty()) throw FringelError("There are no exposures to merge");
    if (stack.frames.size() != stack.times.size())
        throw FringelError("The series has " + std::to_string(stack.frames.size()) +
                           " exposures but " + std::to_string(stack.times.size()) +
                           " exposure times");
    if (stack.width <= 0 || stack.height <= 0) throw FringelError("The exposures are empty");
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
