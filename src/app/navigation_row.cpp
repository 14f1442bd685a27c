/*
 * Drives the layer bar, the 1-based layer number box, the animation and the frame-rate controls.
 * The bar holds the 0-based layer and re-emits every move as layerChosen; the number box and the
 * frame-rate box feed their values back into the bar and the arrows. Animation runs inside
 * toggleAnimation as a loop that keeps handling events, so a second click on the same button stops
 * it. The frame-rate box and arrows mirror each other.
 */
#include "navigation_row.h"

#include "base/number_text.h"
#include "document/image_document.h"
#include "document_window.h"
#include "widgets/form_helpers.h"
#include "widgets/up_down.h"
#include "window_services.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QPushButton>
#include <QTimer>

namespace {

// Waits without freezing the window: events keep flowing while the time passes.
void waitWithEvents(int milliseconds) {
    // The loop ends when the single-shot timer fires; until then clicks, such as on "Stop", are
    // handled, so toggleAnimation can re-enter and clear `animating` during the wait.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

NavigationRow::NavigationRow(WindowServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
    setObjectName("Panel4");
    setFixedHeight(51);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setSpacing(2);
    layerBar_ = hScrollBar(this, "SBimages", 0, 0, 0);
    layerNumberBox_ = lineEdit(this, "EImages", "0");
    layerNumberBox_->setFixedWidth(40);
    animateButton_ = named(new QPushButton("Animate", this), "AnimBtn");
    loopCheck_ = named(new QCheckBox("Loop", this), "AnimCB");
    frameRateBox_ = lineEdit(this, "FPSEdit", "0");
    frameRateBox_->setFixedWidth(30);
    frameRateArrows_ = named(new UpDown(this), "FPSUpDown");
    // The arrows' position is the frame rate: runAnimation waits 1000 / position ms per layer, so
    // 25 gives 40 ms.
    frameRateArrows_->setRange(1, 25);
    frameRateArrows_->setPosition(1);
    grid->addWidget(layerBar_, 0, 0, 1, 4);
    grid->addWidget(layerNumberBox_, 0, 4);
    grid->addWidget(animateButton_, 1, 0);
    grid->addWidget(loopCheck_, 1, 1);
    grid->addWidget(frameRateBox_, 1, 2);
    grid->addWidget(frameRateArrows_, 1, 3);
    grid->addWidget(label(this, "fps"), 1, 4);
    setAttribute(Qt::WA_OpaquePaintEvent, false);

    // Every change of the bar's value, whether from setLayer, the number box or the animation,
    // reaches layerChosen.
    connect(layerBar_, &QScrollBar::valueChanged, this, &NavigationRow::layerChosen);
    runOnSignal(services_, layerNumberBox_, &QLineEdit::textChanged, this,
                &NavigationRow::onLayerNumberTyped);
    runOnSignal(services_, animateButton_, &QPushButton::clicked, this,
                &NavigationRow::toggleAnimation);
    runOnSignal(services_, frameRateArrows_, &UpDown::clicked, this,
                &NavigationRow::onFrameRateArrow);
    runOnSignal(services_, frameRateBox_, &QLineEdit::textChanged, this,
                &NavigationRow::onFrameRateTyped);
}

int NavigationRow::layer() const {
    return layerBar_->value();
}

void NavigationRow::setLayer(int layer) {
    layerBar_->setValue(layer);
}

void NavigationRow::setLayerMaximum(int maximum) {
    layerBar_->setMaximum(maximum);
}

void NavigationRow::showLayerNumber() {
    layerNumberBox_->setText(QString::number(layerBar_->value() + 1));
}

void NavigationRow::showDocument(const fringel::DocumentDisplay& display) {
    // A document without layers leaves the bar as it was; with 5 layers the range becomes 0..4 and
    // the box shows the current layer plus 1.
    if (display.layerCount() <= 0) return;
    layerBar_->setMaximum(display.layerCount() - 1);
    layerBar_->setValue(display.currentLayer());
    showLayerNumber();
}

void NavigationRow::enableControls(bool on) {
    for (QWidget* c :
         std::initializer_list<QWidget*>{animateButton_, frameRateArrows_, frameRateBox_, layerBar_,
                                         layerNumberBox_, loopCheck_})
        c->setEnabled(on);
}

void NavigationRow::onLayerNumberTyped() {
    const DocumentWindow* window = services_.activeDocumentWindow();
    if (!window) return;
    const int n = checkedIntOrZero(layerNumberBox_);
    // The box counts from 1: typing 3 moves the bar to 2; a number outside 1..layerCount leaves
    // the bar where it is.
    if (n > 0 && n <= window->display().layerCount()) layerBar_->setValue(n - 1);
}

void NavigationRow::toggleAnimation() {
    DocumentWindow* window = services_.activeDocumentWindow();
    if (!window) return;
    fringel::DocumentDisplay& display = window->display();
    // A busy document refuses to start. "Stop" is shown before runAnimation because that call
    // returns only when the animation ends; the next click arrives through the loop's event
    // handling and takes the other branch.
    if (!display.animating()) {
        if (refusedWhileBusy(services_, window->document(), "animate it")) return;
        animateButton_->setText("Stop");
        display.setAnimating(true);
        runAnimation(*window);
    } else {
        display.setAnimating(false);
        animateButton_->setText("Animate");
    }
}

void NavigationRow::runAnimation(DocumentWindow& window) {
    // The window and its document stay alive while the loop holds the document: closing the
    // window is deferred until the loop has ended, and closing clears `animating`, which ends
    // the loop at its next check. Holding it does not make it busy, so "Auto Calculate"
    // measures every layer shown.
    fringel::ImageDocument::HoldScope hold(window.document());
    fringel::DocumentDisplay& d = window.display();
    do {
        // Past the last layer the animation wraps to 0 when "Loop" is checked and ends otherwise;
        // with 3 layers it shows 0, 1, 2 and then finds currentLayer at 3.
        if (d.currentLayer() >= d.layerCount()) {
            if (loopCheck_->isChecked()) {
                d.setCurrentLayer(0);
            } else {
                d.setAnimating(false);
                animateButton_->setText("Animate");
                break;
            }
        }
        layerBar_->setValue(d.currentLayer());
        // currentLayer is advanced right after the bar shows it, so during the wait it is one
        // ahead of the shown layer.
        d.setCurrentLayer(d.currentLayer() + 1);
        QCoreApplication::processEvents();
        // Integer division: 3 fps waits 333 ms.
        waitWithEvents(1000 / frameRateArrows_->position());
        QCoreApplication::processEvents();
    } while (d.animating());
    // Whichever way the loop ended, the display's current layer goes back to 0.
    d.setCurrentLayer(0);
    if (!d.animating()) animateButton_->setText("Animate");
}

void NavigationRow::onFrameRateArrow() {
    // Setting the box text fires onFrameRateTyped, which sets the same position back on the
    // arrows.
    frameRateBox_->setText(QString::number(frameRateArrows_->position()));
}

void NavigationRow::onFrameRateTyped() {
    // Text that is not an integer leaves the arrows' position unchanged.
    if (auto fps = fringel::checkedInt(frameRateBox_->text().toStdString()))
        frameRateArrows_->setPosition(*fps);
}
