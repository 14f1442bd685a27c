/*
 * Checks how the main window moves through the layers of an open series and keeps its controls in
 * step with the active document. Exposures come from writeSeries, where layer n's first byte reads
 * 10 × (n + 1), so shownByte tells which layer is on screen. The layer number box is 1-based while
 * the scroll bar and current layer are 0-based; both are driven through the box, the arrows, the
 * scroll bar and timed animation. The remaining tests cover the frame-rate box, the start-point
 * cross, the pointer read-out, wheel scrolling, restoring state when another document is
 * activated, and refusing an unknown file kind.
 */
#include "app/main_window_fixture.h"
#include "app/series_fixture.h"
#include "image/bmp_codec.h"
#include "image/canvas.h"
#include "image_view.h"
#include "io/open_series.h"
#include "widgets/up_down.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

using fringel::Bitmap;
using fringel::PixelFormat;

class NavigationTest : public MainWindowTest {
protected:
    // writeSeries with only a count gives 40 × 30 Gray8 BMP files, judging by the size and format
    // the tests check.
    DocumentWindow* openSeries(int n) {
        const QStringList files = writeSeries(dir, n);
        return window->openInNewDocument(files, fringel::FileKind::Bmp, files.first());
    }
    // Reads the first byte of the shown picture; in these series it is 10 for layer 0, 20 for
    // layer 1, and so on.
    int shownByte(DocumentWindow* child) const { return child->display().picture().row(0)[0]; }
    QTemporaryDir dir;
};

TEST_F(NavigationTest, OpeningASeriesShowsTheFirstExposureAndSetsTheControls) {
    DocumentWindow* child = openSeries(3);
    EXPECT_EQ(shownByte(child), 10);
    // Opening switches the tab widget to its second page and enables Connect, Apply and Animate,
    // while Find stays disabled until the series is connected.
    EXPECT_EQ(find<QTabWidget>("PC1")->currentIndex(), 1);
    EXPECT_TRUE(child->windowTitle().endsWith("exp0.bmp, okno: 1"));
    EXPECT_EQ(find<QScrollBar>("SBimages")->maximum(), 2);
    EXPECT_EQ(find<QLineEdit>("EImages")->text(), "1");
    EXPECT_EQ(find<UpDown>("UTimeDown")->maximum(), 16);
    EXPECT_TRUE(find<QPushButton>("BitBtn2")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("BMedApply")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("AnimBtn")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("BitBtn1")->isEnabled());
    EXPECT_EQ(find<QProgressBar>("PB")->value(), 0);
    EXPECT_EQ(child->image()->size(), QSize(40, 30));
}

TEST_F(NavigationTest, LayerNumberBoxAcceptsOnlyExistingLayers) {
    DocumentWindow* child = openSeries(3);
    // "3" is the third layer, index 2, whose byte is 30.
    find<QLineEdit>("EImages")->setText("3");
    EXPECT_EQ(child->display().currentLayer(), 2);
    EXPECT_EQ(shownByte(child), 30);
    // Numbers past the last layer, zero, negatives and empty text all leave the scroll bar and the
    // current layer on layer 2.
    for (const char* text : {"4", "0", "-1", ""}) {
        find<QLineEdit>("EImages")->setText(text);
        EXPECT_EQ(find<QScrollBar>("SBimages")->value(), 2) << text;
        EXPECT_EQ(child->display().currentLayer(), 2) << text;
    }
}

TEST_F(NavigationTest, LeftAndRightStopAtTheEnds) {
    DocumentWindow* child = openSeries(3);
    find<QAction>("ImageRight1")->trigger();
    find<QAction>("ImageRight1")->trigger();
    EXPECT_EQ(child->display().currentLayer(), 2);
    EXPECT_EQ(find<QLineEdit>("EImages")->text(), "3");
    // A third step right from layer 2 is ignored, and stepping left three times stops at 0.
    find<QAction>("ImageRight1")->trigger();
    EXPECT_EQ(find<QScrollBar>("SBimages")->value(), 2);
    find<QAction>("Left1")->trigger();
    EXPECT_EQ(shownByte(child), 20);
    find<QAction>("Left1")->trigger();
    find<QAction>("Left1")->trigger();
    EXPECT_EQ(find<QScrollBar>("SBimages")->value(), 0);
}

