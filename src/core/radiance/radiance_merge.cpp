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

// Per-pixel sums of one row, kept between the passes over the frames.
struct RowSums {
    explicit RowSums(std::size_t width)
        : signal(width), time(width), longest(width), weighted(width), weight(width), used(width),
          light(width) {}
    void clear() {
        std::fill(signal.begin(), signal.end(), 0.0);
        std::fill(time.begin(), time.end(), 0.0);
        std::fill(longest.begin(), longest.end(), 0.0);
        std::fill(weighted.begin(), weighted.end(), 0.0);
        std::fill(weight.begin(), weight.end(), 0.0);
        std::fill(used.begin(), used.end(), 0);
        std::fill(light.begin(), light.end(), 0);
    }
    std::vector<double> signal;       // sum of v - black over unsaturated samples
    std::vector<double> time;         // sum of their times
    std::vector<double> longest;      // the longest time among them
    std::vector<double> weighted;     // sum of t (v - black) / variance
    std::vector<double> weight;       // sum of t^2 / variance
    std::vector<int> used;            // unsaturated samples
    std::vector<unsigned char> light; // some sample above the noise floor
};

} // namespace

void mergeRadianceRows(const ExposureStack& stack, const SensorModel& model, std::int32_t begin,
                       std::int32_t end, RadianceLayer& out) {
    const std::size_t width = static_cast<std::size_t>(stack.width);
    const std::size_t frames = stack.frames.size();
    const double black = model.black;
    const double saturation = model.saturation;
    const double floor = model.noiseFloor();
    const double darkVariance = model.variance(0);
    const double perElectron = 1.0 / model.gain;
    const double shortest = *std::min_element(stack.times.begin(), stack.times.end());
    RowSums s(width);
    for (std::int32_t y = begin; y < end; ++y) {
        s.clear();
        const std::size_t rowStart = static_cast<std::size_t>(y) * width;
        for (std::size_t i = 0; i < frames; ++i) {
            const std::uint16_t* in = stack.frames[i] + rowStart;
            const double t = stack.times[i];
            for (std::size_t x = 0; x < width; ++x) {
                const double v = in[x];
                if (v >= saturation) continue;
                const double d = v - black;
                s.signal[x] += d;
                s.time[x] += t;
                s.longest[x] = std::max(s.longest[x], t);
                s.used[x] += 1;
                s.light[x] |= static_cast<unsigned char>(d > floor);
            }
        }
        for (std::size_t i = 0; i < frames; ++i) {
            const std::uint16_t* in = stack.frames[i] + rowStart;
            const double t = stack.times[i];
            for (std::size_t x = 0; x < width; ++x) {
                const double v = in[x];
                if (v >= saturation) continue;
                const double level = s.time[x] > 0 ? std::max(s.signal[x] / s.time[x], 0.0) : 0.0;
                const double variance = level * t * perElectron + darkVariance;
                const double w = t / variance;
                s.weighted[x] += w * (v - black);
                s.weight[x] += w * t;
            }
        }
        float* value = out.value.row(y);
        float* sigma = out.sigma.row(y);
        float* count = out.count.row(y);
        float* flags = out.flags.row(y);
        for (std::size_t x = 0; x < width; ++x) {
            if (s.used[x] == 0) {
                const double top = std::max(saturation - black, 0.0);
                value[x] = static_cast<float>(top / shortest);
                sigma[x] = static_cast<float>(std::sqrt(model.variance(top)) / shortest);
                count[x] = 0;
                flags[x] = kSaturatedEverywhere;
            } else if (!s.light[x]) {
                value[x] = static_cast<float>(floor / s.longest[x]);
                sigma[x] = static_cast<float>(std::sqrt(darkVariance) / s.longest[x]);
                count[x] = 0;
                flags[x] = kNoSignal;
            } else {
                value[x] = static_cast<float>(s.weighted[x] / s.weight[x]);
                sigma[x] = static_cast<float>(1.0 / std::sqrt(s.weight[x]));
                count[x] = static_cast<float>(s.used[x]);
                flags[x] = 0;
            }
        }
    }
}

RadianceLayer mergeRadiance(Host& host, const ExposureStack& stack, const SensorModel& model) {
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

    RadianceLayer out{Plane(stack.width, stack.height), Plane(stack.width, stack.height),
                      Plane(stack.width, stack.height), Plane(stack.width, stack.height)};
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
    return out;
}

} // namespace fringel
