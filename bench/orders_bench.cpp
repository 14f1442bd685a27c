// Indexing and measuring every order of a 6000 x 4000 layer holding a lattice of 20 x 20
// orders: the peak search over the whole layer, the lattice fit, and the centres, rings and
// apertures of the 441 lattice points inside it (1681 with the half orders, on rings a quarter
// the size).
#include "bench_table.h"
#include "energy/measurement.h"
#include "photometry/order_near.h"
#include "photometry/order_table.h"

#include <cmath>
#include <random>
#include <vector>

#ifdef FRINGEL_BENCH_SEP
extern "C" { // sep.h declares C functions without saying so to C++
#include <sep.h>
}
#endif

namespace {

const fringel::Plane& layer() {
    static const fringel::Plane plane = [] {
        fringel::Plane p(6000, 4000);
        std::mt19937 rng(5);
        std::normal_distribution<double> noise(0, 0.5);
        for (std::int32_t y = 0; y < p.height(); ++y) {
            float* row = p.row(y);
            for (std::int32_t x = 0; x < p.width(); ++x)
                row[x] = static_cast<float>(10 + noise(rng));
        }
        // Orders 290 px apart (slightly oblique), Gaussian spots of width 3 px.
        for (int m = -10; m < 10; ++m)
            for (int n = -10; n < 10; ++n) {
                const double cx = 3000.3 + 290.0 * m + 6.0 * n;
                const double cy = 2000.7 + 190.0 * n - 4.0 * m;
                const double peak = 5000 * std::pow(0.8, std::abs(m) + std::abs(n)) + 50;
                for (int y = static_cast<int>(cy) - 15; y <= static_cast<int>(cy) + 15; ++y)
                    for (int x = static_cast<int>(cx) - 15; x <= static_cast<int>(cx) + 15; ++x)
                        if (p.contains(x, y))
                            p.at(x, y) += static_cast<float>(
                                peak * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 18));
            }
        return p;
    }();
    return plane;
}

void fringelOrders(benchmark::State& state, bool halfOrders) {
    fringel::OrderTableSettings settings;
    settings.halfOrders = halfOrders;
    std::size_t orders = 0;
    layer();
    for (auto _ : state) {
        const auto table = fringel::measureOrders(layer(), nullptr, settings);
        orders = table ? table->rows.size() : 0;
        benchmark::DoNotOptimize(orders);
    }
    state.counters["orders"] = static_cast<double>(orders);
}

void fringelPeaks(benchmark::State& state) {
    std::size_t peaks = 0;
    layer(); // made once, outside the timing
    for (auto _ : state) {
        peaks = fringel::findBrightSpots(layer(), {}).size();
        benchmark::DoNotOptimize(peaks);
    }
    state.counters["peaks"] = static_cast<double>(peaks);
}

// "Find" on the first order out, clicked 3 pixels off: the layer's lattice (to know the
// aperture), then the one order's centre, ring and aperture. Fine, the older method, searches
// the peak and cuts the radius at a level instead.
constexpr fringel::Vector2 kClick{3290.3 + 3, 1996.7 - 2};

void fringelFind(benchmark::State& state, fringel::PeakMethod method) {
    layer();
    fringel::SilentHost host;
    fringel::SilentMeasurementView view;
    fringel::MeasurementInput input;
    input.method = method;
    input.startX = static_cast<std::int32_t>(kClick.x);
    input.startY = static_cast<std::int32_t>(kClick.y);
    double energy = 0;
    for (auto _ : state) {
        const auto result = fringel::measureEnergy(layer(), nullptr, input, {}, host, view);
        energy = result ? result->record.energy : 0;
        benchmark::DoNotOptimize(energy);
    }
    state.counters["energy"] = energy;
}

#ifdef FRINGEL_BENCH_SEP
// One source at a known place with sep: its windowed centroid from the click, then an exact
// aperture and ring of the radii Fringel chose (sep cannot choose them from the lattice).
void sepFind(benchmark::State& state) {
    const auto near = fringel::measureOrderNear(layer(), nullptr, kClick, 25);
    const fringel::OrderGeometry shape = near->shape;
    const fringel::Plane& plane = layer();
    std::vector<float> data(static_cast<std::size_t>(plane.width()) * plane.height());
    for (std::int32_t y = 0; y < plane.height(); ++y)
        std::copy(plane.row(y), plane.row(y) + plane.width(),
                  data.begin() + static_cast<std::int64_t>(y) * plane.width());
    sep_image image{data.data(), nullptr,       nullptr,        nullptr, SEP_TFLOAT,     0,   0,
                    0,           plane.width(), plane.height(), 0.0,     SEP_NOISE_NONE, 1.0, 0.0};
    double energy = 0;
    for (auto _ : state) {
        double x = 0, y = 0;
        int iterations = 0;
        short flag = 0;
        // The window's sigma: the spots' own (3 px).
        sep_windowed(&image, kClick.x, kClick.y, 3.0, 0, 0, &x, &y, &iterations, &flag);
        double sum = 0, sumError = 0, area = 0, ring = 0, ringError = 0, ringArea = 0;
        sep_sum_circle(&image, x, y, shape.radius, 0, 0, 0, &sum, &sumError, &area, &flag);
        sep_sum_circann(&image, x, y, shape.ringInner, shape.ringOuter, 0, 0, 0, &ring, &ringError,
                        &ringArea, &flag);
        energy = sum - (ringArea > 0 ? ring / ringArea : 0) * area;
        benchmark::DoNotOptimize(energy);
    }
    state.counters["energy"] = energy;
}

