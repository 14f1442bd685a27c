// Decoders for picture files made by cameras and other programs, built on the well-kept
// libraries for each format (libtiff, libpng, libjpeg-turbo); the simple uncompressed formats
// (Targa, the portable any-maps) are decoded here, from bytes.
//
// Every decoder gives an 8-bit grey bitmap (PixelFormat::Gray8) for a grey picture and a
// 24-bit bitmap (PixelFormat::Bgr24) for anything in colour, so exposure series in these
// formats connect like BMP series. Samples of 16 bits are reduced to 8 bits as
// round(v x 255 / 65535), that is (v + 128) / 257. Alpha channels are dropped. The first
// picture of a file with several is read.
//
// The declared size is checked against the bitmap limits (image/bitmap.h) before anything is
// allocated. A missing, unreadable, truncated or malformed file raises FileError naming the
// file and the fault; nothing is printed to the terminal.
#pragma once

#include "image/bitmap.h"
#include "image/sample_image.h"

#include <cstdint>
#include <span>
#include <string>

namespace fringel {

// TIFF: 1 to 16 bits per sample, grey, palette, RGB and the other photometric kinds libtiff
// converts; strips or tiles; any compression libtiff was built with (none, LZW, Deflate,
// PackBits, JPEG, ...).
Bitmap decodeTiff(const std::string& fileName);

// PNG: every colour type and bit depth; palette pictures become 24-bit; interlaced ones too.
Bitmap decodePng(const std::string& fileName);

// JPEG: grey and colour (YCbCr, RGB); CMYK pictures are refused.
Bitmap decodeJpeg(const std::string& fileName);

// Targa: colour-mapped, true-colour and grey pictures (types 1, 2, 3), uncompressed or
// run-length encoded (9, 10, 11). Grey pictures (8 bits, or 16 with alpha) become 8-bit grey;
// 15, 16, 24 and 32-bit colour becomes 24-bit, alpha dropped; colour-mapped pictures take the
// map's colours, as 8-bit grey when every entry is a grey. `name` names the file in errors.
Bitmap decodeTga(std::span<const std::uint8_t> file, const std::string& name);
Bitmap readTga(const std::string& fileName);

// The portable any-maps: P1 and P4 bitmaps (1 is black) and P2, P5 greymaps become 8-bit grey,
// P3 and P6 pixmaps 24-bit; samples up to a largest value of 1 to 65535 are scaled to 8 bits
// as round(v x 255 / largest). `name` names the file in errors.
Bitmap decodePnm(std::span<const std::uint8_t> file, const std::string& name);
Bitmap readPnm(const std::string& fileName);

// The same files at the depth they store, for measuring: every sample as stored, the picture's
// largest value kept, 16-bit samples not reduced. Greymaps and pixmaps only (P2, P3, P5, P6):
// a bitmap holds no levels. Errors as above.
SampleImage decodePnmSamples(std::span<const std::uint8_t> file, const std::string& name);
SampleImage readPnmSamples(const std::string& fileName);

// TIFF at the depth it stores: grey (one sample, further samples dropped) and RGB pictures of 8
// or 16 bits, strips or tiles, contiguous or separate planes, the orientation applied, and the
// EXIF exposure time when the file has one. Other kinds are refused with FileError.
SampleImage decodeTiffSamples(const std::string& fileName);

// PNG at the depth it stores: grey and RGB of 8 or 16 bits (grey below 8 bits widened, palettes
// expanded to RGB, alpha dropped). Errors as above.
SampleImage decodePngSamples(const std::string& fileName);

} // namespace fringel
