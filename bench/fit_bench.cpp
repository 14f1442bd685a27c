// The mesh fit of a table of 100 orders kept (whole orders within +-5 of a mesh with d / b0
// 0.3 and 20 degrees, ratios with 2 % noise): the chi^2 grid, the solver from its minima, the
// covariance and a bootstrap of 200 draws.
#include "bench_table.h"
#include "fabric/mesh_fit.h"
#include "trapez/trapezium_model.h"

#include <cmath>
#include <numbers>
#include <random>

namespace {

std::vector<fringel::OrderRow> orders() {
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

void fringelFit(benchmark::State& state) {
    const std::vector<fringel::OrderRow> rows = orders();
    std::size_t used = 0;
    for (auto _ : state) {
        std::string why;
        const auto fit = fringel::fitMesh(rows, {}, why);
        used = fit ? fit->residuals.size() : 0;
        benchmark::DoNotOptimize(used);
    }
    state.counters["orders"] = static_cast<double>(used);
}

const bool registered = [] {
    bench::add("mesh fit with a bootstrap of 200", "100 orders", bench::kFringel, fringelFit);
    return true;
}();

} // namespace
