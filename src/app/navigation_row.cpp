#include "navigation_row.h"

#include "base/number_text.h"
#include "document/image_document.h"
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

void NavigationRow::showDocument(const fringel::ImageDocument& doc) {
    if (doc.layerCount() <= 0) return;
    layerBar_->setMaximum(doc.layerCount() - 1);
    layerBar_->setValue(doc.currentLayer);
    showLayerNumber();
}

void NavigationRow::enableControls(bool on) {
    for (QWidget* c :
         std::initializer_list<QWidget*>{animateButton_, frameRateArrows_, frameRateBox_, layerBar_,
                                         layerNumberBox_, loopCheck_})
        c->setEnabled(on);
}

void NavigationRow::onLayerNumberTyped() {
    const fringel::ImageDocument* doc = services_.activeDocumentModel();
    if (!doc) return;
    const int n = checkedIntOrZero(layerNumberBox_);
    if (n > 0 && n <= doc->layerCount()) layerBar_->setValue(n - 1);
}

void NavigationRow::toggleAnimation() {
    fringel::ImageDocument* doc = services_.activeDocumentModel();
    if (!doc) return;
    if (!doc->animating) {
        if (refusedWhileBusy(services_, *doc, "animate it")) return;
        animateButton_->setText("Stop");
        doc->animating = true;
        runAnimation(*doc);
    } else {
        doc->animating = false;
        animateButton_->setText("Animate");
    }
}

void NavigationRow::runAnimation(fringel::ImageDocument& d) {
    // The document stays alive while the loop holds it: closing its window is deferred until
    // the loop has ended, and closing clears `animating`, which ends the loop at its next check.
    // Holding it does not make it busy, so "Auto Calculate" measures every layer shown.
    fringel::ImageDocument::HoldScope hold(d);
    do {
        if (d.currentLayer >= d.layerCount()) {
            if (loopCheck_->isChecked()) {
                d.currentLayer = 0;
            } else {
                d.animating = false;
                animateButton_->setText("Animate");
                break;
            }
        }
        layerBar_->setValue(d.currentLayer);
        ++d.currentLayer;
        QCoreApplication::processEvents();
        waitWithEvents(1000 / frameRateArrows_->position());
        QCoreApplication::processEvents();
    } while (d.animating);
    d.currentLayer = 0;
    if (!d.animating) animateButton_->setText("Animate");
}

void NavigationRow::onFrameRateArrow() {
    frameRateBox_->setText(QString::number(frameRateArrows_->position()));
}

void NavigationRow::onFrameRateTyped() {
    if (auto fps = fringel::checkedInt(frameRateBox_->text().toStdString()))
        frameRateArrows_->setPosition(*fps);
}
