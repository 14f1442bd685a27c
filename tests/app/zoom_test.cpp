// Zoom and pan of a document window: pointer operations stay in image pixels at any zoom, the
// image point under the pointer stays put, and a new picture opens fitted to its window.
#include "app/main_window_fixture.h"
#include "app/series_fixture.h"
#include "base/number_text.h"
#include "image_view.h"
#include "io/open_series.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

// Opens generated one-exposure BMP series in new document windows and drives their views' zoom,
// scroll and pointer handling.
class ZoomTest : public MainWindowTest {
protected:
    // A one-exposure series whose pixel (x, y) has the grey value (x + 3 y) mod 251.
    DocumentWindow* open(int w, int h) {
        // writeSeries calls fill(i, y, k) with k a byte index that runs up to the row stride. For
        // Gray8 one byte is one pixel, so k is x, and any padding bytes after the last pixel get
        // values too.
        const QStringList files =
            writeSeries(dir, 1, w, h, fringel::PixelFormat::Gray8, [](int, int y, int x) {
                // The value x + 3y, taken mod 251 so it always fits a byte. At 40 x 30 the largest
                // value is 39 + 87 = 126, so nothing wraps and the block checks below can predict
                // each grey.
                return static_cast<std::uint8_t>((x + 3 * y) % 251);
            });
        return window->openInNewDocument(files, fringel::FileKind::Bmp, files.first());
    }
    // The image point under a point of the viewport.
    static QPointF imagePointUnder(DocumentWindow* child, QPoint viewportPoint) {
        ImageView* view = child->image();
        // Maps the viewport point into the image widget's coordinates and divides by the zoom to
        // get image pixels. At zoom 2, widget point (120, 90) is image point (60, 45).
        return QPointF(view->mapFrom(child->view()->viewport(), viewportPoint)) / view->zoom();
    }
    QTemporaryDir dir;
};

TEST_F(ZoomTest, ClicksAndTheReadOutAreInImagePixelsAtAnyZoom) {
    DocumentWindow* child = open(40, 30);
    for (const double zoom : {4.0, 0.5, 3.0}) {
        child->view()->zoomTo(zoom, {0, 0});
        ImageView* view = child->image();
        // The image widget is the image size times the zoom, truncated. At 0,5 that gives 20 x 15;
        // at 3 it gives 120 x 90.
        EXPECT_EQ(view->size(), QSize(static_cast<int>(40 * zoom), static_cast<int>(30 * zoom)));
        // A press on the screen pixel where image pixel (10, 8) begins.
        const QPoint at(static_cast<int>(10 * zoom), static_cast<int>(8 * zoom));
        QTest::mouseClick(view, Qt::LeftButton, {}, at);
        EXPECT_EQ(find<QLineEdit>("ex")->text(), "10") << zoom;
        EXPECT_EQ(find<QLineEdit>("ey")->text(), "8") << zoom;
        EXPECT_EQ(view->imagePoint(QPointF(at)), QPoint(10, 8));
        // The read-out under the pointer names the same pixel.
        fringel::ImageDocument& d = child->document();
        // A one-plane 40 x 30 layer holding 2,5 at (10, 8) gives the read-out a known value.
        // keepLayers(0) drops it at the end of each pass, so every zoom starts the same way.
        d.resizePlanes(1, 1, 40, 30);
        d.markLoaded();
        d.plane(0, 0).at(10, 8) = 2.5f;
        QMouseEvent move(QEvent::MouseMove, QPointF(at), view->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(view, &move);
        // The read-out names the pixel as [x,y] and the value with a decimal comma.
        EXPECT_EQ(window->statusBar()->currentMessage(), "[10,8] = 2,5") << zoom;
        d.keepLayers(0);
    }
    // The cross is drawn in image pixels on the picture, whatever the zoom.
    EXPECT_EQ(child->display().picture().width(), 40);
}

TEST_F(ZoomTest, EnlargedPixelsAreBlocksOfTheirOwnValue) {
    DocumentWindow* child = open(40, 30);
    child->view()->zoomTo(4, {0, 0});
    // grab renders the widget as it is shown at zoom 4, so each image pixel appears as a 4 x 4
    // block.
    const QImage shown = child->image()->grab().toImage();
    // Two corners and one inner pixel. The last, (39, 29), has the grey 39 + 87 = 126 in all 16 of
    // its screen pixels.
    for (const QPoint p : {QPoint(0, 0), QPoint(12, 5), QPoint(39, 29)})
        for (int dy = 0; dy < 4; ++dy)
            for (int dx = 0; dx < 4; ++dx)
                EXPECT_EQ(qGray(shown.pixel(4 * p.x() + dx, 4 * p.y() + dy)),
                          (p.x() + 3 * p.y()) % 251)
                    << p.x() << "," << p.y();
}

TEST_F(ZoomTest, ReducedPixelsAreTheMeansOfTheirBlocks) {
    DocumentWindow* child = open(40, 30);
    child->view()->zoomTo(0.5, {0, 0});
    const QImage shown = child->image()->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(20, 15));
    // The block of (2x .. 2x+1, 2y .. 2y+1) holds 2x+6y, 2x+6y+1, 2x+6y+3 and 2x+6y+4.
    for (const QPoint p : {QPoint(3, 2), QPoint(0, 0), QPoint(10, 7)})
        EXPECT_EQ(qGray(shown.pixel(p)), 2 * p.x() + 6 * p.y() + 2) << p.x() << "," << p.y();
}