TEST_F(NavigationTest, AnimationWithoutLoopShowsEveryLayerOnceThenStops) {
    DocumentWindow* child = openSeries(4);
    find<QLineEdit>("FPSEdit")->setText("25");
    // Right after opening the flag is already set: the first press clears it.
    find<QPushButton>("AnimBtn")->click();
    EXPECT_FALSE(child->display().animating());
    EXPECT_EQ(find<QPushButton>("AnimBtn")->text(), "Animate");

    QList<int> shown;
    QObject::connect(find<QScrollBar>("SBimages"), &QScrollBar::valueChanged,
                     [&](int v) { shown << v; });
    // With looping off, the click runs the animation to its end before returning; the scroll bar
    // steps 1, 2, 3 and stays on 3, showing byte 40, while currentLayer reads 0.
    find<QPushButton>("AnimBtn")->click(); // returns when the animation has ended
    EXPECT_EQ(shown, (QList<int>{1, 2, 3}));
    EXPECT_EQ(child->display().currentLayer(), 0);
    EXPECT_EQ(find<QScrollBar>("SBimages")->value(), 3);
    EXPECT_EQ(shownByte(child), 40);
    EXPECT_EQ(find<QPushButton>("AnimBtn")->text(), "Animate");
    EXPECT_FALSE(child->display().animating());
}

TEST_F(NavigationTest, LoopRunsUntilStopIsPressed) {
    DocumentWindow* child = openSeries(2);
    find<QLineEdit>("FPSEdit")->setText("25");
    find<QPushButton>("AnimBtn")->click();
    find<QCheckBox>("AnimCB")->setChecked(true);
    int changes = 0;
    // The handler presses Stop from inside the sixth layer change; the loop ends there with no
    // further change, so the count stays at 6.
    QObject::connect(find<QScrollBar>("SBimages"), &QScrollBar::valueChanged, [&] {
        if (++changes == 6) find<QPushButton>("AnimBtn")->click(); // "Stop"
    });
    find<QPushButton>("AnimBtn")->click();
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(find<QPushButton>("AnimBtn")->text(), "Animate");
    EXPECT_FALSE(child->display().animating());
}

TEST_F(NavigationTest, ClosingTheDocumentMidAnimationEndsItCleanly) {
    DocumentWindow* child = openSeries(3);
    QPointer<DocumentWindow> guard(child);
    find<QLineEdit>("FPSEdit")->setText("25");
    find<QPushButton>("AnimBtn")->click();
    find<QCheckBox>("AnimCB")->setChecked(true);
    // The close is timed to land while the looping animation started on the next line is still
    // running.
    QTimer::singleShot(100, child, [child] { child->close(); });
    find<QPushButton>("AnimBtn")->click(); // ends once the close has stopped it
    // Deferred deletes are flushed until the window is gone; the bitmaps are freed exactly once
    // and the button is back to "Animate".
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return guard.isNull();
    }));
    EXPECT_EQ(find<QPushButton>("AnimBtn")->text(), "Animate");
    EXPECT_EQ(logLines().count("Bitmaps deleted from memory..."), 1);
}

TEST_F(NavigationTest, FrameRateBoxAndArrowsStayInStep) {
    // Neither "30" nor "abc" moves the arrows off 25, while one step down writes 24 back into the
    // box.
    find<QLineEdit>("FPSEdit")->setText("30");
    EXPECT_EQ(find<UpDown>("FPSUpDown")->position(), 25);
    find<QLineEdit>("FPSEdit")->setText("abc");
    EXPECT_EQ(find<UpDown>("FPSUpDown")->position(), 25);
    find<UpDown>("FPSUpDown")->press(-1);
    EXPECT_EQ(find<QLineEdit>("FPSEdit")->text(), "24");
}

