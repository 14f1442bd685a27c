/*
 * Paints a Bitmap that the view refers to but does not own, at zoom_, and turns pointer input into
 * image-pixel signals or pan steps. pictureChanged and setZoom clear the cached reduction reduced_
 * and fix the widget's size to the zoomed picture. paintEvent then draws the exposed rectangle by
 * one of three paths: a direct copy at 1:1, the cached reduction below it, or nearest-neighbour
 * blocks above it, with the order overlay on top. Space and the middle button switch mouse input
 * from reporting pixels to panning, with panFrom_ holding the drag's last global position.
 */
#include "image_view.h"

#include "image/bitmap.h"
#include "image/reduce.h"

#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Wraps the bitmap's memory where Qt has the same layout; converts the rest for display.
QImage displayImage(const fringel::Bitmap& b, fringel::Bitmap& scratch) {
    using fringel::PixelFormat;
    // An empty bitmap gives a null QImage, which paintPicture fills with the window colour.
    if (b.isEmpty()) return {};
    switch (b.format()) {
    // These two cases wrap the bitmap's own memory, so the QImage is valid only while those pixels
    // stay in place and must be drawn or copied before the bitmap changes.
    case PixelFormat::Gray8:
        return QImage(b.bits(), b.width(), b.height(), static_cast<qsizetype>(b.stride()),
                      QImage::Format_Grayscale8);
    case PixelFormat::Bgr24:
        return QImage(b.bits(), b.width(), b.height(), static_cast<qsizetype>(b.stride()),
                      QImage::Format_BGR888);
    default:
        // Other formats are converted into the caller's scratch bitmap, which must outlive the
        // returned QImage; this is why each caller declares scratch before the call.
        scratch = fringel::toBgr24(b);
        return QImage(scratch.bits(), scratch.width(), scratch.height(),
                      static_cast<qsizetype>(scratch.stride()), QImage::Format_BGR888);
    }
}

} // namespace

QImage copyToQImage(const fringel::Bitmap& picture) {
    fringel::Bitmap scratch;
    // copy() gives the image its own pixels, independent of both the picture and the local
    // scratch, which is destroyed on return.
    return displayImage(picture, scratch).copy();
}

ImageView::ImageView(const fringel::Bitmap& picture, QWidget* parent)
    : QWidget(parent), picture_(picture) {
    setObjectName("Image1");
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus); // Space + drag pans
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Sizes the widget to the picture at zoom 1 before the first paint.
    pictureChanged();
}

QSize ImageView::pictureSize() const {
    return {picture_.width(), picture_.height()};
}

void ImageView::pictureChanged() {
    reduced_ = QImage();
    resizeToZoom();
    update();
}

void ImageView::setZoom(double zoom) {
    // Because clamping comes first, a request beyond the range that lands on the current limit
    // (setZoom(100) while at 64) returns early without a repaint.
    zoom = std::clamp(zoom, 1.0 / 64, 64.0);
    if (zoom == zoom_) return;
    zoom_ = zoom;
    reduced_ = QImage();
    resizeToZoom();
    update();
}

void ImageView::resizeToZoom() {
    const auto scaled = [this](int n) {
        // The result is rounded and kept at least 1, so the widget never collapses: a 100 px wide
        // picture at 1/64 gives lround(1.5625) = 2, and an empty picture still gets 1.
        return std::max(1, static_cast<int>(std::lround(n * zoom_)));
    };
    setFixedSize(scaled(std::max(1, picture_.width())), scaled(std::max(1, picture_.height())));
}

QPoint ImageView::imagePoint(QPointF widgetPoint) const {
    // floor rather than truncation keeps points left of or above the picture negative: at zoom 4,
    // x = -1 gives pixel -1, not 0.
    return {static_cast<int>(std::floor(widgetPoint.x() / zoom_)),
            static_cast<int>(std::floor(widgetPoint.y() / zoom_))};
}

QPointF ImageView::widgetPoint(double x, double y) const {
    // The half pixel puts each pixel's centre in the middle of its block: pixel 3 at zoom 4 lies
    // at widget x 14.
    return {(x + 0.5) * zoom_, (y + 0.5) * zoom_};
}

void ImageView::setOrderOverlay(std::shared_ptr<const fringel::OrderTable> table,
                                std::optional<std::size_t> selected) {
    orders_ = std::move(table);
    selected_ = selected;
    overlay_ = orders_ ? fringel::orderOverlay(*orders_, selected) : fringel::OrderOverlay{};
    // The widest label decides which labels keep clear of each other; it changes with the
    // overlay, not with each repaint.
    const QFontMetrics metrics(font());
    widestLabel_ = 0;
    for (const fringel::OverlayLabel& label : overlay_.labels)
        widestLabel_ =
            std::max(widestLabel_, metrics.horizontalAdvance(QString::fromStdString(label.text)));
    update();
}

void ImageView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    paintPicture(p, event->rect());
    if (orders_) paintOrders(p, event->rect());
}

