#include "radiance/exposure_shift.h"

#include "base/errors.h"
#include "base/large_buffer_allocator.h"
#include "base/parallel.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace fringel {

namespace {

// A sample is well exposed this many noise floors above black: its shot noise then dominates,
// and a choice made on the noisy sample hardly biases the fit.
constexpr double kWellExposedFloors = 20;
// Fewer pixels well exposed in both exposures than this are refused: a few spots' worth is the
// least from which three parameters and the scatter of their residuals are trustworthy.
constexpr std::int64_t kFewestPixels = 200;
// The widest search a known lattice spacing asks for, px; a shake is rarely larger.
constexpr double kWidestLatticeSearch = 128;
// Blocks of the coarse search: at least this many pixels a side, and about this many steps
// each way across the search range.
constexpr std::int32_t kSmallestBlock = 4;
constexpr double kCoarseSteps = 6;
// Block comparisons the coarse search may make (the reference's blocks are thinned to fit).
constexpr std::int64_t kCoarseBudget = std::int64_t{1} << 22;
// Reference pixels kept: all the well-exposed ones of every n-th row, about kListPixels; the
// sub-pixel fit uses at most kFitPixels of them. More would only shrink a statistical error
// already below what the interpolation leaves, and cost time.
constexpr std::int64_t kListPixels = std::int64_t{1} << 17;
constexpr std::int64_t kFitPixels = std::int64_t{1} << 16;
// How much better the chosen shift must fit than its rival one order away (weighted residual
// per pixel), and how much worse a step of one pixel along each axis must score than the best
// whole shift for the scene to count as structured.
constexpr double kRepeatMargin = 1.5;
constexpr double kStructureMargin = 2;
// The coarse valleys searched pixel by pixel (a lattice's true shift and the eight one order
// away in each direction fit into the search), over this many pixels each; a rival whose
// valley bottom scores this many times the best's is not fitted.
constexpr std::size_t kCandidates = 9;
constexpr std::int64_t kCandidatePixels = 1024;
constexpr double kRivalScreen = 10;
constexpr int kFitIterations = 30;
constexpr double kSettled = 1e-4;    // px: a Gauss-Newton step this small ends the fit
constexpr double kLargestStep = 0.5; // px: longer steps are shortened, so a poor start converges

// Buffers of megabytes come in huge pages: on virtual machines the faults of fresh small pages
// would cost more than the measurement itself.
template <typename T> using Buffer = std::vector<T, LargeBufferAllocator<T>>;

// A buffer of n value-initialised elements. From 256 kB on, its capacity is rounded up to the
// 2 MB from which the allocator takes huge pages: each call measures afresh, and the first
// touch of memory in small pages would cost a fault per 4 kB.
template <typename T> Buffer<T> makeBuffer(std::size_t n) {
    Buffer<T> buffer;
    if (n * sizeof(T) >= (std::size_t{256} << 10))
        buffer.reserve(std::max(n, LargeBufferAllocator<T>::kHugePage / sizeof(T)));
    buffer.resize(n);
    return buffer;
}

// An exposure with the levels that turn its samples into radiance, (v - black) / time.
struct Exposure {
    std::int32_t width = 0, height = 0;
    const std::uint16_t* samples = nullptr;
    double time = 1;
    double black = 0;
    std::int32_t saturated = 65536; // the smallest sample value that is saturated
    std::int32_t wellExposed = 0;   // the smallest sample value that is well exposed

    Exposure(const ShiftView& view, const ShiftSettings& settings)
        : width(view.width), height(view.height), samples(view.samples), time(view.time),
          black(settings.black), saturated(level(settings.saturation)),
          wellExposed(level(settings.black + kWellExposedFloors * settings.noiseFloor)) {}

