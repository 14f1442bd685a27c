// TIFF pictures through libtiff.
//
// Grey, palette and RGB pictures with unsigned samples of 1 to 16 bits are read here row by row
// (or tile by tile) and converted sample by sample: libtiff's RGBA reader takes only the high
// byte of a 16-bit grey sample while it rounds 16-bit colour, and it multiplies colour by an
// unassociated alpha channel, where the bitmap wants the colour as stored. Every other kind
// (YCbCr, CMYK, CIE L*a*b*, ...) goes through that RGBA reader, a band of rows at a time so its
// buffer stays small. The file's orientation tag is applied at the end, by mirroring the rows
// and/or their order, the same way for both paths.
#include "base/errors.h"
#include "base/input_file.h"
#include "image/decoders/picture_decoders.h"
#include "image/decoders/tiff_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace fringel {

namespace {

constexpr std::int64_t kMaxBufferBytes = kMaxTiffBufferBytes;
// The RGBA reader is given whole strips or rows of tiles, as many as fit in about this much.
constexpr std::int64_t kRgbaBandBytes = std::int64_t{4} << 20;

// What the first directory says about the pixels.
struct TiffLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t extraSamples = 0;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    bool tiled = false;
    bool grey = false; // gives a Gray8 bitmap, else Bgr24

    bool separate() const { return planar == PLANARCONFIG_SEPARATE && samples > 1; }
    // Samples of one pixel that lie side by side in a row of one plane.
    int samplesInPlane() const { return separate() ? 1 : samples; }
    // Bytes of one row of one plane, as libtiff delivers it.
    std::int64_t planeRowBytes(std::uint32_t pixels) const {
        return (std::int64_t{pixels} * samplesInPlane() * bits + 7) / 8;
    }
};

TiffLayout readLayout(const TiffFile& file) {
    TIFF* tif = file.get();
    TiffLayout l;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    if (l.width == 0 || l.height == 0)
        throw FileError(file.name(), "the picture is empty (" + std::to_string(l.width) + " x " +
                                         std::to_string(l.height) + " pixels)");
    if (!bitmapSizeAllowed(l.width, l.height))
        throw FileError(file.name(), "the picture is too large (" + std::to_string(l.width) +
                                         " x " + std::to_string(l.height) + " pixels)");
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
    std::uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &l.extraSamples, &extraTypes);
    if (l.samples == 0) throw FileError(file.name(), "the picture has no samples per pixel");
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric)) {
        // The tag is missing, or libtiff ignored it as malformed. One sample per pixel can
        // only be a grey level; with more, their meaning is unknown (libtiff would call the
        // others extra samples and give a grey picture of the first).
        if (l.samples != 1)
            throw FileError(file.name(),
                            "the Photometric tag is missing or unreadable, so the meaning of the " +
                                std::to_string(l.samples) + " samples per pixel is unknown");
        l.photometric = PHOTOMETRIC_MINISBLACK;
    }
    const bool colourKind =
        l.photometric == PHOTOMETRIC_RGB || l.photometric == PHOTOMETRIC_YCBCR ||
        l.photometric == PHOTOMETRIC_CIELAB || l.photometric == PHOTOMETRIC_ICCLAB ||
        l.photometric == PHOTOMETRIC_ITULAB;
    if (colourKind && l.samples < 3)
        throw FileError(file.name(), "a colour picture with " + std::to_string(l.samples) +
                                         " samples per pixel (Photometric " +
                                         std::to_string(l.photometric) + " needs 3)");
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    if (sampleFormat == SAMPLEFORMAT_INT)
        throw FileError(file.name(), "pictures with signed samples are not supported");
    if (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID)
        throw FileError(file.name(), "pictures with floating-point or complex samples are not "
                                     "supported");
    l.tiled = TIFFIsTiled(tif) != 0;
    const bool greyKind =
        l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    l.grey = greyKind && (l.samples == 1 || l.samples == 2 || l.samples == l.extraSamples + 1);
    return l;
}

// The pictures read sample by sample here; the rest go through the RGBA reader.
bool readDirectly(const TiffLayout& l) {
    switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        return l.grey && (l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8 || l.bits == 16);
    case PHOTOMETRIC_RGB:
        return l.samples >= 3 && (l.bits == 8 || l.bits == 16);
    case PHOTOMETRIC_PALETTE:
        return l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8;
    default:
        return false;
    }
}

// 16 bits to 8, rounded to nearest: round(v x 255 / 65535).
std::uint8_t to8(std::uint16_t v) {
    return static_cast<std::uint8_t>((v + 128u) / 257u);
}

