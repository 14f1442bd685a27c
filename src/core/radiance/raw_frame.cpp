// Camera raw files through LibRaw: the sensor values as the camera stored them, with the black
// and white levels and the exposure time from the file's metadata. Nothing is demosaiced,
// scaled or white-balanced; each 2 x 2 block of the Bayer colour filter array gives one pixel.
#include "base/errors.h"
#include "image/bitmap.h"
#include "radiance/exposure_frame.h"

#include <cmath>
#include <libraw/libraw.h>
#include <memory>

namespace fringel {

namespace {

// The black level of one site: the overall level, the colour's own and the repeating pattern's.
double siteBlack(const libraw_colordata_t& color, int colour, int row, int col) {
    double black = color.black + color.cblack[colour & 3];
    const unsigned patternRows = color.cblack[4];
    const unsigned patternCols = color.cblack[5];
    if (patternRows > 0 && patternCols > 0 && patternRows * patternCols <= LIBRAW_CBLACK_SIZE - 6)
        black += color.cblack[6 + (static_cast<unsigned>(row) % patternRows) * patternCols +
                              static_cast<unsigned>(col) % patternCols];
    return black;
}

bool wanted(SampleChannel channel, int colour) {
    switch (channel) {
    case SampleChannel::Red:
        return colour == 0;
    case SampleChannel::Blue:
        return colour == 2;
    case SampleChannel::Green:
        return colour == 1 || colour == 3;
    default:
        return true;
    }
}

} // namespace

ExposureFrame readRawFrame(const std::string& fileName, SampleChannel channel) {
    // LibRaw's object is large: on the heap.
    const auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    if (const int rc = raw->open_file(fileName.c_str()); rc != LIBRAW_SUCCESS)
        throw FileError(fileName, std::string("not a readable camera raw file (") +
                                      libraw_strerror(rc) + ")");
    const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
    if (!bitmapSizeAllowed(sizes.width, sizes.height) || sizes.width < 2 || sizes.height < 2)
        throw FileError(fileName, "the raw picture's size (" + std::to_string(sizes.width) + " x " +
                                      std::to_string(sizes.height) + ") is unusable");
    if (const int rc = raw->unpack(); rc != LIBRAW_SUCCESS)
        throw FileError(fileName,
                        std::string("cannot unpack the raw data (") + libraw_strerror(rc) + ")");
    const unsigned filters = raw->imgdata.idata.filters;
    const ushort* sensor = raw->imgdata.rawdata.raw_image;
    if (!sensor || filters < 1000)
        throw FileError(fileName, "the raw data has no Bayer colour filter array (2 x 2 blocks "
                                  "of red, green and blue sites)");

    const libraw_colordata_t& color = raw->imgdata.color;
    const int pitch = static_cast<int>(sizes.raw_pitch / sizeof(ushort));
    const int top = sizes.top_margin;
    const int left = sizes.left_margin;
    ExposureFrame frame;
    frame.fileName = fileName;
    frame.eightBit = false;
    frame.width = sizes.width / 2;
    frame.height = sizes.height / 2;
    if (channel == SampleChannel::Gray) {
        channel = SampleChannel::CfaSum;
        frame.note = fileName + ": a camera raw file; the sums of its 2 x 2 blocks are measured";
    }
    // Which sites of a block are summed, and their black and white levels, from the first block.
    int sites = 0;
    double black = 0;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            if (wanted(channel, raw->COLOR(r, c))) {
                ++sites;
                black += siteBlack(color, raw->COLOR(r, c), r, c);
            }
    if (sites == 0)
        throw FileError(fileName, "the colour filter array has no site of the chosen colour");
    const double white = color.maximum;
    if (sites * white > 65534)
        throw FileError(fileName, "sums of " + std::to_string(sites) + " sites of up to " +
                                      std::to_string(color.maximum) +
                                      " do not fit in 16 bits; choose one colour");
    frame.black = black;
    frame.white = sites * white;
    frame.largest = static_cast<std::uint32_t>(sites * white);
    if (raw->imgdata.other.shutter > 0 && std::isfinite(raw->imgdata.other.shutter))
        frame.exposureTime = raw->imgdata.other.shutter;

    frame.values.resize(static_cast<std::size_t>(frame.width) * frame.height);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            unsigned sum = 0;
            bool clipped = false;
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c) {
                    const int row = 2 * y + r;
                    const int col = 2 * x + c;
                    if (!wanted(channel, raw->COLOR(row, col))) continue;
                    const ushort v =
                        sensor[static_cast<std::size_t>(row + top) * pitch + col + left];
                    clipped = clipped || v >= color.maximum;
                    sum += v;
                }
            // A block with a clipped site is saturated, whatever its sum.
            frame.values[static_cast<std::size_t>(y) * frame.width + x] =
                static_cast<std::uint16_t>(clipped ? 65535u : sum);
        }
    return frame;
}

} // namespace fringel
