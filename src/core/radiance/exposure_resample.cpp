#include "radiance/exposure_resample.h"

#include "base/errors.h"
#include "base/parallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace fringel {

namespace {

// The Catmull-Rom weights of the samples at -1, 0, 1 and 2 for a point t (0 <= t < 1) past
// sample 0. They sum to one (a shift keeps every sum) and reproduce quadratics, so a spot keeps
// its width: bilinear weights would widen it by t (1 - t) px^2, which changes how much of it an
// aperture holds.
std::array<float, 4> catmullRom(double t) {
    const double t2 = t * t, t3 = t2 * t;
    return {static_cast<float>((-t3 + 2 * t2 - t) / 2),
            static_cast<float>((3 * t3 - 5 * t2 + 2) / 2),
            static_cast<float>((-3 * t3 + 4 * t2 + t) / 2), static_cast<float>((t3 - t2) / 2)};
}

// One axis of the resampling: the first tap's offset from the output position and the taps'
// weights, those of weight 0 dropped (a whole-pixel shift has a single tap).
struct Taps {
    std::int64_t first = 0;
    int count = 0;
    std::array<float, 4> weights{};
};

Taps tapsFor(double shift, std::int64_t size) {
    // Shifts beyond the frame leave every pixel outside it; clamping keeps the arithmetic small.
    const double whole = std::clamp(std::floor(shift), -2.0 * static_cast<double>(size),
                                    2.0 * static_cast<double>(size));
    const double part = std::fabs(whole) < 2.0 * static_cast<double>(size) ? shift - whole : 0.0;
    Taps taps;
    if (part == 0) {
        taps.first = static_cast<std::int64_t>(whole);
        taps.count = 1;
        taps.weights[0] = 1;
        return taps;
    }
    taps.first = static_cast<std::int64_t>(whole) - 1;
    taps.count = 4;
    taps.weights = catmullRom(part);
    return taps;
}

} // namespace

void resampleShifted(const ShiftView& moving, double dx, double dy, std::uint16_t saturation,
                     std::uint16_t* out) {
    if (moving.width <= 0 || moving.height <= 0 || moving.samples == nullptr || out == nullptr)
        throw FringelError("The exposure to resample has no samples");
    if (!std::isfinite(dx) || !std::isfinite(dy))
        throw FringelError("The shift to resample by must be a finite number of pixels");
    const std::int64_t width = moving.width, height = moving.height;
    const Taps across = tapsFor(dx, width), down = tapsFor(dy, height);
    // The columns whose every tap lies inside the frame; the others are written as saturation.
    const std::int64_t xBegin = std::clamp<std::int64_t>(-across.first, 0, width);
    const std::int64_t xEnd =
        std::clamp<std::int64_t>(width - across.first - (across.count - 1), xBegin, width);
    const auto top = static_cast<float>(saturation);
    parallelRows(0, height, 32, [&](std::int64_t begin, std::int64_t end) {
        // Each source row interpolated across once, kept for the output rows that need it:
        // its values, and 1 where a tap of it is saturated.
        const auto n = static_cast<std::size_t>(width);
        std::vector<float> across4(4 * n), saturated4(4 * n), value(n), flag(n);
        std::int64_t cached[4] = {-1, -1, -1, -1};
        const auto sourceRow = [&](std::int64_t r) -> std::size_t {
            const auto slot = static_cast<std::size_t>(r & 3);
            if (cached[slot] == r) return slot;
            cached[slot] = r;
            float* v = &across4[slot * n];
            float* f = &saturated4[slot * n];
            const std::uint16_t* in = moving.samples + r * width + across.first;
            // Tap after tap over the whole row: plain loops the compiler turns into vectors.
            std::fill(v + xBegin, v + xEnd, 0.0f);
            std::fill(f + xBegin, f + xEnd, 0.0f);
            for (int k = 0; k < across.count; ++k) {
                const float w = across.weights[static_cast<std::size_t>(k)];
                const std::uint16_t* __restrict tap = in + k;
                float* __restrict sum = v;
                float* __restrict hit = f;
                for (std::int64_t x = xBegin; x < xEnd; ++x) {
                    const auto sample = static_cast<float>(tap[x]);
                    sum[x] += w * sample;
                    hit[x] += sample >= top ? 1.0f : 0.0f;
                }
            }
            return slot;
        };
        for (std::int64_t y = begin; y < end; ++y) {
            std::uint16_t* o = out + y * width;
            const std::int64_t r0 = y + down.first;
            if (r0 < 0 || r0 + down.count > height) {
                std::fill(o, o + width, saturation);
                continue;
            }
            std::fill(value.begin(), value.end(), 0.0f);
            std::fill(flag.begin(), flag.end(), 0.0f);
            for (int k = 0; k < down.count; ++k) {
                const std::size_t slot = sourceRow(r0 + k);
                const float w = down.weights[static_cast<std::size_t>(k)];
                const float* v = &across4[slot * n];
                const float* f = &saturated4[slot * n];
                for (std::int64_t x = xBegin; x < xEnd; ++x) {
                    value[static_cast<std::size_t>(x)] += w * v[x];
                    flag[static_cast<std::size_t>(x)] += f[x];
                }
            }
            std::fill(o, o + xBegin, saturation);
            // A saturated tap, or an overshoot to saturation beside a bright edge, leaves no
            // usable sample; the cubic's small undershoot below 0 is cut off. Selects on whole
            // numbers keep the loop free of branches.
            const float* __restrict sums = value.data();
            const float* __restrict hits = flag.data();
            std::uint16_t* __restrict written = o;
            for (std::int64_t x = xBegin; x < xEnd; ++x) {
                // Rounded by truncating the value and a half (it is not negative), and capped
                // at saturation, which an overshoot thus reaches.
                const float v = std::min((sums[x] > 0 ? sums[x] : 0.0f) + 0.5f, top);
                written[x] =
                    static_cast<std::uint16_t>(static_cast<std::int32_t>(hits[x] > 0 ? top : v));
            }
            std::fill(o + xEnd, o + width, saturation);
        }
    });
}

double interpolationVarianceFactor(double dx, double dy) {
    const auto squares = [](double shift) {
        const double part = shift - std::floor(shift);
        if (part == 0) return 1.0;
        double sum = 0;
        for (const float w : catmullRom(part))
            sum += double{w} * w;
        return sum;
    };
    return squares(dx) * squares(dy);
}

} // namespace fringel