std::uint16_t load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v); // libtiff hands samples over in the machine's byte order
    return v;
}

// Sample `index` of a row of packed samples of 1 to 8 bits, the first in the high bits.
unsigned packedSample(const std::uint8_t* row, std::size_t index, int bits) {
    if (bits == 8) return row[index];
    const std::size_t bit = index * static_cast<std::size_t>(bits);
    return (row[bit / 8] >> (8 - bits - static_cast<int>(bit % 8))) & ((1u << bits) - 1);
}

// Turns the samples of one plane of a row into bitmap pixels.
class RowConverter {
public:
    RowConverter(const TiffFile& file, const TiffLayout& layout) : l_(layout) {
        if (l_.photometric == PHOTOMETRIC_PALETTE) {
            readPalette(file);
        } else if (l_.grey && l_.bits <= 8) {
            const unsigned top = (1u << l_.bits) - 1;
            for (unsigned v = 0; v <= top; ++v) {
                const unsigned level = v * 255 / top; // exact: 1, 3, 15 and 255 divide 255
                grey_[v] = static_cast<std::uint8_t>(invert() ? 255 - level : level);
            }
        }
    }

    // The planes that hold the samples the bitmap takes.
    std::uint16_t planesUsed() const {
        return l_.separate() && l_.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    }

    // Converts `count` pixels of `plane` from `in` to `out`, the bitmap row at the first pixel.
    void convert(const std::uint8_t* in, std::uint32_t count, std::uint16_t plane,
                 std::uint8_t* out) const {
        const std::size_t step = static_cast<std::size_t>(l_.samplesInPlane());
        if (l_.photometric == PHOTOMETRIC_PALETTE) {
            for (std::uint32_t x = 0; x < count; ++x)
                std::memcpy(out + 3 * std::size_t{x},
                            colours_[packedSample(in, x * step, l_.bits)].data(), 3);
        } else if (l_.grey && l_.bits == 16) {
            const bool flip = invert();
            for (std::uint32_t x = 0; x < count; ++x) {
                const std::uint8_t level = to8(load16(in + 2 * x * step));
                out[x] = flip ? static_cast<std::uint8_t>(255 - level) : level;
            }
        } else if (l_.grey) {
            for (std::uint32_t x = 0; x < count; ++x)
                out[x] = grey_[packedSample(in, x * step, l_.bits)];
        } else {
            // RGB: all three samples of a contiguous row, or the one of a separate plane.
            const int first = l_.separate() ? plane : 0;
            const int last = l_.separate() ? plane : 2;
            for (int c = first; c <= last; ++c) {
                const std::size_t from = l_.separate() ? 0 : static_cast<std::size_t>(c);
                std::uint8_t* to = out + (2 - c); // blue, green, red
                if (l_.bits == 16) {
                    for (std::uint32_t x = 0; x < count; ++x)
                        to[3 * std::size_t{x}] = to8(load16(in + 2 * (x * step + from)));
                } else {
                    for (std::uint32_t x = 0; x < count; ++x)
                        to[3 * std::size_t{x}] = in[x * step + from];
                }
            }
        }
    }

private:
    bool invert() const { return l_.photometric == PHOTOMETRIC_MINISWHITE; }

