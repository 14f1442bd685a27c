/*
 * Tests for the median filter on 24-bit pictures, for applyMedian, which filters a 24-bit copy of
 * a grey exposure, and for the 200 x 200 preview cut from an exposure's centre. The gradient
 * helper gives pixels whose three bytes differ, and isGrey checks that the filter made them equal.
 * RecordingHost collects the log lines and progress values that each run reports.
 */
#include "base/errors.h"
#include "core/recording_host.h"
#include "filters/median.h"

#include <gtest/gtest.h>

using namespace fringel;
using fringel::test::RecordingHost;

namespace {

// A w x h 24-bit picture whose pixel (x, y) is (blue, green, red) = (x, y, x + y) plus `bias`.
Bitmap gradient(int w, int h, int bias = 0) {
    Bitmap b(w, h, PixelFormat::Bgr24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x + bias);
            p[1] = static_cast<std::uint8_t>(y + bias);
            p[2] = static_cast<std::uint8_t>(x + y + bias);
        }
    return b;
}

bool isGrey(const Bitmap& b) {
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const std::uint8_t* p = b.row(y) + 3 * x;
            if (p[0] != p[1] || p[1] != p[2]) return false;
        }
    return true;
}

} // namespace

TEST(MedianFilter, RadiusZeroWritesTheChosenChannelIntoAllThreeBytes) {
    struct Case {
        int colorOrder;
        int byte;
    };
    // Color orders 0, 1 and 2 pick bytes 2, 1 and 0 of the blue-green-red pixel. With radius 0 the
    // window is the pixel alone, so pixel (3, 2) under order 0 becomes 5, 5, 5.
    for (const Case c : {Case{0, 2}, Case{1, 1}, Case{2, 0}}) {
        RecordingHost host;
        const Bitmap source = gradient(7, 5);
        Bitmap b = source;
        medianFilter(host, 0, static_cast<ColorOrder>(c.colorOrder), b);
        EXPECT_TRUE(isGrey(b));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(b.row(y)[3 * x], source.row(y)[3 * x + c.byte]) << c.colorOrder;
    }
}

TEST(MedianFilter, LoneBrightPixelTakesTheDarkValueAndCornersTakeTheSecondSmallest) {
    RecordingHost host;
    Bitmap b(5, 5, PixelFormat::Bgr24);
    // The expectations take every other byte to start at zero. The centre's 3 x 3 window then
    // holds one 250 and eight zeros, so its median is 0.
    b.row(2)[3 * 2 + 1] = 250;
    // Corner window: (0,0)=9, (1,0)=3, (0,1)=7, (1,1)=5 -> sorted 3 5 7 9, rank 1 is 5.
    b.row(0)[1] = 9;
    b.row(0)[4] = 3;
    b.row(1)[1] = 7;
    b.row(1)[4] = 5;
    medianFilter(host, 1, ColorOrder::Green, b);
    EXPECT_EQ(b.row(2)[3 * 2 + 1], 0);
    // Byte 0 is the blue byte, so this also shows that the green median is written into every byte
    // of the pixel.
    EXPECT_EQ(b.row(0)[0], 5);
}

TEST(MedianFilter, RgbOrNoChannelLeavesThePictureAsItIs) {
    // 3 names no single channel, and -1 and 7 lie outside the enumeration. Each leaves every byte
    // alone but still logs one timing line.
    for (const int order : {3, -1, 7}) {
        RecordingHost host;
        const Bitmap source = gradient(9, 4);
        Bitmap b = source;
        medianFilter(host, 2, static_cast<ColorOrder>(order), b);
        EXPECT_EQ(b, source) << order;
        ASSERT_EQ(host.logLines.size(), 1u);
        EXPECT_EQ(host.logLines[0].rfind("Median calcuation time: ", 0), 0u);
    }
}

