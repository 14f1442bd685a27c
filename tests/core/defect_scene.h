// Exposure series of a diffraction pattern as a real camera takes them, each with one of the
// defects real photographs have: hot and stuck pixels, cosmic-ray hits, camera shake between
// exposures, lens vignetting, and a dark signal of every pixel's own.
//
// The scene is its own model, shared with no code under test: orders on a slanted lattice, each
// a Gaussian spot integrated over the pixels' area (so a sub-pixel shift moves it exactly), its
// energy a woven mesh's sinc^2 envelope; the zero order saturates the longer exposures. The
// orders' true energy ratios are the envelope's.
#pragma once

#include "core/simulated_camera.h"
#include "radiance/exposure_frame.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace fringel::test {

struct SceneOrder {
    int m = 0;
    int n = 0;
    double x = 0;
    double y = 0;
    double energy = 0; // units per second, over the whole spot
};

struct DiffractionScene {
    std::int32_t width = 240;
    std::int32_t height = 200;
    double originX = 121.3;
    double originY = 98.6;
    double ax = 23.7, ay = 2.1;  // one order step
    double bx = -1.8, by = 24.4; // the other
    double spotSigma = 1.7;      // px
    double zeroEnergy = 4.0e6;   // units per second
    double opening = 0.7;        // the openings' share of the period, for the envelope
    double background = 3;       // units per second per pixel
};

inline double sinc(double x) {
    return x == 0 ? 1.0 : std::sin(x) / x;
}

// The orders of the scene that lie inside it, with their energies.
inline std::vector<SceneOrder> sceneOrders(const DiffractionScene& s) {
    std::vector<SceneOrder> orders;
    for (int m = -12; m <= 12; ++m)
        for (int n = -12; n <= 12; ++n) {
            const double x = s.originX + m * s.ax + n * s.bx;
            const double y = s.originY + m * s.ay + n * s.by;
            if (x < 6 || y < 6 || x > s.width - 7 || y > s.height - 7) continue;
            const double envelope = std::pow(
                sinc(std::numbers::pi * m * s.opening) * sinc(std::numbers::pi * n * s.opening), 2);
            orders.push_back({m, n, x, y, s.zeroEnergy * envelope});
        }
    return orders;
}

// The radiance with the scene moved by (dx, dy), times `response` of each pixel (vignetting).
inline Plane sceneRadiance(const DiffractionScene& s, double dx = 0, double dy = 0,
                           const std::function<double(int, int)>& response = nullptr) {
    Plane plane(s.width, s.height);
    const auto cdf = [](double z) { return 0.5 * std::erfc(-z / std::numbers::sqrt2); };
    for (std::int32_t y = 0; y < s.height; ++y)
        for (std::int32_t x = 0; x < s.width; ++x)
            plane.at(x, y) = static_cast<float>(s.background);
    for (const SceneOrder& o : sceneOrders(s)) {
        const double cx = o.x + dx, cy = o.y + dy;
        const int reach = static_cast<int>(std::ceil(6 * s.spotSigma));
        for (int y = static_cast<int>(cy) - reach; y <= static_cast<int>(cy) + reach; ++y)
            for (int x = static_cast<int>(cx) - reach; x <= static_cast<int>(cx) + reach; ++x) {
                if (x < 0 || y < 0 || x >= s.width || y >= s.height) continue;
                const double wx =
                    cdf((x + 0.5 - cx) / s.spotSigma) - cdf((x - 0.5 - cx) / s.spotSigma);
                const double wy =
                    cdf((y + 0.5 - cy) / s.spotSigma) - cdf((y - 0.5 - cy) / s.spotSigma);
                plane.at(x, y) += static_cast<float>(o.energy * wx * wy);
            }
    }
    if (response)
        for (std::int32_t y = 0; y < s.height; ++y)
            for (std::int32_t x = 0; x < s.width; ++x)
                plane.at(x, y) = static_cast<float>(plane.at(x, y) * response(x, y));
    return plane;
}

// The series' exposure times: `count` one stop apart, the longest first.
inline std::vector<double> seriesTimes(int count, double longest) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i)
        times.push_back(longest / std::ldexp(1.0, i));
    return times;
}

// A pixel position and how bright its fault is.
struct FaultyPixel {
    std::int32_t x = 0;
    std::int32_t y = 0;
    double rate = 0; // dark signal per second, units; 0 for a stuck pixel
};

// `count` pixels at random places at least `clearance` px from every order.
inline std::vector<FaultyPixel> faultyPixels(const DiffractionScene& s, int count, double clearance,
                                             std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> px(2, s.width - 3), py(2, s.height - 3);
    const std::vector<SceneOrder> orders = sceneOrders(s);
    std::vector<FaultyPixel> out;
    while (static_cast<int>(out.size()) < count) {
        const FaultyPixel p{px(random), py(random), 0};
        bool clear = true;
        for (const SceneOrder& o : orders)
            clear = clear && std::hypot(p.x - o.x, p.y - o.y) >= clearance;
        for (const FaultyPixel& q : out)
            clear = clear && std::hypot(p.x - q.x, p.y - q.y) >= 3;
        if (clear) out.push_back(p);
    }
    return out;
}

inline void setSample(ExposureFrame& frame, std::int32_t x, std::int32_t y, long value,
                      const Camera& camera) {
    frame.values[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                 static_cast<std::size_t>(x)] =
        static_cast<std::uint16_t>(std::clamp<long>(value, 0, camera.top()));
}

inline long sampleAt(const ExposureFrame& frame, std::int32_t x, std::int32_t y) {
    return frame.values[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                        static_cast<std::size_t>(x)];
}

} // namespace fringel::test
