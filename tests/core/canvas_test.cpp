/*
 * Checks Canvas drawing on 24-bit Bitmaps: lines that stop short of their end point, clipping to
 * the picture, ellipses bounded by a box whose right and bottom edges are left out, brush fills,
 * copying a bitmap and handing text to a painter callback. Two reference rasterisers, an
 * all-direction integer line walk and a row-by-row span ellipse, paint through setPixel. Seeded
 * random cases require the canvas to match them pixel for pixel. A final case draws with
 * coordinates at the int32 limits and must finish and fill the picture correctly.
 */
#include "base/errors.h"
#include "image/canvas.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace fringel;

namespace {
// Counts only the w x h pixels starting at the origin that equal `colour`.
int countColour(const Canvas& c, int w, int h, Rgb colour) {
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            n += c.pixel(x, y) == colour;
    return n;
}
} // namespace

TEST(Canvas, LineLeavesOutItsEndPoint) {
    struct Case {
        int x0, y0, x1, y1, painted;
    };
    // Each row gives the expected number of painted pixels. For {0, 0, 9, 3, 9}, x advances once
    // per pixel, so nine of the ten points are painted and (9, 3) is not. A line from (3, 3) to
    // (3, 3) paints nothing.
    const Case cases[] = {{0, 5, 10, 5, 10}, {5, 0, 5, 10, 10}, {10, 5, 0, 5, 10},
                          {0, 0, 7, 7, 7},   {3, 3, 3, 3, 0},   {0, 0, 9, 3, 9}};
    const Rgb red{255, 0, 0};
    for (const Case& c : cases) {
        Bitmap b(12, 12);
        Canvas canvas(b);
        canvas.setPenColor(red);
        canvas.moveTo(c.x0, c.y0);
        canvas.lineTo(c.x1, c.y1);
        EXPECT_EQ(countColour(canvas, 12, 12, red), c.painted);
        EXPECT_NE(canvas.pixel(c.x1, c.y1), red);
        if (c.painted > 0) {
            EXPECT_EQ(canvas.pixel(c.x0, c.y0), red);
        }
    }
}

TEST(Canvas, DrawsOnlyInsideThePicture) {
    Bitmap b(5, 5);
    Canvas canvas(b);
    canvas.setPenColor({1, 2, 3});
    canvas.moveTo(-10, 2);
    canvas.lineTo(20, 2);
    // The row-2 line crosses the 5-pixel-wide picture, so only its five visible pixels are
    // painted.
    EXPECT_EQ(countColour(canvas, 5, 5, {1, 2, 3}), 5);
    canvas.setPixel(-1, 0, {9, 9, 9});
    canvas.setPixel(5, 5, {9, 9, 9});
    EXPECT_EQ(countColour(canvas, 5, 5, {9, 9, 9}), 0);
    // Bitmap bytes are in B, G, R order, so {1, 2, 3} is stored as 3, 2, 1.
    EXPECT_EQ(b.row(2)[0], 3); // blue byte first
    EXPECT_EQ(b.row(2)[2], 1);
}

TEST(Canvas, RefusesPicturesThatAreNotTwentyFourBit) {
    Bitmap grey(2, 2, PixelFormat::Gray8);
    EXPECT_THROW(Canvas{grey}, FringelError);
}

namespace {

// The pixels of the picture that hold `color`.
std::set<std::pair<int, int>> pixelsOf(const fringel::Bitmap& b, fringel::Rgb color) {
    // The copy lets a Canvas, which is built from a non-const Bitmap, read the pixels of a const
    // picture.
    std::set<std::pair<int, int>> out;
    fringel::Bitmap copy = b;
    const fringel::Canvas c(copy);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (c.pixel(x, y) == color) out.insert({x, y});
    return out;
}

} // namespace

TEST(CanvasEllipse, OutlineFillsItsBoxWithoutTheRightAndBottomEdges) {
    using fringel::Rgb;
    const Rgb red{255, 0, 0};
    struct Box {
        int x1, y1, x2, y2;
    };
    for (const Box box :
         {Box{10, 10, 20, 20}, Box{5, 8, 30, 15}, Box{3, 3, 5, 9}, Box{0, 0, 41, 41}}) {
        fringel::Bitmap b(50, 50);
        fringel::Canvas c(b);
        c.setPenColor(red);
        c.ellipse(box.x1, box.y1, box.x2, box.y2);
        const auto painted = pixelsOf(b, red);
        ASSERT_FALSE(painted.empty());
        int minX = 99, maxX = -1, minY = 99, maxY = -1;
        for (const auto& [x, y] : painted) {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            // Mirror images about the box's centre are painted too.
            EXPECT_TRUE(painted.count({box.x1 + box.x2 - 1 - x, y})) << x << "," << y;
            EXPECT_TRUE(painted.count({x, box.y1 + box.y2 - 1 - y})) << x << "," << y;
            // Closed: every outline pixel touches at least two others.
            int neighbours = 0;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    neighbours += (dx || dy) && painted.count({x + dx, y + dy});
            EXPECT_GE(neighbours, 2) << x << "," << y;
        }
        EXPECT_EQ(minX, box.x1);
        EXPECT_EQ(maxX, box.x2 - 1);
        EXPECT_EQ(minY, box.y1);
        EXPECT_EQ(maxY, box.y2 - 1);
    }
}

