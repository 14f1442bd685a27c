/*
 * Builds and resizes float planes and appends whole layers to a document's planes. resize copies
 * the kept rectangle into a new block, so a plane resized to a new size stops sharing samples with
 * its share() partners.
 */
#include "document/planes.h"

#include "image/bitmap.h"

#include <algorithm>
#include <string>

namespace fringel {

Plane::Plane(std::int32_t width, std::int32_t height) {
    resize(width, height);
}

Plane Plane::copy() const {
    return Plane(width_, height_, samples_.copy());
}

Plane Plane::share() const {
    return Plane(width_, height_, samples_.share());
}

void Plane::resize(std::int32_t width, std::int32_t height) {
    if (!bitmapSizeAllowed(width, height))
        throw FringelError("Plane size " + std::to_string(width) + " x " + std::to_string(height) +
                           " is outside the allowed range");
    // A same-size call leaves the samples, and any sharing, untouched.
    if (width == width_ && height == height_) return;
    Samples resized(std::int64_t{width} * height);
    const std::int32_t keepW = std::min(width, width_);
    const std::int32_t keepH = std::min(height, height_);
    // Resizing 4 x 3 to 2 x 5 keeps the first two samples of rows 0 .. 2.
    for (std::int32_t y = 0; y < keepH; ++y)
        std::copy_n(row(y), keepW, resized.data() + std::int64_t{y} * width);
    samples_ = std::move(resized);
    width_ = width;
    height_ = height;
}

void appendLayer(int channels, Planes& planes, std::int32_t width, std::int32_t height) {
    // The layer is built whole before planes grows, so a size error leaves planes unchanged.
    Layer layer(channels);
    for (Plane& plane : layer)
        plane = Plane(width, height);
    planes.setLength(planes.length() + 1);
    planes[planes.length() - 1] = std::move(layer);
}

} // namespace fringel
