// ImageView: shows a document's picture at a zoom and reports pointer events over it in image
// pixels. Above 1:1 pixels are drawn as blocks (nearest neighbour) so each stays visible; below
// 1:1 the picture is reduced smoothly once per picture and zoom. Only the exposed part is drawn,
// so a zoomed large layer repaints quickly. The picture is wrapped as a QImage without a copy
// where the pixel format allows.
#pragma once

#include "photometry/order_overlay.h"

#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>

namespace fringel {
class Bitmap;
}

// A QImage with its own copy of the picture, for labels that keep what they show.
QImage copyToQImage(const fringel::Bitmap& picture);

class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(const fringel::Bitmap& picture, QWidget* parent = nullptr);

    // The picture was replaced or drawn on: resize to it and repaint.
    void pictureChanged();

    double zoom() const { return zoom_; }
    // Shows the picture `zoom` times its size (kept within 1/64 .. 64).
    void setZoom(double zoom);
    QSize pictureSize() const;
    // The image pixel under a point of the widget.
    QPoint imagePoint(QPointF widgetPoint) const;
    // The widget point over a point of the image in pixel units (pixel x spans x - 1/2 to
    // x + 1/2).
    QPointF widgetPoint(double x, double y) const;

    // Draws every measured order's aperture, ring and (m, n) over the picture, the order in
    // row `selected` highlighted; a null table draws nothing. Labels are shown where they keep
    // clear of each other at the zoom.
    void setOrderOverlay(std::shared_ptr<const fringel::OrderTable> table,
                         std::optional<std::size_t> selected = {});
    bool showsOrders() const { return orders_ != nullptr; }
    std::optional<std::size_t> selectedOrder() const { return selected_; }

signals:
    // A press or a move over the picture, in image pixels.
    void mousePressed(int x, int y, Qt::MouseButton button);
    void mouseMoved(int x, int y);
    // A drag with the middle button (or the left one while Space is held) moved by `delta`
    // widget pixels: the view is to be panned.
    void panned(QPoint delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void resizeToZoom();
    void paintPicture(QPainter& p, const QRect& exposed);
    void paintOrders(QPainter& p, const QRect& exposed);

    const fringel::Bitmap& picture_;
    double zoom_ = 1;
    QImage reduced_; // the picture at a zoom below 1:1, made on the first paint after a change
    std::optional<QPointF> panFrom_;
    bool spaceHeld_ = false;
    std::shared_ptr<const fringel::OrderTable> orders_;
    fringel::OrderOverlay overlay_;
    std::optional<std::size_t> selected_;
    int widestLabel_ = 0; // of the overlay's labels, in the widget's font
};
