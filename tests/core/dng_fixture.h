// Minimal DNG files (the raw format LibRaw reads from any camera maker) written with libtiff:
// a 16-bit Bayer mosaic in the red, green / green, blue order, a black and a white level, and
// an EXIF exposure time. LibRaw takes pictures of at least 22 x 22 pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <tiffio.h>
#include <vector>

namespace fringel::test {

struct DngPicture {
    int width = 32;
    int height = 24;
    float black = 64;
    std::uint32_t white = 4000;
    double exposure = 0.01; // seconds
    std::function<std::uint16_t(int x, int y)> site = [](int x, int y) {
        return static_cast<std::uint16_t>(100 + 10 * y + x);
    };
};

inline void writeDng(const std::string& path, const DngPicture& p) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) throw std::runtime_error("cannot create " + path);
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.height);
    TIFFSetField(t, TIFFTAG_MAKE, "Fringel");
    TIFFSetField(t, TIFFTAG_MODEL, "Test Camera");
    const std::uint8_t version[4] = {1, 4, 0, 0};
    TIFFSetField(t, TIFFTAG_DNGVERSION, version);
    TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, "Fringel Test Camera");
    const std::uint16_t dim[2] = {2, 2};
    TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, dim);
    const std::uint8_t pattern[4] = {0, 1, 1, 2}; // red, green / green, blue
    TIFFSetField(t, TIFFTAG_CFAPATTERN, 4, pattern);
    float black = p.black;
    TIFFSetField(t, TIFFTAG_BLACKLEVEL, 1, &black);
    std::uint32_t white = p.white;
    TIFFSetField(t, TIFFTAG_WHITELEVEL, 1, &white);
    float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, matrix);
    float neutral[3] = {1, 1, 1};
    TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    std::vector<std::uint16_t> row(static_cast<std::size_t>(p.width));
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x)
            row[static_cast<std::size_t>(x)] = p.site(x, y);
        TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFWriteDirectory(t);
    std::uint64_t exif = 0;
    TIFFCreateEXIFDirectory(t);
    TIFFSetField(t, EXIFTAG_EXPOSURETIME, p.exposure);
    TIFFWriteCustomDirectory(t, &exif);
    TIFFSetDirectory(t, 0);
    TIFFSetField(t, TIFFTAG_EXIFIFD, exif);
    TIFFRewriteDirectory(t);
    TIFFClose(t);
}

} // namespace fringel::test