    void readPalette(const TiffFile& file) {
        std::uint16_t* r = nullptr;
        std::uint16_t* g = nullptr;
        std::uint16_t* b = nullptr;
        if (!TIFFGetField(file.get(), TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b)
            throw FileError(file.name(), "the palette picture has no colour map");
        const std::size_t n = std::size_t{1} << l_.bits;
        // Colour maps hold 16-bit values, but some writers store 8-bit ones; like libtiff,
        // take the map as 8-bit when no entry exceeds 255.
        bool eightBit = true;
        for (std::size_t i = 0; i < n; ++i)
            if (r[i] > 255 || g[i] > 255 || b[i] > 255) eightBit = false;
        const auto level = [eightBit](std::uint16_t v) {
            return eightBit ? static_cast<std::uint8_t>(v) : to8(v);
        };
        for (std::size_t i = 0; i < n; ++i)
            colours_[i] = {level(b[i]), level(g[i]), level(r[i])};
    }

    const TiffLayout& l_;
    std::array<std::uint8_t, 256> grey_{};
    std::array<std::array<std::uint8_t, 3>, 256> colours_{};
};

// Hands every stored piece of a row to `emit(in, count, plane, y, x0)`: `count` pixels of plane
// `plane` of row y, starting at column x0, as libtiff delivers them. Strips are read row by row,
// tiles tile by tile; separate planes one after the other, so each is decoded once.
template <class Emit>
void forEachStoredRow(const TiffFile& file, const TiffLayout& l, std::uint16_t planes, Emit emit) {
    TIFF* tif = file.get();
    if (!l.tiled) {
        const std::int64_t scanline = static_cast<std::int64_t>(TIFFScanlineSize64(tif));
        if (scanline < l.planeRowBytes(l.width) || scanline > kMaxBufferBytes)
            file.fail("unexpected row size of " + std::to_string(scanline) + " bytes");
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(scanline));
        for (std::uint16_t plane = 0; plane < planes; ++plane)
            for (std::uint32_t y = 0; y < l.height; ++y) {
                if (TIFFReadScanline(tif, buffer.data(), y, plane) < 0)
                    file.fail("cannot read row " + std::to_string(y) + " of the picture");
                emit(buffer.data(), l.width, plane, y, std::uint32_t{0});
            }
        return;
    }
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    const std::int64_t tileBytes = static_cast<std::int64_t>(TIFFTileSize64(tif));
    const std::int64_t tileRowBytes = static_cast<std::int64_t>(TIFFTileRowSize64(tif));
    if (tileWidth == 0 || tileHeight == 0 || tileBytes <= 0 || tileBytes > kMaxBufferBytes ||
        tileRowBytes < l.planeRowBytes(tileWidth) ||
        tileRowBytes * std::int64_t{tileHeight} > tileBytes)
        file.fail("unusable tile size of " + std::to_string(tileWidth) + " x " +
                  std::to_string(tileHeight) + " pixels");
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileBytes));
    for (std::uint16_t plane = 0; plane < planes; ++plane)
        for (std::uint32_t y0 = 0; y0 < l.height; y0 += tileHeight)
            for (std::uint32_t x0 = 0; x0 < l.width; x0 += tileWidth) {
                if (TIFFReadTile(tif, tile.data(), x0, y0, 0, plane) < 0)
                    file.fail("cannot read the tile at " + std::to_string(x0) + ", " +
                              std::to_string(y0));
                const std::uint32_t rows = std::min(tileHeight, l.height - y0);
                const std::uint32_t pixels = std::min(tileWidth, l.width - x0);
                for (std::uint32_t r = 0; r < rows; ++r)
                    emit(tile.data() + r * tileRowBytes, pixels, plane, y0 + r, x0);
            }
}

void readStoredRows(const TiffFile& file, const TiffLayout& l, Bitmap& bitmap) {
    TIFF* tif = file.get();
    const RowConverter converter(file, l);
    // The commonest pictures go straight into the bitmap's rows, which are long enough.
    const bool plainGrey =
        l.grey && l.bits == 8 && l.samples == 1 && l.photometric == PHOTOMETRIC_MINISBLACK;
    const bool plainRgb =
        l.photometric == PHOTOMETRIC_RGB && l.bits == 8 && l.samples == 3 && !l.separate();
    const std::int64_t scanline = static_cast<std::int64_t>(TIFFScanlineSize64(tif));
    if (!l.tiled && (plainGrey || plainRgb) && scanline >= l.planeRowBytes(l.width) &&
        scanline <= bitmap.stride()) {
        for (std::uint32_t y = 0; y < l.height; ++y) {
            std::uint8_t* row = bitmap.row(static_cast<std::int32_t>(y));
            if (TIFFReadScanline(tif, row, y, 0) < 0)
                file.fail("cannot read row " + std::to_string(y) + " of the picture");
            if (plainRgb)
                for (std::uint32_t x = 0; x < l.width; ++x)
                    std::swap(row[3 * std::size_t{x}], row[3 * std::size_t{x} + 2]);
        }
        return;
    }
    const std::size_t pixelBytes = bitmap.format() == PixelFormat::Gray8 ? 1 : 3;
    forEachStoredRow(file, l, converter.planesUsed(),
                     [&](const std::uint8_t* in, std::uint32_t count, std::uint16_t plane,
                         std::uint32_t y, std::uint32_t x0) {
                         converter.convert(in, count, plane,
                                           bitmap.row(static_cast<std::int32_t>(y)) +
                                               std::size_t{x0} * pixelBytes);
                     });
}