    // The smallest whole sample value at or above `threshold`.
    static std::int32_t level(double threshold) {
        return static_cast<std::int32_t>(std::clamp(std::ceil(threshold), 0.0, 65536.0));
    }
    const std::uint16_t* row(std::int64_t y) const { return samples + y * width; }
    bool isWellExposed(std::int32_t v) const { return v >= wellExposed && v < saturated; }
    double radiance(double v) const { return (v - black) / time; }
};

// The well-exposed samples among n, counted in blocks of a fixed length without branches,
// which the compiler turns into vector instructions.
constexpr std::int32_t kCountBlock = 16;
std::int64_t countWellExposed(const Exposure& e, const std::uint16_t* __restrict in,
                              std::int32_t n) {
    const std::int32_t low = e.wellExposed, high = e.saturated;
    const auto one = [&](std::int32_t x) {
        return static_cast<std::uint32_t>(in[x] >= low) & static_cast<std::uint32_t>(in[x] < high);
    };
    std::int64_t count = 0;
    std::int32_t x = 0;
    for (; x + kCountBlock <= n; x += kCountBlock) {
        std::uint32_t block = 0;
        for (std::int32_t k = 0; k < kCountBlock; ++k)
            block += one(x + k);
        count += block;
    }
    for (; x < n; ++x)
        count += one(x);
    return count;
}

// Adds a row of samples to per-column sums, marks the columns that met a saturated sample and
// returns how many of the samples are well exposed; in blocks of a fixed length without
// branches, which the compiler turns into vector instructions.
std::int64_t accumulateRow(const Exposure& e, const std::uint16_t* __restrict in, std::int64_t n,
                           std::uint32_t* __restrict sum, std::uint32_t* __restrict clipped) {
    const std::int32_t low = e.wellExposed, high = e.saturated;
    const auto one = [&](std::int64_t x) {
        sum[x] += in[x];
        const auto saturated = static_cast<std::uint32_t>(in[x] >= high);
        clipped[x] |= saturated;
        return static_cast<std::uint32_t>(in[x] >= low) & (saturated ^ 1u);
    };
    constexpr std::int64_t kBlock = 16;
    std::int64_t count = 0, x = 0;
    for (; x + kBlock <= n; x += kBlock) {
        std::uint32_t well = 0;
        for (std::int64_t k = 0; k < kBlock; ++k)
            well += one(x + k);
        count += well;
    }
    for (; x < n; ++x)
        count += one(x);
    return count;
}

// An exposure summed in size x size blocks (the last, partial ones left out), in radiance; a
// block holding a saturated sample is kNoBlock. With the frame's well-exposed samples counted
// row by row in the same pass.
constexpr float kNoBlock = std::numeric_limits<float>::lowest();
// The coarse search compares windows of kWindow x kWindow blocks a block apart: light narrower
// than a block would otherwise match only at whole-block shifts, and a shift half a block off
// could score worse than a wrong order that happens to fall on the grid.
constexpr std::int32_t kWindow = 2;
struct Scan {
    std::int32_t size = 1, width = 0, height = 0;
    Buffer<float> blocks;
    std::vector<std::int64_t> wellExposedInRow;
    std::int64_t wellExposed = 0;

    float at(std::int32_t bx, std::int32_t by) const {
        return blocks[static_cast<std::size_t>(by) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(bx)];
    }
    // The sum of kWindow x kWindow blocks from (bx, by) on; kNoBlock when one of them holds a
    // saturated sample or lies outside the frame.
    float window(std::int32_t bx, std::int32_t by) const {
        if (bx < 0 || by < 0 || bx + kWindow > width || by + kWindow > height) return kNoBlock;
        float sum = 0;
        for (std::int32_t j = 0; j < kWindow; ++j)
            for (std::int32_t i = 0; i < kWindow; ++i) {
                const float v = at(bx + i, by + j);
                if (v == kNoBlock) return kNoBlock;
                sum += v;
            }
        return sum;
    }
};

Scan scanExposure(const Exposure& e, std::int32_t size) {
    Scan scan;
    scan.size = size;
    scan.width = e.width / size;
    scan.height = e.height / size;
    scan.blocks = makeBuffer<float>(static_cast<std::size_t>(scan.width) *
                                    static_cast<std::size_t>(scan.height));
    scan.wellExposedInRow.resize(static_cast<std::size_t>(e.height));
    const double blackSum = e.black * size * size;
    const std::int64_t columns = std::int64_t{scan.width} * size;
    // One task per row of blocks, and one more for the rows below the last whole block.
    parallelRows(0, scan.height + 1, 16, [&](std::int64_t begin, std::int64_t end) {
        std::vector<std::uint32_t> sum(static_cast<std::size_t>(columns));
        std::vector<std::uint32_t> clipped(static_cast<std::size_t>(columns));
        for (std::int64_t by = begin; by < end; ++by) {
            std::fill(sum.begin(), sum.end(), 0u);
            std::fill(clipped.begin(), clipped.end(), 0u);
            const std::int64_t lastRow = by < scan.height ? (by + 1) * size : e.height;
            for (std::int64_t y = by * size; y < lastRow; ++y) {
                const std::uint16_t* row = e.row(y);
                // The columns right of the last whole block only count.
                const std::int64_t summed = by < scan.height ? columns : 0;
                scan.wellExposedInRow[static_cast<std::size_t>(y)] =
                    accumulateRow(e, row, summed, sum.data(), clipped.data()) +
                    countWellExposed(e, row + summed, static_cast<std::int32_t>(e.width - summed));
            }
            if (by == scan.height) continue;
            float* out = scan.blocks.data() + by * scan.width;
            for (std::int32_t bx = 0; bx < scan.width; ++bx) {
                std::uint32_t blockSum = 0, blockClipped = 0;
                for (std::int64_t x = std::int64_t{bx} * size; x < std::int64_t{bx + 1} * size;
                     ++x) {
                    blockSum += sum[static_cast<std::size_t>(x)];
                    blockClipped |= clipped[static_cast<std::size_t>(x)];
                }
                out[bx] =
                    blockClipped ? kNoBlock : static_cast<float>((blockSum - blackSum) / e.time);
            }
        }
    });
    for (const std::int64_t n : scan.wellExposedInRow)
        scan.wellExposed += n;
    return scan;
}

// True when a sample of `e` in [x0, x1] x [y0, y1] is saturated. The blocks answer for most
// rectangles at once: only one that touches a block with a saturated sample (or the frame's
// last, partial blocks) is looked at sample by sample.
bool anySaturated(const Exposure& e, const Scan& scan, std::int32_t x0, std::int32_t y0,
                  std::int32_t x1, std::int32_t y1) {
    const std::int32_t bx1 = x1 / scan.size, by1 = y1 / scan.size;
    if (bx1 < scan.width && by1 < scan.height) {
        bool clear = true;
        for (std::int32_t by = y0 / scan.size; by <= by1; ++by)
            for (std::int32_t bx = x0 / scan.size; bx <= bx1; ++bx)
                clear = clear && scan.at(bx, by) != kNoBlock;
        if (clear) return false;
    }
    for (std::int32_t y = y0; y <= y1; ++y) {
        const std::uint16_t* row = e.row(y);
        for (std::int32_t x = x0; x <= x1; ++x)
            if (row[x] >= e.saturated) return true;
    }
    return false;
}

struct ReferencePixel {
    std::int32_t x = 0, y = 0;
    float radiance = 0;
};

// The reference's well-exposed pixels in every n-th row, n as small as keeps them to about
// `cap`. Whole rows rather than every n-th pixel, so the rows left out are never read.
Buffer<ReferencePixel> wellExposedPixels(const Exposure& e, const Scan& scan, std::int64_t cap) {
    const std::int64_t step = std::max<std::int64_t>(1, (scan.wellExposed + cap - 1) / cap);
    std::vector<std::int64_t> before(static_cast<std::size_t>(e.height) + 1, 0);
    for (std::int64_t y = 0; y < e.height; ++y)
        before[static_cast<std::size_t>(y) + 1] =
            before[static_cast<std::size_t>(y)] +
            (y % step == 0 ? scan.wellExposedInRow[static_cast<std::size_t>(y)] : 0);
    Buffer<ReferencePixel> pixels =
        makeBuffer<ReferencePixel>(static_cast<std::size_t>(before.back()));
    parallelRows(0, e.height, 64, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t y = (begin + step - 1) / step * step; y < end; y += step) {
            if (scan.wellExposedInRow[static_cast<std::size_t>(y)] == 0) continue;
            const std::uint16_t* row = e.row(y);
            auto at = static_cast<std::size_t>(before[static_cast<std::size_t>(y)]);
            for (std::int32_t from = 0; from < e.width; from += kCountBlock) {
                const std::int32_t to = std::min(e.width, from + kCountBlock);
                // Most pieces of a diffraction pattern are dark, and counting is faster than
                // looking.
                if (countWellExposed(e, row + from, to - from) == 0) continue;
                for (std::int32_t x = from; x < to; ++x)
                    if (e.isWellExposed(row[x]))
                        pixels[at++] = {x, static_cast<std::int32_t>(y),
                                        static_cast<float>(e.radiance(row[x]))};
            }
        }
    });
    return pixels;
}

