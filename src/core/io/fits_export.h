// A merged radiance layer as a FITS file, the form astronomy tools (astropy, ds9, IRAF) read:
// an empty primary header naming how the series was merged (exposure times, black and
// saturation levels, gain, read noise, packing), then one 32-bit float image extension per
// plane: VALUE, SIGMA, COUNT, FLAGS. As FITS expects, row 1 is the picture's bottom row.
#pragma once

#include "document/pixel_errors.h"

#include <string>

namespace fringel {

// Written whole or not at all; failures raise FileError naming the file and what CFITSIO said.
void writeRadianceFits(const std::string& fileName, const Plane& value, const PixelErrors& errors);

} // namespace fringel
