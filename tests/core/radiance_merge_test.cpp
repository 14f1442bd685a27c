// The measurement-grade merge against a reference loop and against a simulated camera whose
// truth is known.
#include "base/errors.h"
#include "base/number_text.h"
#include "core/recording_host.h"
#include "core/simulated_camera.h"
#include "radiance/radiance_merge.h"
#include "radiance/radiance_series.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace fringel {
namespace {

using test::Camera;
using test::photographSeries;

// The merge of one pixel written out plainly from its definition: samples v at times t, each
// with its own black b (the pixel's dark signal), response f (the flat field), variance scale
// k (resampling) and extra variance e (the dark signal's estimate).
struct PixelResult {
    double value, sigma;
    int count, flags;
};
struct PixelSample {
    double v, t;
    double b = 0, f = 1, k = 1, e = 0;
};
PixelResult referencePixel(const std::vector<PixelSample>& samples, const SensorModel& m) {
    // The dark variance is the read noise squared plus 1/12, the variance of rounding to whole
    // units. For example, a read noise of 2.5 gives about 6.33.
    const double dark = m.readNoise * m.readNoise + 1.0 / 12;
    // A sample counts as light only when it rises more than this above its black: three dark
    // standard deviations, but never less than 1 unit. A dark variance of 6.33 gives a floor of
    // about 7.55.
    const double floor = std::max(1.0, 3 * std::sqrt(dark));
    std::vector<const PixelSample*> used;
    // Only samples strictly below saturation take part, so a sample exactly at saturation is
    // dropped like one above it.
    for (const PixelSample& s : samples)
        if (s.v < m.saturation) used.push_back(&s);
    // The shortest time is taken over every sample, saturated or not, because it is needed only
    // when all of them are saturated.
    double shortest = 1e300;
    for (const PixelSample& s : samples)
        shortest = std::min(shortest, s.t);
    // With no usable sample, the value is the lower bound the shortest exposure gives. Sigma is
    // the shot and dark noise of that bound, divided by the same time. Count is 0 and the flag is
    // 1. The model's black is used here, not each sample's own.
    if (used.empty()) {
        const double top = m.saturation - m.black;
        return {top / shortest, std::sqrt(top / m.gain + dark) / shortest, 0, 1};
    }
    // Leave one out: the sample furthest from its others' radiance, in the standard deviations
    // of both, goes when that is more than 5.
    bool rejected = false;
    // Rejection needs at least three samples, so that the radiance left after dropping one still
    // rests on two or more.
    if (used.size() >= 3) {
        double worst = 0;
        std::size_t worstAt = 0;
        for (std::size_t i = 0; i < used.size(); ++i) {
            // Pooled radiance of the others: the sum of their black-subtracted signals over the
            // sum of their flat-scaled times.
            double signal = 0, time = 0, variance = 0;
            for (std::size_t j = 0; j < used.size(); ++j)
                if (j != i) {
                    signal += used[j]->v - used[j]->b;
                    time += used[j]->f * used[j]->t;
                }
            const double others = signal / time;
            // The radiance in the noise model is clamped at 0, so a negative estimate cannot make
            // a shot-noise term negative.
            const double l = std::max(others, 0.0);
            // This is the variance of the others' summed signal: shot noise plus dark plus extra
            // variance for each sample, each scaled by k.
            for (std::size_t j = 0; j < used.size(); ++j)
                if (j != i)
                    variance +=
                        used[j]->k * (l * used[j]->f * used[j]->t / m.gain + dark + used[j]->e);
            const PixelSample& s = *used[i];
            const double t = s.f * s.t;
            const double own = s.k * (l * t / m.gain + dark + s.e);
            // The deviation is the sample's signal minus what the others' radiance predicts for
            // its flat-scaled time.
            const double deviation = s.v - s.b - others * t;
            // The squared z-score divides by the sample's own variance plus the variance of the
            // prediction. That prediction is others·t, with others = signal/time, so its variance
            // is t²·variance/time².
            const double z2 = deviation * deviation / (own + t * t * variance / (time * time));
            // A strict comparison lets the first of equal scores win. Since worst starts at 0, a
            // set where every score is 0 rejects nothing.
            if (z2 > worst) {
                worst = z2;
                worstAt = i;
            }
        }
        // 25 is 5 squared, the five-standard-deviation rule. At most one sample per pixel is ever
        // removed.
        if (worst > 25) {
            used.erase(used.begin() + static_cast<std::ptrdiff_t>(worstAt));
            rejected = true;
        }
    }
    // Light is found once any remaining sample clears the floor above its own black.
    double signal = 0, time = 0;
    bool light = false;
    for (const PixelSample* s : used) {
        signal += s->v - s->b;
        time += s->f * s->t;
        light = light || s->v - s->b > floor;
    }
    // The clamped level sets each sample's variance for the weights below.
    const double level = std::max(signal / time, 0.0);
    // This is a weighted least-squares fit of signal = L·t through the origin: L = Σ t·s/var ÷ Σ
    // t²/var, with σ = 1/√(Σ t²/var). A single sample gives s/t and √var/t.
    double sumWeight = 0, sumWeighted = 0;
    for (const PixelSample* s : used) {
        const double t = s->f * s->t;
        const double variance = s->k * (level * t / m.gain + dark + s->e);
        sumWeight += t * t / variance;
        sumWeighted += t * (s->v - s->b) / variance;
    }
    // A pixel without light keeps its estimate, flagged.
    return {sumWeighted / sumWeight, 1 / std::sqrt(sumWeight), static_cast<int>(used.size()),
            (light ? 0 : 2) + (rejected ? 8 : 0)};
}

// Random samples: many pixels have one that disagrees with the others and loses it.
struct KernelCase {
    // The name becomes the suffix of the instantiated test's name.
    const char* name;
    bool calibrated; // per-pixel dark signal, flat field and resampling notes
};

class MergeKernel : public ::testing::TestWithParam<KernelCase> {};

TEST_P(MergeKernel, EveryPixelIsTheReferenceLoopsResult) {
    // The fixed seed makes the random table repeatable, and the later checks that every kind of
    // pixel occurs depend on that table.
    std::mt19937 random(3);
    // Levels are drawn from 0 to 1100 inclusive. The model's saturation of 1000 lies inside that
    // range, so saturated samples occur.
    std::uniform_int_distribution<int> level(0, 1100);
    std::uniform_real_distribution<double> uniform(0, 1);
    const std::int32_t w = 37, h = 11; // rows that are no multiple of a vector's width
    // Four frames, each stored row by row, so pixel (x, y) sits at index y·w + x.
    std::vector<std::vector<std::uint16_t>> frames(4, std::vector<std::uint16_t>(w * h));
    for (auto& frame : frames)
        for (auto& v : frame)
            v = static_cast<std::uint16_t>(level(random)); // some at or above saturation
    // A pixel saturated everywhere, one dark everywhere, and one whose samples agree but for a
    // spike in one exposure.
    const std::uint16_t agreeing[4] = {820, 420, 710, 120};
    // The first three pixels of row 0 are overwritten in every frame with the fixed cases.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i][0] = 1050;
        frames[i][1] = 22;
        frames[i][2] = agreeing[i];
    }
    const SensorModel model{20, 1000, 3.5, 2.5};
    ExposureStack stack;
    stack.width = w;
    stack.height = h;
    stack.times = {0.8, 0.41, 0.2, 0.1};
    // The stack keeps each frame's data pointer, so the frame vectors must stay unchanged while it
    // is used.
    for (const auto& frame : frames)
        stack.frames.push_back(frame.data());
    // These planes stay untouched in the plain case, where no calibration is set.
    Plane bias(w, h), rate(w, h), extra(w, h), response(w, h);
    if (GetParam().calibrated) {
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                // Bias runs from 15 to 25, the dark rate from 0 to 20 per second, extra variance
                // from 0 to 3, and the flat response from 0.6 to 1.2.
                bias.at(x, y) = static_cast<float>(15 + 10 * uniform(random));
                rate.at(x, y) = static_cast<float>(20 * uniform(random));
                extra.at(x, y) = static_cast<float>(3 * uniform(random));
                response.at(x, y) = static_cast<float>(0.6 + 0.6 * uniform(random));
            }
        // The merge gets a pointer to row 0 of each plane, while the reference reads the same
        // planes through at().
        stack.calibration = {bias.row(0), rate.row(0), extra.row(0), response.row(0)};
        stack.varianceScales = {1, 0.5, 0.8125, 1};
        // Frames marked true subtract bias + rate·t. Frame 1 keeps the model's black, as the
        // reference loop mirrors below.
        stack.ownDark = {true, false, true, true};
    }
    // The output planes are value, sigma, count and flags, each the full size of the image.
    RadianceLayer out{Plane(w, h), Plane(w, h), Plane(w, h), Plane(w, h)};
    // The whole stack is merged in one call, rows 0 to h.
    mergeRadianceRows(stack, model, 0, h, out);
    int seen[16] = {};
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            std::vector<PixelSample> samples;
            for (std::size_t i = 0; i < frames.size(); ++i) {
                PixelSample s{double(frames[i][static_cast<std::size_t>(y * w + x)]),
                              stack.times[i]};
                // Each sample starts from the model's black. Only frames with their own dark
                // signal replace it.
                s.b = model.black;
                if (GetParam().calibrated) {
                    if (stack.ownDark[i]) s.b = bias.at(x, y) + rate.at(x, y) * s.t;
                    s.f = response.at(x, y);
                    s.k = stack.varianceScales[i];
                    s.e = extra.at(x, y);
                }
                samples.push_back(s);
            }
            const PixelResult want = referencePixel(samples, model);
            // The tolerance is relative, with a small absolute part for values near zero.
            EXPECT_NEAR(out.value.at(x, y), want.value, 1e-4 * std::fabs(want.value) + 1e-5)
                << x << "," << y;
            EXPECT_NEAR(out.sigma.at(x, y), want.sigma, 1e-4 * want.sigma);
            EXPECT_EQ(out.count.at(x, y), want.count);
            EXPECT_EQ(out.flags.at(x, y), want.flags) << x << "," << y;
            // The largest possible flag, 10, fits in seen's 16 slots.
            ++seen[want.flags];
        }
    // These checks show the four kinds of result: ordinary (0), saturated everywhere (1), no light
    // (2 or 10) and one sample rejected (8).
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2] + seen[10], 0);
    EXPECT_GT(seen[8], 0); // the table holds every kind of pixel
    // The spike is checked only in the plain case, where the black of 20 gives the numbers traced
    // above. Random calibration shifts each sample's black and response.
    if (!GetParam().calibrated) {
        EXPECT_EQ(out.flags.at(2, 0), 8); // the spike of 710 goes
        EXPECT_EQ(out.count.at(2, 0), 3);
    }
}

