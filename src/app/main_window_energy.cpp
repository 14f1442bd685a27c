// Small handlers of the "Energy Calc." tab that keep its boxes in step with each other and
// with the active document.
#include "base/number_text.h"
#include "document_window.h"
#include "energy/measurement_record.h"
#include "main_window.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <cmath>

// Wires the tab's inner-radius box, its two scroll bars and the Find button to their handlers;
// BitBtn1Click starts a measurement on the active document.
void MainWindow::connectEnergyTab() {
    onSignal(Ecor, &QLineEdit::textChanged, &MainWindow::EcorChange);
    onSignal(scroolCut, &QScrollBar::valueChanged, &MainWindow::scroolCutChange);
    onSignal(ScrollBar2, &QScrollBar::valueChanged, &MainWindow::ScrollBar2Change);
    onSignal(BitBtn1, &QPushButton::clicked, &MainWindow::BitBtn1Click);
}

// A text that fails the numeric check leaves ERcor as it is; otherwise the outer radius is derived
// from the inner one by outerRadiusFor.
void MainWindow::EcorChange() {
    const auto r = fringel::checkedInt(Ecor->text().toStdString());
    if (!r) return;
    ERcor->setText(QString::number(fringel::outerRadiusFor(*r)));
}

// The box always mirrors the bar, but the value is stored as the document's fineTuning only when a
// document is active.
void MainWindow::scroolCutChange() {
    editCut->setText(QString::number(scroolCut->value()));
    if (DocumentWindow* child = activeDocument()) child->document().fineTuning = scroolCut->value();
}

// The box shows a tenth of the position (37 reads as 3.7), while the document keeps the raw
// position as its cutLevel.
void MainWindow::ScrollBar2Change() {
    Edit3->setText(QString::fromStdString(fringel::formatGeneral(ScrollBar2->value() * 0.1)));
    if (DocumentWindow* child = activeDocument()) child->document().cutLevel = ScrollBar2->value();
}
