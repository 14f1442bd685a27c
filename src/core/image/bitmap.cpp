/*
 * Implements the bitmap's storage and its format conversions. reset is the only place size and
 * format change: it checks the limits, derives the stride and zero-fills the buffer, and the
 * constructor goes through it. toBgr24 decodes every format pixel by pixel into blue, green and
 * red bytes; toAnalysisFormat builds on it and reduces indexed pictures whose palette is all grey
 * to 8-bit grey.
 */
#include "image/bitmap.h"

#include "base/errors.h"

#include <algorithm>
#include <string>

namespace fringel {

int bitsPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::Indexed1:
        return 1;
    case PixelFormat::Indexed4:
        return 4;
    case PixelFormat::Gray8:
        return 8;
    case PixelFormat::Rgb555:
    case PixelFormat::Rgb565:
        return 16;
    case PixelFormat::Bgr24:
        return 24;
    case PixelFormat::Bgra32:
        return 32;
    }
    // A value outside the enumerators falls back to the default format's 24 bits.
    return 24;
}

const char* pixelFormatName(PixelFormat format) {
    switch (format) {
    case PixelFormat::Indexed1:
        return "indexed1";
    case PixelFormat::Indexed4:
        return "indexed4";
    case PixelFormat::Gray8:
        return "gray8";
    case PixelFormat::Rgb555:
        return "rgb555";
    case PixelFormat::Rgb565:
        return "rgb565";
    case PixelFormat::Bgr24:
        return "bgr24";
    case PixelFormat::Bgra32:
        return "bgra32";
    }
    return "unknown";
}

bool bitmapSizeAllowed(std::int64_t width, std::int64_t height) {
    // The sides are checked first, so the product is at most 2^40 and cannot overflow 64 bits.
    return width >= 0 && height >= 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
           width * height <= kMaxBitmapPixels;
}

std::int64_t Bitmap::strideFor(std::int32_t width, PixelFormat format) {
    // Rounds the row's bits up to whole 32-bit words: 3 pixels at 24 bits are 72 bits, (72 + 31) /
    // 32 = 3 words, 12 bytes; 5 pixels at 1 bit take 4 bytes.
    return (std::int64_t{width} * bitsPerPixel(format) + 31) / 32 * 4;
}

Bitmap::Bitmap(std::int32_t width, std::int32_t height, PixelFormat format) {
    reset(width, height, format);
}

void Bitmap::reset(std::int32_t width, std::int32_t height, PixelFormat format) {
    // Checked before any member changes, so a refused size leaves the bitmap as it was.
    if (!bitmapSizeAllowed(width, height))
        throw FringelError("Bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                           " is outside the allowed range");
    width_ = width;
    height_ = height;
    format_ = format;
    stride_ = strideFor(width, format);
    // The limits keep stride times height within memory sizes the vector can hold.
    bytes_.assign(static_cast<std::size_t>(stride_ * height), 0);
}

namespace {

void putColour(std::uint8_t* out, std::uint32_t argb) {
    // Blue from the lowest byte, then green and red; the alpha byte is never written.
    out[0] = static_cast<std::uint8_t>(argb);
    out[1] = static_cast<std::uint8_t>(argb >> 8);
    out[2] = static_cast<std::uint8_t>(argb >> 16);
}

std::uint32_t paletteColour(const std::vector<std::uint32_t>& palette, unsigned index) {
    if (index < palette.size()) return palette[index];
    // Without any palette an index shows as a grey level; past the end of a short palette,
    // as black.
    const unsigned v = palette.empty() ? index : 0;
    // Opaque; without a palette a 4-bit index of 7 becomes 7 in each byte, not stretched toward
    // 255.
    return 0xFF000000u | v << 16 | v << 8 | v;
}

std::uint8_t expand(unsigned value, int bits) {
    const unsigned max = (1u << bits) - 1;
    // Scales 0..max onto 0..255 with rounding: for 5 bits, 31 gives 255 and 16 gives (4080 + 15) /
    // 31 = 132.
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

} // namespace

Bitmap toBgr24(const Bitmap& source) {
    Bitmap out(source.width(), source.height(), PixelFormat::Bgr24);
    const auto& pal = source.palette();
    for (std::int32_t y = 0; y < source.height(); ++y) {
        const std::uint8_t* in = source.row(y);
        std::uint8_t* o = out.row(y);
        for (std::int32_t x = 0; x < source.width(); ++x, o += 3) {
            switch (source.format()) {
            case PixelFormat::Indexed1:
                // Pixel x sits in byte x / 8 with pixel 0 in the top bit: x = 10 is byte 1 shifted
                // right by 5.
                putColour(o, paletteColour(pal, (in[x >> 3] >> (7 - (x & 7))) & 1u));
                break;
            case PixelFormat::Indexed4:
                // Even x takes the high nibble, odd x the low one.
                putColour(o, paletteColour(pal, (in[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu));
                break;
            case PixelFormat::Gray8:
                o[0] = o[1] = o[2] = in[x];
                break;
            case PixelFormat::Rgb555: {
                // Two bytes, little endian; for 555 blue is bits 0 to 4, green 5 to 9, red 10 to
                // 14, and bit 15 is ignored.
                const unsigned v = in[2 * x] | in[2 * x + 1] << 8;
                o[0] = expand(v & 31u, 5);
                o[1] = expand(v >> 5 & 31u, 5);
                o[2] = expand(v >> 10 & 31u, 5);
                break;
            }
            case PixelFormat::Rgb565: {
                const unsigned v = in[2 * x] | in[2 * x + 1] << 8;
                o[0] = expand(v & 31u, 5);
                // Green has 6 bits here, so red starts at bit 11.
                o[1] = expand(v >> 5 & 63u, 6);
                o[2] = expand(v >> 11 & 31u, 5);
                break;
            }
            case PixelFormat::Bgr24:
                o[0] = in[3 * x];
                o[1] = in[3 * x + 1];
                o[2] = in[3 * x + 2];
                break;
            case PixelFormat::Bgra32:
                // The fourth byte, alpha, is dropped.
                o[0] = in[4 * x];
                o[1] = in[4 * x + 1];
                o[2] = in[4 * x + 2];
                break;
            }
        }
    }
    return out;
}

Bitmap toAnalysisFormat(Bitmap picture) {
    const PixelFormat format = picture.format();
    // Returned as they are, palette and all.
    if (format == PixelFormat::Gray8 || format == PixelFormat::Bgr24) return picture;
    Bitmap colour = toBgr24(picture);
    const bool indexed = format == PixelFormat::Indexed1 || format == PixelFormat::Indexed4;
    // An empty palette counts as grey, matching paletteColour's grey levels for unpaletted
    // indices.
    const bool greyPalette =
        indexed &&
        std::all_of(picture.palette().begin(), picture.palette().end(), [](std::uint32_t argb) {
            return (argb & 0xFF) == (argb >> 8 & 0xFF) && (argb & 0xFF) == (argb >> 16 & 0xFF);
        });
    if (!greyPalette) return colour;
    Bitmap grey(picture.width(), picture.height(), PixelFormat::Gray8);
    for (std::int32_t y = 0; y < grey.height(); ++y)
        for (std::int32_t x = 0; x < grey.width(); ++x)
            grey.row(y)[x] = colour.row(y)[3 * x];
    return grey;
}

} // namespace fringel
