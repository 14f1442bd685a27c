/*
 * Reads one exposure file into an ExposureFrame of a single channel. readExposureFrame picks a
 * reader by extension: camera raw first, then TIFF, PNG and the portable any-maps at their own
 * depth. Anything else goes through the 8-bit picture decoders and samplesOfPicture. Every path
 * but raw ends in frameFromSamples, which chooses the channel through pictureChannel and copies
 * out its samples.
 */
#include "radiance/exposure_frame.h"

#include "base/errors.h"
#include "image/decoders/picture_decoders.h"
#include "image/picture_formats.h"

#include <array>
#include <string_view>

namespace fringel {

namespace {

// The channel of a picture the merge takes: 0 for grey, else red 0, green 1, blue 2.
int pictureChannel(const SampleImage& image, SampleChannel channel, const std::string& name,
                   std::string& note) {
    // cfa-sum is refused for every picture that reaches here, grey or colour, before its channel
    // count is looked at.
    if (channel == SampleChannel::CfaSum)
        throw FileError(name, "2 x 2 sums of the colour filter array need a camera raw file");
    if (image.channels == 1) {
        if (channel != SampleChannel::Gray)
            throw FileError(name, "a grey picture has no colour channels");
        return 0;
    }
    // Green falls to the default and takes channel 1 without a note; only gray on a colour picture
    // leaves one.
    switch (channel) {
    case SampleChannel::Red:
        return 0;
    case SampleChannel::Blue:
        return 2;
    case SampleChannel::Gray:
        note = name + ": a colour picture; its green channel is measured";
        return 1;
    default:
        return 1;
    }
}

ExposureFrame frameFromSamples(SampleImage image, SampleChannel channel, const std::string& name) {
    ExposureFrame frame;
    frame.fileName = name;
    frame.width = image.width;
    frame.height = image.height;
    frame.largest = image.largest;
    // Any largest value of 255 or less counts as 8-bit, so a greymap whose largest value is 100
    // does too.
    frame.eightBit = image.largest <= 255;
    frame.exposureTime = image.exposureTime;
    const int c = pictureChannel(image, channel, name, frame.note);
    // A grey picture's samples are moved into the frame rather than copied.
    if (image.channels == 1) {
        frame.values = std::move(image.samples);
        return frame;
    }
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    frame.values.resize(pixels);
    // Samples are interleaved by pixel. With 3 channels and green (c = 1), pixel 2 comes from
    // index 2 x 3 + 1 = 7.
    for (std::size_t i = 0; i < pixels; ++i)
        frame.values[i] = image.samples[i * static_cast<std::size_t>(image.channels) +
                                        static_cast<std::size_t>(c)];
    return frame;
}

// Any 8-bit picture the registered decoders read, as samples.
SampleImage samplesOfPicture(const Bitmap& picture) {
    SampleImage image;
    // Only Gray8 gives one channel; every other format is taken as three bytes per pixel.
    const bool grey = picture.format() == PixelFormat::Gray8;
    image.allocate(picture.width(), picture.height(), grey ? 1 : 3);
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        const std::uint8_t* row = picture.row(y);
        std::uint16_t* out =
            image.samples.data() + static_cast<std::size_t>(y) * picture.width() * image.channels;
        if (grey) {
            for (std::int32_t x = 0; x < picture.width(); ++x)
                out[x] = row[x];
        } else {
            for (std::int32_t x = 0; x < picture.width(); ++x) {
                out[3 * x] = row[3 * x + 2]; // the bitmap holds blue, green, red
                out[3 * x + 1] = row[3 * x + 1];
                out[3 * x + 2] = row[3 * x];
            }
        }
    }
    return image;
}

} // namespace

std::optional<SampleChannel> sampleChannelNamed(const std::string& name) {
    // The names are matched exactly, case included.
    if (name == "gray") return SampleChannel::Gray;
    if (name == "red") return SampleChannel::Red;
    if (name == "green") return SampleChannel::Green;
    if (name == "blue") return SampleChannel::Blue;
    if (name == "cfa-sum") return SampleChannel::CfaSum;
    return std::nullopt;
}

bool isCameraRawName(const std::string& fileName) {
    static constexpr std::array<std::string_view, 20> kRaw = {
        "CR2", "CR3", "CRW", "NEF", "NRW", "ARW", "SR2", "SRF", "DNG", "ORF",
        "RW2", "RAF", "PEF", "SRW", "3FR", "ERF", "KDC", "MOS", "MRW", "X3F"};
    const std::string extension = pictureExtension(fileName);
    // The extension is compared with the list in the case pictureExtension returns.
    for (const std::string_view raw : kRaw)
        if (extension == raw) return true;
    return false;
}

ExposureFrame readExposureFrame(const std::string& fileName, SampleChannel channel) {
    // Raw names are tested first, so their files never reach the picture decoders.
    if (isCameraRawName(fileName)) return readRawFrame(fileName, channel);
    const std::string extension = pictureExtension(fileName);
    if (extension == "TIF" || extension == "TIFF")
        return frameFromSamples(decodeTiffSamples(fileName), channel, fileName);
    if (extension == "PNG") return frameFromSamples(decodePngSamples(fileName), channel, fileName);
    if (extension == "PGM" || extension == "PPM" || extension == "PNM")
        return frameFromSamples(readPnmSamples(fileName), channel, fileName);
    return frameFromSamples(samplesOfPicture(loadPicture(fileName)), channel, fileName);
}

} // namespace fringel
