// Dark frames and flat fields: each pixel's dark signal and the lens's response measured
// against the truth they were made from, the facts that record a merge, and the sentences
// that refuse frames no merge can use.
#include "base/errors.h"
#include "core/recording_host.h"
#include "core/simulated_camera.h"
#include "document/pixel_errors.h"
#include "radiance/dark_frames.h"
#include "radiance/flat_field.h"
#include "radiance/radiance_series.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace fringel {
namespace {

test::Camera camera() {
    test::Camera c;
    c.gain = 10;
    c.readNoise = 2;
    c.black = 64;
    return c;
}

// The dark current of pixel row y, units per second.
double rateOf(std::int32_t y) {
    return 2 + 0.5 * (y % 4);
}

// Dark frames of a sensor whose pixel (x, y) has the dark signal x % 5 + rateOf(y) t above the
// camera's black, and one hot pixel; `each` frames of every length.
std::vector<ExposureFrame> darkFrames(const std::vector<double>& lengths, int each) {
    std::vector<ExposureFrame> darks;
    const Plane nothing(40, 30);
    for (const double t : lengths)
        for (int k = 0; k < each; ++k) {
            test::Camera cam = camera();
            cam.seed = static_cast<std::uint32_t>(100 * t + k + 1);
            ExposureFrame f = test::photograph(nothing, t, cam, 0);
            for (std::int32_t y = 0; y < 30; ++y)
                for (std::int32_t x = 0; x < 40; ++x)
                    f.values[static_cast<std::size_t>(y * 40 + x)] +=
                        static_cast<std::uint16_t>(std::lround((x % 5) + rateOf(y) * t));
            f.values[15 * 40 + 17] += static_cast<std::uint16_t>(std::lround(600 * t)); // hot
            f.exposureTime = t;
            f.fileName = "dark" + std::to_string(darks.size()) + ".tif";
            darks.push_back(std::move(f));
        }
    return darks;
}

TEST(DarkFrames, DarksOfTwoLengthsGiveEveryPixelsBiasAndDarkCurrent) {
    const std::vector<ExposureFrame> darks = darkFrames({0.5, 4}, 8);
    const DarkSignal dark = darkSignalOf(darks, darks.front(), 4);
    ASSERT_TRUE(dark.fitted);
    // Each pixel's fit from 16 samples of read noise 2: bias within ~1.5, rate within ~0.5.
    double biasError = 0, rateError = 0;
    for (std::int32_t y = 0; y < 30; ++y)
        for (std::int32_t x = 0; x < 40; ++x) {
            if (x == 17 && y == 15) continue;
            biasError = std::max(biasError, std::fabs(dark.bias.at(x, y) - (64.0 + x % 5)));
            rateError = std::max(rateError, std::fabs(double{dark.rate.at(x, y)} - rateOf(y)));
        }
    EXPECT_LT(biasError, 3.0);
    EXPECT_LT(rateError, 1.0);
    EXPECT_NEAR(dark.rate.at(17, 15), 600 + rateOf(15), 3);
    // The dark current differs from row to row, but only the pixel of 600 per second is hot.
    ASSERT_EQ(dark.hot.size(), 1u);
    EXPECT_EQ(dark.hot.front(), 15 * 40 + 17);
    EXPECT_NEAR(dark.black, 66, 0.2);
}

TEST(DarkFrames, DarksOfOneLengthGiveEachPixelsMean) {
    std::vector<ExposureFrame> darks = darkFrames({1}, 6);
    darks[2].exposureTime.reset(); // a file without its time: all count as one length
    const DarkSignal dark = darkSignalOf(darks, darks.front(), 8);
    EXPECT_FALSE(dark.fitted);
    EXPECT_NEAR(dark.bias.at(3, 4), 64 + 3 + rateOf(4), 2.5);
    EXPECT_EQ(dark.rate.at(3, 4), 0);
    const Plane variance =
        darkVarianceOf(dark, darks.size(), SensorModel{64, 4095, 10, 2}, {8, 4, 2, 1});
    // (read noise^2 + 1/12 + shot of the 5 units above black at gain 10) / 6.
    EXPECT_NEAR(variance.at(3, 4), (4 + 1.0 / 12 + 0.5) / 6, 0.15);
}

TEST(CalibrationFrames, FramesNoMergeCanUseAreRefusedNamingTheFile) {
    const test::Camera cam = camera();
    const Plane light = [] {
        Plane p(40, 30);
        for (std::int32_t y = 0; y < 30; ++y)
            for (std::int32_t x = 0; x < 40; ++x)
                p.at(x, y) = 2000;
        return p;
    }();
    const ExposureFrame exposure = test::photograph(light, 1, cam, 1);
    struct Case {
        const char* name;
        std::function<void(ExposureFrame&)> spoil;
        const char* sentence;
    };
    const Case cases[] = {
        {"another size",
         [](ExposureFrame& f) {
             f.width = 30;
             f.height = 40;
         },
         "Cannot use file \"bad.tif\": the flat field is 30 x 40 pixels, but the exposures are "
         "40 x 30 pixels"},
        {"another depth",
         [](ExposureFrame& f) {
             f.eightBit = true;
             f.largest = 255;
         },
         "Cannot use file \"bad.tif\": the flat field has 8-bit samples, but the exposures have "
         "samples up to 65535"},
        {"saturated",
         [](ExposureFrame& f) {
             for (std::uint16_t& v : f.values)
                 v = 65535;
         },
         "Cannot use file \"bad.tif\": the flat field is saturated (1200 samples at 65535)"},
        {"without light",
         [](ExposureFrame& f) {
             for (std::uint16_t& v : f.values)
                 v = 65;
         },
         "Cannot use file \"bad.tif\": the flat field holds no light: its centre lies 1 units "
         "above black"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExposureFrame flat = test::photograph(light, 1, cam, 2);
        flat.fileName = "bad.tif";
        c.spoil(flat);
        try {
            (void)flatFieldOf(flat, exposure, SensorModel{64, 4095, 10, 2}, nullptr);
            ADD_FAILURE() << "accepted";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.sentence, 0), 0u) << e.what();
        }
    }
    // A dark frame says what it is, and the merge stops before anything is merged.
    ExposureFrame dark = test::photograph(Plane(40, 30), 1, cam, 3);
    dark.fileName = "dark.tif";
    dark.width = 20;
    dark.height = 60;
    test::RecordingHost host;
    try {
        (void)mergeExposureFrames(host, {exposure, exposure}, {dark}, {});
        ADD_FAILURE() << "merged";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Cannot use file \"dark.tif\": the dark frame is 20 x 60 pixels, "
                               "but the exposures are 40 x 30 pixels");
    }
}

