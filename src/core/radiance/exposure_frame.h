// One exposure of a series at the depth its file stores, reduced to the one channel the merge
// measures.
//
// TIFF, PNG and the portable any-maps are read at their depth (8 or 16 bits, or a greymap's
// own largest value); other 8-bit pictures (BMP, JPEG, Targa, ...) through their decoders;
// camera raw files through LibRaw as the raw sensor values, without demosaicing or scaling.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fringel {

// The channel a merge measures. Grey pictures have one; for colour pictures "gray" takes the
// green channel. For camera raw, each 2 x 2 block of the colour filter array gives one pixel:
// red and blue its site of that colour, green the sum of its two green sites, "cfa-sum" (and
// "gray") the sum of all four.
enum class SampleChannel { Gray, Red, Green, Blue, CfaSum };

// The channel named "gray", "red", "green", "blue" or "cfa-sum"; nullopt for any other text.
std::optional<SampleChannel> sampleChannelNamed(const std::string& name);

struct ExposureFrame {
    std::string fileName;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint16_t> values; // row after row
    // Samples read in place from a caller's memory (a numpy array) that outlives the merge;
    // null when `values` holds them. The merge copies them only where it must change them.
    const std::uint16_t* borrowed = nullptr;
    // The largest value the file can store: 255, 65535, a greymap's largest value, or a raw
    // file's white level times the sites summed.
    std::uint32_t largest = 255;
    bool eightBit = true;
    // What the file's metadata says, in the frame's units.
    std::optional<double> exposureTime; // seconds
    std::optional<double> black;
    std::optional<double> white; // the first saturated level
    // A remark on how the channel was chosen ("... took the green channel"), or empty.
    std::string note;

    const std::uint16_t* samples() const { return borrowed ? borrowed : values.data(); }
    std::size_t sampleCount() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
};

// Reads `fileName` by its extension. Raises FileError naming the file when it cannot be read
// or holds no such channel (a colour channel of a grey picture, 2 x 2 sums of a picture that
// is no camera raw file).
ExposureFrame readExposureFrame(const std::string& fileName, SampleChannel channel);

// True for the extensions of camera raw files LibRaw reads (CR2, NEF, ARW, DNG, ...).
bool isCameraRawName(const std::string& fileName);

// A camera raw file through LibRaw (raw_frame.cpp).
ExposureFrame readRawFrame(const std::string& fileName, SampleChannel channel);

} // namespace fringel
