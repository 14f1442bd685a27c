// The trapezium simulation at spacing 1: the 601 x 601 grid (90 601 whole-order and 90 000
// half-order cells) and its 600 x 600 picture with the window's drawing options.
#include "bench_table.h"
#include "trapez/trapezium_drawing.h"
#include "trapez/trapezium_model.h"

namespace {

fringel::TrapeziumInput finestGrid() {
    fringel::TrapeziumInput input;
    input.spacing = 1;
    return input;
}

void grid(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(fringel::computeTrapeziumModel(finestGrid()));
}

void drawPicture(benchmark::State& state) {
    const fringel::TrapeziumModel model = fringel::computeTrapeziumModel(finestGrid());
    fringel::Bitmap picture(600, 600);
    for (auto _ : state)
        benchmark::DoNotOptimize(fringel::drawSimulation(picture, model, {}));
}

const bool registered = [] {
    bench::add("trapezium grid, spacing 1", "601 x 601 cells", bench::kFringel, grid);
    bench::add("trapezium picture, spacing 1", "600 x 600", bench::kFringel, drawPicture);
    return true;
}();

} // namespace