// The sums of a fit of the ratio, reference ≈ ratio x moving, over the pixels two frames have
// in common at one shift.
struct Comparison {
    double rr = 0, rm = 0, mm = 0;
    std::int64_t n = 0;

    void add(double r, double m) {
        rr += r * r;
        rm += r * m;
        mm += m * m;
        ++n;
    }
    // The residual left after fitting the ratio relative to the reference's sum of squares: 0
    // for a perfect match, 1 for no likeness (or an opposite one) at all.
    double score() const {
        if (n == 0 || !(rr > 0) || !(mm > 0) || !(rm > 0)) return 1;
        return std::max(0.0, 1 - rm / rr * (rm / mm));
    }
    double ratio() const { return rm > 0 && mm > 0 ? rm / mm : 1; }
};

// Keeps only comparisons over at least half as many pixels as the best-covered one, so a shift
// that leaves few pixels in common cannot win on a few lucky ones.
void dropThinComparisons(std::vector<Comparison>& comparisons) {
    std::int64_t most = 0;
    for (const Comparison& c : comparisons)
        most = std::max(most, c.n);
    for (Comparison& c : comparisons)
        if (2 * c.n < most || c.n < 3) c = Comparison{};
}

// The coarse scores of every whole-block shift within `reach` blocks each way.
struct CoarseMap {
    std::int32_t reach = 0;
    std::vector<Comparison> cells; // shift (sx, sy) in row sy + reach, column sx + reach

    bool valid(std::int32_t sx, std::int32_t sy) const {
        return std::abs(sx) <= reach && std::abs(sy) <= reach && at(sx, sy).n > 0;
    }
    const Comparison& at(std::int32_t sx, std::int32_t sy) const {
        const std::int32_t side = 2 * reach + 1;
        return cells[static_cast<std::size_t>((sy + reach) * side + sx + reach)];
    }
    double score(std::int32_t sx, std::int32_t sy) const { return at(sx, sy).score(); }
};

