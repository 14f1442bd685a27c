#include "document_window.h"

#include "base/number_text.h"
#include "image/canvas.h"
#include "image_view.h"
#include "window_services.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMdiArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

DocumentWindow::DocumentWindow(WindowServices& services)
    : services_(services), doc_(std::make_unique<fringel::ImageDocument>(services.host())) {
    setObjectName("MDIChild");
    setAttribute(Qt::WA_DeleteOnClose);
    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setWidgetResizable(false);
    image_ = new ImageView(doc_->shownPicture, scroll_);
    scroll_->setWidget(image_);
    setWidget(scroll_);
    doc_->setView(this);
    scroll_->viewport()->installEventFilter(this);
    connect(image_, &ImageView::mousePressed, this,
            [this](int x, int y) { services_.runCommand([=, this] { pickStartPoint(x, y); }); });
    connect(image_, &ImageView::mouseMoved, this,
            [this](int x, int y) { services_.runCommand([=, this] { showValueAt(x, y); }); });
    connect(image_, &ImageView::panned, this, &DocumentWindow::panBy);
}

double DocumentWindow::zoom() const {
    return image_->zoom();
}

double DocumentWindow::fittingZoom() const {
    const QSize picture = image_->pictureSize();
    const QSize room = scroll_->viewport()->size();
    if (picture.width() < 1 || picture.height() < 1 || room.isEmpty()) return 1;
    return std::min(static_cast<double>(room.width()) / picture.width(),
                    static_cast<double>(room.height()) / picture.height());
}

void DocumentWindow::zoomTo(double zoom, QPoint anchor) {
    QScrollBar* h = scroll_->horizontalScrollBar();
    QScrollBar* v = scroll_->verticalScrollBar();
    // The image point under the anchor, before the zoom changes (the picture may be centred
    // in a viewport larger than it).
    const QPointF inImage = QPointF(image_->mapFrom(scroll_->viewport(), anchor)) / image_->zoom();
    image_->setZoom(zoom);
    scroll_->widget()->adjustSize();
    QCoreApplication::sendPostedEvents(scroll_, QEvent::LayoutRequest); // the bars' new ranges
    const QPointF now = inImage * image_->zoom();
    h->setValue(static_cast<int>(std::lround(now.x() - anchor.x())));
    v->setValue(static_cast<int>(std::lround(now.y() - anchor.y())));
}

namespace {

// The zoom levels: the powers of two from 1/32 to 32, and the fitting zoom between them.
std::vector<double> zoomLevels(double fitting) {
    std::vector<double> levels;
    for (int k = -5; k <= 5; ++k)
        levels.push_back(std::ldexp(1.0, k));
    levels.push_back(fitting);
    std::sort(levels.begin(), levels.end());
    return levels;
}

} // namespace

void DocumentWindow::zoomIn(QPoint anchor) {
    for (const double level : zoomLevels(fittingZoom()))
        if (level > zoom() * 1.0001) return zoomTo(level, anchor);
}

void DocumentWindow::zoomOut(QPoint anchor) {
    const std::vector<double> levels = zoomLevels(fittingZoom());
    for (auto level = levels.rbegin(); level != levels.rend(); ++level)
        if (*level < zoom() * 0.9999) return zoomTo(*level, anchor);
}

void DocumentWindow::fitToWindow() {
    zoomTo(fittingZoom(), scroll_->viewport()->rect().center());
}

void DocumentWindow::showActualSize() {
    zoomTo(1, scroll_->viewport()->rect().center());
}

void DocumentWindow::panBy(QPoint delta) {
    QScrollBar* h = scroll_->horizontalScrollBar();
    QScrollBar* v = scroll_->verticalScrollBar();
    h->setValue(h->value() - delta.x());
    v->setValue(v->value() - delta.y());
}

QPoint DocumentWindow::pointerOrCentre() const {
    const QPoint pointer = scroll_->viewport()->mapFromGlobal(QCursor::pos());
    return scroll_->viewport()->rect().contains(pointer) ? pointer
                                                         : scroll_->viewport()->rect().center();
}

void DocumentWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomIn(pointerOrCentre());
        return;
    case Qt::Key_Minus:
        zoomOut(pointerOrCentre());
        return;
    default:
        QMdiSubWindow::keyPressEvent(event);
    }
}

bool DocumentWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const int delta = wheel->angleDelta().y();
        if (wheel->modifiers() & Qt::ControlModifier) {
            const QPoint at = wheel->position().toPoint();
            if (delta > 0) zoomIn(at);
            if (delta < 0) zoomOut(at);
            return true;
        }
        if (delta < 0) scrollDown();
        if (delta > 0) scrollUp();
        return true;
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

void DocumentWindow::scrollDown() {
    QScrollBar* bar = scroll_->verticalScrollBar();
    bar->setValue(bar->value() + 20);
}

void DocumentWindow::scrollUp() {
    QScrollBar* bar = scroll_->verticalScrollBar();
    bar->setValue(bar->value() - 20);
}

void DocumentWindow::pickStartPoint(int x, int y) {
    emit startPointPicked(x, y);
    fringel::Bitmap& picture = doc_->shownPicture;
    if (picture.format() != fringel::PixelFormat::Bgr24) picture = fringel::toBgr24(picture);
    fringel::Canvas canvas(picture);
    canvas.setPenColor({255, 0, 0});
    canvas.moveTo(x, y - 10);
    canvas.lineTo(x, y + 10);
    canvas.moveTo(x - 10, y);
    canvas.lineTo(x + 10, y);
    doc_->pictureChanged();
}

void DocumentWindow::showValueAt(int x, int y) {
    const fringel::ImageDocument& d = *doc_;
    // While work runs, the layers may still be filling in on other threads.
    if (d.planes.empty() || !d.loaded || d.busy()) return;
    // Over exposures that have no float layer under them (another size, or more exposures
    // than layers) there is nothing to read out.
    if (d.currentLayer < 0 || d.currentLayer >= d.planes.length()) return;
    const fringel::Layer& layer = d.planes[d.currentLayer];
    if (layer.empty()) return;
    const fringel::Plane& plane = layer[0];
    if (x < 0 || y < 0 || x >= plane.width() || y >= plane.height()) return;
    emit valueShown(QString("[%1,%2] = %3")
                        .arg(x)
                        .arg(y)
                        .arg(QString::fromStdString(fringel::formatGeneral(plane.at(x, y), 10))));
}

DocumentWindow::~DocumentWindow() {
    doc_->setView(nullptr);
    emit destroying(this);
}

void DocumentWindow::pictureChanged() {
    image_->pictureChanged();
    scroll_->widget()->adjustSize();
    if (fitPending_ && !image_->pictureSize().isEmpty()) {
        fitPending_ = false;
        fitToWindow();
    }
}

void DocumentWindow::sizeForPicture(int width, int height) {
    // The document area beside the right panel.
    const QWidget* area = mdiArea();
    if (area && (area->height() - 50 < height || area->width() < width)) {
        showMaximized();
        return;
    }
    showNormal();
    const QSize frame = size() - scroll_->viewport()->size();
    resize(QSize(width, height) + frame);
}

void DocumentWindow::sizeForPictureAndFit(int width, int height) {
    sizeForPicture(width, height);
    // A new picture opens whole: fitted to the window (1:1 when the window took its size), as
    // soon as it is shown.
    fitPending_ = true;
    if (!image_->pictureSize().isEmpty()) pictureChanged();
}

void DocumentWindow::closeWhenFree() {
    if (doc_->held()) {
        QTimer::singleShot(20, this, [this] { closeWhenFree(); });
        return;
    }
    close();
}

void DocumentWindow::closeEvent(QCloseEvent* event) {
    if (doc_->held()) {
        // A loop still works on this document: end its animation and close once it has let go.
        doc_->animating = false;
        event->ignore();
        if (!closePending_) {
            closePending_ = true;
            QTimer::singleShot(20, this, [this] { closeWhenFree(); });
        }
        return;
    }
    closePending_ = false;
    if (!services_.mayClose(*this)) {
        event->ignore();
        return;
    }
    services_.runCommand([this] { doc_->close(); });
    QMdiSubWindow::closeEvent(event);
}