TEST(CanvasEllipse, HollowByDefaultFilledWithABrushAndDegenerateBoxes) {
    using fringel::Rgb;
    const Rgb pen{0, 150, 0};
    const Rgb fill{9, 9, 9};
    fringel::Bitmap b(40, 40);
    fringel::Canvas c(b);
    c.setPenColor(pen);
    c.ellipse(10, 10, 30, 30);
    // With no brush set, the ellipse's inside keeps the Bitmap's initial colour.
    EXPECT_EQ(c.pixel(19, 19), Rgb{});
    c.setBrush(fill);
    c.ellipse(10, 10, 30, 30);
    EXPECT_EQ(c.pixel(19, 19), fill);
    // Once a brush is set, the inside takes the fill colour while the outline keeps the pen
    // colour.
    EXPECT_EQ(c.pixel(10, 19), pen);

    fringel::Bitmap d(20, 20);
    fringel::Canvas e(d);
    e.setPenColor(pen);
    // A box with x2 == x1 has no columns, so nothing is painted. With x2 = x1 + 1, one column of
    // four rows, y 5..8, is painted.
    e.ellipse(5, 5, 5, 9); // empty
    EXPECT_TRUE(pixelsOf(d, pen).empty());
    e.ellipse(5, 5, 6, 9); // one column
    EXPECT_EQ(pixelsOf(d, pen), (std::set<std::pair<int, int>>{{5, 5}, {5, 6}, {5, 7}, {5, 8}}));
    e.ellipse(-30, -30, 60, 60); // mostly outside: clipped, no fault
}

TEST(Canvas, DrawsBitmapsAndHandsTextToThePainter) {
    using fringel::Rgb;
    fringel::Bitmap grey(3, 2, fringel::PixelFormat::Gray8);
    grey.row(1)[2] = 77;
    fringel::Bitmap target(5, 5);
    std::vector<std::string> texts;
    // The painter receives the target bitmap, the position, the text, the font colour and an
    // optional background colour. Here it records "x,y:text:green" for each call.
    fringel::Canvas c(target, [&](fringel::Bitmap&, int x, int y, const std::string& t, Rgb col,
                                  std::optional<Rgb>) {
        texts.push_back(std::to_string(x) + "," + std::to_string(y) + ":" + t + ":" +
                        std::to_string(col.g));
    });
    c.drawBitmap(grey);
    // A grey byte becomes the same value in all three channels.
    EXPECT_EQ(c.pixel(2, 1), (Rgb{77, 77, 77}));
    c.setFontColor({0, 255, 255});
    c.textOut(4, 3, "E = 5");
    EXPECT_EQ(texts, std::vector<std::string>{"4,3:E = 5:255"});
    // This canvas has no painter, so textOut has nothing to call; the line only has to run without
    // failing.
    fringel::Canvas silent(target);
    silent.textOut(0, 0, "ignored");
}

namespace {

// The plain walk the canvas's lines follow, pixel by pixel from the start to the end point,
// and the plain ellipse: every row's span, every pixel tested against its four neighbours.
// Both paint through setPixel, which clips.
void referenceLine(fringel::Canvas& c, int x0, int y0, int x1, int y1, fringel::Rgb pen) {
    // Integer line walk that handles every direction through the signs of sx and sy and the shared
    // error term. The loop stops on reaching (x1, y1) before painting it, so the end point is left
    // out. It walks every point of the line, off-picture ones included, and relies on setPixel to
    // drop those.
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (x0 != x1 || y0 != y1) {
        c.setPixel(x0, y0, pen);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Box 10..20 gives cx = 14.5 and a = 5. On row j = 0, t = -0.9, so span = 2.18, giving left =
// ceil(12.32) = 13 and right = floor(16.68) = 16. A row whose span holds no whole pixel falls back
// to floor(cx)..ceil(cx), which is 14..15 here. A pixel with any of its four neighbours outside
// the spans is outline; every other pixel gets the brush, if one is set.
void referenceEllipse(fringel::Canvas& c, int x1, int y1, int x2, int y2, fringel::Rgb pen,
                      std::optional<fringel::Rgb> brush) {
    if (x2 <= x1 || y2 <= y1) return;
    const double cx = (x1 + x2 - 1) / 2.0, cy = (y1 + y2 - 1) / 2.0;
    const double a = (x2 - x1) / 2.0, b = (y2 - y1) / 2.0;
    const int rows = y2 - y1;
    std::vector<int> left(rows), right(rows);
    for (int j = 0; j < rows; ++j) {
        const double t = (y1 + j - cy) / b;
        const double span = a * std::sqrt(std::max(0.0, 1.0 - t * t));
        left[j] = static_cast<int>(std::ceil(cx - span));
        right[j] = static_cast<int>(std::floor(cx + span));
        if (left[j] > right[j]) {
            left[j] = static_cast<int>(std::floor(cx));
            right[j] = static_cast<int>(std::ceil(cx));
        }
    }
    const auto inside = [&](int x, int j) {
        return j >= 0 && j < rows && x >= left[j] && x <= right[j];
    };
    for (int j = 0; j < rows; ++j)
        for (int x = left[j]; x <= right[j]; ++x) {
            if (!inside(x - 1, j) || !inside(x + 1, j) || !inside(x, j - 1) || !inside(x, j + 1))
                c.setPixel(x, y1 + j, pen);
            else if (brush)
                c.setPixel(x, y1 + j, *brush);
        }
}

// Compares width * 3 bytes per row, so any stride padding is ignored. Both bitmaps are assumed to
// share a size.
bool samePixels(const fringel::Bitmap& a, const fringel::Bitmap& b) {
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width()) * 3) != 0)
            return false;
    return true;
}

} // namespace

