#include "photometry/annulus_background.h"

#include "photometry/aperture.h"
#include "photometry/lane_sum.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <optional>
#include <vector>

namespace fringel {

namespace {

// Calls visit(x, y, value, weight) for every pixel with a share in the ring and a finite value: its
// share of the outer circle less that of the inner. Values that are not finite (bad pixels)
// are left out, so the median's ordering stays sound. The inner circle's rows are a run of the
// outer's; the pixels wholly inside the inner circle are skipped without a look.
template <typename Visit>
void forEachRingPixelAt(const Plane& plane, const ApertureMask& outer, const ApertureMask& inner,
                        Visit&& visit) {
    auto in = inner.rows.begin();
    for (const ApertureRow& row : outer.rows) {
        while (in != inner.rows.end() && in->y < row.y)
            ++in;
        const float* values = plane.row(row.y);
        const double* weights = outer.weightsOf(row) - row.first;
        const auto plain = [&](std::int32_t from, std::int32_t to) {
            for (std::int32_t x = from; x < to; ++x)
                if (weights[x] > 0 && std::isfinite(values[x]))
                    visit(x, row.y, values[x], weights[x]);
        };
        if (in == inner.rows.end() || in->y != row.y) {
            plain(row.first, row.end);
            continue;
        }
        const double* cut = inner.weightsOf(*in) - in->first;
        const auto less = [&](std::int32_t from, std::int32_t to) {
            for (std::int32_t x = from; x < to; ++x) {
                const double w = weights[x] - cut[x];
                if (w > 0 && std::isfinite(values[x])) visit(x, row.y, values[x], w);
            }
        };
        // The inner run lies within the outer one.
        plain(row.first, in->first);
        less(in->first, in->wholeFirst);
        less(in->wholeEnd, in->end);
        plain(in->end, row.end);
    }
}

template <typename Visit>
void forEachRingPixel(const Plane& plane, const ApertureMask& outer, const ApertureMask& inner,
                      Visit&& visit) {
    forEachRingPixelAt(plane, outer, inner,
                       [&](std::int32_t, std::int32_t, float v, double w) { visit(v, w); });
}

// The median of the values, which it reorders: values[half] then holds the upper middle value,
// with none greater before it and none smaller after it (half = size / 2). When the values are
// already split so at `split` (from an earlier call, since thinned out in order), only the side
// holding the new middle needs sorting out.
double median(std::vector<float>& values, std::size_t split = 0) {
    const std::size_t half = values.size() / 2;
    const auto at = [&](std::size_t i) { return values.begin() + static_cast<std::ptrdiff_t>(i); };
    if (split == 0 || split >= values.size())
        std::nth_element(values.begin(), at(half), values.end());
    else if (half > split)
        std::nth_element(at(split + 1), at(half), values.end());
    else if (half < split)
        std::nth_element(values.begin(), at(half), at(split));
    const double upper = values[half];
    if (values.size() % 2) return upper;
    return 0.5 * (upper + *std::max_element(values.begin(), at(half)));
}

// What the ring shows of the background's shape, gathered pixel by pixel as the level's pixels
// are: the normal equations of a plane through them, and the light along the lattice's lines
// through the centre against the light at the same distance off them.
class RingShape {
public:
    RingShape(double cx, double cy, double rInner, double rOuter, const RingLines& lines)
        : cx_(cx), cy_(cy), rInner_(rInner), length_(2 * (rOuter - rInner)),
          bins_(static_cast<std::size_t>(std::ceil(rOuter - rInner)) + 1), byDistance_(bins_) {
        // A one-pixel step of the ring holds about its circumference of pixels.
        for (std::size_t k = 0; k < bins_; ++k)
            byDistance_[k].reserve(static_cast<std::size_t>(
                2 * std::numbers::pi * (rInner + static_cast<double>(k) + 1) + 8));
        halfWidth_ = lines.halfWidth;
        for (const double* u : {lines.a, lines.b}) {
            const double norm = std::hypot(u[0], u[1]);
            units_[lines_][0] = norm > 0 ? u[0] / norm : 0;
            units_[lines_][1] = norm > 0 ? u[1] / norm : 0;
            ++lines_;
        }
    }