// Every other kind of picture, through libtiff's RGBA reader.
void readThroughRgba(const TiffFile& file, const TiffLayout& l, Bitmap& bitmap) {
    TIFF* tif = file.get();
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tif, message))
        throw FileError(file.name(), std::string("unsupported kind of TIFF picture: ") + message);
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageBegin(&image, tif, 1, message))
        throw FileError(file.name(), std::string("cannot read the picture: ") + message);
    const std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end(&image, TIFFRGBAImageEnd);
    // Rows in the order they are stored; the orientation is applied afterwards.
    image.req_orientation = image.orientation;

    // Whole strips or rows of tiles per call, so no strip is decoded twice.
    std::uint32_t unit = 0;
    if (l.tiled)
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
    unit = std::clamp<std::uint32_t>(unit, 1, l.height);
    const std::int64_t unitBytes = std::int64_t{4} * l.width * unit;
    const std::int64_t units = std::max<std::int64_t>(1, kRgbaBandBytes / unitBytes);
    const auto band = static_cast<std::uint32_t>(std::min<std::int64_t>(units * unit, l.height));

    std::vector<std::uint32_t> raster(std::size_t{l.width} * band);
    for (std::uint32_t y0 = 0; y0 < l.height; y0 += band) {
        const std::uint32_t rows = std::min(band, l.height - y0);
        image.row_offset = static_cast<int>(y0);
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, raster.data(), l.width, rows))
            file.fail("cannot read rows " + std::to_string(y0) + " to " +
                      std::to_string(y0 + rows - 1) + " of the picture");
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint32_t* in = raster.data() + std::size_t{r} * l.width;
            std::uint8_t* out = bitmap.row(static_cast<std::int32_t>(y0 + r));
            if (l.grey) {
                for (std::uint32_t x = 0; x < l.width; ++x)
                    out[x] = static_cast<std::uint8_t>(TIFFGetR(in[x]));
            } else {
                for (std::uint32_t x = 0; x < l.width; ++x) {
                    out[3 * std::size_t{x}] = static_cast<std::uint8_t>(TIFFGetB(in[x]));
                    out[3 * std::size_t{x} + 1] = static_cast<std::uint8_t>(TIFFGetG(in[x]));
                    out[3 * std::size_t{x} + 2] = static_cast<std::uint8_t>(TIFFGetR(in[x]));
                }
            }
        }
    }
}

// Turns rows stored in the file's orientation into rows from the top, pixels from the left.
// The orientations that swap rows and columns are taken like their unswapped counterparts,
// as libtiff's RGBA reader takes them.
template <class RowAt>
void applyOrientation(std::uint16_t orientation, std::int32_t width, std::int32_t height,
                      std::size_t pixelBytes, std::size_t rowBytes, RowAt rowAt) {
    const bool mirror = orientation == ORIENTATION_TOPRIGHT ||
                        orientation == ORIENTATION_BOTRIGHT ||
                        orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;
    const bool upsideDown =
        orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
        orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
    if (upsideDown)
        for (std::int32_t y = 0; y < height / 2; ++y)
            std::swap_ranges(rowAt(y), rowAt(y) + rowBytes, rowAt(height - 1 - y));
    if (mirror)
        for (std::int32_t y = 0; y < height; ++y) {
            std::uint8_t* row = rowAt(y);
            for (std::int32_t x = 0; x < width / 2; ++x)
                std::swap_ranges(row + std::size_t(x) * pixelBytes,
                                 row + std::size_t(x + 1) * pixelBytes,
                                 row + std::size_t(width - 1 - x) * pixelBytes);
        }
}

void applyOrientation(std::uint16_t orientation, Bitmap& bitmap) {
    applyOrientation(
        orientation, bitmap.width(), bitmap.height(), bitmap.format() == PixelFormat::Gray8 ? 1 : 3,
        static_cast<std::size_t>(bitmap.stride()), [&](std::int32_t y) { return bitmap.row(y); });
}

void applyOrientation(std::uint16_t orientation, SampleImage& image) {
    const std::size_t pixelBytes = sizeof(std::uint16_t) * static_cast<std::size_t>(image.channels);
    const std::size_t rowBytes = pixelBytes * static_cast<std::size_t>(image.width);
    auto* base = reinterpret_cast<std::uint8_t*>(image.samples.data());
    applyOrientation(orientation, image.width, image.height, pixelBytes, rowBytes,
                     [&](std::int32_t y) { return base + rowBytes * static_cast<std::size_t>(y); });
}

