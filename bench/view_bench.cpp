// Repainting a document window's visible part (1200 x 800 pixels) of a 6000 x 4000 layer, at
// the fitting zoom and at 4:1: what a scroll, a pan or a mark costs on screen. The reduced
// picture below 1:1 is made once per picture and zoom; each repaint after it is timed.
#include "bench_table.h"
#include "image/bitmap.h"
#include "image_view.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "fringel_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

fringel::Bitmap cameraLayer() {
    fringel::Bitmap layer(6000, 4000);
    for (int y = 0; y < 4000; ++y) {
        std::uint8_t* row = layer.row(y);
        for (int x = 0; x < 3 * 6000; ++x)
            row[x] = static_cast<std::uint8_t>((x + y) & 0xff);
    }
    return layer;
}

void repaint(benchmark::State& state, double zoom) {
    application();
    const fringel::Bitmap layer = cameraLayer();
    ImageView view(layer);
    view.setZoom(zoom);
    QImage screen(1200, 800, QImage::Format_RGB32);
    // Somewhere in the middle of the picture, as after a pan.
    const QPoint offset(std::max(0, view.width() / 2 - 600), std::max(0, view.height() / 2 - 400));
    const QRegion visible(QRect(offset, screen.size()).intersected(view.rect()));
    view.render(&screen, QPoint(), visible); // the first paint makes the reduced picture
    for (auto _ : state) {
        view.render(&screen, QPoint(), visible);
        benchmark::ClobberMemory();
    }
}

// The first repaint after the picture changed (a new layer shown, marks drawn) at the fitting
// zoom: the whole picture reduced, then the visible part drawn.
void repaintAfterChange(benchmark::State& state) {
    application();
    const fringel::Bitmap layer = cameraLayer();
    ImageView view(layer);
    view.setZoom(0.2);
    QImage screen(1200, 800, QImage::Format_RGB32);
    for (auto _ : state) {
        view.pictureChanged();
        view.render(&screen);
        benchmark::ClobberMemory();
    }
}

const bool registered = [] {
    // 1200 x 800 of 6000 x 4000 fits at 1/5.
    bench::add("repaint view at fit (1/5)", "6000 x 4000", bench::kFringel,
               [](benchmark::State& s) { repaint(s, 0.2); });
    bench::add("repaint view at 4:1", "6000 x 4000", bench::kFringel,
               [](benchmark::State& s) { repaint(s, 4.0); });
    bench::add("repaint view at fit after a change", "6000 x 4000", bench::kFringel,
               repaintAfterChange);
    return true;
}();

} // namespace
