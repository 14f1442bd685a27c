// The "Project" menu's layer commands and the "(0,0) MAX Value" button.
#include "base/number_text.h"
#include "document/layer_commands.h"
#include "document_window.h"
#include "main_window.h"
#include "max_values_dialog.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

// Binds the three layer commands to their handlers.
void MainWindow::connectLayerCommands() {
    onSignal(GetHorizontalLine1, &QAction::triggered, &MainWindow::GetHorizontalLine1Click);
    onSignal(DelateLastLayer1, &QAction::triggered, &MainWindow::DelateLastLayer1Click);
    onSignal(MFmaxValue00, &QAction::triggered, &MainWindow::MFmaxValue00Click);
}

void MainWindow::GetHorizontalLine1Click() {
    DocumentWindow* child = activeDocument();
    if (!child || refusedWhileBusy(child->document(), "export the line")) return;
    const int y0 = fringel::checkedInt(ey->text().toStdString()).value_or(0);
    fringel::writeHorizontalLine(host(), child->document(), y0, reportFolder.toStdString());
}

void MainWindow::DelateLastLayer1Click() {
    DocumentWindow* child = activeDocument();
    if (!child) return;
    fringel::ImageDocument& doc = child->document();
    if (refusedWhileBusy(doc, "delete the layer")) return;
    // When nothing is deleted, the layer scroll bar is left alone; otherwise its range and
    // position move to the new current layer.
    if (!fringel::deleteLastLayer(doc)) return;
    SBimages->setMaximum(doc.currentLayer);
    SBimages->setValue(doc.currentLayer);
}

void MainWindow::MFmaxValue00Click() {
    DocumentWindow* child = activeDocument();
    // Only a connected view (not a buffer view) opens the dialog.
    if (!child || child->document().bufferView) return;
    MVF->E_EnV->setText(EnOut->text());
    MVF->E_DV->setText(DiodeOut->text());
    MVF->BtnOK->setFocus();
    // The dialog is modal: this call returns only once it closes.
    MVF->exec();
}
