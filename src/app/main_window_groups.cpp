// The control groups, and what the main window shows when a document window becomes active
// or goes away.
#include "base/number_text.h"
#include "connecting_panel.h"
#include "document_window.h"
#include "energy_panel.h"
#include "filters_panel.h"
#include "main_window.h"
#include "merge_dialog.h"
#include "navigation_row.h"
#include "orders_panel.h"
#include "zoomable_view.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

void MainWindow::enableConnecting(bool on) {
    connectingPanel_->enableControls(on);
}

void MainWindow::enableMeasurement(bool on) {
    energyPanel_->enableControls(on);
    horizontalLineAction_->setEnabled(on);
    addMenu_->menuAction()->setEnabled(on);
    maxValuesAction_->setEnabled(on);
    projectMenu_->menuAction()->setVisible(on);
    const DocumentWindow* doc = on ? activeDocument() : nullptr;
    deleteLastLayerAction_->setEnabled(on && doc && doc->display().layerCount() >= 1);
}

void MainWindow::enableFilters(bool on) {
    filtersPanel_->enableControls(on);
}

void MainWindow::enableSaving(bool on) {
    saveAction_->setEnabled(on);
    savePictureAction_->setEnabled(on);
    exportFloatTiffAction_->setEnabled(on);
    exportFitsAction_->setEnabled(on);
    saveMenuAction_->setEnabled(on);
    saveAsAction_->setEnabled(on);
}

void MainWindow::enableNavigation(bool on) {
    navigationRow_->enableControls(on);
    previousLayerAction_->setEnabled(on);
    nextLayerAction_->setEnabled(on);
}

void MainWindow::documentActivated(DocumentWindow& child) {
    const fringel::ImageDocument& d = child.document();
    const fringel::DocumentDisplay& display = child.display();
    energyPanel_->showDocument(child.settings());
    connectingPanel_->showDocument(child);
    enableConnecting(display.bufferView());
    enableFilters(display.bufferView());
    enableMeasurement(!display.bufferView());
    enableSaving(d.canSave());
    enableNavigation(display.animating());
    navigationRow_->showDocument(display);
    enableViewCommands(true);
    enableMerging(!d.fileNames().empty());
    // The orders panel follows the active document; each window keeps its own orders.
    if (ordersPanel_->table() != child.orders())
        ordersPanel_->setTable(child.orders(), child.ordersSource());
    showZoom(&child);
}

void MainWindow::showZoom(const DocumentWindow* child) {
    zoomLabel_->setText(
        child ? "Zoom " +
                    QString::fromStdString(fringel::formatGeneral(child->view()->zoom() * 100, 3)) +
                    " %" + (child->view()->fitted() ? " (fitted)" : "")
              : QString());
}

void MainWindow::enableMerging(bool on) {
    connectingPanel_->enableMerge(on);
    mergeAction_->setEnabled(on);
    mergeDialog_->enableMerge(on);
}

void MainWindow::enableViewCommands(bool on) {
    imageControlMenu_->menuAction()->setVisible(on);
    for (QAction* action : {fitAction_, actualSizeAction_, zoomInAction_, zoomOutAction_})
        action->setEnabled(on);
}

void MainWindow::showNoDocument() {
    enableConnecting(false);
    enableFilters(false);
    enableMeasurement(false);
    enableSaving(false);
    enableNavigation(false);
    enableViewCommands(false);
    enableMerging(false);
    showZoom(nullptr);
}

void MainWindow::onDocumentDestroyed(DocumentWindow* gone) {
    DocumentWindow* active = activeDocument();
    if (active && active != gone) {
        documentActivated(*active);
        return;
    }
    ordersPanel_->setTable(nullptr, {});
    showNoDocument();
}