void ImageView::paintOrders(QPainter& p, const QRect& exposed) {
    const auto color = [](fringel::Rgb c) { return QColor(c.r, c.g, c.b); };
    p.setBrush(Qt::NoBrush);
    for (const fringel::OverlayCircle& c : overlay_.circles) {
        const QPointF centre = widgetPoint(c.cx, c.cy);
        const double r = c.r * zoom_;
        const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
        // The exposed rect is widened by 2 px, so a ring whose box only touches the edge still has
        // its stroke drawn.
        if (!box.intersects(QRectF(exposed).adjusted(-2, -2, 2, 2))) continue;
        QPen pen(color(fringel::overlayColor(c.style)));
        // A cosmetic pen keeps the ring 1 or 3 screen pixels wide at any zoom.
        pen.setCosmetic(true);
        pen.setWidth(c.style == fringel::OverlayStyle::Selected ? 3 : 1);
        p.setPen(pen);
        p.drawEllipse(box);
    }
    // Labels at the widget's font size, as many as keep clear of each other at this zoom.
    const QFontMetrics metrics(font());
    // widestLabel_ / zoom_ is the widest label's width in image pixels (60 px at zoom 0.5 is 120),
    // the measure labelStride works from.
    const double stride = fringel::labelStride(*orders_, widestLabel_ / zoom_);
    for (const fringel::OverlayLabel& label : overlay_.labels) {
        // The selected row's label is drawn even when labelShown would leave it out.
        if (selected_ != label.row && !fringel::labelShown(label, stride)) continue;
        const QString text = QString::fromStdString(label.text);
        const QPointF at = widgetPoint(label.x, label.y);
        const int width = metrics.horizontalAdvance(text);
        // The box hangs below the label point, centred on it, with 2 px of padding on either side
        // of the text.
        const QRectF box(at.x() - width / 2.0 - 2, at.y(), width + 4, metrics.height());
        if (!box.intersects(QRectF(exposed))) continue;
        // Alpha 160 of 255 darkens the picture behind the text so it can be read on light and dark
        // parts alike.
        p.fillRect(box, QColor(0, 0, 0, 160));
        p.setPen(color(fringel::overlayLabelColor(label.flagged)));
        p.drawText(box, Qt::AlignCenter, text);
    }
}

void ImageView::paintPicture(QPainter& p, const QRect& exposed) {
    fringel::Bitmap scratch;
    // The whole picture is wrapped or converted on each repaint; only the drawing below depends on
    // the exposed part.
    const QImage image = displayImage(picture_, scratch);
    if (image.isNull()) {
        p.fillRect(exposed, palette().window());
        return;
    }
    // At 1:1, widget and image coordinates coincide, so the exposed rect serves as both target and
    // source.
    if (zoom_ == 1) {
        p.drawImage(exposed.topLeft(), image, exposed);
        return;
    }
    if (zoom_ < 1) {
        // Reduced once per picture and zoom: block means by the whole factor (across the
        // cores, without aliasing), then a small smooth scale to the exact size. Each repaint
        // copies the exposed part.
        if (reduced_.size() != size()) {
            fringel::Bitmap blockScratch;
            const fringel::Bitmap blocks =
                fringel::reduceByBlocks(picture_, static_cast<int>(std::floor(1 / zoom_)));
            const QImage wrapped = displayImage(blocks, blockScratch);
            // The copy owns its pixels: `blocks` goes away at the end of this block, and Qt
            // returns the image itself when it already has the size.
            reduced_ = wrapped.size() == size() ? wrapped.copy()
                                                : wrapped.scaled(size(), Qt::IgnoreAspectRatio,
                                                                 Qt::SmoothTransformation);
        }
        p.drawImage(exposed.topLeft(), reduced_, exposed);
        return;
    }
    // Enlarged: the image pixels under the exposed part, each drawn as a block.
    const int left = static_cast<int>(std::floor(exposed.left() / zoom_));
    const int top = static_cast<int>(std::floor(exposed.top() / zoom_));
    const int right =
        std::min(image.width(), static_cast<int>(std::ceil((exposed.right() + 1) / zoom_)));
    const int bottom =
        std::min(image.height(), static_cast<int>(std::ceil((exposed.bottom() + 1) / zoom_)));
    // Nothing is drawn when the exposed part lies wholly beyond the picture.
    if (right <= left || bottom <= top) return;
    const QRect source(left, top, right - left, bottom - top);
    const QRectF target(left * zoom_, top * zoom_, source.width() * zoom_, source.height() * zoom_);
    // With smoothing off, each pixel is drawn as a hard-edged block.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, image, source);
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && spaceHeld_)) {
        // Global coordinates stay fixed if the widget moves under the pointer while the view pans.
        panFrom_ = event->globalPosition();
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    const QPoint pixel = imagePoint(event->position());
    emit mousePressed(pixel.x(), pixel.y(), event->button());
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
    if (panFrom_) {
        const QPointF now = event->globalPosition();
        // panFrom_ moves on with each event, so each panned signal carries only the step since the
        // previous move.
        emit panned((now - *panFrom_).toPoint());
        panFrom_ = now;
        return;
    }
    const QPoint pixel = imagePoint(event->position());
    emit mouseMoved(pixel.x(), pixel.y());
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (panFrom_) {
        panFrom_.reset();
        // If Space is still held after the drag, the open hand shows that another drag will pan.
        setCursor(spaceHeld_ ? Qt::OpenHandCursor : Qt::CrossCursor);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ImageView::keyPressEvent(QKeyEvent* event) {
    // Auto-repeats are passed on, so only the first press of a held Space switches to pan mode.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        spaceHeld_ = true;
        setCursor(Qt::OpenHandCursor);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ImageView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        spaceHeld_ = false;
        // Releasing Space during a drag keeps the closed hand; the drag goes on until the button
        // is released.
        if (!panFrom_) setCursor(Qt::CrossCursor);
        return;
    }
    QWidget::keyReleaseEvent(event);
}
