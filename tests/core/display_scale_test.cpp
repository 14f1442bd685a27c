#include "connect/series_connector.h"
#include "core/recording_host.h"
#include "document/display_scale.h"
#include "document/float_layer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace fringel {
namespace {

// Every pixel above 0 of `values` lies within `steps` grey steps of the scale read back: the
// grey the picture shows it at names its value, on the logarithmic scale both pictures use (the
// merge rounds to the nearest grey, half a step; the connect truncates, a whole step).
void expectEveryPixelOnTheScale(const Plane& values, const Bitmap& picture, double steps) {
    const auto scale = displayScaleOf(values, picture);
    ASSERT_TRUE(scale);
    const double step = std::log(scale->highValue / scale->lowValue) /
                        (scale->highGrey - scale->lowGrey); // ln value per grey level
    for (std::int32_t y = 0; y < values.height(); ++y)
        for (std::int32_t x = 0; x < values.width(); ++x) {
            const float v = values.at(x, y);
            if (!(v > 0)) continue;
            const double named = valueAtGrey(*scale, picture.row(y)[3 * x]);
            ASSERT_NEAR(std::log(named), std::log(v), steps * step + 1e-6) << x << "," << y;
        }
}

TEST(DisplayScale, TheMergesPictureNamesTheValueOfEveryGreyLevel) {
    Plane values(61, 3);
    for (std::int32_t x = 0; x < 61; ++x) {
        values.at(x, 0) = static_cast<float>(std::pow(10.0, (x - 30) / 10.0)); // 1E-3 .. 1E3
        values.at(x, 1) = 0;                                                   // not merged
        values.at(x, 2) = static_cast<float>(7 + x);
    }
    const Bitmap picture = logScalePicture(values);
    const auto scale = displayScaleOf(values, picture);
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->lowGrey, 0);
    EXPECT_EQ(scale->highGrey, 255);
    EXPECT_FLOAT_EQ(static_cast<float>(valueAtGrey(*scale, 0)), 1e-3f);
    EXPECT_FLOAT_EQ(static_cast<float>(valueAtGrey(*scale, 255)), 1e3f);
    EXPECT_NEAR(valueAtGrey(*scale, 127.5), 1.0, 1e-5); // the geometric middle
    expectEveryPixelOnTheScale(values, picture, 0.5);
}

TEST(DisplayScale, TheConnectsPictureNamesTheValueOfEveryGreyLevel) {
    test::RecordingHost host;
    ImageDocument doc(host);
    doc.createBuffer(3);
    std::mt19937 rng(7);
    for (int i = 0; i < 3; ++i) {
        Bitmap& b = *doc.bufferBitmaps()[i];
        b.reset(40, 30, PixelFormat::Bgr24);
        for (int y = 0; y < 30; ++y)
            for (std::int64_t k = 0; k < b.stride(); ++k)
                b.row(y)[k] = static_cast<std::uint8_t>(rng());
    }
    ConnectSettings settings;
    settings.band = {0, 190};
    settings.timeIndex = 4;
    const auto outcome = SeriesConnector(host).connect(doc, settings);
    ASSERT_TRUE(outcome);
    expectEveryPixelOnTheScale(doc.plane(outcome->layer, 0), *doc.bitmaps()[outcome->layer], 1);
}

TEST(DisplayScale, APictureWithoutAScaleHasNone) {
    Plane zero(4, 4);
    EXPECT_FALSE(displayScaleOf(zero, logScalePicture(zero)));
    Plane flat(4, 4);
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 4; ++x)
            flat.at(x, y) = 3;
    EXPECT_FALSE(displayScaleOf(flat, logScalePicture(flat)));
    Plane ramp(4, 4);
    ramp.at(1, 1) = 1;
    ramp.at(2, 2) = 100;
    EXPECT_TRUE(displayScaleOf(ramp, logScalePicture(ramp)));
    EXPECT_FALSE(displayScaleOf(ramp, Bitmap(5, 4, PixelFormat::Bgr24))); // another size
    EXPECT_FALSE(displayScaleOf(ramp, Bitmap(4, 4, PixelFormat::Gray8))); // not the layer's
}

} // namespace
} // namespace fringel
