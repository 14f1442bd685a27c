// A document of twenty connected layers: stepping and animating through them and closing it
// gives every picture back. The suite runs it on small pictures (under the sanitizers in CI,
// where a leak fails the run); FRINGEL_LOAD_SIZE=6000x4000 runs the same steps at camera size
// and prints the memory figures.
#include "app/main_window_fixture.h"
#include "app/series_fixture.h"
#include "io/open_series.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kLayers = 20;

// AddressSanitizer keeps freed blocks in quarantine, so resident memory says nothing there;
// its leak check at exit does that job instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryTells = false;
#else
constexpr bool kResidentMemoryTells = true;
#endif

QSize loadSize() {
    const char* text = std::getenv("FRINGEL_LOAD_SIZE");
    int w = 0;
    int h = 0;
    if (text && std::sscanf(text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) return {w, h};
    return {320, 240};
}

// Resident and peak resident memory of this process, in MiB.
double residentMiB() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

class LoadTest : public MainWindowTest {
protected:
    QTemporaryDir dir;
};

TEST_F(LoadTest, TwentyLayersSteppedAnimatedAndClosedGiveEveryPictureBack) {
    const QSize size = loadSize();
    const double atStart = residentMiB();
    const QStringList files = writeSeries(
        dir, 3, size.width(), size.height(), fringel::PixelFormat::Gray8,
        [](int i, int y, int k) { return static_cast<std::uint8_t>(20 + 30 * i + (y + k) % 50); });

    DocumentWindow* child = window->openInNewDocument(files, fringel::FileKind::Bmp, files.first());
    window->onConnect();
    for (int i = 1; i < kLayers; ++i) {
        window->addImagesToActive(files, fringel::FileKind::Bmp);
        window->onConnect();
    }
    fringel::ImageDocument& d = child->document();
    fringel::DocumentDisplay& display = child->display();
    ASSERT_EQ(d.planes().length(), kLayers);
    ASSERT_EQ(display.layerCount(), kLayers);
    ASSERT_EQ(find<QScrollBar>("SBimages")->maximum(), kLayers - 1);

    // Every layer by the bar, then back by "Image Left".
    for (int p = 0; p < kLayers; ++p) {
        find<QScrollBar>("SBimages")->setValue(p);
        ASSERT_EQ(display.currentLayer(), p);
    }
    for (int p = kLayers - 2; p >= 0; --p) {
        window->showPreviousLayer();
        ASSERT_EQ(display.currentLayer(), p);
    }
    EXPECT_EQ(display.picture(), *d.bitmaps()[0]);

    // Once through every layer.
    find<QLineEdit>("FPSEdit")->setText("100");
    find<QCheckBox>("AnimCB")->setChecked(false);
    display.setAnimating(false);
    int shown = 0;
    const QMetaObject::Connection counting =
        QObject::connect(find<QScrollBar>("SBimages"), &QScrollBar::valueChanged, [&] { ++shown; });
    find<NavigationRow>("Panel4")->toggleAnimation();
    QObject::disconnect(counting);
    EXPECT_GE(shown, kLayers - 1);
    EXPECT_EQ(find<QPushButton>("AnimBtn")->text(), "Animate");

    std::vector<std::weak_ptr<fringel::Bitmap>> pictures;
    for (const fringel::BitmapRef& b : d.bitmaps())
        pictures.push_back(b);
    for (const fringel::BitmapRef& b : d.bufferBitmaps())
        pictures.push_back(b);
    const double loaded = residentMiB();

    QPointer<DocumentWindow> alive(child);
    closeDocument(child);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive.isNull();
    }));
    for (const auto& p : pictures)
        EXPECT_TRUE(p.expired()) << "a picture outlived its closed document";
    const double closed = residentMiB();
    std::printf("load scenario %dx%d, %d layers: resident %.0f MiB at start, %.0f MiB loaded, "
                "%.0f MiB after closing, peak %.0f MiB\n",
                size.width(), size.height(), kLayers, atStart, loaded, closed, peakResidentMiB());
    // What the layers took is given back (small pictures stay within the allocator's slack).
    if (kResidentMemoryTells) {
        EXPECT_LT(closed - atStart, std::max(64.0, (loaded - atStart) / 10));
    }
}