TEST_F(ZoomTest, TheImagePointUnderThePointerStaysWhereItIs) {
    DocumentWindow* child = open(400, 300);
    // Zoom 1, so the 400 x 300 picture fills the viewport and the anchor is a real image point.
    child->view()->showActualSize();
    const QPoint anchor(60, 45);
    const QPointF before = imagePointUnder(child, anchor);
    // (A picture smaller than the window is centred in it instead.)
    for (const double zoom : {2.0, 8.0, 1.0}) {
        // The tolerance is one screen pixel in image units plus half a pixel of rounding, so it is
        // 1,0 at zoom 2 and 0,625 at zoom 8.
        child->view()->zoomTo(zoom, anchor);
        const QPointF after = imagePointUnder(child, anchor);
        EXPECT_NEAR(after.x(), before.x(), 1.0 / zoom + 0.5) << zoom;
        EXPECT_NEAR(after.y(), before.y(), 1.0 / zoom + 0.5) << zoom;
    }
}

TEST_F(ZoomTest, ANewLargePictureOpensFittedAndTheStepsIncludeTheFit) {
    // 3000 x 2000 is larger than the viewport, so the window opens at the fitting zoom, below 1.
    DocumentWindow* child = open(3000, 2000);
    const QSize room = child->view()->viewport()->size();
    EXPECT_LT(child->view()->zoom(), 1);
    EXPECT_DOUBLE_EQ(child->view()->zoom(), child->view()->fittingZoom());
    EXPECT_LE(child->image()->width(), room.width());
    EXPECT_LE(child->image()->height(), room.height());
    // A fitted picture fills one of the two dimensions exactly and fits inside the other.
    EXPECT_TRUE(child->image()->width() == room.width() ||
                child->image()->height() == room.height());

    // In: the next power of two above the fit; out again: the fit; 1:1 and back.
    const QPoint centre = child->view()->viewport()->rect().center();
    const double fit = child->view()->zoom();
    child->view()->zoomIn(centre);
    EXPECT_GT(child->view()->zoom(), fit);
    // log2 of the zoom equal to its floor means the zoom is a power of two; a negative exponent
    // counts too, as with 0,5.
    EXPECT_EQ(std::log2(child->view()->zoom()), std::floor(std::log2(child->view()->zoom())));
    child->view()->zoomOut(centre);
    // The fit lies between two powers of two, so zooming out from the power above it stops at the
    // fit and not at the next power below.
    EXPECT_DOUBLE_EQ(child->view()->zoom(), fit);
    child->view()->showActualSize();
    EXPECT_EQ(child->view()->zoom(), 1);
    child->view()->fitToWindow();
    EXPECT_DOUBLE_EQ(child->view()->zoom(), fit);
}

