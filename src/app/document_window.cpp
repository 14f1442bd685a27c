/*
 * Holds one image document in an MDI sub-window. The constructor builds the document from the
 * services' core host, a display over that document, and a zoomable view. The view's image widget
 * forwards pointer presses and moves, each run through the services' guard, to pickStartPoint and
 * showValueAt. The display calls back through pictureChanged, which refreshes the view, signals
 * the change and carries out a fit that sizeForPictureAndFit left pending. Closing goes through
 * event: while the document is held, the close is ignored and retried every 20 ms through
 * closeWhenFree; otherwise the services may veto it, and the document's close runs before the
 * sub-window's own handling.
 */
#include "document_window.h"

#include "base/number_text.h"
#include "base/uncertain_text.h"
#include "image/canvas.h"
#include "image_view.h"
#include "window_services.h"
#include "zoomable_view.h"

#include <QEvent>
#include <QMdiArea>
#include <QTimer>

// display_ is initialised from *doc_, so it must stay declared after doc_; otherwise it would be
// built over a document that does not exist yet.
DocumentWindow::DocumentWindow(WindowServices& services)
    : services_(services), doc_(std::make_unique<fringel::ImageDocument>(services.coreHost())),
      display_(*doc_) {
    setObjectName("MDIChild");
    setAttribute(Qt::WA_DeleteOnClose);
    view_ = new ZoomableView(display_.picture(), this);
    image_ = view_->image();
    setWidget(view_);
    // Registers this window as the display's DocumentView, so the display's changes arrive in
    // pictureChanged; the destructor removes the registration first.
    display_.setView(this);
    connect(image_, &ImageView::mousePressed, this,
            [this](int x, int y) { services_.runGuarded([=, this] { pickStartPoint(x, y); }); });
    connect(image_, &ImageView::mouseMoved, this,
            [this](int x, int y) { services_.runGuarded([=, this] { showValueAt(x, y); }); });
}

void DocumentWindow::setOrders(std::shared_ptr<const fringel::OrderTable> orders,
                               const QString& source) {
    orders_ = std::move(orders);
    ordersSource_ = source;
}

void DocumentWindow::showOrders(bool shown, std::optional<std::size_t> selected) {
    // A hidden overlay passes nullptr, so the image drops the table whatever `selected` is.
    image_->setOrderOverlay(shown ? orders_ : nullptr, selected);
    // The view scrolls only for a selected index inside the table: with 3 rows, a selection of 5
    // draws the overlay but leaves the view where it is.
    if (shown && orders_ && selected && *selected < orders_->rows.size()) {
        const fringel::OrderRow& row = orders_->rows[*selected];
        view_->centreOn(row.x, row.y);
    }
}

void DocumentWindow::pickStartPoint(int x, int y) {
    emit startPointPicked(x, y);
    fringel::Bitmap& picture = display_.picture();
    // The red cross needs colour, so a picture in another format is replaced by its Bgr24 copy
    // before drawing.
    if (picture.format() != fringel::PixelFormat::Bgr24) picture = fringel::toBgr24(picture);
    fringel::Canvas canvas(picture);
    canvas.setPenColor({255, 0, 0});
    // Two strokes through the click point, 10 pixels to each side: from (x, y−10) to (x, y+10),
    // then from (x−10, y) to (x+10, y).
    canvas.moveTo(x, y - 10);
    canvas.lineTo(x, y + 10);
    canvas.moveTo(x - 10, y);
    canvas.lineTo(x + 10, y);
    display_.pictureChanged();
}

