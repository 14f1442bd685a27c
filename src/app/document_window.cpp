#include "document_window.h"

#include "base/number_text.h"
#include "image/canvas.h"
#include "image_view.h"
#include "window_services.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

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
}

bool DocumentWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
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
