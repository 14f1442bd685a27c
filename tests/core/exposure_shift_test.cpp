// The shift between two exposures against synthetic diffraction scenes whose shift is known,
// and the resampling against a plain reference loop and against what a shift must preserve.
#include "base/errors.h"
#include "core/simulated_camera.h"
#include "radiance/exposure_resample.h"
#include "radiance/exposure_shift.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace fringel {
namespace {

using test::Camera;
using test::photograph;

constexpr std::int32_t kWidth = 256, kHeight = 224;

// A diffraction-like scene: a slightly rotated lattice of Gaussian spots whose heights fall
// away from the central order, on a dim sloping background, in units per second. Each pixel
// holds its spots' light integrated over the pixel's area.
struct Scene {
    double spacing = 23.7; // px between neighbouring orders
    double angle = 0.05;   // radians the lattice is turned by
    double spotSigma = 2;  // px
    double peak = 12000;   // the central order's height
    double fall = 0.55;    // height ratio of neighbouring orders; 1 for a lattice of equal orders
    double background = 8;

    // The first lattice vector, one order spacing long.
    double ax() const { return spacing * std::cos(angle); }
    double ay() const { return spacing * std::sin(angle); }
};

// The scene as seen by a camera moved so that this picture at (x + dx, y + dy) shows what the
// unmoved one shows at (x, y).
Plane render(const Scene& s, double dx, double dy) {
    Plane plane(kWidth, kHeight);
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x)
            plane.at(x, y) = static_cast<float>(s.background * (0.6 + 0.8 * x / kWidth));
    const double cx = 0.43 * kWidth + dx, cy = 0.52 * kHeight + dy;
    const double bx = -s.ay(), by = s.ax(); // the second lattice vector
    const double root2 = std::sqrt(2.0) * s.spotSigma;
    const auto spread = [&](double from, double centre) { // a pixel's share of a 1-D Gaussian
        return 0.5 * (std::erf((from + 1 - centre) / root2) - std::erf((from - centre) / root2));
    };
    const double norm = 2 * std::numbers::pi * s.spotSigma * s.spotSigma;
    const int orders = 12;
    for (int i = -orders; i <= orders; ++i)
        for (int j = -orders; j <= orders; ++j) {
            const double px = cx + i * s.ax() + j * bx, py = cy + i * s.ay() + j * by;
            const double height = s.peak * std::pow(s.fall, std::hypot(i, j));
            const int reach = static_cast<int>(std::ceil(6 * s.spotSigma));
            for (int y = static_cast<int>(py) - reach; y <= static_cast<int>(py) + reach; ++y) {
                if (y < 0 || y >= kHeight) continue;
                const double gy = spread(y - 0.5, py);
                for (int x = static_cast<int>(px) - reach; x <= static_cast<int>(px) + reach; ++x)
                    if (x >= 0 && x < kWidth)
                        plane.at(x, y) +=
                            static_cast<float>(height * norm * gy * spread(x - 0.5, px));
            }
        }
    return plane;
}

// A 12-bit camera with shot and read noise, clipping at 4095.
const Camera kCamera{12, false, 10, 2, 64, 5};

ShiftSettings settingsFor(const Camera& camera) {
    ShiftSettings s;
    s.model = SensorModel{camera.black, 4095, camera.gain, camera.readNoise};
    s.black = camera.black;
    s.saturation = 4095;
    s.noiseFloor = s.model.noiseFloor();
    return s;
}

struct Pair {
    ExposureFrame reference, moving;
    ShiftView referenceView() const {
        return {reference.width, reference.height, reference.values.data(), referenceTime};
    }
    ShiftView movingView() const {
        return {moving.width, moving.height, moving.values.data(), movingTime};
    }
    double referenceTime = 1, movingTime = 1;
};

Pair photographPair(const Scene& scene, double dx, double dy, double referenceTime,
                    double movingTime, std::uint32_t seed) {
    Pair pair;
    pair.referenceTime = referenceTime;
    pair.movingTime = movingTime;
    pair.reference = photograph(render(scene, 0, 0), referenceTime, kCamera, 2 * seed);
    pair.moving = photograph(render(scene, dx, dy), movingTime, kCamera, 2 * seed + 1);
    return pair;
}

struct ShiftCase {
    const char* name;
    double dx, dy;
    double spotSigma;
    double referenceTime, movingTime; // the longer one's brightest orders saturate
    bool spacingKnown;
};

void PrintTo(const ShiftCase& c, std::ostream* os) {
    *os << c.name << " (" << c.dx << ", " << c.dy << ")";
}

class ExposureShiftCases : public testing::TestWithParam<ShiftCase> {};

