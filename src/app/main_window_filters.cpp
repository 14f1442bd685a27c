// The "Filters" tab: the median filter applied to the current exposure, its radius preview,
// and the switch that filters every exposure when connecting.
#include "base/number_text.h"
#include "document_window.h"
#include "filters/median.h"
#include "image_view.h"
#include "main_window.h"
#include "widgets/spin_edit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

void MainWindow::connectFiltersTab() {
    onSignal(BMedApply, &QPushButton::clicked, &MainWindow::BMedApplyClick);
    onSignal(CBMedFiltrerAuto, &QCheckBox::clicked, &MainWindow::CBMedFiltrerAutoClick);
    onSignal(CSpinEdit1, &SpinEdit::changed, &MainWindow::CSpinEdit1Change);
}

void MainWindow::BMedApplyClick() {
    DocumentWindow* child = activeDocument();
    if (!child) return;
    fringel::ImageDocument& doc = child->document();
    if (refusedWhileBusy(doc, "apply the filter")) return;
    fringel::ImageDocument::BusyScope busy(doc);
    const int radius = fringel::parseInt(CSpinEdit1->text().toStdString());
    const fringel::BitmapRef exposure = doc.bufferBitmaps[doc.currentLayer];
    const fringel::Bitmap filtered = fringel::applyMedian(
        host(), *exposure, radius, static_cast<fringel::ColorOrder>(CBColorOrder->currentIndex()));
    // Only the view shows the result; the exposure itself stays as it was.
    doc.showBitmap(filtered);
    ToolButton12->setEnabled(true);
}

void MainWindow::CBMedFiltrerAutoClick() {
    BMedApply->setEnabled(!CBMedFiltrerAuto->isChecked());
}

void MainWindow::CSpinEdit1Change() {
    DocumentWindow* child = activeDocument();
    if (!child) return;
    fringel::ImageDocument& doc = child->document();
    if (doc.currentLayer < 0 || doc.currentLayer >= doc.bufferBitmaps.length()) return;
    if (doc.busy()) {
        // A filter still runs on this document: show the newest radius once it has finished.
        runWhenFree(child, previewQueued_, &MainWindow::CSpinEdit1Change);
        return;
    }
    fringel::ImageDocument::BusyScope busy(doc);
    const fringel::BitmapRef exposure = doc.bufferBitmaps[doc.currentLayer];
    const fringel::Bitmap preview =
        fringel::previewMedian(host(), *exposure, CSpinEdit1->value(),
                               static_cast<fringel::ColorOrder>(CBColorOrder->currentIndex()),
                               Image2->width(), Image2->height());
    Image2->setPixmap(QPixmap::fromImage(copyToQImage(preview)));
}