TEST_F(ZoomTest, CtrlWheelZoomsAboutThePointerAndAPlainWheelScrolls) {
    DocumentWindow* child = open(400, 1200);
    child->view()->showActualSize();
    QWidget* viewport = child->view()->viewport();
    const QPoint at(30, 40);
    // Sends a wheel event at viewport point (30, 40) with the given modifiers. A vertical angle
    // delta of 120 is one notch.
    const auto wheel = [&](Qt::KeyboardModifiers modifiers, int delta) {
        QWheelEvent event(QPointF(at), QPointF(viewport->mapToGlobal(at)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    const QPointF before = imagePointUnder(child, at);
    wheel(Qt::ControlModifier, 120);
    EXPECT_EQ(child->view()->zoom(), 2);
    EXPECT_NEAR(imagePointUnder(child, at).y(), before.y(), 1);
    wheel(Qt::ControlModifier, -120);
    EXPECT_EQ(child->view()->zoom(), 1);
    QScrollBar* bar = child->view()->verticalScrollBar();
    const int top = bar->value();
    wheel({}, -120);
    // One plain notch down scrolls 20 pixels and leaves the zoom unchanged.
    EXPECT_EQ(bar->value(), top + 20);
    EXPECT_EQ(child->view()->zoom(), 1);
}

TEST_F(ZoomTest, AMiddleButtonDragPans) {
    DocumentWindow* child = open(1200, 1200);
    // At zoom 2 the 1200-pixel image is 2400 screen pixels, leaving the scrollbars room to move
    // from 100.
    child->view()->zoomTo(2, {0, 0});
    const QString startX = find<QLineEdit>("ex")->text();
    QScrollBar* h = child->view()->horizontalScrollBar();
    QScrollBar* v = child->view()->verticalScrollBar();
    h->setValue(100);
    v->setValue(100);
    ImageView* view = child->image();
    QTest::mousePress(view, Qt::MiddleButton, {}, QPoint(300, 300));
    QMouseEvent move(QEvent::MouseMove, QPointF(260, 270), view->mapToGlobal(QPointF(260, 270)),
                     Qt::NoButton, Qt::MiddleButton, {});
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::MiddleButton, {}, QPoint(260, 270));
    // The pointer moved 40 left and 30 up, and the scrollbars advanced by the same screen
    // distances, from 100 to 140 and 130.
    EXPECT_EQ(h->value(), 140); // the picture follows the pointer
    EXPECT_EQ(v->value(), 130);
    EXPECT_EQ(find<QLineEdit>("ex")->text(), startX); // a pan picks no start point
}

TEST_F(ZoomTest, ALeftDragWhileSpaceIsHeldPansToo) {
    DocumentWindow* child = open(1200, 1200);
    child->view()->zoomTo(2, {0, 0});
    QScrollBar* v = child->view()->verticalScrollBar();
    v->setValue(100);
    ImageView* view = child->image();
    const QString startX = find<QLineEdit>("ex")->text();
    // Holding Space turns a left drag into a pan. The 50-pixel drag up moves the vertical
    // scrollbar from 100 to 150.
    QTest::keyPress(view, Qt::Key_Space);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(300, 300));
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 250), view->mapToGlobal(QPointF(300, 250)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(300, 250));
    QTest::keyRelease(view, Qt::Key_Space);
    EXPECT_EQ(v->value(), 150);
    EXPECT_EQ(find<QLineEdit>("ex")->text(), startX);
    // Without Space a left press picks the start point again.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(40, 60));
    // The horizontal scrollbar was never moved, so screen x 40 at zoom 2 is image x 20.
    EXPECT_EQ(find<QLineEdit>("ex")->text(), "20");
}

TEST_F(ZoomTest, TheMenuZoomsTheActiveDocumentWhereverTheFocusIs) {
    DocumentWindow* child = open(400, 300);
    child->view()->showActualSize();
    // Focus sits in a line edit of the main window. The zoom actions must still act on the active
    // document's view.
    find<QLineEdit>("ex")->setFocus();
    QAction* in = find<QAction>("ZoomIn");
    QAction* out = find<QAction>("ZoomOut");
    EXPECT_EQ(in->shortcut(), QKeySequence(QKeySequence::ZoomIn));
    EXPECT_EQ(out->shortcut(), QKeySequence(QKeySequence::ZoomOut));
    in->trigger();
    EXPECT_EQ(child->view()->zoom(), 2);
    out->trigger();
    out->trigger();
    // One step in doubles the zoom to 2; two steps out halve it twice, to 0,5.
    EXPECT_EQ(child->view()->zoom(), 0.5);
}

// The status bar names the active document's zoom; a fitted picture follows its window's size
// (smaller, then maximised again), a zoom chosen by hand does not.
TEST_F(ZoomTest, TheStatusBarShowsTheZoomAndAFittedPictureRefitsWhenTheWindowGrows) {
    DocumentWindow* child = open(3000, 2000);
    ASSERT_TRUE(child->view()->fitted());
    const auto* zoomLabel = find<QLabel>("ZoomLabel");
    const double fit = child->view()->zoom();
    // The label shows "Zoom", the percentage in three significant digits and "(fitted)".
    EXPECT_EQ(zoomLabel->text(), "Zoom " +
                                     QString::fromStdString(fringel::formatGeneral(fit * 100, 3)) +
                                     " % (fitted)");

    // A fitted picture refits when its window changes size: a smaller window gives a smaller zoom,
    // and maximising again gives exactly the earlier fit.
    child->showNormal();
    child->resize(400, 300);
    QApplication::processEvents();
    EXPECT_LT(child->view()->zoom(), fit);
    EXPECT_DOUBLE_EQ(child->view()->zoom(), child->view()->fittingZoom());
    child->showMaximized();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(child->view()->zoom(), fit);
    EXPECT_TRUE(child->view()->fitted());

    // Choosing 1:1 by hand ends fitted mode, so the later resize keeps zoom 1 and the label drops
    // "(fitted)".
    child->view()->showActualSize();
    EXPECT_EQ(zoomLabel->text(), "Zoom 100 %");
    child->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(child->view()->zoom(), 1);

    // With the document closed, the zoom label is empty.
    closeDocument(child);
    EXPECT_EQ(zoomLabel->text(), "");
}