TEST_P(ExposureShiftCases, FindsTheTrueShiftWithinAFiftiethOfAPixel) {
    const ShiftCase& c = GetParam();
    Scene scene;
    scene.spotSigma = c.spotSigma;
    const Pair pair = photographPair(scene, c.dx, c.dy, c.referenceTime, c.movingTime, 3);
    ShiftSettings settings = settingsFor(kCamera);
    if (c.spacingKnown) settings.latticeSpacing = scene.spacing;
    const MeasuredShift shift = measureShift(pair.referenceView(), pair.movingView(), settings);
    ASSERT_TRUE(shift.measured) << shift.failure;
    EXPECT_NEAR(shift.dx, c.dx, 0.02);
    EXPECT_NEAR(shift.dy, c.dy, 0.02);
    // σ is positive, small for a scene this rich, and honest: the truth lies within 4 σ.
    EXPECT_GT(shift.sigmaX, 0);
    EXPECT_GT(shift.sigmaY, 0);
    EXPECT_LT(shift.sigmaX, 0.02);
    EXPECT_LT(shift.sigmaY, 0.02);
    EXPECT_LT(std::fabs(shift.dx - c.dx), 4 * shift.sigmaX);
    EXPECT_LT(std::fabs(shift.dy - c.dy), 4 * shift.sigmaY);
    EXPECT_GE(shift.pixels, 200);
}

const Scene kScene;

INSTANTIATE_TEST_SUITE_P(
    ExposureShift, ExposureShiftCases,
    testing::Values(ShiftCase{"none", 0, 0, 2, 1, 0.5, false},
                    ShiftCase{"subPixel", 0.3, -0.7, 1.5, 1, 0.25, false},
                    ShiftCase{"halfPixels", 1.5, 1.5, 3, 0.25, 1, false},
                    ShiftCase{"several", -6, 4.25, 2, 0.5, 1, false},
                    ShiftCase{"largest", 8, -8, 2.5, 1, 0.5, false},
                    ShiftCase{"oneOrderAway", kScene.ax() + 0.4, kScene.ay(), 2, 1, 0.25, true},
                    ShiftCase{"oneOrderUp", -kScene.ay() - 0.3, kScene.ax() + 0.6, 1.5, 0.25, 1,
                              true}),
    [](const testing::TestParamInfo<ShiftCase>& info) { return std::string(info.param.name); });

TEST(ExposureShift, RefusesALatticeOfEqualOrders) {
    Scene scene;
    scene.fall = 1; // every order as bright as the next: one spacing away looks the same
    scene.peak = 1500;
    const Pair pair = photographPair(scene, scene.ax() + 0.4, scene.ay(), 1, 0.5, 4);
    ShiftSettings settings = settingsFor(kCamera);
    settings.latticeSpacing = scene.spacing;
    const MeasuredShift shift = measureShift(pair.referenceView(), pair.movingView(), settings);
    EXPECT_FALSE(shift.measured);
    EXPECT_EQ(shift.failure,
              "the pattern repeats too evenly to tell the shift from one order spacing");
}

TEST(ExposureShift, RefusesAFlatScene) {
    Plane flat(kWidth, kHeight);
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x)
            flat.at(x, y) = 1500;
    const ExposureFrame a = photograph(flat, 1, kCamera, 1), b = photograph(flat, 0.5, kCamera, 2);
    const MeasuredShift shift =
        measureShift({kWidth, kHeight, a.values.data(), 1}, {kWidth, kHeight, b.values.data(), 0.5},
                     settingsFor(kCamera));
    EXPECT_FALSE(shift.measured);
    EXPECT_EQ(shift.failure, "the exposures show too little structure to tell the shift");
}

TEST(ExposureShift, RefusesANearlyEmptyScene) {
    Scene scene;
    scene.peak = 300; // only the central orders stands 20 noise floors above black
    scene.background = 1;
    const Pair pair = photographPair(scene, 1.2, -0.4, 1, 0.5, 5);
    const MeasuredShift shift =
        measureShift(pair.referenceView(), pair.movingView(), settingsFor(kCamera));
    EXPECT_FALSE(shift.measured);
    const std::string prefix = "too few pixels well exposed in both (";
    ASSERT_EQ(shift.failure.substr(0, prefix.size()), prefix);
    EXPECT_LT(std::stoi(shift.failure.substr(prefix.size())), 200);
}

TEST(ExposureShift, RaisesForFramesThatCannotBeCompared) {
    const std::vector<std::uint16_t> samples(16 * 16, 100);
    const ShiftView good{16, 16, samples.data(), 1};
    const ShiftSettings settings;
    EXPECT_THROW(measureShift(good, {16, 15, samples.data(), 1}, settings), FringelError);
    EXPECT_THROW(measureShift(good, {16, 16, samples.data(), 0}, settings), FringelError);
    EXPECT_THROW(measureShift(good, {16, 16, nullptr, 1}, settings), FringelError);
    ShiftSettings negative;
    negative.maxShift = -1;
    EXPECT_THROW(measureShift(good, good, negative), FringelError);
    ShiftSettings noSpacing;
    noSpacing.latticeSpacing = 0;
    EXPECT_THROW(measureShift(good, good, noSpacing), FringelError);
}

