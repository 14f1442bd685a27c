/*
 * Checks floatToByte's conversion rule and the rendering of a document layer into a 24-bit bitmap
 * whose pixels are stored blue, green, red. Standard mode shows the last channel as grey, photo
 * mode maps channels 0, 1 and 2 to red, green and blue, the origin offsets the read area, and
 * reading outside the layer throws DynArrayOutOfRange after the rows before it are written. The
 * copyRegion tests cover Gray8 and Bgr24 sources, other formats, and empty or out-of-bounds
 * rectangles.
 */
#include "base/errors.h"
#include "core/recording_host.h"
#include "document/render.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace fringel;
using fringel::test::RecordingHost;

TEST(FloatToByte, TruncatesAndKeepsTheLowEightBits) {
    struct Case {
        float value;
        int byte;
    };
    // Values truncate toward zero and keep the low eight bits: 300 gives 44, 511 gives 255, -1
    // gives 255 and -0.9 gives 0. Values beyond the 64-bit integer range, such as 1e30 and 9.3e18,
    // infinities and NaN give 0.
    const Case cases[] = {{255.9f, 255},
                          {256.0f, 0},
                          {300.0f, 44},
                          {-1.0f, 255},
                          {0.7f, 0},
                          {127.9f, 127},
                          {-0.9f, 0},
                          {511.0f, 255},
                          {1e30f, 0},
                          {-1e30f, 0},
                          {9.3e18f, 0},
                          {std::numeric_limits<float>::infinity(), 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(floatToByte(c.value), c.byte) << c.value;
}

class RenderLayerTest : public ::testing::Test {
protected:
    // A document with one layer of `channels` channels of w x h samples.
    void makeLayer(int channels, int w, int h) { doc.resizePlanes(1, channels, w, h); }
    RecordingHost host;
    ImageDocument doc{host};
};

TEST_F(RenderLayerTest, StandardModeShowsTheLastChannelAsGrey) {
    makeLayer(2, 3, 2);
    doc.plane(0, 0).at(1, 1) = 50;
    // 127.9 truncates to 127; channel 0's 50 is never shown.
    doc.plane(0, 1).at(1, 1) = 127.9f;
    Bitmap target(3, 2);
    renderLayer(doc, 0, 0, 0, target);
    // Three bytes per pixel, so +3 is pixel (1,1).
    const std::uint8_t* p = target.row(1) + 3;
    EXPECT_EQ(p[0], 127);
    EXPECT_EQ(p[1], 127);
    EXPECT_EQ(p[2], 127);
    EXPECT_EQ(host.logLines, std::vector<std::string>{"Running Standard Mode..."});
}

TEST_F(RenderLayerTest, PhotoModeTakesRedGreenBlueFromChannelsZeroOneTwo) {
    makeLayer(3, 2, 2);
    doc.plane(0, 0).at(1, 0) = 10;
    doc.plane(0, 1).at(1, 0) = 20;
    doc.plane(0, 2).at(1, 0) = 30;
    doc.setPhotoMode(true);
    Bitmap target(2, 2);
    renderLayer(doc, 0, 0, 0, target);
    const std::uint8_t* p = target.row(0) + 3;
    // Byte 0 is blue from channel 2 and byte 2 is red from channel 0.
    EXPECT_EQ(p[0], 30);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 10);
    EXPECT_EQ(host.logLines, std::vector<std::string>{"Running Photo Mode..."});
}

TEST_F(RenderLayerTest, OriginShiftsTheArea) {
    makeLayer(1, 4, 4);
    doc.plane(0, 0).at(3, 2) = 99;
    Bitmap target(2, 2);
    // The origin (2,1) is added to each target position.
    renderLayer(doc, 0, 2, 1, target);
    EXPECT_EQ(target.row(1)[3], 99); // target (1,1) shows layer (3,2)
}

TEST_F(RenderLayerTest, MissingLayerChannelOrAreaRaisesOutOfRange) {
    makeLayer(1, 4, 4);
    Bitmap target(4, 4);
    // Layer 1 does not exist; photo mode then needs channel 2 of a one-channel layer; the 5-wide
    // target reads column 4 of a 4-wide layer.
    EXPECT_THROW(renderLayer(doc, 1, 0, 0, target), DynArrayOutOfRange);
    doc.setPhotoMode(true);
    EXPECT_THROW(renderLayer(doc, 0, 0, 0, target), DynArrayOutOfRange);
    doc.setPhotoMode(false);
    Bitmap wide(5, 4);
    EXPECT_THROW(renderLayer(doc, 0, 0, 0, wide), DynArrayOutOfRange);
}

TEST_F(RenderLayerTest, RowsBeforeTheFirstMissingRowAreRendered) {
    makeLayer(1, 2, 3);
    for (int y = 0; y < 3; ++y)
        doc.plane(0, 0).at(0, y) = 7;
    Bitmap tall(2, 5);
    try {
        renderLayer(doc, 0, 0, 0, tall);
        FAIL() << "expected DynArrayOutOfRange";
    } catch (const DynArrayOutOfRange& e) {
        // The error names row 3 of a 3-row plane.
        EXPECT_EQ(e.index(), 3);
        EXPECT_EQ(e.length(), 3);
    }
    // Rows 0 to 2 were written before the throw; row 3 keeps its initial zero.
    EXPECT_EQ(tall.row(2)[0], 7);
    EXPECT_EQ(tall.row(3)[0], 0);
}

TEST_F(RenderLayerTest, MatchesASimpleReferenceOnRandomData) {
    const int w = 301;
    const int h = 517; // enough rows to split across threads
    makeLayer(3, w, h);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-400.0f, 400.0f);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                doc.plane(0, c).at(x, y) = dist(rng);
    for (bool photo : {false, true}) {
        doc.setPhotoMode(photo);
        // The target is smaller by the origin, so the read area ends exactly at the layer's edge.
        Bitmap target(w - 5, h - 9);
        renderLayer(doc, 0, 5, 9, target);
        for (int j = 0; j < target.height(); ++j)
            for (int i = 0; i < target.width(); ++i) {
                const std::uint8_t* p = target.row(j) + 3 * i;
                // Converts through a 64-bit integer to a byte, the same truncate-and-wrap rule as
                // floatToByte for these -400 to 400 values.
                const auto ref = [&](int c) {
                    return static_cast<std::uint8_t>(
                        static_cast<std::int64_t>(doc.plane(0, c).at(5 + i, 9 + j)));
                };
                // Standard mode puts channel 2, the last of three, in all three bytes.
                const int red = photo ? 0 : 2;
                const int green = photo ? 1 : 2;
                ASSERT_EQ(p[2], ref(red)) << i << "," << j;
                ASSERT_EQ(p[1], ref(green)) << i << "," << j;
                ASSERT_EQ(p[0], ref(2)) << i << "," << j;
            }
    }
}

