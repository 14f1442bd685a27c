// The control groups, and what the main window shows when a document window becomes active
// or goes away.
#include "base/number_text.h"
#include "colour_bar.h"
#include "connecting_panel.h"
#include "disabled_reason.h"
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
#include <QTabWidget>
#include <algorithm>

namespace {

// Why a group is off, from what the active document holds (null: there is none).
QString whyNoExposures(const DocumentWindow* child, const char* work) {
    // A null child means no document is open at all; otherwise the document exists but has nothing
    // to work on. The verb fills %1, so "connect" gives "... to connect it".
    if (!child) return QString("Open a series first (File > Open) to %1 it").arg(work);
    return QString("This document holds no exposures waiting to be connected: open a series, or "
                   "add one (File > Add > Images As Layer), to %1 it")
        .arg(work);
}

// The same two cases as above, for groups that need a connected layer rather than a waiting
// series.
QString whyNoLayer(const DocumentWindow* child) {
    if (!child) return "Open a series or a project first (File > Open)";
    return "Connect the series first (Connecting tab): measuring and saving work on a connected "
           "layer";
}

} // namespace

// Turning on passes an empty reason; only turning off builds one, from the document active at that
// moment.
void MainWindow::enableConnecting(bool on) {
    connectingPanel_->enableControls(on);
    const QString why = on ? QString() : whyNoExposures(activeDocument(), "connect");
    explainTab(toolTabs_, connectingPanel_, on, why);
}

// The reason reaches the tab, the panel's child found by the object name "MeasureAllOrders" and
// two actions.
void MainWindow::enableMeasurement(bool on) {
    energyPanel_->enableControls(on);
    const QString why = on ? QString() : whyNoLayer(activeDocument());
    explainTab(toolTabs_, energyPanel_, on, why);
    explainState(energyPanel_->findChild<QWidget*>("MeasureAllOrders"), on, why);
    for (QAction* action : {horizontalLineAction_, maxValuesAction_})
        explainState(action, on, why);
    horizontalLineAction_->setEnabled(on);
    addMenu_->menuAction()->setEnabled(on);
    maxValuesAction_->setEnabled(on);
    // When measuring is off, the Project menu is hidden rather than greyed out.
    projectMenu_->menuAction()->setVisible(on);
    const DocumentWindow* doc = on ? activeDocument() : nullptr;
    // Off makes doc null, so the action goes off as well. On needs an active document with at
    // least one layer, so an empty document keeps Delete Last Layer disabled.
    deleteLastLayerAction_->setEnabled(on && doc && doc->display().layerCount() >= 1);
}

// Built like enableConnecting, with "filter" as the verb in the reason.
void MainWindow::enableFilters(bool on) {
    filtersPanel_->enableControls(on);
    explainTab(toolTabs_, filtersPanel_, on,
               on ? QString() : whyNoExposures(activeDocument(), "filter"));
}

// Only four of the six actions carry the reason; savePictureAction_ and exportFitsAction_ get the
// state alone.
void MainWindow::enableSaving(bool on) {
    const QString why = on ? QString() : whyNoLayer(activeDocument());
    for (QAction* action : {saveAction_, exportFloatTiffAction_, saveMenuAction_, saveAsAction_})
        explainState(action, on, why);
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

// A buffer view (a series not yet connected) turns connecting and filters on and measuring off; a
// connected view does the reverse. Navigation follows animation, and merging needs the file names
// the document was read from.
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
    // Zoom text and picture key last, so they read the newly active window.
    showZoom(&child);
    showPictureKey(&child);
}

// The key shows only for a connected view outside photo mode; in any other case values stays null
// and the bar is cleared.
void MainWindow::showPictureKey(const DocumentWindow* child) {
    const fringel::Plane* values = nullptr;
    const fringel::PixelErrors* errors = nullptr;
    std::int32_t layer = 0;
    if (child && !child->display().bufferView() && !child->document().photoMode()) {
        layer = child->display().currentLayer();
        values = child->document().layerValues(layer);
        errors = child->document().pixelErrorsOf(layer);
    }
    // When values is non-null, child was non-null too, so the second test never dereferences a
    // null child.
    if (!values || layer >= child->document().bitmaps().length()) {
        keyWindow_ = nullptr;
        colourBar_->showScale(std::nullopt, {});
        colourBar_->showFlagLegend(false);
        return;
    }
    // Read back once per picture shown: a pass over the layer, not one per mark drawn.
    const std::uint64_t generation = child->display().pictureGeneration();
    // The scale is recomputed only for a new window or a new picture generation; otherwise the
    // cached keyScale_ is reused.
    if (child != keyWindow_ || generation != keyGeneration_) {
        keyWindow_ = child;
        keyGeneration_ = generation;
        keyScale_ = fringel::displayScaleOf(*values, *child->document().bitmaps()[layer]);
    }
    // The "adu/s" unit and the flag legend both need pixel errors; the legend also needs flagged
    // pixels to be marked.
    colourBar_->showScale(keyScale_, errors ? "adu/s" : "");
    colourBar_->showFlagLegend(errors && child->display().markFlagged());
}

// The zoom factor is shown as a percentage with formatGeneral's precision 3: 0.5 reads "Zoom 50
// %", plus " (fitted)" when the view fits its window. No window clears the label.
void MainWindow::showZoom(const DocumentWindow* child) {
    zoomLabel_->setText(
        child ? "Zoom " +
                    QString::fromStdString(fringel::formatGeneral(child->view()->zoom() * 100, 3)) +
                    " %" + (child->view()->fitted() ? " (fitted)" : "")
              : QString());
}

// The same reason text is passed whether merging is turned on or off.
void MainWindow::enableMerging(bool on) {
    connectingPanel_->enableMerge(on);
    explainState(mergeAction_, on,
                 "The merge reads a series' files again: open an exposure series first");
    mergeAction_->setEnabled(on);
    mergeDialog_->enableMerge(on);
}

// These zoom actions were added to the main window, so disabling them also stops their keys.
void MainWindow::enableViewCommands(bool on) {
    imageControlMenu_->menuAction()->setVisible(on);
    for (QAction* action : {fitAction_, actualSizeAction_, zoomInAction_, zoomOutAction_})
        action->setEnabled(on);
}

// Every group goes off and the zoom label and key are cleared, as with no window open.
void MainWindow::showNoDocument() {
    enableConnecting(false);
    enableFilters(false);
    enableMeasurement(false);
    enableSaving(false);
    enableNavigation(false);
    enableViewCommands(false);
    enableMerging(false);
    showZoom(nullptr);
    showPictureKey(nullptr);
}

// The dying window may still be the active one, so it is excluded before another window's state is
// shown.
void MainWindow::onDocumentDestroyed(DocumentWindow* gone) {
    if (gone == keyWindow_) keyWindow_ = nullptr; // another window may come to its address
    DocumentWindow* active = activeDocument();
    if (active && active != gone) {
        documentActivated(*active);
        return;
    }
    ordersPanel_->setTable(nullptr, {});
    showNoDocument();
    // The hint returns with the last window (minimised windows stay documents).
    const QList<DocumentWindow*> left = documents();
    // The hint shows when no window is left other than the one going away, including when the list
    // is empty.
    startHint_->setVisible(std::all_of(left.begin(), left.end(),
                                       [gone](const DocumentWindow* d) { return d == gone; }));
}