CoarseMap coarseSearch(const Scan& reference, const Scan& moving, double wellExposedBlock,
                       std::int32_t reach) {
    const std::int32_t side = 2 * reach + 1;
    // The reference's well-exposed windows, every n-th so that the comparisons stay within
    // their budget.
    const auto wellExposed = [&](std::int32_t bx, std::int32_t by) {
        const float v = reference.window(bx, by);
        return v != kNoBlock && v >= wellExposedBlock;
    };
    std::int64_t count = 0;
    for (std::int32_t by = 0; by < reference.height; ++by)
        for (std::int32_t bx = 0; bx < reference.width; ++bx)
            count += wellExposed(bx, by) ? 1 : 0;
    const std::int64_t cap = std::max<std::int64_t>(2048, kCoarseBudget / (side * side));
    const std::int64_t stride = std::max<std::int64_t>(1, (count + cap - 1) / cap);
    struct Window {
        std::int32_t bx, by;
        float value;
    };
    Buffer<Window> windows =
        makeBuffer<Window>(static_cast<std::size_t>((count + stride - 1) / stride));
    std::int64_t index = 0;
    for (std::int32_t by = 0; by < reference.height; ++by)
        for (std::int32_t bx = 0; bx < reference.width; ++bx)
            if (wellExposed(bx, by) && index++ % stride == 0)
                windows[static_cast<std::size_t>((index - 1) / stride)] = {
                    bx, by, reference.window(bx, by)};
    CoarseMap map;
    map.reach = reach;
    map.cells.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    parallelRows(-reach, reach + 1, 1, [&](std::int64_t begin, std::int64_t end) {
        for (auto sy = static_cast<std::int32_t>(begin); sy < end; ++sy)
            for (std::int32_t sx = -reach; sx <= reach; ++sx) {
                Comparison c;
                for (const Window& w : windows) {
                    const float m = moving.window(w.bx + sx, w.by + sy);
                    if (m != kNoBlock) c.add(w.value, m);
                }
                map.cells[static_cast<std::size_t>((sy + reach) * side + sx + reach)] = c;
            }
    });
    dropThinComparisons(map.cells);
    return map;
}

// What the finer steps work with.
struct Frames {
    const Exposure& reference;
    const Exposure& moving;
    const Scan& movingScan;
    const Buffer<ReferencePixel>& pixels; // the reference's well-exposed ones
    const SensorModel& model;
};

// A whole-pixel shift and how well it matches.
struct WholeShift {
    bool found = false;
    std::int32_t dx = 0, dy = 0;
    double ratio = 1;
    double score = 1;
    // About the score of the best sub-pixel shift nearby (see wholePixelSearch), so shifts
    // whose valleys the whole pixels sample at different places compare fairly.
    double bottom = 1;
    // Whether a step of one pixel along either axis spoils the match: the worse of the two
    // neighbours on each axis scores more than kStructureMargin times the best.
    bool structured = false;
};

// The best whole-pixel shift within `reach` px of (cx, cy), compared over about `cap` of the
// reference's well-exposed pixels.
WholeShift wholePixelSearch(const Frames& f, std::int32_t cx, std::int32_t cy, std::int32_t reach,
                            std::int64_t cap) {
    const std::int32_t side = 2 * reach + 1;
    std::vector<Comparison> comparisons(static_cast<std::size_t>(side) * side);
    const auto size = static_cast<std::int64_t>(f.pixels.size());
    const auto stride = static_cast<std::size_t>(std::max<std::int64_t>(1, (size + cap - 1) / cap));
    const Exposure& moving = f.moving;
    // A row of candidates per task: each pixel's samples for them lie side by side in one row
    // of the moving frame.
    parallelRows(0, side, 1, [&](std::int64_t begin, std::int64_t end) {
        for (auto j = static_cast<std::int32_t>(begin); j < end; ++j) {
            Comparison* row = comparisons.data() + static_cast<std::ptrdiff_t>(j) * side;
            for (std::size_t k = 0; k < f.pixels.size(); k += stride) {
                const ReferencePixel& p = f.pixels[k];
                const std::int32_t my = p.y + cy - reach + j, left = p.x + cx - reach;
                if (my < 0 || my >= moving.height) continue;
                const std::uint16_t* samples = moving.row(my);
                const std::int32_t last = std::min(side, moving.width - left);
                for (std::int32_t i = std::max(0, -left); i < last; ++i) {
                    const std::int32_t v = samples[left + i];
                    if (v < moving.saturated) row[i].add(p.radiance, moving.radiance(v));
                }
            }
        }
    });
    dropThinComparisons(comparisons);
    const auto scoreAt = [&](std::int32_t i, std::int32_t j) {
        if (i < 0 || j < 0 || i >= side || j >= side) return -1.0;
        const Comparison& c = comparisons[static_cast<std::size_t>(j * side + i)];
        return c.n > 0 ? c.score() : -1.0;
    };
    WholeShift best;
    std::int32_t bi = 0, bj = 0;
    for (std::int32_t j = 0; j < side; ++j)
        for (std::int32_t i = 0; i < side; ++i) {
            const double score = scoreAt(i, j);
            if (score < 0 || (best.found && score >= best.score)) continue;
            best.found = true;
            best.score = score;
            bi = i;
            bj = j;
        }
    if (!best.found) return best;
    best.dx = cx - reach + bi;
    best.dy = cy - reach + bj;
    best.ratio = comparisons[static_cast<std::size_t>(bj * side + bi)].ratio();
    best.structured = true;
    // The logarithm of the squared correlation, log(1 - score), falls with the square of the
    // distance from the best sub-pixel shift for light in Gaussian spots, so a parabola through
    // the best whole shift and its neighbours finds its top even where whole pixels sample the
    // valley far up its sides.
    double top = std::log(std::max(1 - best.score, 1e-300));
    for (const auto& [ax, ay] : {std::pair{1, 0}, std::pair{0, 1}}) {
        const double before = scoreAt(bi - ax, bj - ay), after = scoreAt(bi + ax, bj + ay);
        // A neighbour beyond the search or without enough pixels in common counts as no match.
        best.structured =
            best.structured && std::max(before < 0 ? 1.0 : before, after < 0 ? 1.0 : after) >
                                   kStructureMargin * best.score;
        if (before < 0 || after < 0 || before >= 1 || after >= 1) continue;
        const double lower = std::log(1 - before), upper = std::log(1 - after);
        const double curvature = 2 * std::log(1 - best.score) - lower - upper;
        if (curvature > 0) top += (upper - lower) * (upper - lower) / (8 * curvature);
    }
    best.bottom = std::clamp(1 - std::exp(top), 0.0, best.score);
    return best;
}

