// A float layer that comes from outside the connect (a measurement-grade merge, a float TIFF)
// becoming a layer of a document like any other: rendered, stepped, measured.
#pragma once

#include "document/image_document.h"

#include <utility>

namespace fringel {

// The byte a value shows as on a logarithmic scale over [low, high] (both positive): ln v
// mapped linearly onto 0..255, values at or below `low` black, at or above `high` white.
std::uint8_t logScaleByte(float value, float low, float high);

// The smallest and the largest positive finite value of the plane; (float max, 0) when it has
// none.
std::pair<float, float> positiveRange(const Plane& value);

// The plane as a 24-bit grey picture on the logarithmic scale over its positive range, as
// appendFloatLayer shows it.
Bitmap logScalePicture(const Plane& value);

// Appends `value` as the document's new last layer (one channel, as a connected layer has) and
// renders its bitmap from the values on a logarithmic scale, from the smallest positive value
// to the largest, in grey. Returns the layer's index. The document's layers must have the
// value's size (or there must be none).
std::int32_t appendFloatLayer(ImageDocument& document, Plane value);

} // namespace fringel
