// Small handlers of the "Energy Calc." tab that keep its boxes in step with each other and
// with the active document.
#include "base/number_text.h"
#include "energy/measurement_record.h"
#include "tmdi_child.h"
#include "tmf.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <cmath>

// Connects the tab's controls to the handlers below.
void TMF::connectEnergyTab() {
    onSignal(Ecor, &QLineEdit::textChanged, &TMF::EcorChange);
    onSignal(scroolCut, &QScrollBar::valueChanged, &TMF::scroolCutChange);
    onSignal(ScrollBar2, &QScrollBar::valueChanged, &TMF::ScrollBar2Change);
    onSignal(BitBtn1, &QPushButton::clicked, &TMF::BitBtn1Click);
}

// Text that fails the integer check leaves the radius box unchanged.
void TMF::EcorChange() {
    const auto r = fringel::checkedInt(Ecor->text().toStdString());
    if (!r) return;
    ERcor->setText(QString::number(fringel::outerRadiusFor(*r)));
}

// With no active document only the box follows the scroll bar.
void TMF::scroolCutChange() {
    editCut->setText(QString::number(scroolCut->value()));
    if (TMDIChild* child = activeDocument()) child->document().fineTuning = scroolCut->value();
}

void TMF::ScrollBar2Change() {
    // Shows a tenth of the position (25 shows as 2.5), but the document's cutLevel gets the raw
    // 25.
    Edit3->setText(QString::fromStdString(fringel::formatGeneral(ScrollBar2->value() * 0.1)));
    if (TMDIChild* child = activeDocument()) child->document().cutLevel = ScrollBar2->value();
}