// The EXIF exposure time in seconds, when the file has an EXIF directory that names one. The
// current directory is left on the EXIF one; callers read it last.
std::optional<double> exifExposureTime(TIFF* tif) {
    toff_t exif = 0;
    if (!TIFFGetField(tif, TIFFTAG_EXIFIFD, &exif) || !TIFFReadEXIFDirectory(tif, exif))
        return std::nullopt;
    // libtiff hands rationals over as float or double depending on its version and the tag's
    // definition; it says which.
    const TIFFField* field = TIFFFieldWithTag(tif, EXIFTAG_EXPOSURETIME);
    double seconds = 0;
    if (field && TIFFFieldSetGetSize(field) == sizeof(float)) {
        float value = 0;
        if (!TIFFGetField(tif, EXIFTAG_EXPOSURETIME, &value)) return std::nullopt;
        seconds = value;
    } else if (!TIFFGetField(tif, EXIFTAG_EXPOSURETIME, &seconds)) {
        return std::nullopt;
    }
    if (!(seconds > 0) || !std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

// The most bytes of pixels one byte of data can give under a compression scheme, or 0 when
// the scheme has no such bound (JPEG, the fax codes, ...). PackBits repeats a byte at most 128
// times for 2 bytes; an LZW code of at least 9 bits stands for at most 4096 bytes; Deflate
// gives at most 1032 bytes per byte.
std::uint64_t largestExpansion(std::uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_LZW:
        return 4096 * 8 / 9;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032;
    default:
        return 0;
    }
}

// Refuses a file too short to hold the pixels its tags declare, before they are allocated.
void checkDataCanHoldPixels(const TiffFile& file, const TiffLayout& l) {
    TIFF* tif = file.get();
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const std::uint64_t expansion = largestExpansion(compression);
    struct stat status {};
    if (expansion == 0 || fstat(TIFFFileno(tif), &status) != 0) return;
    // The stored size of all rows (subsampled colour taken into account), every plane.
    const std::uint64_t pixelBytes = static_cast<std::uint64_t>(TIFFVStripSize64(tif, l.height)) *
                                     (l.separate() ? l.samples : 1u);
    if (static_cast<std::uint64_t>(status.st_size) * expansion < pixelBytes)
        throw FileError(file.name(), "the file (" + std::to_string(status.st_size) +
                                         " bytes) is too short to hold the " +
                                         std::to_string(l.width) + " x " +
                                         std::to_string(l.height) + " pixels its tags declare");
}

} // namespace

Bitmap decodeTiff(const std::string& fileName) {
    const TiffFile file(fileName);
    const TiffLayout layout = readLayout(file);
    checkDataCanHoldPixels(file, layout);
    Bitmap bitmap(static_cast<std::int32_t>(layout.width), static_cast<std::int32_t>(layout.height),
                  layout.grey ? PixelFormat::Gray8 : PixelFormat::Bgr24);
    if (!readDirectly(layout))
        readThroughRgba(file, layout, bitmap);
    else
        readStoredRows(file, layout, bitmap);
    applyOrientation(layout.orientation, bitmap);
    return bitmap;
}

SampleImage decodeTiffSamples(const std::string& fileName) {
    const TiffFile file(fileName);
    const TiffLayout l = readLayout(file);
    checkDataCanHoldPixels(file, l);
    const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK;
    const bool rgb = l.photometric == PHOTOMETRIC_RGB && l.samples >= 3;
    if ((!grey && !rgb) || (l.bits != 8 && l.bits != 16))
        throw FileError(fileName, "only grey (black is 0) and RGB pictures of 8 or 16 bits per "
                                  "sample can be read at their full depth; this one has " +
                                      std::to_string(l.bits) + " bits, Photometric " +
                                      std::to_string(l.photometric));
    SampleImage image;
    const int channels = rgb ? 3 : 1;
    image.allocate(static_cast<std::int32_t>(l.width), static_cast<std::int32_t>(l.height),
                   channels);
    image.largest = l.bits == 16 ? 65535 : 255;
    const std::uint16_t planes = l.separate() ? static_cast<std::uint16_t>(channels) : 1;
    const std::size_t step = static_cast<std::size_t>(l.samplesInPlane());
    forEachStoredRow(file, l, planes,
                     [&](const std::uint8_t* in, std::uint32_t count, std::uint16_t plane,
                         std::uint32_t y, std::uint32_t x0) {
                         std::uint16_t* out =
                             image.samples.data() +
                             (std::size_t{y} * l.width + x0) * static_cast<std::size_t>(channels);
                         const int first = l.separate() ? plane : 0;
                         const int last = l.separate() ? plane : channels - 1;
                         for (int c = first; c <= last; ++c) {
                             const std::size_t from =
                                 l.separate() ? 0 : static_cast<std::size_t>(c);
                             for (std::uint32_t x = 0; x < count; ++x) {
                                 const std::size_t at = x * step + from;
                                 out[std::size_t{x} * channels + c] =
                                     l.bits == 16 ? load16(in + 2 * at) : in[at];
                             }
                         }
                     });
    applyOrientation(l.orientation, image);
    image.exposureTime = exifExposureTime(file.get());
    return image;
}

} // namespace fringel
