// What a measurement-grade merge knows of a layer besides its values: every pixel's standard
// deviation, the samples that went into it and its flags, and the facts of the merge (times,
// sensor levels) a reader of the numbers needs.
#pragma once

#include "document/planes.h"
#include "image/bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fringel {

// Flags of a merged pixel: bits of the flags plane's whole-number values, so that files written
// before a bit was added read the same.
inline constexpr unsigned kSaturatedEverywhere = 1; // the value is a lower bound
inline constexpr unsigned kNoSignal = 2; // not detected: value + 3 sigma is an upper bound
// "hot": a hot or stuck pixel, or one the dark frames show hot. Its value is no light, and every
// sum over the layer leaves it out.
inline constexpr unsigned kDefective = 4;
// A sample that disagreed with the pixel's others beyond the noise (a cosmic ray, a flicker of
// the laser) was left out; the value rests on the others.
inline constexpr unsigned kSampleRejected = 8;

// The bits of a flags plane's value (0 for anything that is not a whole number of them).
inline unsigned pixelFlags(float value) {
    return value >= 0 && value < 256 ? static_cast<unsigned>(value) : 0u;
}
inline bool isDefective(float flags) {
    return (pixelFlags(flags) & kDefective) != 0;
}

struct MergeFacts {
    std::vector<double> times;       // seconds, in the files' order
    std::vector<double> fittedTimes; // the times the data gives
    double black = 0;
    double saturation = 0;
    double gain = 0;      // electrons per unit
    double readNoise = 0; // units
    std::string packing;  // "8bit", "lsb" or "msb"
    std::int64_t saturatedPixels = 0;
    std::int64_t noSignalPixels = 0;
    std::int64_t defectivePixels = 0; // hot, stuck or hot in the darks
    std::int64_t rejectedSamples = 0; // outlying samples left out
    // Each exposure's shift against the reference, dx and dy in pixels after one another, in
    // the files' order; empty when the exposures were not aligned.
    std::vector<double> shifts;
    bool operator==(const MergeFacts&) const = default;
};

struct PixelErrors {
    Plane sigma;
    Plane count;
    Plane flags;
    MergeFacts facts;
};

// Why `errors` cannot give the error bars of `values`, or "" when they can: every pixel with a
// finite value needs a sigma that is a finite number of 0 or more (the first pixel that has
// none is named by column and row). A sigma of NaN would read as no error at all, and a
// negative one as its size.
std::string pixelErrorsRefusal(const Plane& values, const PixelErrors& errors);

// Paints the flagged pixels of a 24-bit picture of the flags' size: defective pixels in
// green, saturated in every exposure in magenta, below the noise floor in every exposure in
// blue. Other pictures are left alone.
inline constexpr std::uint8_t kSaturatedMark[3] = {255, 0, 255}; // blue, green, red bytes
inline constexpr std::uint8_t kNoSignalMark[3] = {255, 96, 0};
inline constexpr std::uint8_t kDefectiveMark[3] = {0, 255, 0};
void markFlaggedPixels(Bitmap& picture, const Plane& flags);

// The facts as "key=value" lines with points and the shortest digits that read back the same
// numbers, and back; nullopt-like empty facts (no times) for a text that is not such lines.
std::string mergeFactsText(const MergeFacts& facts);
bool parseMergeFacts(const std::string& text, MergeFacts& facts);

} // namespace fringel
