/*
 * Implements the zoomable picture view: a QScrollArea holding one ImageView, where every zoom goes
 * through zoomAbout. zoomAbout rescales the picture, then sets both scroll bars so that the image
 * point under the anchor returns under it. An event filter on the viewport turns wheel events into
 * zoom steps or fixed scrolls, and key presses turn +, = and - into steps about the pointer. The
 * fitted_ flag is set only by fitToWindow; while it is set, each resize refits the picture, and
 * any other zoom clears it.
 */
#include "zoomable_view.h"

#include "image_view.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

ZoomableView::ZoomableView(const fringel::Bitmap& picture, QWidget* parent) : QScrollArea(parent) {
    setAlignment(Qt::AlignCenter);
    setWidgetResizable(false);
    image_ = new ImageView(picture, this);
    setWidget(image_);
    // The filter sees wheel events before QScrollArea's own scrolling does, which is what lets
    // Ctrl+wheel zoom instead of scroll.
    viewport()->installEventFilter(this);
    // The image view reports a drag as a delta, and panBy subtracts it from the bars so the
    // picture moves with the pointer.
    connect(image_, &ImageView::panned, this, &ZoomableView::panBy);
}

double ZoomableView::zoom() const {
    return image_->zoom();
}

double ZoomableView::fittingZoom() const {
    const QSize picture = image_->pictureSize();
    const QSize room = viewport()->size();
    // An empty picture or a viewport with no area gives zoom 1 rather than dividing by zero or
    // returning 0.
    if (picture.width() < 1 || picture.height() < 1 || room.isEmpty()) return 1;
    // The smaller ratio makes both sides fit: a 2000x1000 picture in an 800x600 viewport gives
    // min(0.4, 0.6) = 0.4.
    return std::min(static_cast<double>(room.width()) / picture.width(),
                    static_cast<double>(room.height()) / picture.height());
}

void ZoomableView::zoomTo(double zoom, QPoint anchor) {
    zoomAbout(zoom, anchor, false);
}

void ZoomableView::zoomAbout(double zoom, QPoint anchor, bool fitted) {
    // The image point under the anchor before the zoom changes (the picture may be centred in
    // a viewport larger than it).
    const QPointF inImage = QPointF(image_->mapFrom(viewport(), anchor)) / image_->zoom();
    image_->setZoom(zoom);
    // Resizing the widget and then flushing the layout request makes the bars take their new
    // ranges before the values below are set; otherwise setValue would clamp to the old ranges.
    widget()->adjustSize();
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest); // the bars' new ranges
    // Bar value = the point's new widget coordinate minus the anchor's viewport coordinate: image
    // x 100 at zoom 2 under anchor x 50 gives 200 - 50 = 150. The bars clamp this, so a picture
    // smaller than the view stays centred.
    const QPointF now = inImage * image_->zoom();
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(now.x() - anchor.x())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(now.y() - anchor.y())));
    fitted_ = fitted;
    emit zoomChanged(image_->zoom());
}

namespace {

// The zoom levels: the powers of two from 1/32 to 32, and the fitting zoom between them.
std::vector<double> zoomLevels(double fitting) {
    std::vector<double> levels;
    // ldexp(1, k) is 2^k, so k = -5..5 gives 1/32 up to 32.
    for (int k = -5; k <= 5; ++k)
        levels.push_back(std::ldexp(1.0, k));
    // Sorting puts the fitting zoom among the powers of two; if it equals one of them, the
    // duplicate is passed over by the step loops' tolerances.
    levels.push_back(fitting);
    std::sort(levels.begin(), levels.end());
    return levels;
}

} // namespace

void ZoomableView::zoomIn(QPoint anchor) {
    for (const double level : zoomLevels(fittingZoom()))
        if (level > zoom() * 1.0001) return zoomTo(level, anchor);
}

void ZoomableView::zoomOut(QPoint anchor) {
    const std::vector<double> levels = zoomLevels(fittingZoom());
    for (auto level = levels.rbegin(); level != levels.rend(); ++level)
        if (*level < zoom() * 0.9999) return zoomTo(*level, anchor);
}

void ZoomableView::fitToWindow() {
    zoomAbout(fittingZoom(), viewport()->rect().center(), true);
}

void ZoomableView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Only a zoom chosen by fitting follows the new size; any other zoom keeps its value through a
    // resize.
    if (fitted_) fitToWindow();
}

void ZoomableView::showActualSize() {
    zoomTo(1, viewport()->rect().center());
}

void ZoomableView::scrollDown() {
    // Each wheel event moves 20 pixels whatever its angle delta, and the bar clamps at its ends.
    verticalScrollBar()->setValue(verticalScrollBar()->value() + 20);
}

void ZoomableView::scrollUp() {
    verticalScrollBar()->setValue(verticalScrollBar()->value() - 20);
}

void ZoomableView::pictureChanged() {
    image_->pictureChanged();
    // The picture's size may have changed, so the widget is resized to it at the current zoom.
    widget()->adjustSize();
}

void ZoomableView::panBy(QPoint delta) {
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
}

QPoint ZoomableView::pointerOrCentre() const {
    const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos());
    return viewport()->rect().contains(pointer) ? pointer : viewport()->rect().center();
}

bool ZoomableView::eventFilter(QObject* watched, QEvent* event) {
    // Only the viewport's wheel events are taken, and returning true keeps QScrollArea from
    // scrolling them as well.
    if (watched == viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const int delta = wheel->angleDelta().y();
        if (wheel->modifiers() & Qt::ControlModifier) {
            const QPoint at = wheel->position().toPoint();
            // A zero vertical delta, such as a purely horizontal wheel, neither zooms nor scrolls.
            if (delta > 0) zoomIn(at);
            if (delta < 0) zoomOut(at);
        } else {
            if (delta < 0) scrollDown();
            if (delta > 0) scrollUp();
        }
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

void ZoomableView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomInStep();
        return;
    case Qt::Key_Minus:
        zoomOutStep();
        return;
    // Every other key goes to QScrollArea, so the arrow and page keys still scroll.
    default:
        QScrollArea::keyPressEvent(event);
    }
}

void ZoomableView::centreOn(double x, double y) {
    const QPointF at = image_->widgetPoint(x, y);
    // Margins of half the viewport on each side ask for the point to sit that far from every edge,
    // which puts it in the middle as far as the bars' ranges allow.
    ensureVisible(static_cast<int>(at.x()), static_cast<int>(at.y()), viewport()->width() / 2,
                  viewport()->height() / 2);
}
