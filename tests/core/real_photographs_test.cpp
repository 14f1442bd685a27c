// The measurement-grade path (merge, then every order) on series that carry the defects of real
// photographs, against the scene's own truth: every order above 0.1 % found, the energy ratios
// above 1 % as close as on a clean series, the shifts and the defective pixels found.
#include "core/defect_scene.h"
#include "core/recording_host.h"
#include "photometry/order_table.h"
#include "radiance/radiance_series.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace fringel {
namespace {

using test::Camera;
using test::DiffractionScene;
using test::FaultyPixel;
using test::SceneOrder;

// Number of exposures in every series; shift vectors hold two values per exposure, so they are
// twice as long.
constexpr int kExposures = 8;
constexpr double kLongest = 2.0; // s: the zero order saturates the first five exposures

// A series and what the merge is given besides it.
struct Series {
    std::vector<ExposureFrame> frames;
    std::vector<ExposureFrame> darks;
    std::optional<ExposureFrame> flat;
    // Holds the exposure times and black level that cleanSeries sets; tests change align and
    // black.
    MergeSettings settings;
    std::vector<FaultyPixel> faulty;          // hot and stuck pixels that should be flagged
    std::vector<double> shifts;               // the scene's shift in every exposure, dx dy
    std::function<double(int, int)> response; // the lens's vignetting, if any
};

// A 12-bit camera with black level 64; every series and flat starts from it and sets its own seed.
Camera camera() {
    Camera c;
    c.bits = 12;
    c.gain = 10;
    c.readNoise = 2;
    c.black = 64;
    return c;
}

// Photographs the scene once per exposure at the times from seriesTimes. Without shifts, one still
// radiance plane serves all exposures; with shifts, exposure i is rendered at shifts[2i],
// shifts[2i+1]. The lens response, when given, goes to sceneRadiance with every plane. Each frame
// gets its exposure index as a seed next to cam.seed.
Series cleanSeries(const DiffractionScene& scene, std::uint32_t seed,
                   const std::vector<double>& shifts = {},
                   const std::function<double(int, int)>& response = nullptr) {
    Series s;
    Camera cam = camera();
    cam.seed = seed;
    const std::vector<double> times = test::seriesTimes(kExposures, kLongest);
    const Plane still = test::sceneRadiance(scene, 0, 0, response);
    for (int i = 0; i < kExposures; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // The shifted plane is built only when shifts are given; otherwise an empty Plane is left
        // unused.
        const Plane moved =
            shifts.empty() ? Plane()
                           : test::sceneRadiance(scene, shifts[2 * k], shifts[2 * k + 1], response);
        s.frames.push_back(test::photograph(shifts.empty() ? still : moved, times[k], cam,
                                            static_cast<std::uint32_t>(i)));
    }
    // The merge gets the true times and the camera's black level; darks and flat stay empty until
    // a test adds them.
    s.settings.times = times;
    s.settings.black = cam.black;
    s.shifts = shifts;
    s.response = response;
    return s;
}

// Result of one merge and measurement; the counts and errors are set only when measureOrders
// returns a table.
struct Outcome {
    RadianceMerge merge;
    int found = 0;                        // orders above 0.1 % measured with their spot found
    int wanted = 0;                       // orders above 0.1 %
    double medianError = 0, maxError = 0; // of the ratios above 1 %
    double flaggedShare = 0;              // of the faulty pixels
};

// Takes the series by value, so a caller can measure a series and then reuse it. Merges the
// frames, measures every order with the merge's per-pixel errors, then matches each scene order of
// at least 0.1 % of the zero order's energy to a measured row. Orders of at least 1 % also give
// the relative error of their measured ratio.
Outcome measure(Series series, const DiffractionScene& scene) {
    test::RecordingHost host;
    Outcome out;
    out.merge = mergeExposureFrames(host, std::move(series.frames), std::move(series.darks),
                                    series.settings, std::move(series.flat));
    const PixelErrors errors = pixelErrorsOf(out.merge);
    const auto table = measureOrders(out.merge.layer.value, &errors, {});
    // Without a table every count stays zero, which fails the found and wanted checks afterwards.
    if (!table) return out;
    const std::vector<SceneOrder> orders = test::sceneOrders(scene);
    const SceneOrder& zero = *std::find_if(
        orders.begin(), orders.end(), [](const SceneOrder& o) { return o.m == 0 && o.n == 0; });
    // The reference exposure's grid may have moved against the scene: the zero order tells.
    const OrderRow& zeroRow = table->rows.front();
    // The first row is taken as the zero order; its offset from the scene's zero order is removed
    // from every match and from the faulty pixels' positions.
    const double dx = zeroRow.x - zero.x, dy = zeroRow.y - zero.y;
    std::vector<double> errorsAbove1;
    for (const SceneOrder& o : orders) {
        const double truth = o.energy / zero.energy;
        if (truth < 0.001) continue;
        ++out.wanted;
        const auto row =
            std::find_if(table->rows.begin(), table->rows.end(), [&](const OrderRow& r) {
                // Only rows with whole-number m and n match, and only within 1.5 pixels of the
                // scene order after the offset; the first such row is taken.
                return r.m == std::round(r.m) && r.n == std::round(r.n) &&
                       std::hypot(r.x - o.x - dx, r.y - o.y - dy) < 1.5;
            });
        // A missing row or one whose fit failed counts as not found.
        if (row == table->rows.end() || (row->flags & kFlagFitFailed)) continue;
        ++out.found;
        // Relative error: a ratio of 0.0505 against a truth of 0.05 gives 0.01.
        if (truth >= 0.01) errorsAbove1.push_back(std::fabs(row->ratio / truth - 1));
    }
    std::sort(errorsAbove1.begin(), errorsAbove1.end());
    if (!errorsAbove1.empty()) {
        // For an even count this takes the upper of the two middle values: four errors give index
        // 2.
        out.medianError = errorsAbove1[errorsAbove1.size() / 2];
        out.maxError = errorsAbove1.back();
    }
    int flagged = 0;
    for (const FaultyPixel& p : series.faulty)
        flagged +=
            isDefective(out.merge.layer.flags.at(p.x + std::lround(dx), p.y + std::lround(dy)));
    // A series without faulty pixels scores 1.0, so the share never divides by zero.
    out.flaggedShare = series.faulty.empty() ? 1.0 : double(flagged) / double(series.faulty.size());
    return out;
}

// Bounds shared by every defective series: all wanted orders found, more than 20 of them, median
// ratio error at most 0.6 % and the largest at most 1.5 %.
void expectAsGoodAsClean(const Outcome& o, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(o.found, o.wanted);
    EXPECT_GT(o.wanted, 20);
    EXPECT_LE(o.medianError, 0.006);
    EXPECT_LE(o.maxError, 0.015);
    std::printf("%s: %d of %d orders above 0.1 %% found, ratios above 1 %%: median error %.3f %%, "
                "max %.3f %%\n",
                what, o.found, o.wanted, 100 * o.medianError, 100 * o.maxError);
}

TEST(RealPhotographs, ACleanSeriesMeetsTheTruth) {
    const DiffractionScene scene;
    const Outcome o = measure(cleanSeries(scene, 11), scene);
    expectAsGoodAsClean(o, "clean");
    EXPECT_EQ(o.merge.report.defectivePixels, 0);
    // Shot noise alone: a sample beyond 5 sigma is rarer than one in a million.
    EXPECT_LE(o.merge.report.rejectedSamples, 2);
}

TEST(RealPhotographs, HotAndStuckPixelsAreFlaggedAndNeverTakeTheZeroOrder) {
    const DiffractionScene scene;
    Series s = cleanSeries(scene, 12);
    const Camera cam = camera();
    std::vector<FaultyPixel> faulty = test::faultyPixels(scene, 46, 4, 5);
    std::mt19937 random(8);
    std::uniform_real_distribution<double> rate(150, 3000); // units per second
    for (std::size_t k = 0; k < faulty.size(); ++k) {
        FaultyPixel& p = faulty[k];
        // The first six are stuck at cam.top(); the rest gain rate times exposure time, e.g. 1000
        // units per second over the 2 s exposure adds 2000 to the sample.
        p.rate = k < 6 ? 0 : rate(random); // the first six are stuck at the top
        for (int i = 0; i < kExposures; ++i) {
            ExposureFrame& f = s.frames[static_cast<std::size_t>(i)];
            // times is an optional that cleanSeries always fills.
            const double t = (*s.settings.times)[static_cast<std::size_t>(i)];
            test::setSample(f, p.x, p.y,
                            p.rate == 0 ? cam.top()
                                        : test::sampleAt(f, p.x, p.y) + std::lround(p.rate * t),
                            cam);
        }
    }
    s.faulty = faulty;
    const Outcome o = measure(std::move(s), scene);
    expectAsGoodAsClean(o, "hot and stuck pixels");
    EXPECT_GE(o.flaggedShare, 0.9);
    std::printf("hot and stuck: %.0f %% of %zu flagged, %lld pixels flagged in all\n",
                100 * o.flaggedShare, faulty.size(),
                static_cast<long long>(o.merge.report.defectivePixels));
    // No light is flagged: only the faulty pixels (and a few of their flickers) are.
    EXPECT_LE(o.merge.report.defectivePixels, static_cast<std::int64_t>(faulty.size()) + 3);
}

TEST(RealPhotographs, CosmicRayHitsAreRejectedAndCounted) {
    const DiffractionScene scene;
    Series s = cleanSeries(scene, 13);
    const Camera cam = camera();
    std::mt19937 random(9);
    std::uniform_int_distribution<std::int32_t> px(0, scene.width - 1), py(0, scene.height - 1);
    std::uniform_int_distribution<long> charge(300, 3000);
    int hits = 0;
    // Exposures 0, 3 and 6 get 60 hits each, 180 in all, each adding 300 to 3000 to a random
    // sample.
    for (int i = 0; i < kExposures; i += 3) // a third of the exposures
        for (int k = 0; k < 60; ++k) {
            ExposureFrame& f = s.frames[static_cast<std::size_t>(i)];
            const std::int32_t x = px(random), y = py(random);
            test::setSample(f, x, y, test::sampleAt(f, x, y) + charge(random), cam);
            ++hits;
        }
    const Outcome o = measure(std::move(s), scene);
    expectAsGoodAsClean(o, "cosmic rays");
    // Hits on saturated or lone samples cannot be told; most can.
    EXPECT_GE(o.merge.report.rejectedSamples, hits / 2);
    std::printf("cosmic rays: %lld of %d hits rejected\n",
                static_cast<long long>(o.merge.report.rejectedSamples), hits);
}

struct ShakeCase {
    const char* name;
    double reach; // px either way
    std::uint32_t seed;
};

class Shake : public ::testing::TestWithParam<ShakeCase> {};

// Every exposure gets a random shift in both axes within the reach; the merge must measure the
// shifts and align the frames well enough to meet the clean bounds.
TEST_P(Shake, ShiftsAreMeasuredAndUndone) {
    const DiffractionScene scene;
    std::mt19937 random(GetParam().seed);
    std::uniform_real_distribution<double> shift(-GetParam().reach, GetParam().reach);
    std::vector<double> shifts;
    // Two values per exposure, dx then dy, 16 in all.
    for (int i = 0; i < 2 * kExposures; ++i)
        shifts.push_back(shift(random));
    const Outcome o = measure(cleanSeries(scene, 14, shifts), scene);
    expectAsGoodAsClean(o, GetParam().name);
    const std::vector<double>& got = o.merge.report.shifts;
    // The report holds the measured shifts in the same dx dy layout.
    ASSERT_EQ(got.size(), shifts.size());
    // The reference is whichever exposure the shifts are measured against.
    double worst = 1e300;
    for (int reference = 0; reference < kExposures; ++reference) {
        double off = 0;
        for (int i = 0; i < kExposures; ++i)
            for (int axis = 0; axis < 2; ++axis) {
                const double truth = shifts[2 * i + axis] - shifts[2 * reference + axis];
                off = std::max(off, std::fabs(got[2 * i + axis] - truth));
            }
        worst = std::min(worst, off);
    }
    // For the best reference every shift must match within 0.05 pixel.
    EXPECT_LE(worst, 0.05);
    std::printf("%s: shifts within %.4f px of the truth\n", GetParam().name, worst);
}

// The case name becomes the test name's suffix, so it keeps to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Reaches, Shake,
                         ::testing::Values(ShakeCase{"shake_1_5_px", 1.5, 21},
                                           ShakeCase{"shake_6_px", 6, 22}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RealPhotographs, AShakenSeriesMergedAsItLiesIsWorseAndHasNoShifts) {
    const DiffractionScene scene;
    std::vector<double> shifts;
    for (int i = 0; i < kExposures; ++i) {
        // x alternates -0.3 and 1.2; y is 0.5 on exposures 0, 3 and 6 and -0.8 otherwise.
        shifts.push_back(i % 2 ? 1.2 : -0.3);
        shifts.push_back(i % 3 ? -0.8 : 0.5);
    }
    Series s = cleanSeries(scene, 15, shifts);
    // With alignment off the frames are merged as they lie, so no shifts are reported and the
    // largest ratio error exceeds 3 %.
    s.settings.align = false;
    const Outcome o = measure(std::move(s), scene);
    EXPECT_TRUE(o.merge.report.shifts.empty());
    EXPECT_GT(o.maxError, 0.03);
}

// A lens that loses 30 % of the light in the corners.
double vignetting(const DiffractionScene& s, int x, int y) {
    // rx and ry run from -1 at one border to 1 at the other, so the response is 1 at the centre,
    // 0.85 at the middle of a border and 0.7 in a corner.
    const double rx = (x - s.width / 2.0) / (s.width / 2.0);
    const double ry = (y - s.height / 2.0) / (s.height / 2.0);
    return 1 - 0.15 * (rx * rx + ry * ry);
}

// Photographs a white plane at the given level, shaped by the same vignetting, for one second with
// the test camera and the given seed.
ExposureFrame flatFrame(const DiffractionScene& scene, double level, std::uint32_t seed) {
    Plane white(scene.width, scene.height);
    for (std::int32_t y = 0; y < scene.height; ++y)
        for (std::int32_t x = 0; x < scene.width; ++x)
            white.at(x, y) = static_cast<float>(level * vignetting(scene, x, y));
    Camera cam = camera();
    cam.seed = seed;
    // The sum of many flats keeps the flat's own noise small; one of 16 bits holds it.
    ExposureFrame flat = test::photograph(white, 1.0, cam, 99);
    flat.fileName = "flat.tif";
    return flat;
}

TEST(RealPhotographs, AFlatFieldTakesOutTheLensVignetting) {
    const DiffractionScene scene;
    const auto response = [&](int x, int y) { return vignetting(scene, x, y); };
    Series vignetted = cleanSeries(scene, 16, {}, response);
    // measure takes its Series by value, so this call copies vignetted and leaves it whole for the
    // second measurement.
    const Outcome without = measure(vignetted, scene);
    EXPECT_GT(without.maxError, 0.02); // the outer orders lose light
    // The flat is the only change between the two measurements.
    vignetted.flat = flatFrame(scene, 3000, 4);
    const Outcome with = measure(std::move(vignetted), scene);
    expectAsGoodAsClean(with, "vignetting with a flat field");
}

TEST(RealPhotographs, DarkFramesTakeOutEveryPixelsOwnDarkSignalAndFlagItsHotPixels) {
    const DiffractionScene scene;
    Series s = cleanSeries(scene, 17);
    const Camera cam = camera();
    // Every pixel's bias and dark current, some pixels hot.
    std::mt19937 random(10);
    // Bias spreads with a sigma of 3 units around zero; dark current runs from 0 to 2 units per
    // second, and the hot pixels below get 100 to 1000.
    std::normal_distribution<double> biasSpread(0, 3);
    std::uniform_real_distribution<double> current(0, 2);
    Plane bias(scene.width, scene.height), rate(scene.width, scene.height);
    for (std::int32_t y = 0; y < scene.height; ++y)
        for (std::int32_t x = 0; x < scene.width; ++x) {
            bias.at(x, y) = static_cast<float>(biasSpread(random));
            rate.at(x, y) = static_cast<float>(current(random));
        }
    std::vector<FaultyPixel> hot = test::faultyPixels(scene, 30, 4, 6);
    std::uniform_real_distribution<double> hotRate(100, 1000);
    for (FaultyPixel& p : hot) {
        p.rate = hotRate(random);
        rate.at(p.x, p.y) = static_cast<float>(p.rate);
    }
    // Adds each pixel's bias plus its dark rate times t, rounded, to every sample; the light
    // frames and the darks both get it, so they carry the same pattern.
    const auto addDark = [&](ExposureFrame& f, double t) {
        for (std::int32_t y = 0; y < scene.height; ++y)
            for (std::int32_t x = 0; x < scene.width; ++x)
                test::setSample(
                    f, x, y,
                    test::sampleAt(f, x, y) + std::lround(bias.at(x, y) + rate.at(x, y) * t), cam);
    };
    for (int i = 0; i < kExposures; ++i)
        addDark(s.frames[static_cast<std::size_t>(i)],
                (*s.settings.times)[static_cast<std::size_t>(i)]);
    // Darks photograph an all-zero plane, so after addDark they hold only black, noise, bias and
    // dark current.
    const Plane nothing(scene.width, scene.height);
    for (int k = 0; k < 6; ++k) {
        // Three darks at 2 s and three at 0.25 s.
        const double t = k < 3 ? kLongest : kLongest / 8; // two lengths: bias and current apart
        Camera darkCam = cam;
        darkCam.seed = 500 + static_cast<std::uint32_t>(k);
        ExposureFrame dark = test::photograph(nothing, t, darkCam, 0);
        addDark(dark, t);
        dark.exposureTime = t;
        dark.fileName = "dark" + std::to_string(k);
        s.darks.push_back(std::move(dark));
    }
    // With no black level given, the merge must find it from the darks; the report's model must
    // land within 0.5 of the camera's 64.
    s.settings.black.reset();
    s.faulty = hot;
    const Outcome o = measure(std::move(s), scene);
    expectAsGoodAsClean(o, "dark current");
    EXPECT_GE(o.flaggedShare, 0.9);
    EXPECT_NEAR(o.merge.report.model.black, 64, 0.5);
}

} // namespace
} // namespace fringel