// The interpolation of the moving frame: the cubic spline through the samples (the cardinal
// cubic spline kernel), cut to six samples and then changed as little as possible to regain
// the moments it lost (its weights sum to one, and it reproduces cubics). On spots of σ 1.5 px
// the four-point cubic convolution (Catmull-Rom) pulls the fitted shift towards whole pixels by
// up to 0.01 px and Keys' six-point one by 0.002 px; this kernel by 0.0003 px.
constexpr int kTaps = 6;
constexpr int kFirstTap = -2; // the taps lie at floor(position) - 2 .. floor(position) + 3

double cubicBSpline(double u) {
    const double a = std::fabs(u);
    if (a < 1) return 2.0 / 3 - a * a + 0.5 * a * a * a;
    if (a < 2) return (2 - a) * (2 - a) * (2 - a) / 6;
    return 0;
}

// The weights of the taps for a point a fraction t past floor(position).
std::array<double, kTaps> interpolationWeights(double t) {
    const double pole = std::sqrt(3.0) - 2;
    Eigen::Matrix<double, kTaps, 1> weights;
    Eigen::Matrix<double, kTaps, 4> powers;
    for (int k = 0; k < kTaps; ++k) {
        const double x = t - (k + kFirstTap);
        // The spline's kernel: the B-spline coefficients of a single sample, sqrt(3) pole^|j|,
        // each spreading over its B-spline.
        double value = 0;
        const auto first = static_cast<int>(std::floor(x)) - 1;
        for (int j = first; j <= first + 3; ++j)
            value += std::sqrt(3.0) * std::pow(pole, std::abs(j)) * cubicBSpline(x - j);
        weights[k] = value;
        powers.row(k) << 1, -x, x * x, -x * x * x;
    }
    // The smallest change that restores the moments of order 0 to 3; the cut alone would move
    // smooth light by a few thousandths of a pixel.
    const Eigen::Vector4d wanted(1, 0, 0, 0);
    weights +=
        powers * (powers.transpose() * powers).ldlt().solve(wanted - powers.transpose() * weights);
    std::array<double, kTaps> w{};
    for (int k = 0; k < kTaps; ++k)
        w[static_cast<std::size_t>(k)] = weights[k];
    return w;
}

// How far from the whole shift the fit's pixels must have unsaturated samples inside the frame:
// the taps of any shift up to one pixel either way (floor(shift) within one of it).
constexpr std::int32_t kBefore = 1 - kFirstTap;    // samples before the whole shift
constexpr std::int32_t kAfter = kTaps + kFirstTap; // samples after it

struct FitPixel {
    std::int32_t x = 0, y = 0;
    float radiance = 0;
    float slopeX = 0, slopeY = 0; // of the reference's radiance, per px
    float referenceVariance = 0;  // of the reference's radiance
    float movingVariance = 0;     // of one moving sample's radiance
};

// The slope of the reference at one of its pixels along one axis by the five-point central
// difference, which leaves the pixel's own sample out. False when a sample it needs lies
// outside the frame or is saturated.
bool referenceSlope(const Exposure& e, std::int32_t x, std::int32_t y, std::int32_t stepX,
                    std::int32_t stepY, float& slope) {
    constexpr double kWeights[5] = {1.0 / 12, -2.0 / 3, 0, 2.0 / 3, -1.0 / 12};
    double sum = 0;
    for (std::int32_t k = -2; k <= 2; ++k) {
        if (k == 0) continue;
        const std::int32_t sx = x + k * stepX, sy = y + k * stepY;
        if (sx < 0 || sy < 0 || sx >= e.width || sy >= e.height) return false;
        const std::int32_t v = e.row(sy)[sx];
        if (v >= e.saturated) return false;
        sum += kWeights[k + 2] * v;
    }
    slope = static_cast<float>(sum / e.time); // the weights sum to 0: black drops out
    return true;
}