TEST(FlatField, IsOneAtTheCentreAndFollowsTheLens) {
    const test::Camera cam = camera();
    Plane white(80, 60);
    for (std::int32_t y = 0; y < 60; ++y)
        for (std::int32_t x = 0; x < 80; ++x)
            white.at(x, y) = static_cast<float>(3000 * (1 - 0.0001 * (x - 40) * (x - 40)) *
                                                (x == 2 && y == 3 ? 0.01 : 1));
    ExposureFrame flat = test::photograph(white, 1, cam, 5);
    const FlatField field = flatFieldOf(flat, flat, SensorModel{64, 4095, 10, 2}, nullptr);
    // The central tenth (25 x 19 px) holds x from 27 to 51, where (x - 40)^2 is 53 on average.
    const double centre = 3000 * (1 - 0.0001 * 53.0);
    EXPECT_NEAR(field.centreMean, centre, 2);
    EXPECT_NEAR(field.response.at(0, 30), 3000 * 0.84 / centre, 0.03);
    ASSERT_EQ(field.dead.size(), 1u);
    EXPECT_EQ(field.dead.front(), 3 * 80 + 2);
    EXPECT_EQ(field.response.at(2, 3), static_cast<float>(kDeadResponse));
    // Its relative noise: shot noise of about 3000 units at gain 10, and read noise.
    const Plane relative = flatRelativeVariance(field, SensorModel{64, 4095, 10, 2});
    EXPECT_NEAR(std::sqrt(relative.at(40, 30)), std::sqrt(300 + 4.08) / 3000, 1e-4);
}

TEST(MergeFacts, NewCountsAndShiftsReadBackAndOlderTextsStillRead) {
    MergeFacts facts;
    facts.times = {1, 0.5};
    facts.fittedTimes = {1, 0.49};
    facts.black = 64;
    facts.saturation = 4000;
    facts.gain = 10;
    facts.readNoise = 2;
    facts.packing = "lsb";
    facts.defectivePixels = 46;
    facts.rejectedSamples = 17;
    facts.shifts = {0, 0, 1.25, -0.5};
    MergeFacts back;
    ASSERT_TRUE(parseMergeFacts(mergeFactsText(facts), back));
    EXPECT_EQ(back, facts);
    // What an earlier merge wrote: no new keys, read with their counts 0.
    const std::string older = "Fringel merge\ntimes=1 0.5\nfittedTimes=1 0.5\nblack=64\n"
                              "saturation=4000\ngain=10\nreadNoise=2\npacking=lsb\n"
                              "saturatedPixels=3\nnoSignalPixels=4\n";
    ASSERT_TRUE(parseMergeFacts(older, back));
    EXPECT_EQ(back.defectivePixels, 0);
    EXPECT_TRUE(back.shifts.empty());
    // Counts no count can be, and an odd list of shifts, are no merge's facts.
    for (const char* bad : {"saturatedPixels=1e300\n", "defectivePixels=-1\n", "shifts=1 2 3\n",
                            "rejectedSamples=0.5\n"})
        EXPECT_FALSE(parseMergeFacts(older + bad, back)) << bad;
}

} // namespace
} // namespace fringel