// Instances are named after each case, plain and calibrated.
INSTANTIATE_TEST_SUITE_P(Kinds, MergeKernel,
                         ::testing::Values(KernelCase{"plain", false},
                                           KernelCase{"calibrated", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// How a merge compares with the truth.
struct Accuracy {
    double medianRelativeError = 0; // over pixels with a well-exposed sample
    double pullSpread = 0;          // standard deviation of (value - truth) / σ, unflagged pixels
    int wellExposed = 0;
    int missedSaturated = 0; // pixels saturated in every exposure but not flagged
};

// A pixel counts as well exposed when at least one time puts its truth between 20% and 80% of the
// sample range.
Accuracy accuracyOf(const RadianceLayer& layer, const Plane& truth,
                    const std::vector<double>& times, const Camera& camera) {
    const double range = camera.top() - camera.black;
    Accuracy a;
    std::vector<double> errors;
    double pullSum = 0, pullSquares = 0;
    int pulls = 0;
    const double shortest = *std::min_element(times.begin(), times.end());
    for (std::int32_t y = 0; y < truth.height(); ++y)
        for (std::int32_t x = 0; x < truth.width(); ++x) {
            const double l = truth.at(x, y);
            const bool well = std::any_of(times.begin(), times.end(), [&](double t) {
                return l * t >= 0.2 * range && l * t <= 0.8 * range;
            });
            if (well) errors.push_back(std::fabs(layer.value.at(x, y) / l - 1));
            // A pixel whose truth exceeds the range by 10% even in the shortest exposure is
            // saturated in all of them, so it must carry the saturated flag.
            if (l * shortest > 1.1 * range &&
                !(pixelFlags(layer.flags.at(x, y)) & kSaturatedEverywhere))
                ++a.missedSaturated;
            // Pulls come from pixels with no flag other than a rejection, so pixels that lost one
            // sample still count.
            if ((pixelFlags(layer.flags.at(x, y)) & ~kSampleRejected) == 0) {
                const double pull = (layer.value.at(x, y) - l) / layer.sigma.at(x, y);
                pullSum += pull;
                pullSquares += pull * pull;
                ++pulls;
            }
        }
    // This selects the median without a full sort. For an even count it takes the upper of the two
    // middle errors.
    std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
    a.wellExposed = static_cast<int>(errors.size());
    a.medianRelativeError = errors.empty() ? 0 : errors[errors.size() / 2];
    const double mean = pullSum / pulls;
    // This is the population standard deviation, √(mean of squares − mean²). Honest error bars
    // give a value near 1.
    a.pullSpread = std::sqrt(pullSquares / pulls - mean * mean);
    return a;
}

struct SeriesCase {
    const char* name;
    Camera camera;
    bool modelGiven;
    const char* packing;
    double maxMedianError; // 0: not checked
    // The pull spread must lie between these two bounds.
    double pullLow, pullHigh;
};

class SimulatedSeries : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(SimulatedSeries, MeetsTheTruthWithinItsErrorBars) {
    const SeriesCase& c = GetParam();
    const double range = c.camera.top() - c.camera.black;
    // The brightest spot saturates even the shortest of five exposures one stop apart.
    const Plane truth = test::latticeScene(200, 200, 3 * 16 * range);
    auto frames = photographSeries(truth, 5, 1.0, c.camera);
    MergeSettings settings;
    settings.times = std::vector<double>{1, 0.5, 0.25, 0.125, 0.0625};
    settings.black = c.camera.black;
    // When no model is given, gain and read noise come from the data, and the estimated gain is
    // checked to within 15%.
    if (c.modelGiven) {
        settings.gain = c.camera.gain;
        settings.readNoise = c.camera.readNoise;
    }
    test::RecordingHost host;
    // No dark frames are given.
    const RadianceMerge merge = mergeExposureFrames(host, frames, {}, settings);
    // The packing is found from the data. The cases expect "lsb" for low-aligned 12 bits, "msb"
    // for 12 bits shifted to the top, and "8bit" for 8 bits.
    EXPECT_STREQ(packingName(merge.report.packing), c.packing);
    const Accuracy a = accuracyOf(merge.layer, truth, *settings.times, c.camera);
    EXPECT_GT(a.wellExposed, 1000);
    if (c.maxMedianError > 0) {
        EXPECT_LE(a.medianRelativeError, c.maxMedianError);
    }
    EXPECT_GE(a.pullSpread, c.pullLow);
    EXPECT_LE(a.pullSpread, c.pullHigh);
    EXPECT_EQ(a.missedSaturated, 0);
    EXPECT_GT(merge.report.saturatedPixels, 0);
    if (!c.modelGiven) {
        EXPECT_NEAR(merge.report.model.gain, c.camera.gain, 0.15 * c.camera.gain);
    }
    // The measured figures are recorded with the test result for inspection.
    RecordProperty("medianRelativeError", std::to_string(a.medianRelativeError));
    RecordProperty("pullSpread", std::to_string(a.pullSpread));
}

Camera camera(int bits, bool shifted, double gain, double readNoise, double black) {
    Camera c;
    c.bits = bits;
    c.shiftedToTop = shifted;
    c.gain = gain;
    c.readNoise = readNoise;
    c.black = black;
    return c;
}

// The 8-bit cases skip the median-error check with 0. The estimated-model cases allow a wider pull
// spread, 0.8 to 1.25.
INSTANTIATE_TEST_SUITE_P(
    Cameras, SimulatedSeries,
    ::testing::Values(SeriesCase{"TwelveBitsLowAligned", camera(12, false, 10, 2, 64), true, "lsb",
                                 0.005, 0.9, 1.1},
                      SeriesCase{"TwelveBitsShiftedToTheTop", camera(12, true, 10, 2, 64), true,
                                 "msb", 0.005, 0.9, 1.1},
                      SeriesCase{"TwelveBitsModelEstimated", camera(12, false, 10, 2, 64), false,
                                 "lsb", 0.005, 0.8, 1.25},
                      SeriesCase{"EightBits", camera(8, false, 2, 0.6, 4), true, "8bit", 0, 0.9,
                                 1.1},
                      SeriesCase{"EightBitsModelEstimated", camera(8, false, 2, 0.6, 4), false,
                                 "8bit", 0, 0.8, 1.25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RadianceSeries, ATimeFivePercentOffIsNamedAndFittedWithinAFewTenthsOfAPercent) {
    const Camera cam = camera(12, false, 10, 2, 64);
    const double range = cam.top() - cam.black;
    const Plane truth = test::latticeScene(200, 200, 3 * 16 * range);
    const std::vector<double> trueTimes{1, 0.5, 0.25, 0.125, 0.0625};
    auto frames = photographSeries(truth, 5, 1.0, cam);
    MergeSettings settings;
    settings.times = trueTimes;
    (*settings.times)[2] *= 1.05; // the camera misreports the third exposure
    settings.black = cam.black;
    test::RecordingHost host;
    const RadianceMerge plain = mergeExposureFrames(host, frames, {}, settings);
    const MergeReport& report = plain.report;
    // The fitted times are reported even without fitTimes, and they land within 0.3% of the true
    // ones despite the 5% error.
    ASSERT_EQ(report.fittedTimes.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(report.fittedTimes[i] / trueTimes[i], 1, 0.003) << i;
    // Both pairs the third exposure belongs to are named, with both ratios.
    ASSERT_EQ(report.warnings.size(), 2u);
    // Exposures are named from 0, so exposure2 is the third. ratios[1] is the fitted ratio of the
    // pair it forms with exposure1.
    EXPECT_EQ(report.warnings[0], "Exposure exposure2: its ratio to exposure1 is " +
                                      formatGeneral(report.ratios[1].fitted, 6, '.') +
                                      " by the data but 1.90476 by the times");
    EXPECT_NE(report.warnings[1].find("Exposure exposure3: its ratio to exposure2"),
              std::string::npos);
    // The same warning reaches the host's log with a comma as the decimal separator, while the
    // report uses a point.
    EXPECT_NE(std::find(host.logLines.begin(), host.logLines.end(),
                        "Exposure exposure2: its ratio to exposure1 is " +
                            formatGeneral(report.ratios[1].fitted, 6, ',') +
                            " by the data but 1,90476 by the times"),
              host.logLines.end());

    // Merged with the fitted times, the series is as good as with the true ones.
    settings.fitTimes = true;
    // The true gain and read noise are given, so only the times differ from the earlier accurate
    // cases.
    settings.gain = cam.gain;
    settings.readNoise = cam.readNoise;
    const RadianceMerge fitted = mergeExposureFrames(host, frames, {}, settings);
    // Accuracy is judged against the true times, not the misreported ones.
    const Accuracy a = accuracyOf(fitted.layer, truth, trueTimes, cam);
    EXPECT_LE(a.medianRelativeError, 0.005);
    EXPECT_LT(a.pullSpread, 1.1);
}

TEST(RadianceSeries, TimesComeFromTheUserTheFilesOrTheOrder) {
    const Camera cam = camera(12, false, 10, 2, 64);
    const Plane truth = test::latticeScene(64, 64, 5000);
    auto frames = photographSeries(truth, 3, 1.0, cam);
    test::RecordingHost host;
    MergeSettings settings;
    settings.timeIndex = 4; // the shutter table's 1/2 s, 1 s, 2 s (entries 0.5, 1, 2)
    // The report lists the times longest first, the reverse of the table's order.
    EXPECT_EQ(mergeExposureFrames(host, frames, {}, settings).report.times,
              (std::vector<double>{2, 1, 0.5}));
    settings.timeIndex = 17; // three exposures from entry 17 run past the table
    EXPECT_THROW(mergeExposureFrames(host, frames, {}, settings), FringelError);
    // Once the files carry times, they win over the timeIndex that failed just before. 0.1·3 in
    // doubles is 0.30000000000000004, so the exact match shows the file's value is kept unrounded.
    for (std::size_t i = 0; i < 3; ++i)
        frames[i].exposureTime = 0.1 * static_cast<double>(3 - i);
    EXPECT_EQ(mergeExposureFrames(host, frames, {}, settings).report.times,
              (std::vector<double>{0.30000000000000004, 0.2, 0.1}));
    // Times given by the user win over the files' times.
    settings.times = std::vector<double>{4, 2, 1};
    EXPECT_EQ(mergeExposureFrames(host, frames, {}, settings).report.times,
              (std::vector<double>{4, 2, 1}));
    // Two times for three frames are refused, and so is a zero time.
    settings.times = std::vector<double>{4, 2};
    EXPECT_THROW(mergeExposureFrames(host, frames, {}, settings), FringelError);
    settings.times = std::vector<double>{4, 0, 1};
    EXPECT_THROW(mergeExposureFrames(host, frames, {}, settings), FringelError);
}

// Levels that cannot describe the sensor are refused before the merge, naming the level and
// where it came from.
TEST(RadianceSeries, LevelsThatContradictTheFilesOrEachOtherAreRefused) {
    const Camera cam = camera(12, false, 10, 2, 64); // 12-bit samples in 16-bit files
    const Plane truth = test::latticeScene(48, 48, 5000);
    const auto frames = photographSeries(truth, 3, 1.0, cam);
    struct Case {
        const char* name;
        // Each case alters the series, the dark frames or the settings, and the refusal is a piece
        // the error message must contain.
        void (*change)(std::vector<ExposureFrame>&, std::vector<ExposureFrame>&, MergeSettings&);
        const char* refusal;
    };
    const Case cases[] = {
        {"a time from the file of 0 s",
         [](std::vector<ExposureFrame>& f, std::vector<ExposureFrame>&, MergeSettings&) {
             // Only frame 1 gets 0 s; the others get 1, 1/3.
             for (std::size_t i = 0; i < f.size(); ++i)
                 f[i].exposureTime = i == 1 ? 0.0 : 1.0 / static_cast<double>(i + 1);
         },
         "(0 s, from the file) is not a positive number of seconds"},
        {"a time from the file that is not a number",
         [](std::vector<ExposureFrame>& f, std::vector<ExposureFrame>&, MergeSettings&) {
             for (ExposureFrame& frame : f)
                 frame.exposureTime = std::nan("");
         },
         "(NAN s, from the file)"},
        {"a black level from the file above the samples' range",
         [](std::vector<ExposureFrame>& f, std::vector<ExposureFrame>&, MergeSettings&) {
             // 70000 lies above 65535, the largest 16-bit sample.
             f[0].black = 70000;
         },
         "The black level 70000 (from the file) lies outside the samples' range of 0 to 65535"},
        {"a black level given below 0",
         [](std::vector<ExposureFrame>&, std::vector<ExposureFrame>&, MergeSettings& s) {
             s.black = -1;
         },
         "The black level -1 (given) lies outside"},
        {"a saturation level given above the samples' range",
         [](std::vector<ExposureFrame>&, std::vector<ExposureFrame>&, MergeSettings& s) {
             s.saturation = 65536;
         },
         "The saturation level 65536 (given) lies above 65535, the largest value"},
        {"a saturation level below the dark frames' black",
         [](std::vector<ExposureFrame>& f, std::vector<ExposureFrame>& d, MergeSettings& s) {
             // A bright frame used as the dark one raises the black above 65, so a saturation of
             // 65 cannot lie above it.
             d.push_back(f[0]); // a bright frame as the dark one
             s.saturation = 65;
         },
         "(given) does not lie above the black level"},
        {"a read noise of 0",
         [](std::vector<ExposureFrame>&, std::vector<ExposureFrame>&, MergeSettings& s) {
             s.readNoise = 0;
         },
         "The read noise must be a number of units above 0 up to 65535, not 0"},
        {"a gain no sensor has",
         [](std::vector<ExposureFrame>&, std::vector<ExposureFrame>&, MergeSettings& s) {
             s.gain = 1e300;
         },
         "The gain must be a number of electrons per unit above 0 up to 1000000, not 1E300"},
    };
    // Every case starts from a fresh copy of the frames and from default settings.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ExposureFrame> series = frames, darks;
        MergeSettings settings;
        c.change(series, darks, settings);
        test::RecordingHost host;
        // A merge that succeeds is itself the failure. A refusal must carry the expected text.
        try {
            (void)mergeExposureFrames(host, series, darks, settings);
            ADD_FAILURE() << "merged";
        } catch (const FringelError& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
    }
}

// No plane may hold NaN or infinity, whatever the series.
bool allFinite(const RadianceLayer& layer) {
    // Count and flags are float planes too, so all four are checked the same way.
    for (const Plane* p : {&layer.value, &layer.sigma, &layer.count, &layer.flags})
        for (std::int32_t y = 0; y < p->height(); ++y)
            for (std::int32_t x = 0; x < p->width(); ++x)
                if (!std::isfinite(p->at(x, y))) return false;
    return true;
}

TEST(RadianceSeries, BlackAndSaturatedSeriesAreFlaggedAndFinite) {
    struct Case {
        std::uint16_t level;
        float flag;
        bool eightBit;
    };
    // 8-bit and 16-bit series, each entirely at zero or at a full-scale level.
    for (const Case c : {Case{0, kNoSignal, true}, Case{255, kSaturatedEverywhere, true},
                         Case{0, kNoSignal, false}, Case{4095, kSaturatedEverywhere, false},
                         Case{65535, kSaturatedEverywhere, false}}) {
        std::vector<ExposureFrame> frames(3);
        for (ExposureFrame& f : frames) {
            f.width = 9;
            f.height = 4;
            f.eightBit = c.eightBit;
            f.largest = c.eightBit ? 255 : 65535;
            f.values.assign(36, c.level);
        }
        // A 4095 series saturates only when the 12-bit limit is given as the saturation, and then
        // a single pixel is checked.
        if (c.level == 4095) {
            MergeSettings settings;
            settings.saturation = 4095;
            test::RecordingHost host;
            const RadianceMerge m = mergeExposureFrames(host, frames, {}, settings);
            EXPECT_TRUE(allFinite(m.layer));
            EXPECT_EQ(m.layer.flags.at(3, 2), c.flag);
            continue;
        }
        test::RecordingHost host;
        const RadianceMerge m = mergeExposureFrames(host, frames, {}, {});
        EXPECT_TRUE(allFinite(m.layer)) << c.level;
        for (std::int32_t y = 0; y < 4; ++y)
            for (std::int32_t x = 0; x < 9; ++x) {
                ASSERT_EQ(m.layer.flags.at(x, y), c.flag) << c.level;
                // A pixel with no light keeps all three samples, while a saturated pixel keeps
                // none.
                ASSERT_EQ(m.layer.count.at(x, y), c.flag == kNoSignal ? 3 : 0);
            }
        EXPECT_EQ(c.flag == kNoSignal ? m.report.noSignalPixels : m.report.saturatedPixels, 36);
        // A saturated pixel's value is the lower bound its shortest exposure gives.
        if (c.flag == kSaturatedEverywhere) {
            // The expected value is the reported saturation divided by the shortest reported time.
            const double shortest = *std::min_element(m.report.times.begin(), m.report.times.end());
            EXPECT_FLOAT_EQ(m.layer.value.at(0, 0),
                            static_cast<float>(m.report.model.saturation / shortest));
        }
    }
}

TEST(RadianceSeries, RefusesFramesOfDifferentSizes) {
    std::vector<ExposureFrame> frames(2);
    frames[0].fileName = "a.tif";
    frames[1].fileName = "b.tif";
    frames[0].width = 4;
    frames[0].height = 4;
    frames[0].values.assign(16, 1);
    frames[1].width = 5;
    frames[1].height = 4;
    frames[1].values.assign(20, 1);
    test::RecordingHost host;
    try {
        mergeExposureFrames(host, frames, {}, {});
        FAIL();
    } catch (const FringelError& e) {
        // The message names the second file first and the first file's size last.
        EXPECT_STREQ(e.what(), "b.tif is 5 x 4 pixels, but a.tif is 4 x 4");
    }
}

TEST(RadianceSeries, DarkFramesGiveTheBlackLevel) {
    const Camera cam = camera(12, false, 10, 2, 64);
    const Plane truth = test::latticeScene(64, 48, 5000);
    // An all-zero scene photographed twice gives two dark frames at the camera's black.
    const Plane dark(64, 48); // no light at all
    std::vector<ExposureFrame> darks = photographSeries(dark, 2, 1.0, cam);
    test::RecordingHost host;
    MergeSettings settings;
    settings.timeIndex = 5;
    const RadianceMerge merge =
        mergeExposureFrames(host, photographSeries(truth, 3, 1.0, cam), darks, settings);
    // The black from the two dark frames must lie within 0.05 of the camera's 64.
    EXPECT_NEAR(merge.report.model.black, 64, 0.05);
    // rfind at position 0 tests that the third assumption begins with the text.
    EXPECT_EQ(merge.report.assumptions[2].rfind("Black level: 64", 0), 0u)
        << merge.report.assumptions[2];
    EXPECT_NE(merge.report.assumptions[2].find("(the mean of 2 dark frames)"), std::string::npos);
}

} // namespace
} // namespace fringel