TEST(CopyRegion, EightBitBytesBecomeGreyWhateverThePalette) {
    RecordingHost host;
    Bitmap source(4, 3, PixelFormat::Gray8);
    source.setPalette(std::vector<std::uint32_t>(256, 0xFFFF0000u)); // all red: never consulted
    source.row(1)[2] = 200;
    Bitmap dest(2, 2);
    // The rectangle (1,1) to (3,3) lands at dest (0,0), so source pixel (2,1) becomes dest pixel
    // (1,0).
    copyRegion(host, 1, 1, 3, 3, source, dest);
    const std::uint8_t* p = dest.row(0) + 3;
    EXPECT_EQ(p[0], 200);
    EXPECT_EQ(p[1], 200);
    EXPECT_EQ(p[2], 200);
    EXPECT_EQ(host.eventsProcessed, 2); // once per row
}

TEST(CopyRegion, TwentyFourBitPixelsAreCopiedUnchanged) {
    RecordingHost host;
    Bitmap source(3, 2);
    for (int i = 0; i < 9; ++i)
        source.row(1)[i] = static_cast<std::uint8_t>(i + 1);
    Bitmap dest(3, 2);
    copyRegion(host, 0, 0, 3, 2, source, dest);
    EXPECT_EQ(std::vector<std::uint8_t>(dest.row(1), dest.row(1) + 9),
              std::vector<std::uint8_t>(source.row(1), source.row(1) + 9));
}

TEST(CopyRegion, OtherFormatsAreReportedAndCopyNothing) {
    for (PixelFormat format : {PixelFormat::Bgra32, PixelFormat::Indexed1, PixelFormat::Rgb565}) {
        RecordingHost host;
        Bitmap source(4, 4, format);
        Bitmap dest(4, 4);
        dest.row(0)[0] = 42;
        copyRegion(host, 0, 0, 4, 4, source, dest);
        // Nothing is written for these formats; the host gets this single log line instead.
        EXPECT_EQ(host.logLines, std::vector<std::string>{"Nie rozpznalem przestrzeni kolorow..."});
        EXPECT_EQ(dest.row(0)[0], 42);
    }
}

TEST(CopyRegion, EmptyRectangleWritesNothingAndOutsideRectangleIsRefused) {
    RecordingHost host;
    Bitmap source(4, 4, PixelFormat::Gray8);
    source.row(0)[0] = 9;
    Bitmap dest(4, 4);
    // Left and right edges are both 2, so the rectangle is empty and dest stays all zero.
    copyRegion(host, 2, 0, 2, 4, source, dest);
    EXPECT_EQ(dest, Bitmap(4, 4));
    // A negative start, an end past the source's 4 columns, or a 1 by 1 dest too small for a 2 by
    // 2 area each throw FringelError.
    EXPECT_THROW(copyRegion(host, -1, 0, 2, 2, source, dest), FringelError);
    EXPECT_THROW(copyRegion(host, 0, 0, 5, 2, source, dest), FringelError);
    Bitmap small(1, 1);
    EXPECT_THROW(copyRegion(host, 0, 0, 2, 2, source, small), FringelError);
    // The failed call leaves the small dest unchanged.
    EXPECT_EQ(small, Bitmap(1, 1));
}
