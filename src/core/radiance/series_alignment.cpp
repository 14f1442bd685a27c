/*
 * Picks a reference exposure, measures every other exposure's shift against it, and resamples the
 * moved exposures onto the reference's grid. alignSeries first counts well-exposed samples to
 * choose the reference. A lattice fit on the reference's middle then gives the order spacing for
 * the shift search. Shifts are chained outward along the exposures sorted by time, and only
 * measured, non-negligible shifts are resampled, with the dark pattern taken out first when one is
 * given. useAlignment makes the stack borrow the alignment's buffers, and addShiftNoise later
 * widens the merged sigmas.
 */
#include "radiance/series_alignment.h"

#include "base/background.h"
#include "base/parallel.h"
#include "photometry/lattice.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace fringel {

namespace {

// Rows are split into chunks of 64; each chunk counts locally and adds to the atomic total once,
// so threads touch the shared counter once per chunk.
std::int64_t wellExposed(const ExposureFrame& frame, const SensorModel& model) {
    const double low = model.black + 20 * model.noiseFloor();
    const std::uint16_t* v = frame.samples();
    std::atomic<std::int64_t> total{0};
    parallelRows(0, frame.height, 64, [&](std::int64_t begin, std::int64_t end) {
        std::int64_t n = 0;
        const auto from = static_cast<std::size_t>(begin) * static_cast<std::size_t>(frame.width);
        const auto to = static_cast<std::size_t>(end) * static_cast<std::size_t>(frame.width);
        for (std::size_t i = from; i < to; ++i)
            n += v[i] > low && v[i] < model.saturation;
        total += n;
    });
    return total;
}

// The lattice's order spacing, from the reference exposure's bright spots in the middle of the
// picture (at most kSpacingCrop px square: the spacing is the same everywhere, and a camera's
// whole picture would cost more than the rest of the alignment), when it has a lattice.
constexpr std::int32_t kSpacingCrop = 1536;

// The crop is read as radiance per second, (v - black) / time, so samples below black become
// negative rather than clamped.
std::optional<double> orderSpacing(const ExposureFrame& frame, double time,
                                   const SensorModel& model) {
    const std::int32_t w = std::min(frame.width, kSpacingCrop);
    const std::int32_t h = std::min(frame.height, kSpacingCrop);
    const std::int32_t x0 = (frame.width - w) / 2, y0 = (frame.height - h) / 2;
    Plane radiance(w, h);
    const auto black = static_cast<float>(model.black);
    const auto perSecond = static_cast<float>(1 / time);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint16_t* v =
            frame.samples() +
            static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(frame.width) +
            static_cast<std::size_t>(x0);
        float* out = radiance.row(y);
        for (std::int32_t x = 0; x < w; ++x)
            out[x] = (static_cast<float>(v[x]) - black) * perSecond;
    }
    const Refusable<Lattice> lattice = latticeOfLayer(radiance, std::nullopt);
    if (!lattice) return std::nullopt;
    const double spacing = lattice->nearestSpacing();
    // A spacing under 2 px or not finite is treated like no lattice, which leaves
    // settings.latticeSpacing empty.
    return spacing >= 2 && std::isfinite(spacing) ? std::optional(spacing) : std::nullopt;
}

// The samples with each pixel's own dark signal taken out and the model's black put back, in
// the sensor's pixels; saturated samples stay saturated and the others stay below saturation.
using Samples = std::vector<std::uint16_t, UninitialisedBufferAllocator<std::uint16_t>>;