// The pixels the fit around the whole shift (ix, iy) uses: well exposed in the reference, the
// moving frame expected to be well exposed there too (its radiance the reference's over the
// ratio), and no saturated sample among the moving frame's taps for a shift up to one pixel
// either way or among the reference's for its slopes; thinned to kFitPixels. `available`
// counts them before the thinning.
Buffer<FitPixel> fitPixels(const Frames& f, std::int32_t ix, std::int32_t iy, double ratio,
                           std::int64_t& available) {
    available = 0;
    if (!(ratio > 0) || !std::isfinite(ratio)) return {}; // no likeness at all
    Buffer<FitPixel> pixels = makeBuffer<FitPixel>(f.pixels.size());
    Buffer<std::uint8_t> kept = makeBuffer<std::uint8_t>(f.pixels.size());
    const Exposure& moving = f.moving;
    const double tr = f.reference.time, tm = moving.time;
    parallelRows(
        0, static_cast<std::int64_t>(f.pixels.size()), 4096,
        [&](std::int64_t begin, std::int64_t end) {
            for (auto k = static_cast<std::size_t>(begin); k < static_cast<std::size_t>(end); ++k) {
                const ReferencePixel& p = f.pixels[k];
                const std::int32_t mx = p.x + ix, my = p.y + iy;
                if (mx - kBefore < 0 || my - kBefore < 0 || mx + kAfter >= moving.width ||
                    my + kAfter >= moving.height)
                    continue;
                // Whether the moving sample is well exposed follows from the reference's level:
                // the moving frame's own sample lies off the match by the shift's fraction, and
                // choosing by it would leave more pixels on one side of each spot than on the
                // other, where the interpolation's small errors no longer cancel.
                const double expected = moving.black + p.radiance / ratio * tm;
                if (expected < moving.wellExposed ||
                    anySaturated(moving, f.movingScan, mx - kBefore, my - kBefore, mx + kAfter,
                                 my + kAfter))
                    continue;
                float slopeX = 0, slopeY = 0;
                if (!referenceSlope(f.reference, p.x, p.y, 1, 0, slopeX) ||
                    !referenceSlope(f.reference, p.x, p.y, 0, 1, slopeY))
                    continue;
                // The variances follow the reference's level, well exposed enough for its own
                // noise to move them little.
                const double level = p.radiance;
                pixels[k] = {p.x,
                             p.y,
                             p.radiance,
                             slopeX,
                             slopeY,
                             static_cast<float>(f.model.variance(level * tr) / (tr * tr)),
                             static_cast<float>(f.model.variance(level / ratio * tm) / (tm * tm))};
                kept[k] = 1;
            }
        });
    available = std::count(kept.begin(), kept.end(), std::uint8_t{1});
    const std::int64_t stride =
        std::max<std::int64_t>(1, (available + kFitPixels - 1) / kFitPixels);
    std::size_t used = 0;
    std::int64_t index = 0;
    for (std::size_t k = 0; k < pixels.size(); ++k)
        if (kept[k] && index++ % stride == 0) pixels[used++] = pixels[k];
    pixels.resize(used);
    return pixels;
}

struct SubPixelFit {
    bool settled = false;
    double dx = 0, dy = 0, ratio = 1;
    double chi2 = 0;
    std::int64_t pixels = 0;                              // used by the fit
    std::int64_t available = 0;                           // well exposed in both before thinning
    Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero(); // under the model's variances

    // The weighted squared residual per degree of freedom (the reduced chi^2).
    double perPixel() const {
        return chi2 / static_cast<double>(std::max<std::int64_t>(1, pixels - 3));
    }
};

