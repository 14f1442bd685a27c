// Writes 24-bit bitmaps as PNG files (through libpng), for pictures other tools open directly.
#pragma once

#include "image/bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fringel {

// The PNG bytes of a 24-bit bitmap (8-bit RGB, no interlace). Raises FringelError for other
// formats or when libpng fails.
std::vector<std::uint8_t> encodePng(const Bitmap& bitmap);

// Writes the PNG through a temporary file renamed into place. Raises FileError on failure.
void writePng(const Bitmap& bitmap, const std::string& fileName);

} // namespace fringel