// The bias and rate planes are indexed from row(0) as one array in the frame's sample order. With
// saturation 4095, highest is 4094, so a corrected sample can never pass for a saturated one.
Samples withoutDarkPattern(const ExposureFrame& frame, double time, const DarkSignal& dark,
                           const SensorModel& model) {
    Samples out(frame.sampleCount());
    const std::uint16_t* v = frame.samples();
    const float* bias = dark.bias.row(0);
    const float* rate = dark.rate.row(0);
    const auto t = static_cast<float>(time);
    const auto black = static_cast<float>(model.black);
    const auto saturation = static_cast<float>(model.saturation);
    const float highest = std::max(std::ceil(saturation) - 1, 0.0f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float level = static_cast<float>(v[i]) - (bias[i] + rate[i] * t) + black;
        // A saturated sample is copied unchanged; subtracting the dark signal from it could pull
        // it below saturation.
        out[i] = v[i] >= saturation
                     ? v[i]
                     : static_cast<std::uint16_t>(std::lround(std::clamp(level, 0.0f, highest)));
    }
    return out;
}

} // namespace

SeriesAlignment alignSeries(Host& host, const std::vector<ExposureFrame>& frames,
                            const std::vector<double>& times, const SensorModel& model,
                            const DarkSignal* dark) {
    const std::size_t n = frames.size();
    SeriesAlignment result;
    result.shifts.resize(n);
    result.resampled.assign(n, false);
    result.varianceScales.assign(n, 1.0);
    result.ownDark.assign(n, true);
    result.samples.resize(n);
    // Because best starts at -1, the first exposure always becomes the reference. That also makes
    // times[result.reference] a valid index for the tie test.
    std::int64_t best = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t exposed = wellExposed(frames[i], model);
        if (exposed > best ||
            (exposed == best && times[i] > times[static_cast<std::size_t>(result.reference)])) {
            best = exposed;
            result.reference = static_cast<int>(i);
        }
        host.processEvents();
    }
    const auto ref = static_cast<std::size_t>(result.reference);
    ShiftSettings settings;
    settings.black = model.black;
    settings.saturation = model.saturation;
    settings.noiseFloor = model.noiseFloor();
    settings.model = model;
    // The spacing is found once, before any shift is measured, because every measureShift call
    // below reads settings.
    runWithEvents(host,
                  [&] { settings.latticeSpacing = orderSpacing(frames[ref], times[ref], model); });
    const auto view = [&](std::size_t i) {
        return ShiftView{frames[i].width, frames[i].height, frames[i].samples(), times[i]};
    };
    // Neighbours in time share the most well-exposed pixels, so each exposure is measured
    // against its neighbour towards the reference, and the shifts add up along the chain:
    // moving(x + d) = neighbour(x) and neighbour(x + s) = reference(x) give moving(x + s + d).
    // An exposure whose link cannot be measured is tried against the reference itself, and the
    // chain goes on from the last exposure whose shift is known.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    // Exposures are ordered longest first; stable_sort keeps equal times in index order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return times[a] > times[b]; });
    const auto place =
        static_cast<std::size_t>(std::find(order.begin(), order.end(), ref) - order.begin());
    result.shifts[ref].measured = true;
    // The chain runs outward from the reference twice: -1 towards longer exposures, +1 towards
    // shorter ones, each pass starting with the reference as the known link.
    for (const int direction : {-1, 1}) {
        std::size_t known = ref;
        for (auto k = static_cast<std::ptrdiff_t>(place) + direction;
             k >= 0 && k < static_cast<std::ptrdiff_t>(n); k += direction) {
            const std::size_t i = order[static_cast<std::size_t>(k)];
            MeasuredShift link;
            runWithEvents(host, [&] { link = measureShift(view(known), view(i), settings); });
            // A link against an earlier exposure is made relative to the reference. For example,
            // base dx 1.2 plus link dx 0.3 gives 1.5, and sigmas 0.03 and 0.04 combine in
            // quadrature to 0.05.
            if (link.measured && known != ref) {
                const MeasuredShift& base = result.shifts[known];
                link.dx += base.dx;
                link.dy += base.dy;
                link.sigmaX = std::hypot(link.sigmaX, base.sigmaX);
                link.sigmaY = std::hypot(link.sigmaY, base.sigmaY);
            } else if (!link.measured && known != ref) {
                runWithEvents(host, [&] { link = measureShift(view(ref), view(i), settings); });
            }
            result.shifts[i] = link;
            // Only a measured exposure advances the chain; after a failure, the next exposure is
            // still measured against the last known one.
            if (link.measured) known = i;
        }
    }
    double squares = 0;
    int moved = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const MeasuredShift& s = result.shifts[i];
        // Skipped exposures keep their own samples, with resampled false, variance scale 1 and
        // ownDark true.
        if (!s.measured || (std::fabs(s.dx) < kNoShift && std::fabs(s.dy) < kNoShift)) continue;
        // source is declared outside the dark branch so that it outlives the resampleShifted call
        // that reads it through moving.samples.
        Samples source;
        ShiftView moving = view(i);
        if (dark) {
            source = withoutDarkPattern(frames[i], times[i], *dark, model);
            moving.samples = source.data();
            result.ownDark[i] = false;
        }
        result.samples[i].resize(frames[i].sampleCount());
        // The saturation level is rounded up and clamped to 16 bits, so 4095.5 becomes 4096 and
        // 70000 becomes 65535.
        const auto saturation =
            static_cast<std::uint16_t>(std::clamp(std::ceil(model.saturation), 0.0, 65535.0));
        runWithEvents(host, [&] {
            resampleShifted(moving, s.dx, s.dy, saturation, result.samples[i].data());
        });
        result.resampled[i] = true;
        result.varianceScales[i] = interpolationVarianceFactor(s.dx, s.dy);
        const double sigma = std::max(s.sigmaX, s.sigmaY);
        squares += sigma * sigma;
        ++moved;
    }
    // For example, sigmas 0.03 and 0.04 give sqrt((0.0009 + 0.0016) / 2), about 0.035 px; the
    // result is 0 when nothing moved.
    result.shiftSigma = moved > 0 ? std::sqrt(squares / moved) : 0.0;
    return result;
}