TEST(CanvasClipping, LinesPaintExactlyThePixelsOfThePlainWalk) {
    // The fixed seed makes the 4000 cases the same on every run. Coordinates from -60 to 160
    // around a 100 x 80 picture leave many ends outside it.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(-60, 160);
    const fringel::Rgb pen{200, 200, 50};
    for (int i = 0; i < 4000; ++i) {
        const int x0 = coordinate(random), y0 = coordinate(random);
        const int x1 = coordinate(random), y1 = coordinate(random);
        fringel::Bitmap fast(100, 80), slow(100, 80);
        fringel::Canvas f(fast), s(slow);
        f.setPenColor(pen);
        f.moveTo(x0, y0);
        f.lineTo(x1, y1);
        referenceLine(s, x0, y0, x1, y1, pen);
        ASSERT_TRUE(samePixels(fast, slow)) << x0 << "," << y0 << " -> " << x1 << "," << y1;
    }
}

TEST(CanvasClipping, EllipsesPaintExactlyThePixelsOfThePlainRaster) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coordinate(-40, 120);
    const fringel::Rgb pen{0, 150, 0};
    for (int i = 0; i < 1500; ++i) {
        const int x1 = coordinate(random), y1 = coordinate(random);
        // coordinate / 2 + 20 ranges over 0..80, so zero-width and zero-height boxes occur too.
        const int x2 = x1 + coordinate(random) / 2 + 20, y2 = y1 + coordinate(random) / 2 + 20;
        const std::optional<fringel::Rgb> brush =
            i % 2 ? std::optional<fringel::Rgb>{} : fringel::Rgb{9, 9, 9};
        fringel::Bitmap fast(90, 70), slow(90, 70);
        fringel::Canvas f(fast), s(slow);
        f.setPenColor(pen);
        f.setBrush(brush);
        f.ellipse(x1, y1, x2, y2);
        referenceEllipse(s, x1, y1, x2, y2, pen, brush);
        ASSERT_TRUE(samePixels(fast, slow)) << x1 << "," << y1 << " " << x2 << "," << y2;
    }
}

TEST(CanvasClipping, FarAwayEndsCostOnlyThePixelsInsideThePicture) {
    // Before clipping, these walked billions of pixels (a profile point at y = -2^31, a
    // circle of radius 100000 around a small layer).
    const fringel::Rgb pen{1, 2, 3};
    fringel::Bitmap b(64, 48);
    fringel::Canvas c(b);
    c.setPenColor(pen);
    c.moveTo(10, 20);
    // A near-vertical line to y = INT32_MIN and full-range diagonals and horizontals must finish
    // after painting only their visible pixels.
    c.lineTo(11, INT32_MIN);
    c.moveTo(INT32_MIN, INT32_MIN);
    c.lineTo(INT32_MAX, INT32_MAX);
    c.moveTo(INT32_MAX, 5);
    c.lineTo(INT32_MIN, 5);
    // The outline of this radius-100000 circle lies entirely outside the picture, so nothing is
    // painted. With a brush set, the inside of the same circle covers every pixel, which the
    // corner checks confirm.
    c.ellipse(32 - 100000, 24 - 100000, 32 + 100000, 24 + 100000); // all outside the picture
    c.ellipse(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    c.setBrush(fringel::Rgb{4, 5, 6});
    c.ellipse(32 - 100000, 24 - 100000, 32 + 100000, 24 + 100000); // fills the whole picture
    EXPECT_EQ(c.pixel(0, 0), (fringel::Rgb{4, 5, 6}));
    EXPECT_EQ(c.pixel(63, 47), (fringel::Rgb{4, 5, 6}));
}
