// Reducing a picture by a whole factor: each output pixel is the mean of a factor x factor
// block of the source (the blocks at the right and bottom edges hold fewer pixels and average
// those). The window uses it to show a large picture below 1:1 without aliasing, before a small
// smooth scale to the exact size.
#pragma once

#include "image/bitmap.h"

namespace fringel {

// `source` (8-bit grey or 24-bit) reduced `factor` times in both directions, in its own pixel
// format: ceil(width / factor) x ceil(height / factor) pixels, each mean rounded to the nearest
// byte. A factor of 1 or less copies the picture; other pixel formats are converted to 24 bits
// first. Rows are shared out across the cores.
Bitmap reduceByBlocks(const Bitmap& source, int factor);

} // namespace fringel