TEST(MedianFilter, LogsItsTimeForEveryRunAndResetsTheProgressBar) {
    RecordingHost host;
    // With a bar width of 4, the 128 pixels of the 16 x 8 picture give a progress maximum of 128 /
    // 4 = 32.
    host.barWidth = 4;
    Bitmap b = gradient(16, 8);
    medianFilter(host, 1, ColorOrder::Green, b);
    medianFilter(host, 3, ColorOrder::Green, b);
    ASSERT_EQ(host.logLines.size(), 2u);
    for (const std::string& line : host.logLines) {
        EXPECT_EQ(line.rfind("Median calcuation time: ", 0), 0u);
        EXPECT_EQ(line.substr(line.size() - 2), " s");
    }
    EXPECT_EQ(host.values(RecordingHost::ProgressKind::Maximum).front(), 16 * 8 / 4);
    EXPECT_EQ(host.values(RecordingHost::ProgressKind::Position).back(), 0);
}

TEST(MedianFilter, FiltersAOnePixelPictureAndRefusesOtherFormats) {
    RecordingHost host;
    Bitmap one(1, 1, PixelFormat::Bgr24);
    one.row(0)[2] = 80;
    // A radius of 100 on a 1 x 1 picture leaves a window of the one pixel, so its red value 80
    // fills the blue and green bytes too.
    medianFilter(host, 100, ColorOrder::Red, one);
    EXPECT_EQ(one.row(0)[0], 80);
    EXPECT_EQ(one.row(0)[1], 80);
    Bitmap grey(4, 4, PixelFormat::Gray8);
    EXPECT_THROW(medianFilter(host, 1, ColorOrder::Green, grey), FringelError);
}

TEST(ApplyMedian, FiltersACopyOfTheExposureAndLeavesTheExposureAlone) {
    RecordingHost host;
    Bitmap exposure(6, 4, PixelFormat::Gray8);
    exposure.row(1)[2] = 200;
    exposure.row(3)[5] = 9;
    const Bitmap kept = exposure;
    // Radius 0 with Blue copies each grey value into all three bytes of the 24-bit copy, so 200
    // shows in the red byte and 9 in the blue byte.
    const Bitmap shown = applyMedian(host, exposure, 0, ColorOrder::Blue);
    EXPECT_EQ(exposure, kept);
    ASSERT_EQ(shown.format(), PixelFormat::Bgr24);
    EXPECT_EQ(shown.row(1)[3 * 2 + 2], 200);
    EXPECT_EQ(shown.row(3)[3 * 5], 9);
    const Bitmap smoothed = applyMedian(host, exposure, 1, ColorOrder::Green);
    // At radius 1 the lone 200 sits among eight zeros, so its median is 0.
    EXPECT_EQ(smoothed.row(1)[3 * 2], 0);
}

TEST(PreviewRegion, CentresThePreviewAndClipsItToTheExposure) {
    struct Case {
        int w, h;
        PixelRect expected;
    };
    // Each rectangle is a 200 x 200 box centred with integer halving and clipped to the exposure.
    // For 640 x 480 that gives left (640 - 200) / 2 = 220 and top 140, and 401 x 301 gives 100 and
    // 50.
    const Case cases[] = {
        {640, 480, {220, 140, 420, 340}},
        {401, 301, {100, 50, 300, 250}},
        {150, 100, {0, 0, 150, 100}},
        {150, 900, {0, 350, 150, 550}},
        {1, 1, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const PixelRect r = previewRegion(c.w, c.h, 200, 200);
        EXPECT_EQ(r.left, c.expected.left) << c.w;
        EXPECT_EQ(r.top, c.expected.top) << c.w;
        EXPECT_EQ(r.right, c.expected.right) << c.w;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.w;
    }
}

TEST(PreviewMedian, ShowsTheFilteredCentreAndBlackBesideASmallExposure) {
    RecordingHost host;
    const Bitmap exposure = gradient(300, 50, 1);
    const Bitmap preview = previewMedian(host, exposure, 0, ColorOrder::Green);
    ASSERT_EQ(preview.width(), 200);
    ASSERT_EQ(preview.height(), 200);
    // Region x 50..250, y 0..50: the green byte (the row number plus 1) in all three bytes.
    EXPECT_EQ(preview.row(10)[0], 11);
    // Preview pixel (199, 49) is exposure pixel (249, 49), whose green byte is 49 + 1 = 50; here
    // it is read from the red byte.
    EXPECT_EQ(preview.row(49)[3 * 199 + 2], 50);
    EXPECT_EQ(preview.row(50)[0], 0);
    EXPECT_EQ(preview.row(199)[3 * 199], 0);
    EXPECT_EQ(host.logLines.size(), 1u);
}
