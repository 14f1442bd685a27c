// The picture of a measured lattice: labels, which of them are shown, and the rasterised
// overlay with the PNG it is written as.
#include "core/plane_fixtures.h"
#include "image/decoders/picture_decoders.h"
#include "image/png_writer.h"
#include "image/small_font.h"
#include "photometry/order_overlay.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace fringel {
namespace {

TEST(OrderOverlay, LabelsWriteHalfOrdersWithAHalfSign) {
    struct Case {
        double m, n;
        const char* text;
    };
    for (const Case c : {Case{0, 0, "(0,0)"}, Case{-3, 12, "(-3,12)"}, Case{0.5, -0.5, "(½,-½)"},
                         Case{1.5, -2.5, "(1½,-2½)"}})
        EXPECT_EQ(orderLabel(c.m, c.n), c.text);
}

// Both lattice vectors are 40 px long, so the stride grows with the label width: a 10 px label
// fits every half order (stride 0.5), while a 300 px label shows only every tenth order.
TEST(OrderOverlay, ShowsOnlyTheLabelsThatKeepClearOfEachOther) {
    OrderTable table;
    table.lattice = {{100, 100}, {40, 0}, {0, 40}};
    struct Case {
        double width, stride;
    };
    for (const Case c : {Case{10, 0.5}, Case{30, 1}, Case{60, 2}, Case{100, 5}, Case{300, 10}})
        EXPECT_EQ(labelStride(table, c.width), c.stride) << c.width;
    // The order (2,-4) is shown at stride 2 but not at 5. Once m is 0.5, it is shown only at
    // stride 0.5, not at 1.
    OverlayLabel label;
    label.m = 2;
    label.n = -4;
    EXPECT_TRUE(labelShown(label, 2));
    EXPECT_FALSE(labelShown(label, 5));
    label.m = 0.5;
    EXPECT_TRUE(labelShown(label, 0.5));
    EXPECT_FALSE(labelShown(label, 1));
}

// The zero order sits at (100,60) and the flagged order 50 px to its right. With a radius of 10
// and a ring of 12 to 30, the pixel 10 px right of each centre lies on its aperture's circle. The
// pixel 30 px left of the zero order lies on its outer ring, where no other order's ring or
// aperture reaches.
TEST(OrderOverlay, DrawsEachOrdersApertureAndRingOverTheLayer) {
    const Plane values = test::makePlane(200, 120, [](int x, int) { return 1.0 + x; });
    OrderTable table;
    table.lattice = {{100, 60}, {50, 0}, {0, 50}};
    table.shape.radius = 10;
    table.shape.ringInner = 12;
    table.shape.ringOuter = 30;
    OrderRow zero;
    zero.x = 100;
    zero.y = 60;
    OrderRow flagged;
    flagged.m = 1;
    flagged.x = 150;
    flagged.y = 60;
    flagged.flags = kFlagFitFailed;
    table.rows = {zero, flagged};
    const Bitmap picture = orderOverlayPicture(values, table);
    // Each pixel is three bytes in blue, green, red order, so p[2] is red.
    const auto at = [&](int x, int y) {
        const std::uint8_t* p = picture.row(y) + 3 * x;
        return Rgb{p[2], p[1], p[0]};
    };
    EXPECT_EQ(at(110, 60), overlayColor(OverlayStyle::Aperture));
    EXPECT_EQ(at(160, 60), overlayColor(OverlayStyle::FlaggedAperture));
    EXPECT_EQ(at(70, 60), overlayColor(OverlayStyle::Ring));
    // Elsewhere the layer in grey, brighter to the right (a logarithmic scale).
    const Rgb left = at(5, 5), right = at(195, 5);
    EXPECT_EQ(left.r, left.g);
    EXPECT_LT(left.r, right.r);

    // The PNG holds the same pixels.
    const std::string file = ::testing::TempDir() + "overlay_test.png";
    // The file is removed before the ASSERTs, so a failed size check does not leave it behind.
    writePng(picture, file);
    const Bitmap back = decodePng(file);
    std::filesystem::remove(file);
    ASSERT_EQ(back.width(), 200);
    ASSERT_EQ(back.height(), 120);
    // ASSERT stops at the first pixel that differs instead of reporting every pixel of the 200 x
    // 120 picture.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            const std::uint8_t* a = picture.row(y) + 3 * x;
            const std::uint8_t* b = back.row(y) + 3 * x;
            ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << x << "," << y;
        }
}

// At scale 1 the glyph is drawn from (1,1). Byte 3·x + 2 is the red channel, which stays 0
// wherever nothing is painted.
TEST(SmallFont, DrawsKnownGlyphsAndMeasuresEveryCharacter) {
    Bitmap target(40, 12);
    const TextPainter paint = smallFontPainter(1);
    paint(target, 1, 1, "1", Rgb{255, 0, 0}, std::nullopt);
    // The digit one: its stem is the middle column, its foot a row of three.
    EXPECT_EQ(target.row(4)[3 * 3 + 2], 255);
    EXPECT_EQ(target.row(7)[3 * 2 + 2], 255);
    EXPECT_EQ(target.row(4)[3 * 1 + 2], 0);
    // "(½,-1)" is six characters, though ½ takes two bytes in UTF-8. At scale 2 each advances 6 ·
    // 2 px: 6 · 6 · 2 = 72.
    EXPECT_EQ(smallFontMeasure(2)("(½,-1)"), 6 * 6 * 2);
}

} // namespace
} // namespace fringel
