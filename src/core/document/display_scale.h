// The logarithmic scale a layer's picture shows its values on, read back from the layer and its
// picture: the grey level and the value of its faintest and its brightest pixel above 0. Both
// the connect and the merge draw grey = a + b ln(value), so two pixels fix the whole scale, and
// a colour bar can name the linear value of every grey level.
#pragma once

#include "document/planes.h"
#include "image/bitmap.h"

#include <optional>

namespace fringel {

struct DisplayScale {
    int lowGrey = 0;
    int highGrey = 255;
    double lowValue = 0;
    double highValue = 0;
};

// The scale of `picture` (24-bit grey, the layer's own picture) over `values`; nothing when the
// sizes differ, no value is above 0, or the faintest and the brightest pixel share a grey level.
std::optional<DisplayScale> displayScaleOf(const Plane& values, const Bitmap& picture);

// The linear value that grey level `grey` stands for.
double valueAtGrey(const DisplayScale& scale, double grey);

} // namespace fringel
