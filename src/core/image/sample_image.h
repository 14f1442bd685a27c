// A picture at the depth its file stores, for measurements that must not lose the low bits:
// unsigned samples of up to 16 bits, 1 (grey) or 3 (red, green, blue) per pixel, interleaved,
// rows from the top. What the file says about its exposure comes along when it says anything.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace fringel {

struct SampleImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int channels = 1;
    // The largest value the file's samples can take: 255 for 8-bit files, 65535 for 16-bit
    // ones, a portable any-map's declared largest value.
    std::uint32_t largest = 255;
    std::vector<std::uint16_t> samples;
    // The exposure time in seconds the file's metadata names, if any.
    std::optional<double> exposureTime;

    std::uint16_t at(std::int32_t x, std::int32_t y, int channel = 0) const {
        return samples[(static_cast<std::size_t>(y) * width + x) * channels + channel];
    }
    // Allocates width x height x channels samples, all 0.
    void allocate(std::int32_t w, std::int32_t h, int c) {
        width = w;
        height = h;
        channels = c;
        samples.assign(static_cast<std::size_t>(w) * h * c, 0);
    }
};

} // namespace fringel