// Resampled frames then point into alignment.samples, so the alignment must outlive the stack's
// use of them. alignment.resampled is indexed by the stack's frame count, so both must list the
// same exposures.
void useAlignment(const SeriesAlignment& alignment, ExposureStack& stack) {
    for (std::size_t i = 0; i < stack.frames.size(); ++i)
        if (alignment.resampled[i]) stack.frames[i] = alignment.samples[i].data();
    stack.varianceScales = alignment.varianceScales;
    stack.ownDark = alignment.ownDark;
}

void addShiftNoise(RadianceLayer& layer, double shiftSigma) {
    const std::int32_t w = layer.value.width(), h = layer.value.height();
    // A non-positive or NaN sigma, or a layer with no interior pixel, leaves the layer unchanged.
    if (!(shiftSigma > 0) || w < 3 || h < 3) return;
    const auto s2 = static_cast<float>(shiftSigma * shiftSigma);
    // Only interior pixels change, since the border has no central difference. Each chunk writes
    // only its own sigma rows.
    parallelRows(1, h - 1, 64, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t yy = begin; yy < end; ++yy) {
            const auto y = static_cast<std::int32_t>(yy);
            const float* above = layer.value.row(y - 1);
            const float* here = layer.value.row(y);
            const float* below = layer.value.row(y + 1);
            float* sigma = layer.sigma.row(y);
            for (std::int32_t x = 1; x + 1 < w; ++x) {
                const float gx = 0.5f * (here[x + 1] - here[x - 1]);
                const float gy = 0.5f * (below[x] - above[x]);
                // For example, gx 3 and gy 4 with shiftSigma 0.1 add a variance of 0.25, turning a
                // sigma of 0 into 0.5.
                sigma[x] = std::sqrt(sigma[x] * sigma[x] + (gx * gx + gy * gy) * s2);
            }
        }
    });
}

} // namespace fringel