TEST_F(NavigationTest, AutoCalculateDoesNotMeasureTheExposuresOfAnUnconnectedSeries) {
    openSeries(5);
    find<QCheckBox>("autoCalc")->setChecked(true);
    find<QLineEdit>("ex")->setText("20");
    find<QLineEdit>("ey")->setText("15");
    const int before = static_cast<int>(logLines().size());
    find<QLineEdit>("EImages")->setText("5");
    EXPECT_EQ(logLines().size(), before);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(NavigationTest, ClickMarksARedCrossOnTheShownCopyOnly) {
    DocumentWindow* child = openSeries(1);
    child->pickStartPoint(20, 15);
    EXPECT_EQ(find<QLineEdit>("ex")->text(), "20");
    EXPECT_EQ(find<QLineEdit>("ey")->text(), "15");
    Bitmap& shown = child->display().picture();
    ASSERT_EQ(shown.format(), PixelFormat::Bgr24);
    fringel::Canvas canvas(shown);
    const fringel::Rgb red{255, 0, 0};
    int redPixels = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            redPixels += canvas.pixel(x, y) == red;
    // The vertical arm covers y 5–24 at x = 20 and the horizontal arm x 10–29 at y = 15, each 20
    // pixels; the shared centre makes 39.
    EXPECT_EQ(redPixels, 39); // two 20-pixel arms sharing the centre
    EXPECT_EQ(canvas.pixel(20, 5), red);
    EXPECT_NE(canvas.pixel(20, 25), red);
    EXPECT_EQ(canvas.pixel(10, 15), red);
    EXPECT_NE(canvas.pixel(30, 15), red);
    // The cross is drawn on the Bgr24 display copy only; the buffered exposure stays Gray8.
    EXPECT_EQ(child->document().bufferBitmaps()[0]->format(), PixelFormat::Gray8);
}

TEST_F(NavigationTest, PointerShowsTheFloatValueOnceLayersExist) {
    DocumentWindow* child = openSeries(1);
    window->statusBar()->showMessage("before");
    child->showValueAt(5, 7);
    // Before any layer exists the read-out writes nothing, so the earlier status text stays.
    EXPECT_EQ(window->statusBar()->currentMessage(), "before"); // only an unconnected series

    auto& d = child->document();
    d.resizePlanes(1, 1, 40, 30);
    d.plane(0, 0).at(5, 7) = 12.5f;
    child->display().setCurrentLayer(0);
    child->showValueAt(5, 7);
    // Values are printed with a comma decimal and up to six significant digits, so 1/3 reads
    // 0,333333.
    EXPECT_EQ(window->statusBar()->currentMessage(), "[5,7] = 12,5");
    d.plane(0, 0).at(6, 7) = 1.0f / 3;
    child->showValueAt(6, 7);
    EXPECT_EQ(window->statusBar()->currentMessage(), "[6,7] = 0,333333");
    // x = 400 is outside the 40-pixel-wide layer, so the message is left as it was.
    child->showValueAt(400, 7); // outside the layer: nothing
    EXPECT_EQ(window->statusBar()->currentMessage(), "[6,7] = 0,333333");
}

TEST_F(NavigationTest, WheelScrollsTwentyPixelsANotch) {
    const QStringList files = writeSeries(dir, 1, 200, 2000);
    DocumentWindow* child = window->openInNewDocument(files, fringel::FileKind::Bmp, files.first());
    // A 2000-pixel-tall image shown at actual size scrolls well past 40, enough for one 20-pixel
    // step down and back.
    child->view()->showActualSize(); // it opened fitted to its window
    QScrollBar* bar = child->view()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 40);
    bar->setValue(0);
    child->view()->scrollDown();
    EXPECT_EQ(bar->value(), 20);
    child->view()->scrollUp();
    // The second step up would go below 0, so the bar stops at 0.
    child->view()->scrollUp();
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(NavigationTest, ActivationRestoresTheDocumentsState) {
    DocumentWindow* first = openSeries(3);
    // These values are set on the first document only; activating the second shows its own
    // defaults, such as 0 in the inner-radius box.
    first->settings().innerRadius = 10;
    first->settings().fineTuning = 55;
    find<QLineEdit>("EImages")->setText("2");
    DocumentWindow* second = openSeries(2);
    EXPECT_EQ(find<QScrollBar>("SBimages")->maximum(), 1);
    EXPECT_EQ(find<QLineEdit>("Ecor")->text(), "0");

    window->documentArea()->setActiveSubWindow(first);
    EXPECT_EQ(find<QLineEdit>("Ecor")->text(), "10");
    // The outer radius is recomputed on activation: sqrt(2 × 10²) = sqrt(200) ≈ 14.1, truncated to
    // 14.
    EXPECT_EQ(find<QLineEdit>("ERcor")->text(), "14"); // computed from r
    EXPECT_EQ(find<QScrollBar>("scroolCut")->value(), 55);
    EXPECT_EQ(find<QLineEdit>("editCut")->text(), "55");
    EXPECT_EQ(find<QScrollBar>("SBimages")->maximum(), 2);
    EXPECT_EQ(find<QLineEdit>("EImages")->text(), "2");
    EXPECT_EQ(shownByte(first), 20);
    (void)second;
}

TEST_F(NavigationTest, FilterIndexThreeShowsTheMessageAndLeavesNoWindow) {
    const QStringList files = writeSeries(dir, 1);
    DocumentWindow* child =
        window->openInNewDocument(files, fringel::FileKind::FormattedText, files.first());
    // The message text is matched exactly as the window shows it, index included.
    EXPECT_EQ(messages, QStringList{"This isnt a vaild file extenasion [3]"});
    EXPECT_EQ(child, nullptr);
    // Deferred deletes are flushed so that the half-made document window is gone before the list
    // is checked, and Find stays disabled.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window->documents().isEmpty());
    EXPECT_FALSE(find<QPushButton>("BitBtn1")->isEnabled());
}