// The same job with sep's C library, as an astronomer would do it: the background map
// (64 x 64 tiles, 3 x 3 filter) subtracted, the sources extracted at 5 sigma, and at every
// position Fringel measured an exact circular aperture and the mean of a ring about it of
// Fringel's radii (sep has no median in a ring).
void sepOrders(benchmark::State& state) {
    const auto table = fringel::measureOrders(layer(), nullptr, {});
    const fringel::OrderGeometry shape = table->shape;
    const fringel::Plane& plane = layer();
    std::vector<float> data(static_cast<std::size_t>(plane.width()) * plane.height());
    std::size_t orders = 0;
    for (auto _ : state) {
        for (std::int32_t y = 0; y < plane.height(); ++y)
            std::copy(plane.row(y), plane.row(y) + plane.width(),
                      data.begin() + static_cast<std::int64_t>(y) * plane.width());
        sep_image image{
            data.data(), nullptr,       nullptr,        nullptr, SEP_TFLOAT,     0,   0,
            0,           plane.width(), plane.height(), 0.0,     SEP_NOISE_NONE, 1.0, 0.0};
        sep_bkg* background = nullptr;
        sep_background(&image, 64, 64, 3, 3, 0.0, &background);
        const float rms = sep_bkg_globalrms(background);
        sep_bkg_subarray(background, data.data(), SEP_TFLOAT);
        sep_bkg_free(background);
        sep_catalog* catalog = nullptr;
        sep_extract(&image, 5 * rms, SEP_THRESH_ABS, 5, nullptr, 0, 0, 0, 32, 0.005, 1, 1.0,
                    &catalog);
        sep_catalog_free(catalog);
        orders = 0;
        for (const fringel::OrderRow& row : table->rows) {
            double sum = 0, sumError = 0, area = 0, ring = 0, ringError = 0, ringArea = 0;
            short flag = 0;
            sep_sum_circle(&image, row.x, row.y, shape.radius, 0, 0, 0, &sum, &sumError, &area,
                           &flag);
            sep_sum_circann(&image, row.x, row.y, shape.ringInner, shape.ringOuter, 0, 0, 0, &ring,
                            &ringError, &ringArea, &flag);
            const double energy = sum - (ringArea > 0 ? ring / ringArea : 0) * area;
            benchmark::DoNotOptimize(energy);
            ++orders;
        }
    }
    state.counters["orders"] = static_cast<double>(orders);
}
#endif

const bool registered = [] {
    bench::add("find the peaks of a 20 x 20 lattice", "6000 x 4000", bench::kFringel, fringelPeaks);
    bench::add("measure all orders, 20 x 20 lattice", "6000 x 4000", bench::kFringel,
               [](benchmark::State& state) { fringelOrders(state, false); });
#ifdef FRINGEL_BENCH_SEP
    bench::add("measure all orders, 20 x 20 lattice", "6000 x 4000",
               "sep (background, extraction, exact apertures and rings)", sepOrders);
#endif
    bench::add("measure all orders and the half orders between", "6000 x 4000", bench::kFringel,
               [](benchmark::State& state) { fringelOrders(state, true); });
    bench::add("Find one order next to a click (Aperture: lattice, centre, aperture, ring)",
               "6000 x 4000", bench::kFringel,
               [](benchmark::State& state) { fringelFind(state, fringel::kApertureMethod); });
#ifdef FRINGEL_BENCH_SEP
    bench::add("Find one order next to a click (Aperture: lattice, centre, aperture, ring)",
               "6000 x 4000", "sep (windowed centroid, exact aperture and ring at given radii)",
               sepFind);
#endif
    bench::add("Find one order next to a click (Fine)", "6000 x 4000", bench::kFringel,
               [](benchmark::State& state) { fringelFind(state, fringel::kFineMethod); });
    return true;
}();

} // namespace
