// A camera model for testing the radiance merge against a known truth: a linear response,
// Poisson shot noise, Gaussian read noise, rounding to whole units and clipping, with 8-bit
// or 12-bit samples (the latter aligned to the lowest bit or shifted to the top of 16 bits).
#pragma once

#include "document/planes.h"
#include "radiance/exposure_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace fringel::test {

struct Camera {
    int bits = 12;
    bool shiftedToTop = false; // 12-bit samples x 16 in 16-bit files
    double gain = 10;          // electrons per unit
    double readNoise = 2;      // units
    double black = 64;
    std::uint32_t seed = 7;

    int top() const { return (1 << bits) - 1; }
};

// The truth: a fabric-like lattice of bright spots over a wide range of heights on a dim,
// sloping background, in units per second. The brightest spot reaches `peak`.
inline Plane latticeScene(std::int32_t width, std::int32_t height, double peak) {
    Plane scene(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            double value = 0.002 * peak * (0.2 + 0.8 * x / width);
            for (int i = -3; i <= 3; ++i)
                for (int j = -3; j <= 3; ++j) {
                    const double cx = width / 2.0 + 24 * j;
                    const double cy = height / 2.0 + 24 * i;
                    const double h = peak * std::pow(0.3, std::abs(i) + std::abs(j));
                    const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                    value += h * std::exp(-r2 / (2 * 4.0 * 4.0));
                }
            scene.at(x, y) = static_cast<float>(value);
        }
    return scene;
}

// One exposure of `scene` for `time` seconds.
inline ExposureFrame photograph(const Plane& scene, double time, const Camera& camera,
                                std::uint32_t frameSeed) {
    std::mt19937_64 random(camera.seed * 7919u + frameSeed);
    std::normal_distribution<double> normal(0, 1);
    ExposureFrame frame;
    frame.fileName = "exposure" + std::to_string(frameSeed);
    frame.width = scene.width();
    frame.height = scene.height();
    frame.eightBit = camera.bits <= 8;
    frame.largest = camera.bits <= 8 ? 255 : 65535;
    frame.values.resize(static_cast<std::size_t>(frame.width) * frame.height);
    for (std::int32_t y = 0; y < frame.height; ++y)
        for (std::int32_t x = 0; x < frame.width; ++x) {
            const double mean = scene.at(x, y) * time * camera.gain; // electrons
            double electrons = 0;
            if (mean > 1000) {
                electrons = mean + std::sqrt(mean) * normal(random);
            } else {
                std::poisson_distribution<long> poisson(mean);
                electrons = static_cast<double>(poisson(random));
            }
            const double units =
                electrons / camera.gain + camera.black + camera.readNoise * normal(random);
            const long level = std::clamp<long>(std::lround(units), 0, camera.top());
            frame.values[static_cast<std::size_t>(y) * frame.width + x] =
                static_cast<std::uint16_t>(camera.shiftedToTop ? level * 16 : level);
        }
    return frame;
}

// A series one stop apart, longest (`first` seconds) first.
inline std::vector<ExposureFrame> photographSeries(const Plane& scene, int count, double first,
                                                   const Camera& camera) {
    std::vector<ExposureFrame> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(
            photograph(scene, first / std::ldexp(1.0, i), camera, static_cast<std::uint32_t>(i)));
    return frames;
}

} // namespace fringel::test