// Gauss-Newton on (dx, dy, ratio), minimising the weighted squared difference between the
// reference and ratio x the moving frame interpolated at (x + dx, y + dy), from a whole-pixel
// start.
SubPixelFit subPixelFit(const Frames& f, const WholeShift& start) {
    SubPixelFit fit;
    fit.dx = start.dx;
    fit.dy = start.dy;
    fit.ratio = start.ratio;
    const Exposure& moving = f.moving;
    // The pixels are chosen around a whole shift; a fit that wanders more than a pixel away
    // chooses them again around where it went.
    for (int round = 0; round < 3; ++round) {
        const auto ix0 = static_cast<std::int32_t>(std::lround(fit.dx));
        const auto iy0 = static_cast<std::int32_t>(std::lround(fit.dy));
        const Buffer<FitPixel> pixels = fitPixels(f, ix0, iy0, fit.ratio, fit.available);
        fit.pixels = static_cast<std::int64_t>(pixels.size());
        if (fit.available < kFewestPixels) return fit;
        bool wandered = false;
        for (int iteration = 0; iteration < kFitIterations && !wandered; ++iteration) {
            const double floorX = std::floor(fit.dx), floorY = std::floor(fit.dy);
            wandered = std::fabs(floorX - ix0) > 1 || std::fabs(floorY - iy0) > 1;
            if (wandered) break;
            const auto ix = static_cast<std::int32_t>(floorX);
            const auto iy = static_cast<std::int32_t>(floorY);
            const std::array<double, kTaps> wx = interpolationWeights(fit.dx - floorX);
            const std::array<double, kTaps> wy = interpolationWeights(fit.dy - floorY);
            // The interpolation scales the moving sample's variance by the sum of the squared
            // weights.
            double spread = 0;
            for (const double a : wx)
                for (const double b : wy)
                    spread += a * a * b * b;
            const double k = fit.ratio;
            Eigen::Matrix3d normal = Eigen::Matrix3d::Zero();
            Eigen::Vector3d gradient = Eigen::Vector3d::Zero();
            double chi2 = 0;
            for (const FitPixel& p : pixels) {
                double value = 0;
                for (int j = 0; j < kTaps; ++j) {
                    const std::uint16_t* row =
                        moving.row(p.y + iy + kFirstTap + j) + (p.x + ix + kFirstTap);
                    double across = 0;
                    for (int i = 0; i < kTaps; ++i)
                        across += wx[static_cast<std::size_t>(i)] * row[i];
                    value += wy[static_cast<std::size_t>(j)] * across;
                }
                const double m = moving.radiance(value);
                const double w = 1 / (p.referenceVariance + k * k * spread * p.movingVariance);
                const double e = p.radiance - k * m;
                // The slopes are the reference's (ratio x the moving frame's at the match): the
                // moving frame's own would share the noise of its interpolated value, which
                // pulls the fit towards whole and half pixels by as much as the noise is large
                // against the slopes.
                const Eigen::Vector3d j(-p.slopeX, -p.slopeY, -m);
                normal.selfadjointView<Eigen::Lower>().rankUpdate(j, w);
                gradient += w * e * j;
                chi2 += w * e * e;
            }
            normal = normal.selfadjointView<Eigen::Lower>();
            const Eigen::LDLT<Eigen::Matrix3d> solver(normal);
            if (solver.info() != Eigen::Success || !solver.isPositive()) return fit;
            Eigen::Vector3d step = solver.solve(-gradient);
            const double length = std::hypot(step[0], step[1]);
            if (!std::isfinite(length) || !std::isfinite(step[2])) return fit;
            if (length > kLargestStep) step *= kLargestStep / length;
            fit.chi2 = chi2;
            fit.covariance = solver.solve(Eigen::Matrix3d::Identity());
            fit.dx += step[0];
            fit.dy += step[1];
            fit.ratio += step[2];
            if (length < kSettled) {
                fit.settled = true;
                return fit;
            }
        }
        if (!wandered) return fit;
    }
    return fit;
}

std::string tooFewPixels(std::int64_t n) {
    return "too few pixels well exposed in both (" + std::to_string(n) + ")";
}

void checkView(const ShiftView& view, const char* name) {
    if (view.width <= 0 || view.height <= 0 || view.samples == nullptr)
        throw FringelError(std::string("The ") + name + " exposure has no samples");
    if (!(view.time > 0) || !std::isfinite(view.time))
        throw FringelError(std::string("The ") + name +
                           " exposure's time must be a positive number of seconds");
}

void checkSettings(const ShiftSettings& s) {
    if (!std::isfinite(s.black) || !std::isfinite(s.saturation) || !(s.saturation > s.black))
        throw FringelError("The saturation level must lie above the black level");
    if (!(s.noiseFloor > 0) || !std::isfinite(s.noiseFloor))
        throw FringelError("The noise floor must be a positive number");
    if (!(s.maxShift >= 0) || !std::isfinite(s.maxShift))
        throw FringelError("The largest shift must be a number of pixels of 0 or more");
    if (s.latticeSpacing && (!(*s.latticeSpacing > 0) || !std::isfinite(*s.latticeSpacing)))
        throw FringelError("The lattice spacing must be a positive number of pixels");
    if (!(s.model.gain > 0) || !std::isfinite(s.model.gain) || !(s.model.readNoise >= 0) ||
        !std::isfinite(s.model.readNoise))
        throw FringelError("The sensor model needs a positive gain and a read noise of 0 or more");
}

} // namespace