// The Catmull-Rom weight of a sample at distance d from the point (Keys' cubic, a = -1/2).
double keys(double d) {
    d = std::fabs(d);
    if (d < 1) return 1.5 * d * d * d - 2.5 * d * d + 1;
    if (d < 2) return -0.5 * d * d * d + 2.5 * d * d - 4 * d + 2;
    return 0;
}

// The resampling of one pixel written out from its definition: the samples with a weight
// other than zero, all inside the frame and unsaturated, or else saturation.
double referenceResample(const std::vector<std::uint16_t>& m, std::int32_t w, std::int32_t h,
                         std::int32_t x, std::int32_t y, double dx, double dy,
                         std::uint16_t saturation) {
    const double sx = x + dx, sy = y + dy;
    double sum = 0;
    for (auto py = static_cast<std::int64_t>(std::floor(sy)) - 2; py <= sy + 2; ++py)
        for (auto px = static_cast<std::int64_t>(std::floor(sx)) - 2; px <= sx + 2; ++px) {
            const double weight =
                keys(static_cast<double>(px) - sx) * keys(static_cast<double>(py) - sy);
            if (std::fabs(weight) < 1e-12) continue;
            if (px < 0 || py < 0 || px >= w || py >= h) return saturation;
            const std::uint16_t v = m[static_cast<std::size_t>(py * w + px)];
            if (v >= saturation) return saturation;
            sum += weight * v;
        }
    return sum + 0.5 >= saturation ? saturation : std::max(sum, 0.0);
}

TEST(ExposureShift, ResamplingIsTheReferenceLoopsResult) {
    const std::int32_t w = 37, h = 23; // rows that are no multiple of a vector's width
    std::mt19937 random(9);
    std::uniform_int_distribution<int> level(0, 4200);
    std::vector<std::uint16_t> moving(static_cast<std::size_t>(w) * h);
    for (auto& v : moving)
        v = static_cast<std::uint16_t>(level(random)); // some at or above saturation
    const std::uint16_t saturation = 4000;
    for (const auto& [dx, dy] : std::vector<std::pair<double, double>>{
             {0.25, -0.6}, {-2.5, 3.75}, {0, 0}, {3, -2}, {0.5, 0}, {0, -0.125}, {-40, 2}}) {
        SCOPED_TRACE(testing::Message() << "shift " << dx << ", " << dy);
        std::vector<std::uint16_t> out(moving.size());
        resampleShifted({w, h, moving.data(), 1}, dx, dy, saturation, out.data());
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                const double want = referenceResample(moving, w, h, x, y, dx, dy, saturation);
                const int got = out[static_cast<std::size_t>(y * w + x)];
                // Single-precision sums may round a value within a hair of one half either way.
                const bool tie = std::fabs(want - std::floor(want) - 0.5) < 1e-3;
                if (tie)
                    EXPECT_LE(std::fabs(got - want), 0.5 + 1e-3) << x << ", " << y;
                else
                    EXPECT_EQ(got, std::lround(want)) << x << ", " << y;
            }
    }
}

TEST(ExposureShift, WholePixelShiftsCopyTheSamples) {
    const std::int32_t w = 31, h = 19;
    std::vector<std::uint16_t> moving(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < moving.size(); ++i)
        moving[i] = static_cast<std::uint16_t>((i * 7919) % 3001);
    for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{0, 0}, {2, -3}, {-1, 5}}) {
        std::vector<std::uint16_t> out(moving.size());
        resampleShifted({w, h, moving.data(), 1}, dx, dy, 4095, out.data());
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                const bool inside = x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h;
                const std::uint16_t want =
                    inside ? moving[static_cast<std::size_t>((y + dy) * w + x + dx)] : 4095;
                EXPECT_EQ(out[static_cast<std::size_t>(y * w + x)], want)
                    << dx << ", " << dy << " at " << x << ", " << y;
            }
    }
}