    void add(std::int32_t x, std::int32_t y, float value) {
        // About the first value, so the sums of squares keep the noise's digits on a bright
        // background.
        if (pixels_ == 0) reference_ = value;
        const double v = value - reference_;
        const double dx = x - cx_, dy = y - cy_;
        sx_ += dx;
        sy_ += dy;
        sxx_ += dx * dx;
        sxy_ += dx * dy;
        syy_ += dy * dy;
        sv_ += v;
        sxv_ += dx * v;
        syv_ += dy * v;
        squares_ += v * v;
        ++pixels_;
        const auto bin = std::min(bins_ - 1, static_cast<std::size_t>(std::max(
                                                 std::sqrt(dx * dx + dy * dy) - rInner_, 0.0)));
        for (int k = 0; k < lines_; ++k)
            if (units_[k][0] != 0 || units_[k][1] != 0)
                if (std::fabs(-dx * units_[k][1] + dy * units_[k][0]) <= halfWidth_) {
                    onLines_.push_back({value, bin, k});
                    return;
                }
        byDistance_[bin].push_back(value);
    }

    void describe(RingBackground& background) {
        describeSlope(background);
        describeLines(background);
    }

private:
    struct OnLine {
        float value;
        std::size_t bin;
        int line;
    };

    // The plane's slope, where it stands 3 standard errors above 0.
    void describeSlope(RingBackground& background) const {
        if (pixels_ < 12) return;
        Eigen::Matrix3d normal;
        normal << static_cast<double>(pixels_), sx_, sy_, sx_, sxx_, sxy_, sy_, sxy_, syy_;
        const Eigen::Vector3d right(sv_, sxv_, syv_);
        const Eigen::Vector3d fit = normal.ldlt().solve(right);
        // The residuals' mean square: sum v^2 less the part the plane explains.
        const double residual =
            std::max(squares_ - fit.dot(right), 0.0) / static_cast<double>(pixels_ - 3);
        const Eigen::Matrix3d covariance = normal.inverse() * residual;
        const double slope = std::hypot(fit[1], fit[2]);
        const double slopeSigma = std::sqrt(std::max(covariance(1, 1) + covariance(2, 2), 0.0) / 2);
        if (slope > 3 * slopeSigma) background.slope = slope;
    }

    // Each line's excess over the ring's light at the same distance off the lines (their mean,
    // in one-pixel steps: the order's own flanks and a halo about the zero order fall off with
    // distance alike in every direction, and the pixel grid puts a line's pixels at other
    // distances than the rest), per pixel of the line's length, with its standard error: each
    // pixel's own scatter, and each distance's mean shared by the line's pixels at that
    // distance. Means on both sides: a median against a mean would read skewed noise (counts
    // near 0, quantised levels) as light.
    void describeLines(RingBackground& background) {
        std::vector<double> profile(bins_, background.level);
        for (std::size_t k = 0; k < bins_; ++k)
            if (!byDistance_[k].empty())
                profile[k] = std::accumulate(byDistance_[k].begin(), byDistance_[k].end(), 0.0) /
                             static_cast<double>(byDistance_[k].size());
        const double spread2 = background.spread * background.spread;
        for (int line = 0; line < lines_; ++line) {
            double excess = 0;
            std::vector<double> onLine(bins_, 0);
            for (const OnLine& p : onLines_)
                if (p.line == line) {
                    excess += p.value - profile[p.bin];
                    ++onLine[p.bin];
                }
            double variance = 0;
            for (std::size_t k = 0; k < bins_; ++k) {
                const auto off = static_cast<double>(byDistance_[k].size());
                const double meanVariance =
                    off > 0 ? spread2 / off : background.sigma * background.sigma;
                variance += onLine[k] * spread2 + onLine[k] * onLine[k] * meanVariance;
            }
            background.streak[line] = excess / length_;
            background.streakSigma[line] = std::sqrt(variance) / length_;
        }
    }