void DocumentWindow::showValueAt(int x, int y) {
    const fringel::ImageDocument& d = *doc_;
    // While work runs, the layers may still be filling in on other threads.
    if (d.planes().empty() || !d.loaded() || d.busy()) return;
    // Over exposures that have no float layer under them (another size, or more exposures
    // than layers) there is nothing to read out.
    const fringel::Plane* values = d.layerValues(display_.currentLayer());
    if (!values) return;
    const fringel::Plane& plane = *values;
    // A point off the plane gives no read-out; x equal to the width is already one column too far.
    if (x < 0 || y < 0 || x >= plane.width() || y >= plane.height()) return;
    const float value = plane.at(x, y);
    QString text = QString("[%1,%2] = ").arg(x).arg(y);
    if (const fringel::PixelErrors* errors = d.pixelErrorsOf(display_.currentLayer())) {
        // A merged value is in sensor units per second, shown to its sigma's two digits.
        const float flag = errors->flags.at(x, y);
        text += QString("%1 adu/s (%2)")
                    .arg(QString::fromStdString(
                        fringel::formatPlusMinus(value, errors->sigma.at(x, y))))
                    .arg(static_cast<int>(errors->count.at(x, y)));
        const unsigned bits = fringel::pixelFlags(flag);
        // Only the first of the defective, saturated and no-signal flags is named, in that order.
        // A rejected sample is reported alongside any of them.
        if (bits & fringel::kDefective)
            text += "  hot: a hot or stuck pixel, no light; left out of every sum";
        else if (bits & fringel::kSaturatedEverywhere)
            text += "  saturated in every exposure: a lower bound";
        else if (bits & fringel::kNoSignal)
            text += "  below the noise floor in every exposure: not detected (below value + 3σ)";
        if (bits & fringel::kSampleRejected) text += "  one outlying sample left out";
    } else {
        text += QString::fromStdString(fringel::formatMeasured(value));
    }
    emit valueShown(text);
}

// Detaches from the display before anything else, so the display no longer calls into a window
// that is being destroyed.
DocumentWindow::~DocumentWindow() {
    display_.setView(nullptr);
    emit destroying(this);
}

void DocumentWindow::pictureChanged() {
    view_->pictureChanged();
    emit shownPictureChanged();
    // The flag is cleared before fitting, so a pending fit happens once, and only when a non-empty
    // picture has arrived.
    if (fitPending_ && !image_->pictureSize().isEmpty()) {
        fitPending_ = false;
        view_->fitToWindow();
    }
}

void DocumentWindow::sizeForPicture(int width, int height) {
    // The document area beside the right panel.
    const QWidget* area = mdiArea();
    // Example: with an area 800 pixels high, a 760-pixel-high picture exceeds 800 − 50 and the
    // window is maximised.
    if (area && (area->height() - 50 < height || area->width() < width)) {
        showMaximized();
        return;
    }
    showNormal();
    // The frame is what the window adds around its viewport, so the viewport ends up exactly width
    // × height.
    const QSize frame = size() - view_->viewport()->size();
    resize(QSize(width, height) + frame);
}

void DocumentWindow::sizeForPictureAndFit(int width, int height) {
    sizeForPicture(width, height);
    // A new picture opens whole: fitted to the window (1:1 when the window took its size), as
    // soon as it is shown.
    fitPending_ = true;
    // When the picture is already present, the fit runs now instead of waiting for the next
    // pictureChanged.
    if (!image_->pictureSize().isEmpty()) pictureChanged();
}

void DocumentWindow::closeWhenFree() {
    if (doc_->held()) {
        QTimer::singleShot(20, this, [this] { closeWhenFree(); });
        return;
    }
    close();
}

bool DocumentWindow::event(QEvent* event) {
    if (event->type() != QEvent::Close) return QMdiSubWindow::event(event);
    // closePending_ ensures that repeated close requests while the document is held start only one
    // retry timer.
    if (doc_->held()) {
        // A loop still works on this document: end its animation and close once it has let go.
        display_.setAnimating(false);
        event->ignore();
        if (!closePending_) {
            closePending_ = true;
            QTimer::singleShot(20, this, [this] { closeWhenFree(); });
        }
        return true;
    }
    closePending_ = false;
    // The services may refuse the close, for example to keep unsaved work; the window then stays
    // open and nothing is closed.
    if (!services_.mayCloseWindow(*this)) {
        event->ignore();
        return true;
    }
    services_.runGuarded([this] {
        display_.setAnimating(false);
        doc_->close();
    });
    return QMdiSubWindow::event(event);
}