TEST(ExposureShift, ResamplingKeepsTheSumOfASpot) {
    const std::int32_t w = 48, h = 40;
    std::vector<std::uint16_t> moving(static_cast<std::size_t>(w) * h, 0);
    double sum = 0;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const double r2 = (x - 22.3) * (x - 22.3) + (y - 19.6) * (y - 19.6);
            const auto v = static_cast<std::uint16_t>(std::lround(3000 * std::exp(-r2 / 18)));
            moving[static_cast<std::size_t>(y * w + x)] = v;
            sum += v;
        }
    for (const auto& [dx, dy] :
         std::vector<std::pair<double, double>>{{0.37, -0.81}, {-3.5, 2.25}, {5.9, 0.1}}) {
        std::vector<std::uint16_t> out(moving.size());
        resampleShifted({w, h, moving.data(), 1}, dx, dy, 4095, out.data());
        double resampled = 0;
        std::int64_t lit = 0; // pixels that rounding may have moved by up to one half
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                const std::uint16_t v = out[static_cast<std::size_t>(y * w + x)];
                if (v == 4095) continue; // the frame's edge, far from the spot
                resampled += v;
                lit += v > 0 ? 1 : 0;
            }
        EXPECT_LE(std::fabs(resampled - sum), 0.5 * static_cast<double>(lit) + 1)
            << dx << ", " << dy;
        EXPECT_NEAR(resampled, sum, 1e-3 * sum) << dx << ", " << dy;
    }
}

TEST(ExposureShift, ResamplingMarksSaturatedNeighboursAndTheOutside) {
    const std::int32_t w = 20, h = 16;
    std::vector<std::uint16_t> moving(static_cast<std::size_t>(w) * h, 100);
    moving[static_cast<std::size_t>(10 * w + 10)] = 4095; // saturated at (10, 10)
    std::vector<std::uint16_t> out(moving.size());
    resampleShifted({w, h, moving.data(), 1}, 0.5, -0.25, 4095, out.data());
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            // Samples x - 1 to x + 2 in rows y - 2 to y + 1 take part.
            const bool touchesSaturated = x >= 8 && x <= 11 && y >= 9 && y <= 12;
            const bool outside = x - 1 < 0 || x + 2 >= w || y - 2 < 0 || y + 1 >= h;
            EXPECT_EQ(out[static_cast<std::size_t>(y * w + x)],
                      touchesSaturated || outside ? 4095 : 100)
                << x << ", " << y;
        }
}

// A spot keeps its width: its second moment about its centre, which the share an aperture holds
// depends on, is the same after any shift (bilinear weights would add t (1 - t) px^2).
TEST(ExposureShift, ResamplingKeepsASpotsWidth) {
    const std::int32_t w = 48, h = 40;
    const auto spot = [&](double cx, double cy) {
        std::vector<std::uint16_t> frame(static_cast<std::size_t>(w) * h, 0);
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                frame[static_cast<std::size_t>(y * w + x)] =
                    static_cast<std::uint16_t>(std::lround(3000 * std::exp(-r2 / (2 * 1.6 * 1.6))));
            }
        return frame;
    };
    const auto moment = [&](const std::vector<std::uint16_t>& f, double cx, double cy) {
        double sum = 0, second = 0;
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                const double v = f[static_cast<std::size_t>(y * w + x)];
                if (v >= 4095) continue;
                sum += v;
                second += v * ((x - cx) * (x - cx) + (y - cy) * (y - cy));
            }
        return second / sum;
    };
    const std::vector<std::uint16_t> moving = spot(22.3, 19.6);
    for (const auto& [dx, dy] : std::vector<std::pair<double, double>>{{0.5, 0.5}, {0.3, -0.7}}) {
        std::vector<std::uint16_t> out(moving.size());
        resampleShifted({w, h, moving.data(), 1}, dx, dy, 4095, out.data());
        const double before = moment(moving, 22.3, 19.6);
        EXPECT_NEAR(moment(out, 22.3 - dx, 19.6 - dy), before, 0.01 * before) << dx << ", " << dy;
    }
}

TEST(ExposureShift, ResamplingRaisesWithoutWriting) {
    const std::vector<std::uint16_t> moving(16, 7);
    std::vector<std::uint16_t> out(16, 1);
    EXPECT_THROW(resampleShifted({4, 4, moving.data(), 1}, NAN, 0, 4095, out.data()), FringelError);
    EXPECT_THROW(resampleShifted({0, 4, moving.data(), 1}, 0, 0, 4095, out.data()), FringelError);
    EXPECT_EQ(out, std::vector<std::uint16_t>(16, 1));
}

TEST(ExposureShift, InterpolationVarianceFactor) {
    struct Case {
        double dx, dy, factor;
    };
    // At a half pixel the weights are -1/16, 9/16, 9/16, -1/16: their squares sum to 164/256.
    const double half = 164.0 / 256;
    const auto squares = [](double t) {
        double sum = 0;
        for (int k = -1; k <= 2; ++k)
            sum += keys(k - t) * keys(k - t);
        return sum;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{-2, 3, 1}, Case{0.5, 0.5, half * half},
                          Case{0.5, 0, half}, Case{1.25, -0.3, squares(0.25) * squares(0.7)}}) {
        EXPECT_NEAR(interpolationVarianceFactor(c.dx, c.dy), c.factor, 1e-6)
            << c.dx << ", " << c.dy;
    }
}

} // namespace
} // namespace fringel
