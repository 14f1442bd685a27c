// The fabric fits of a table of about 100 orders kept, both with the chi^2 grid, the solver
// from its minima and the covariance:
// - the mesh (whole orders within +-5 of a mesh with d / b0 0.3 and 20 degrees, ratios with
//   2 % noise), straight and wandering threads both tried, and a bootstrap of 200 draws;
// - the weave (whole orders within +-5 of rectangular openings, diameters 0.25 and 0.34,
//   irregularities 1.6 and 0.4 %, energies with 1 % noise);
// - every model fitted to the weave's table and the lowest BIC kept, as `fit` does by default;
// - the alternating trapezia alone, and every model, on an inclined plain weave of two
//   diameters: the whole orders within +-7 and the half orders between, about 200 kept,
//   energies with 1 % noise.
#include "bench_table.h"
#include "fabric/fabric_fit.h"
#include "fabric/opening_model.h"
#include "trapez/trapezium_model.h"

#include <cmath>
#include <numbers>
#include <random>

namespace {

std::vector<fringel::OrderRow> meshOrders() {
    const double angle = 20 * std::numbers::pi / 180;
    std::mt19937 random(3);
    std::normal_distribution<double> gauss(0, 1);
    std::vector<fringel::OrderRow> rows;
    for (int m = -5; m <= 5; ++m)
        for (int n = -5; n <= 5; ++n) {
            fringel::OrderRow row;
            row.m = m;
            row.n = n;
            row.x = 500 + 40 * m;
            row.y = 500 + 40 / std::cos(angle) * n;
            const double truth = fringel::meshOrderRatio(0.3, angle, m, n);
            row.ratioSigma = m == 0 && n == 0 ? 0 : 0.02 * truth + 1e-7;
            row.ratio = truth + (m == 0 && n == 0 ? 0 : row.ratioSigma * gauss(random));
            rows.push_back(row);
        }
    return rows;
}

std::vector<fringel::OrderRow> weaveOrders() {
    const fringel::WeaveShape shape{0.25, 0.34, 0.016, 0.004};
    std::mt19937 random(5);
    std::normal_distribution<double> gauss(0, 1);
    std::vector<fringel::OrderRow> rows;
    for (int m = -5; m <= 5; ++m)
        for (int n = -5; n <= 5; ++n) {
            fringel::OrderRow row;
            row.m = m;
            row.n = n;
            row.x = 500 + 34.4 * m;
            row.y = 500 + 37.3 * n;
            const double truth = 1e6 * fringel::weaveOrderRatio(shape, m, n);
            row.energy.sigma = 0.01 * truth + 2;
            row.energy.energy = truth + row.energy.sigma * gauss(random);
            rows.push_back(row);
        }
    return rows;
}

std::vector<fringel::OrderRow> plainWeaveOrders() {
    const fringel::OpeningShape shape{34.0 / 128, 30.0 / 116, 0.1272, true, 0, 0};
    std::mt19937 random(7);
    std::normal_distribution<double> gauss(0, 1);
    std::vector<fringel::OrderRow> rows;
    const auto add = [&](double m, double n) {
        fringel::OrderRow row;
        row.m = m;
        row.n = n;
        row.x = 500 + 34.4 * m;
        row.y = 500 + 37.3 * n;
        const double truth = 1e6 * fringel::openingOrderRatio(shape, m, n);
        row.energy.sigma = 0.01 * truth + 2;
        row.energy.energy = truth + row.energy.sigma * gauss(random);
        rows.push_back(row);
    };
    for (int m = -7; m <= 7; ++m)
        for (int n = -7; n <= 7; ++n) {
            add(m, n);
            if (m < 7 && n < 7) add(m + 0.5, n + 0.5);
        }
    return rows;
}

template <fringel::FabricModel Model, bool PlainWeave = false>
void fringelFit(benchmark::State& state) {
    const std::vector<fringel::OrderRow> rows = PlainWeave ? plainWeaveOrders()
                                                : Model == fringel::FabricModel::Mesh
                                                    ? meshOrders()
                                                    : weaveOrders();
    fringel::FabricFitSettings settings;
    settings.model = Model;
    int used = 0;
    for (auto _ : state) {
        const auto fit = fringel::fitFabric(rows, settings);
        used = fit ? fit->chosen().ordersUsed : 0;
        benchmark::DoNotOptimize(used);
    }
    state.counters["orders"] = used;
}

const bool registered = [] {
    bench::add("mesh fit with a bootstrap of 200", "100 orders", bench::kFringel,
               fringelFit<fringel::FabricModel::Mesh>);
    bench::add("weave fit", "100 orders", bench::kFringel, fringelFit<fringel::FabricModel::Weave>);
    bench::add("fabric fit, every model (auto)", "100 orders", bench::kFringel,
               fringelFit<fringel::FabricModel::Auto>);
    bench::add("alternating trapezia fit", "200 orders", bench::kFringel,
               fringelFit<fringel::FabricModel::Alternating, true>);
    bench::add("fabric fit, every model (auto)", "200 orders", bench::kFringel,
               fringelFit<fringel::FabricModel::Auto, true>);
    return true;
}();

} // namespace