MeasuredShift measureShift(const ShiftView& reference, const ShiftView& moving,
                           const ShiftSettings& settings) {
    checkView(reference, "reference");
    checkView(moving, "moving");
    if (reference.width != moving.width || reference.height != moving.height)
        throw FringelError("The exposures to align differ in size");
    checkSettings(settings);

    // The search range, and blocks fine enough to tell the orders of a known lattice apart.
    double range = settings.maxShift;
    if (settings.latticeSpacing)
        range = std::max(range, std::min(1.25 * *settings.latticeSpacing, kWidestLatticeSearch));
    range = std::min(range, std::min(reference.width, reference.height) / 4.0);
    std::int32_t block =
        std::max(kSmallestBlock, static_cast<std::int32_t>(std::ceil(range / kCoarseSteps)));
    if (settings.latticeSpacing)
        block =
            std::min(block, std::max(1, static_cast<std::int32_t>(*settings.latticeSpacing / 4)));
    const auto reach = static_cast<std::int32_t>(std::ceil(range / block));

    MeasuredShift result;
    const Exposure ref(reference, settings), mov(moving, settings);
    const Scan referenceScan = scanExposure(ref, block);
    if (referenceScan.wellExposed < kFewestPixels) {
        result.failure = tooFewPixels(referenceScan.wellExposed);
        return result;
    }
    const Scan movingScan = scanExposure(mov, block);
    if (movingScan.wellExposed < kFewestPixels) {
        result.failure = tooFewPixels(movingScan.wellExposed);
        return result;
    }
    const Buffer<ReferencePixel> pixels = wellExposedPixels(ref, referenceScan, kListPixels);
    const Frames frames{ref, mov, movingScan, pixels, settings.model};

    // A window of the reference takes part when it holds as much light as one block well
    // exposed throughout: the light of a narrow spot spreads over the window, whose noise is
    // smaller than a sample's by more than the window's size.
    const double wellExposedBlock =
        kWellExposedFloors * settings.noiseFloor * block * block / reference.time;
    const CoarseMap map = coarseSearch(referenceScan, movingScan, wellExposedBlock, reach);

    // Every valley of the coarse scores is a candidate: with a lattice, the true shift's and
    // those one order away, which the whole blocks may sample anywhere in their valleys. The
    // lowest few, each `apart` from those before, are searched pixel by pixel and ranked by
    // the bottoms of their valleys.
    double apart = 2.0 * block;
    if (settings.latticeSpacing) apart = std::max(apart, 0.5 * *settings.latticeSpacing);
    struct Valley {
        std::int32_t sx, sy;
        double score;
    };
    std::vector<Valley> valleys;
    for (std::int32_t sy = -reach; sy <= reach; ++sy)
        for (std::int32_t sx = -reach; sx <= reach; ++sx) {
            if (!map.valid(sx, sy)) continue;
            const double score = map.score(sx, sy);
            bool lowest = true;
            for (std::int32_t j = -1; j <= 1; ++j)
                for (std::int32_t i = -1; i <= 1; ++i)
                    lowest = lowest &&
                             (!map.valid(sx + i, sy + j) || map.score(sx + i, sy + j) >= score);
            if (lowest) valleys.push_back({sx, sy, score});
        }
    std::sort(valleys.begin(), valleys.end(),
              [](const Valley& a, const Valley& b) { return a.score < b.score; });
    std::vector<Valley> searched;
    std::vector<WholeShift> candidates;
    for (const Valley& v : valleys) {
        if (searched.size() == kCandidates) break;
        const bool near = std::any_of(searched.begin(), searched.end(), [&](const Valley& s) {
            return std::hypot(s.sx - v.sx, s.sy - v.sy) * block < apart;
        });
        if (near) continue;
        searched.push_back(v);
        const WholeShift whole =
            wholePixelSearch(frames, v.sx * block, v.sy * block, block, kCandidatePixels);
        if (whole.found) candidates.push_back(whole);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const WholeShift& a, const WholeShift& b) { return a.bottom < b.bottom; });
    if (candidates.empty() || !candidates.front().structured) {
        result.failure = "the exposures show too little structure to tell the shift";
        return result;
    }
    const WholeShift& best = candidates.front();
    SubPixelFit fit = subPixelFit(frames, best);
    if (fit.available < kFewestPixels) {
        result.failure = tooFewPixels(fit.available);
        return result;
    }
    // The best rival another valley away; one whose valley bottom lies far above the best's is
    // no match for it.
    const auto rival =
        std::find_if(candidates.begin() + 1, candidates.end(), [&](const WholeShift& c) {
            return std::hypot(c.dx - best.dx, c.dy - best.dy) >= apart;
        });
    if (rival != candidates.end() && rival->bottom < kRivalScreen * best.bottom) {
        const SubPixelFit rivalFit = subPixelFit(frames, *rival);
        if (rivalFit.settled && rivalFit.available >= kFewestPixels) {
            const bool rivalWins = !fit.settled || rivalFit.perPixel() < fit.perPixel();
            const SubPixelFit& winner = rivalWins ? rivalFit : fit;
            const SubPixelFit& loser = rivalWins ? fit : rivalFit;
            if (loser.settled && loser.perPixel() < kRepeatMargin * winner.perPixel()) {
                result.failure =
                    "the pattern repeats too evenly to tell the shift from one order spacing";
                return result;
            }
            fit = winner;
        }
    }
    if (!fit.settled) {
        result.failure = "the fine fit of the shift did not settle";
        return result;
    }
    // σ under the model's variances, scaled up by the reduced chi^2 when the residuals scatter
    // more than the model says.
    const double scale = std::max(1.0, fit.perPixel());
    result.measured = true;
    result.dx = fit.dx;
    result.dy = fit.dy;
    result.sigmaX = std::sqrt(fit.covariance(0, 0) * scale);
    result.sigmaY = std::sqrt(fit.covariance(1, 1) * scale);
    result.pixels = fit.pixels;
    return result;
}

} // namespace fringel
