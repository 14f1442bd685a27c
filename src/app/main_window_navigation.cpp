// Layer navigation and animation: the scroll bar, the layer number box, Image Left/Right,
// and the animation that shows the layers one after another.
#include "base/number_text.h"
#include "document_window.h"
#include "main_window.h"
#include "widgets/up_down.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace {

// The integer in a text box that passes the numeric check, else 0.
int checkedIntOrZero(const QLineEdit* edit) {
    return fringel::checkedInt(edit->text().toStdString()).value_or(0);
}

// Waits without freezing the window: events keep flowing while the time passes.
void waitWithEvents(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

void MainWindow::connectNavigation() {
    onSignal(SBimages, &QScrollBar::valueChanged, &MainWindow::SBimagesChange);
    onSignal(EImages, &QLineEdit::textChanged, &MainWindow::EImagesChange);
    onSignal(Left1, &QAction::triggered, &MainWindow::Left1Click);
    onSignal(ImageRight1, &QAction::triggered, &MainWindow::ImageRight1Click);
    onSignal(AnimBtn, &QPushButton::clicked, &MainWindow::AnimBtnClick);
    onSignal(FPSUpDown, &UpDown::clicked, &MainWindow::FPSUpDownClick);
    onSignal(FPSEdit, &QLineEdit::textChanged, &MainWindow::FPSEditChange);
}

void MainWindow::SBimagesChange() {
    DocumentWindow* child = activeDocument();
    if (!child) return;
    fringel::ImageDocument& d = child->document();
    if (d.busy()) {
        // Work on this document still runs: show the layer the bar points at once it has ended.
        runWhenFree(child, layerChangeQueued_, &MainWindow::SBimagesChange);
        return;
    }
    const int x = checkedIntOrZero(ex);
    const int y = checkedIntOrZero(ey);
    const int p = SBimages->value();
    if (p < 0 || p >= d.layerCount) return;

    d.currentLayer = p;
    EImages->setText(QString::number(p + 1));
    d.showBitmap(d.bufferView ? *d.bufferBitmaps[p] : *d.bitmaps[p]);
    QPointer<DocumentWindow> alive(child);
    QCoreApplication::processEvents();
    if (!alive) return;
    // Exposures of an unconnected series hold no float values to measure.
    const bool measurable = !d.bufferView && p < d.planes.length();
    if (autoCalc->isChecked() && x != 0 && y != 0 && measurable) {
        runMeasurement();
        logLine(QString("E(%1) = %2").arg(p).arg(EnOut->text()));
    }
}

void MainWindow::EImagesChange() {
    DocumentWindow* child = activeDocument();
    if (!child) return;
    const int n = checkedIntOrZero(EImages);
    if (n > 0 && n <= child->document().layerCount) SBimages->setValue(n - 1);
}

void MainWindow::Left1Click() {
    SBimages->setValue(SBimages->value() - 1);
}

void MainWindow::ImageRight1Click() {
    SBimages->setValue(SBimages->value() + 1);
}

void MainWindow::AnimBtnClick() {
    DocumentWindow* child = activeDocument();
    if (!child) return;
    fringel::ImageDocument& d = child->document();
    if (!d.animating) {
        if (refusedWhileBusy(d, "animate it")) return;
        AnimBtn->setText("Stop");
        d.animating = true;
        runAnimation(child);
    } else {
        d.animating = false;
        AnimBtn->setText("Animate");
    }
}

void MainWindow::runAnimation(DocumentWindow* child) {
    // The document stays alive while the loop holds it: closing its window is deferred until
    // the loop has ended, and closing clears `animating`, which ends the loop at its next check.
    // Holding it does not make it busy, so "Auto Calculate" measures every layer shown.
    fringel::ImageDocument& d = child->document();
    fringel::ImageDocument::HoldScope hold(d);
    do {
        if (d.currentLayer >= d.layerCount) {
            if (AnimCB->isChecked()) {
                d.currentLayer = 0;
            } else {
                d.animating = false;
                AnimBtn->setText("Animate");
                break;
            }
        }
        SBimages->setValue(d.currentLayer);
        ++d.currentLayer;
        QCoreApplication::processEvents();
        waitWithEvents(1000 / FPSUpDown->position());
        QCoreApplication::processEvents();
    } while (d.animating);
    d.currentLayer = 0;
    if (!d.animating) AnimBtn->setText("Animate");
}

void MainWindow::FPSUpDownClick() {
    FPSEdit->setText(QString::number(FPSUpDown->position()));
}

void MainWindow::FPSEditChange() {
    if (auto fps = fringel::checkedInt(FPSEdit->text().toStdString())) FPSUpDown->setPosition(*fps);
}
