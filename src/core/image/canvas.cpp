#include "image/canvas.h"

#include "base/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace fringel {

Canvas::Canvas(Bitmap& target, TextPainter text, TextMeasure measure)
    : bitmap_(target), text_(std::move(text)), measure_(std::move(measure)) {
    if (target.format() != PixelFormat::Bgr24) throw FringelError("Drawing needs a 24-bit picture");
}

int Canvas::textWidth(const std::string& text) const {
    if (measure_) return measure_(text);
    return 7 * static_cast<int>(text.size());
}

void Canvas::moveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
}

void Canvas::setPixel(int x, int y, Rgb color) {
    if (x < 0 || y < 0 || x >= bitmap_.width() || y >= bitmap_.height()) return;
    std::uint8_t* p = bitmap_.row(y) + 3 * std::int64_t{x};
    p[0] = color.b;
    p[1] = color.g;
    p[2] = color.r;
}

Rgb Canvas::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= bitmap_.width() || y >= bitmap_.height()) return {};
    const std::uint8_t* p = bitmap_.row(y) + 3 * std::int64_t{x};
    return {p[2], p[1], p[0]};
}

void Canvas::lineTo(int x, int y) {
    // The classic walk from the current position to the end point, end pixel excluded. Along
    // the line's longer axis every step moves one pixel; the k-th pixel lies floor((2 k m + M)
    // / 2 M) pixels along the shorter axis (M the longer and m the shorter extent), which is the
    // walk's error term in closed form. That lets the walk start and stop at the bitmap's
    // edges, so a line costs what it paints, however far away its ends lie.
    const std::int64_t x0 = penX_;
    const std::int64_t y0 = penY_;
    penX_ = x;
    penY_ = y;
    const std::int64_t ax = std::abs(x - x0);
    const std::int64_t ay = std::abs(y - y0);
    const std::int64_t sx = x0 < x ? 1 : -1;
    const std::int64_t sy = y0 < y ? 1 : -1;
    const bool xMajor = ax >= ay;
    const std::int64_t major = xMajor ? ax : ay;
    const std::int64_t minor = xMajor ? ay : ax;
    if (major == 0) return;
    const std::int64_t majorStart = xMajor ? x0 : y0;
    const std::int64_t minorStart = xMajor ? y0 : x0;
    const std::int64_t majorSign = xMajor ? sx : sy;
    const std::int64_t minorSign = xMajor ? sy : sx;
    const std::int64_t majorLimit = xMajor ? bitmap_.width() : bitmap_.height();
    const std::int64_t minorLimit = xMajor ? bitmap_.height() : bitmap_.width();
    const auto minorAt = [&](std::int64_t k) {
        // floor(k m / M + 1/2) without overflow: k < M and m <= M are below 2^32, so k m fits
        // in 64 unsigned bits.
        const std::uint64_t product =
            static_cast<std::uint64_t>(k) * static_cast<std::uint64_t>(minor);
        const auto whole = static_cast<std::uint64_t>(major);
        const std::uint64_t offset = product / whole + (2 * (product % whole) >= whole ? 1 : 0);
        return minorStart + minorSign * static_cast<std::int64_t>(offset);
    };
    // The steps whose major coordinate lies inside the bitmap.
    std::int64_t first = 0;
    std::int64_t last = major - 1;
    const auto keepMajor = [&](std::int64_t lo, std::int64_t hi) {
        // majorStart + majorSign k in [lo, hi]
        if (majorSign > 0) {
            first = std::max(first, lo - majorStart);
            last = std::min(last, hi - majorStart);
        } else {
            first = std::max(first, majorStart - hi);
            last = std::min(last, majorStart - lo);
        }
    };
    keepMajor(0, majorLimit - 1);
    if (first > last) return;
    // The minor coordinate moves one way only: the steps inside the bitmap are one run, found
    // by bisection at both ends.
    const auto minorInside = [&](std::int64_t k) {
        const std::int64_t m = minorAt(k);
        return m >= 0 && m < minorLimit;
    };
    const auto beforeBitmap = [&](std::int64_t k) {
        const std::int64_t m = minorAt(k);
        return minorSign > 0 ? m < 0 : m >= minorLimit;
    };
    std::int64_t lo = first;
    std::int64_t hi = last + 1;
    while (lo < hi) { // the first step not before the bitmap
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (beforeBitmap(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    first = lo;
    hi = last + 1;
    while (lo < hi) { // the first step past the bitmap
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (minorInside(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    last = lo - 1;
    for (std::int64_t k = first; k <= last; ++k) {
        const std::int64_t a = majorStart + majorSign * k;
        const std::int64_t b = minorAt(k);
        if (xMajor)
            setPixel(static_cast<int>(a), static_cast<int>(b), pen_);
        else
            setPixel(static_cast<int>(b), static_cast<int>(a), pen_);
    }
}

void Canvas::drawBitmap(const Bitmap& source) {
    const int w = std::min(source.width(), bitmap_.width());
    const int h = std::min(source.height(), bitmap_.height());
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = bitmap_.row(y);
        const std::uint8_t* in = source.row(y);
        if (source.format() == PixelFormat::Bgr24) {
            std::memcpy(out, in, static_cast<std::size_t>(w) * 3);
        } else if (source.format() == PixelFormat::Gray8) {
            for (int x = 0; x < w; ++x)
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
        } else {
            drawBitmap(toBgr24(source)); // other depths through their colours
            return;
        }
    }
}

void Canvas::ellipse(int x1, int y1, int x2, int y2) {
    if (x2 <= x1 || y2 <= y1) return;
    // The ellipse touching the box's edges; a pixel belongs to it when its centre lies inside.
    // The box's right column x2 and bottom row y2 therefore stay outside.
    const double cx = (static_cast<double>(x1) + x2 - 1) / 2.0;
    const double cy = (static_cast<double>(y1) + y2 - 1) / 2.0;
    const double a = (static_cast<double>(x2) - x1) / 2.0;
    const double b = (static_cast<double>(y2) - y1) / 2.0;
    const std::int64_t rows = std::int64_t{y2} - y1;
    struct Span {
        std::int64_t left = 1;
        std::int64_t right = 0; // empty
    };
    // The pixels of row j of the box, 0 <= j < rows; an empty span outside.
    const auto span = [&](std::int64_t j) {
        if (j < 0 || j >= rows) return Span{};
        const double t = (double(y1 + j) - cy) / b;
        const double half = a * std::sqrt(std::max(0.0, 1.0 - t * t));
        Span s{static_cast<std::int64_t>(std::ceil(cx - half)),
               static_cast<std::int64_t>(std::floor(cx + half))};
        // A row the curve only grazes still gets its centre pixel(s).
        if (s.left > s.right)
            s = {static_cast<std::int64_t>(std::floor(cx)),
                 static_cast<std::int64_t>(std::ceil(cx))};
        return s;
    };
    const std::int64_t width = bitmap_.width();
    const auto paint = [&](std::int64_t from, std::int64_t to, std::int64_t y, Rgb color) {
        for (std::int64_t x = std::max<std::int64_t>(from, 0); x <= std::min(to, width - 1); ++x)
            setPixel(static_cast<int>(x), static_cast<int>(y), color);
    };
    // Only the rows inside the bitmap are visited, and in each row only the outline and the
    // fill inside the bitmap: a huge ellipse costs what it paints.
    const std::int64_t jFirst = std::max<std::int64_t>(0, -std::int64_t{y1});
    const std::int64_t jLast =
        std::min<std::int64_t>(rows - 1, bitmap_.height() - 1 - std::int64_t{y1});
    for (std::int64_t j = jFirst; j <= jLast; ++j) {
        const Span row = span(j);
        const Span above = span(j - 1);
        const Span below = span(j + 1);
        // The pixels of the row whose four side neighbours all belong to the ellipse; the
        // others are its outline.
        const std::int64_t innerLeft = std::max({row.left + 1, above.left, below.left});
        const std::int64_t innerRight = std::min({row.right - 1, above.right, below.right});
        const std::int64_t y = y1 + j;
        if (innerLeft > innerRight) {
            paint(row.left, row.right, y, pen_);
            continue;
        }
        paint(row.left, innerLeft - 1, y, pen_);
        if (brush_) paint(innerLeft, innerRight, y, *brush_);
        paint(innerRight + 1, row.right, y, pen_);
    }
}

void Canvas::fillRect(int x1, int y1, int x2, int y2) {
    if (!brush_) return;
    const int left = std::max(x1, 0);
    const int right = std::min(x2, bitmap_.width());
    for (int y = std::max(y1, 0); y < std::min(y2, bitmap_.height()); ++y)
        for (int x = left; x < right; ++x)
            setPixel(x, y, *brush_);
}

void Canvas::textOut(int x, int y, const std::string& text) {
    if (text_) text_(bitmap_, x, y, text, font_, brush_);
}

} // namespace fringel
