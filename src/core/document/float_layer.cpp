/*
 * Turns a float plane into a layer that can be shown. positiveRange finds the plane's positive
 * finite extent, and logScaleByte places each value on 0..255 by its logarithm within that extent.
 * logScalePicture uses them for a separate grey picture. appendFloatLayer stores the same bytes as
 * channel 1 beside the values in channel 0, renders the layer's bitmap and then reduces the layer
 * to one channel.
 */
#include "document/float_layer.h"

#include "base/errors.h"
#include "document/render.h"

#include <cmath>
#include <limits>

namespace fringel {

std::uint8_t logScaleByte(float value, float low, float high) {
    // The negated comparisons send NaN to black; positive infinity reaches 255 through the second
    // test.
    if (!(value > low)) return 0;
    if (!(value < high)) return 255;
    // Over [1, 100], value 10 gives share ln 10 / ln 100 = 0.5, so 127.5, which lround makes 128.
    const double share = std::log(value / low) / std::log(high / low);
    return static_cast<std::uint8_t>(std::lround(255 * share));
}

std::pair<float, float> positiveRange(const Plane& value) {
    float low = std::numeric_limits<float>::max();
    float high = 0;
    for (std::int32_t y = 0; y < value.height(); ++y) {
        const float* row = value.row(y);
        for (std::int32_t x = 0; x < value.width(); ++x)
            if (row[x] > 0 && std::isfinite(row[x])) {
                low = std::min(low, row[x]);
                high = std::max(high, row[x]);
            }
    }
    return {low, high};
}

Bitmap logScalePicture(const Plane& value) {
    Bitmap picture(value.width(), value.height(), PixelFormat::Bgr24);
    const auto [low, high] = positiveRange(value);
    for (std::int32_t y = 0; y < value.height(); ++y) {
        const float* in = value.row(y);
        std::uint8_t* out = picture.row(y);
        for (std::int32_t x = 0; x < value.width(); ++x) {
            // A plane with a single positive level (low == high) or none (float max, 0) spans no
            // scale, so positive values show white and the rest black.
            const std::uint8_t grey = high > low ? logScaleByte(in[x], low, high)
                                                 : static_cast<std::uint8_t>(in[x] > 0 ? 255 : 0);
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = grey;
        }
    }
    return picture;
}

std::int32_t appendFloatLayer(ImageDocument& document, Plane value) {
    const std::int32_t width = value.width();
    const std::int32_t height = value.height();
    if (width <= 0 || height <= 0) throw FringelError("An empty layer cannot be added");
    // With no layers, or an empty first one, any size is accepted.
    if (document.planes().length() > 0 && !document.planes()[0].empty() &&
        (document.plane(0, 0).width() != width || document.plane(0, 0).height() != height))
        throw FringelError("The layer is " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels, the document's layers are " +
                           std::to_string(document.plane(0, 0).width()) + " x " +
                           std::to_string(document.plane(0, 0).height()));
    const auto [low, high] = positiveRange(value);
    Layer layer(2);
    layer[1] = Plane(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        const float* in = value.row(y);
        float* out = layer[1].row(y);
        for (std::int32_t x = 0; x < width; ++x)
            out[x] = high > low ? logScaleByte(in[x], low, high) : (in[x] > 0 ? 255.0f : 0.0f);
    }
    layer[0] = std::move(value);
    const std::int32_t index = document.appendLayer(std::move(layer));
    // The bitmap list may be shorter than the layer list, so it grows until the new index has a
    // slot before that slot gets a fresh grey bitmap.
    while (document.bitmaps().length() <= index)
        document.growByOneLayer();
    *document.bitmaps()[index] = Bitmap(width, height, PixelFormat::Bgr24);
    // The render runs with photo mode off so the layer draws in grey; the document's own setting
    // is put back right after.
    const bool photo = document.photoMode();
    document.setPhotoMode(false);
    renderLayer(document, index, 0, 0, *document.bitmaps()[index]);
    document.setPhotoMode(photo);
    // As after a connect, the display channel has served once its bitmap is drawn.
    document.keepChannels(index, 1);
    return index;
}

} // namespace fringel