    double cx_, cy_, rInner_, length_;
    std::size_t bins_;
    std::vector<std::vector<float>> byDistance_;
    std::vector<OnLine> onLines_;
    double units_[2][2] = {};
    int lines_ = 0;
    double halfWidth_ = 0;
    // Sums of the plane's normal equations, about the centre.
    double sx_ = 0, sy_ = 0, sxx_ = 0, sxy_ = 0, syy_ = 0, sv_ = 0, sxv_ = 0, syv_ = 0;
    double squares_ = 0, reference_ = 0;
    std::int64_t pixels_ = 0;
};

} // namespace

RingBackground ringBackground(const Plane& plane, double cx, double cy, double rInner,
                              double rOuter, BackgroundMethod method, const RingLines* lines) {
    RingBackground result;
    const ApertureMask outer = circleMask(cx, cy, rOuter, plane.width(), plane.height());
    const ApertureMask inner = circleMask(cx, cy, rInner, plane.width(), plane.height());
    result.clipped = outer.clipped;
    if (method == BackgroundMethod::Mean) {
        double sum = 0, weights = 0, squares = 0;
        std::int64_t pixels = 0;
        forEachRingPixel(plane, outer, inner, [&](float v, double w) {
            sum += w * v;
            weights += w;
            ++pixels;
        });
        if (weights <= 0) return result;
        result.level = sum / weights;
        forEachRingPixel(plane, outer, inner, [&](float v, double w) {
            squares += w * (v - result.level) * (v - result.level);
        });
        result.spread = std::sqrt(squares / weights);
        result.pixels = pixels;
        result.sigma = result.spread / std::sqrt(std::max(weights, 1.0));
        return result;
    }
    // The pixels mostly inside the ring, clipped at 3 sigma about their median until stable.
    // The clipping works in place: the median only reorders the values it looks at.
    std::vector<float> kept;
    kept.reserve(static_cast<std::size_t>(outer.area - inner.area) + outer.rows.size() * 4);
    std::optional<RingShape> shape;
    if (lines) shape.emplace(cx, cy, rInner, rOuter, *lines);
    forEachRingPixelAt(plane, outer, inner, [&](std::int32_t x, std::int32_t y, float v, double w) {
        if (w < 0.5) return;
        kept.push_back(v);
        if (shape) shape->add(x, y, v);
    });
    if (kept.empty()) return result;
    double centre = 0, spread = 0;
    bool stable = false;
    std::size_t split = 0; // where the last median left the kept values split
    for (int round = 0; round < 20 && !stable; ++round) {
        centre = median(kept, split);
        const double squares = laneSum(kept.size(), [&](std::size_t i) {
            const double d = kept[i] - centre;
            return d * d;
        });
        spread = std::sqrt(squares / static_cast<double>(kept.size()));
        // Clipping keeps the order, so the values stay split about the middle one, which moves
        // down by the number clipped below it.
        const std::size_t before = kept.size();
        const auto middle = kept.begin() + static_cast<std::ptrdiff_t>(before / 2);
        const auto clipped = [&](float v) { return std::fabs(v - centre) > 3 * spread; };
        const auto below = std::count_if(kept.begin(), middle, clipped);
        std::erase_if(kept, clipped);
        if (kept.empty()) return result;
        split = before / 2 - static_cast<std::size_t>(below);
        stable = kept.size() == before;
    }
    // Once nothing more is clipped, the last median is that of the values kept.
    result.level = stable ? centre : median(kept, split);
    result.spread = spread;
    result.pixels = static_cast<std::int64_t>(kept.size());
    // The median of n normal values scatters sqrt(pi / 2) times as much as their mean.
    result.sigma =
        std::sqrt(std::numbers::pi / 2) * spread / std::sqrt(static_cast<double>(kept.size()));
    if (shape) shape->describe(result);
    return result;
}

} // namespace fringel
