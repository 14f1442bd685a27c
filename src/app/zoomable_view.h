// ZoomableView: a picture in a scrolling area that zooms and pans, for the document windows
// and the trapezium window alike.
//
// Ctrl+wheel and +/- zoom about the pointer through the powers of two and the fitting zoom; a
// plain wheel scrolls by 20 pixels a notch; a middle-button (or Space) drag pans. The image
// point under the anchor of a zoom stays where it is while the picture overflows the view;
// a picture smaller than the view is centred in it. A picture fitted to the view stays fitted
// when the view changes its size, until another zoom is chosen.
#pragma once

#include <QScrollArea>

class ImageView;

namespace fringel {
class Bitmap;
}

class ZoomableView : public QScrollArea {
    Q_OBJECT
public:
    ZoomableView(const fringel::Bitmap& picture, QWidget* parent);

    ImageView* image() const { return image_; }
    double zoom() const;
    // The zoom at which the whole picture fits the view.
    double fittingZoom() const;
    // `anchor` is a point of the viewport.
    void zoomTo(double zoom, QPoint anchor);
    void zoomIn(QPoint anchor);
    void zoomOut(QPoint anchor);
    // One step about the pointer when it is over the view, else about the view's centre.
    void zoomInStep() { zoomIn(pointerOrCentre()); }
    void zoomOutStep() { zoomOut(pointerOrCentre()); }
    void fitToWindow();
    bool fitted() const { return fitted_; }
    void showActualSize();
    // Scrolls so that the image point (x, y) lies in the middle of the view where it can.
    void centreOn(double x, double y);
    void scrollDown();
    void scrollUp();
    // The picture was replaced or drawn on.
    void pictureChanged();

signals:
    void zoomChanged(double zoom);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Zooms about `anchor`; `fitted` says whether the zoom follows the view's size from now on.
    void zoomAbout(double zoom, QPoint anchor, bool fitted);
    void panBy(QPoint delta);
    // Where the pointer is over the viewport, or the viewport's centre when it is elsewhere.
    QPoint pointerOrCentre() const;

    ImageView* image_;
    bool fitted_ = false;
};
