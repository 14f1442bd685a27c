// A small built-in pixel font for order labels on pictures made without a window (the command
// line's overlay): digits, signs, brackets and the half, 5 x 7 pixels each, scaled by whole
// pixels. Characters it does not know are left as a gap.
#pragma once

#include "image/canvas.h"

namespace fringel {

// A text painter and its measure drawing each font pixel as a scale x scale block.
TextPainter smallFontPainter(int scale);
TextMeasure smallFontMeasure(int scale);

} // namespace fringel
