// The weave model against fabrics drawn sample by sample and taken apart by a discrete Fourier
// sum: a grid of crossing threads of two diameters, and threads displaced at random.
#include "fabric/weave_model.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

namespace fringel {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// One period of a grid of opaque threads, P x P samples: threads of dx samples across x and dy
// across y. Its Fourier coefficient of order (m, n) is summed over every sample, without using
// that the grid is a product of two directions.
TEST(WeaveModel, RectangularOpeningsMatchTheFourierSumOfTheGrid) {
    constexpr int P = 512, dx = 128, dy = 176; // diameters 0.25 and 0.34375 of the period
    std::vector<float> grid(P * P);
    for (int y = 0; y < P; ++y)
        for (int x = 0; x < P; ++x)
            grid[static_cast<std::size_t>(y * P + x)] = x >= dx && y >= dy ? 1.0f : 0.0f;
    const auto coefficient = [&](int m, int n) {
        std::complex<double> sum = 0;
        for (int y = 0; y < P; ++y)
            for (int x = 0; x < P; ++x)
                if (grid[static_cast<std::size_t>(y * P + x)] != 0)
                    sum += std::polar(1.0, -kTwoPi * (m * x + n * y) / P);
        return sum;
    };
    const double zero = std::norm(coefficient(0, 0));
    const WeaveShape shape{dx / double(P), dy / double(P), 0, 0};
    for (int m = -3; m <= 3; ++m)
        for (int n = -3; n <= 3; ++n) {
            const double truth = std::norm(coefficient(m, n)) / zero;
            // The sum over samples differs from the integral by a share (pi k / P)^2 / 3 of the
            // energy per direction: 2.3e-4 for (3, 3).
            EXPECT_NEAR(weaveOrderRatio(shape, m, n), truth, 3e-4 * truth + 1e-12) << m << "," << n;
        }
    EXPECT_DOUBLE_EQ(weaveOrderRatio(shape, 0, 0), 1);
    EXPECT_EQ(weaveOrderRatio(shape, 0.5, 1), 0);
    EXPECT_EQ(weaveOrderRatio(shape, 1, -1.5), 0);
    EXPECT_DOUBLE_EQ(weaveOpenArea(shape), 0.75 * (1 - 0.34375));
}

// Forty thousand threads, each displaced at random by a normal r.m.s. of 3 % of the period,
// drawn with the share of every sample they cover: the coherent energy of each order is what
// the model says, to the grating's statistical scatter (about 0.5 % here).
TEST(WeaveModel, WanderingThreadsKeepTheCoherentEnergyTheModelSays) {
    constexpr int kThreads = 40000, P = 64;
    constexpr double kDiameter = 0.25, kIrregularity = 0.03;
    std::vector<double> transmission(static_cast<std::size_t>(kThreads) * P, 1.0);
    std::mt19937 random(11);
    std::normal_distribution<double> displacement(0, kIrregularity * P);
    const auto samples = static_cast<double>(transmission.size());
    for (int j = 0; j < kThreads; ++j) {
        const double centre = (j + 0.5) * P + displacement(random);
        const double left = centre - kDiameter * P / 2, right = centre + kDiameter * P / 2;
        for (auto s = static_cast<long>(std::floor(left)); s <= static_cast<long>(right); ++s) {
            // Sample s covers [s, s + 1) of the periodic grating.
            const double covered = std::min<double>(s + 1, right) - std::max<double>(s, left);
            const long wrapped = ((s % static_cast<long>(samples)) + static_cast<long>(samples)) %
                                 static_cast<long>(samples);
            transmission[static_cast<std::size_t>(wrapped)] -= std::max(covered, 0.0);
        }
    }
    const auto coefficient = [&](int k) {
        std::complex<double> sum = 0;
        for (std::size_t s = 0; s < transmission.size(); ++s)
            sum +=
                transmission[s] * std::polar(1.0, -kTwoPi * k * (static_cast<double>(s) + 0.5) / P);
        return sum;
    };
    const double zero = std::norm(coefficient(0));
    const WeaveShape shape{kDiameter, 0.4, kIrregularity, 0};
    for (const int k : {1, 2, 3, -2}) {
        // A sample's own width damps order k by sinc(k / P)^2, which the model does not know.
        const double pixel = std::sin(std::numbers::pi * k / P) / (std::numbers::pi * k / P);
        const double truth = std::norm(coefficient(k)) / zero / (pixel * pixel);
        EXPECT_NEAR(weaveOrderRatio(shape, k, 0), truth, 0.02 * truth) << k;
    }
    // At this irregularity the damping is no small correction: a fifth of order 3 is gone.
    EXPECT_LT(weaveOrderRatio(shape, 3, 0), 0.8 * weaveOrderRatio({kDiameter, 0.4, 0, 0}, 3, 0));
}

} // namespace
} // namespace fringel
