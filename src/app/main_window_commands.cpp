// The commands on the active document that need more than one panel: connecting, measuring,
// the median filter, showing a chosen layer, and the "Project" menu's layer commands.
#include "base/number_text.h"
#include "base/uncertain_text.h"
#include "connect/series_connector.h"
#include "connecting_panel.h"
#include "document/layer_commands.h"
#include "document_window.h"
#include "energy_panel.h"
#include "filters/median.h"
#include "filters_panel.h"
#include "image_view.h"
#include "main_window.h"
#include "max_values_dialog.h"
#include "merge_dialog.h"
#include "navigation_row.h"
#include "orders_panel.h"
#include "qt_text_painter.h"
#include "radiance/document_merge.h"
#include "results_panel.h"
#include "zoomable_view.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPointer>
#include <QTabWidget>
#include <QTime>
#include <QTimer>

// Most handlers are connected through onSignal, so they run inside runCommand and any error they
// raise ends in a message box. The lambdas for the sample and the order overlay are the
// exceptions: the sample lambda calls runCommand itself, and the overlay lambdas call the document
// directly.
void MainWindow::connectHandlers() {
    onSignal(openAction_, &QAction::triggered, &MainWindow::onOpen);
    onSignal(trapeziumAction_, &QAction::triggered, &MainWindow::onTrapezium);
    onSignal(addImagesAction_, &QAction::triggered, &MainWindow::onAddImages);
    // The menu's Save and Save As do what the tool button does: a dead Ctrl+S helps nobody.
    onSignal(saveAction_, &QAction::triggered, &MainWindow::onSave);
    onSignal(saveMenuAction_, &QAction::triggered, &MainWindow::onSave);
    onSignal(saveAsAction_, &QAction::triggered, &MainWindow::onSave);
    onSignal(savePictureAction_, &QAction::triggered, &MainWindow::onSavePicture);
    onSignal(exportFloatTiffAction_, &QAction::triggered, &MainWindow::onExportFloatTiff);
    // openSample returns a bool and so cannot be an onSignal handler; the lambda wraps it in
    // runCommand and drops the result.
    connect(openSampleAction_, &QAction::triggered, this,
            [this] { runCommand([this] { openSample(); }); });
    onSignal(horizontalLineAction_, &QAction::triggered, &MainWindow::onHorizontalLine);
    onSignal(deleteLastLayerAction_, &QAction::triggered, &MainWindow::onDeleteLastLayer);
    onSignal(maxValuesAction_, &QAction::triggered, &MainWindow::onMaxValues);

    onSignal(navigationRow_, &NavigationRow::layerChosen, &MainWindow::onLayerChosen);
    onSignal(previousLayerAction_, &QAction::triggered, &MainWindow::showPreviousLayer);
    onSignal(nextLayerAction_, &QAction::triggered, &MainWindow::showNextLayer);
    // The view commands go straight to the active document's view, without runCommand and without
    // a busy check; with no document open they do nothing.
    connect(fitAction_, &QAction::triggered, this, [this] {
        if (DocumentWindow* child = activeDocument()) child->view()->fitToWindow();
    });
    connect(actualSizeAction_, &QAction::triggered, this, [this] {
        if (DocumentWindow* child = activeDocument()) child->view()->showActualSize();
    });
    connect(zoomInAction_, &QAction::triggered, this, [this] {
        if (DocumentWindow* child = activeDocument()) child->view()->zoomInStep();
    });
    connect(zoomOutAction_, &QAction::triggered, this, [this] {
        if (DocumentWindow* child = activeDocument()) child->view()->zoomOutStep();
    });
    onSignal(energyPanel_, &EnergyPanel::findClicked, &MainWindow::onFind);
    onSignal(energyPanel_, &EnergyPanel::measureAllClicked, &MainWindow::onMeasureAllOrders);
    // The selection is drawn only when the table the panel holds is the active document's own
    // orders table, so a panel still listing another document's orders draws nothing on this one.
    connect(ordersPanel_, &OrdersPanel::orderSelected, this,
            [this](std::optional<std::size_t> row) {
                if (DocumentWindow* child = activeDocument())
                    if (child->orders() == ordersPanel_->table())
                        child->showOrders(ordersPanel_->overlayShown(), row);
            });
    connect(ordersPanel_, &OrdersPanel::overlayToggled, this, [this](bool shown) {
        if (DocumentWindow* child = activeDocument())
            if (child->orders() == ordersPanel_->table())
                child->showOrders(shown, ordersPanel_->selectedOrder());
    });
    onSignal(connectingPanel_, &ConnectingPanel::connectClicked, &MainWindow::onConnect);
    onSignal(connectingPanel_, &ConnectingPanel::mergeClicked, &MainWindow::onMergeSettings);
    onSignal(mergeAction_, &QAction::triggered, &MainWindow::onMergeSettings);
    onSignal(mergeDialog_, &MergeDialog::mergeClicked, &MainWindow::onMergeWithErrorBars);
    onSignal(exportFitsAction_, &QAction::triggered, &MainWindow::onExportFits);
    // The switch applies to every open document, not only the active one. A document is redrawn
    // only when it shows its own layers rather than the buffer and its current layer is a valid
    // index into its bitmaps; a buffer view keeps its picture until it is next drawn.
    connect(markFlaggedAction_, &QAction::toggled, this, [this](bool on) {
        for (DocumentWindow* child : documents()) {
            const fringel::ImageDocument& doc = child->document();
            fringel::DocumentDisplay& display = child->display();
            display.setMarkFlagged(on);
            const std::int32_t layer = display.currentLayer();
            if (!display.bufferView() && layer >= 0 && layer < doc.bitmaps().length())
                display.showBitmap(*doc.bitmaps()[layer]);
        }
    });
    onSignal(filtersPanel_, &FiltersPanel::applyClicked, &MainWindow::onApplyMedian);
    onSignal(filtersPanel_, &FiltersPanel::radiusChanged, &MainWindow::onMedianRadiusChanged);

    // qobject_cast yields null for a sub-window that is not a DocumentWindow, or for the null
    // window sent when none is active; nothing runs then.
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        if (auto* child = qobject_cast<DocumentWindow*>(window))
            runCommand([this, child] { documentActivated(*child); });
    });
}

// This handler uses activeDocument, not activeDocumentFor, so it does not wait for running work.
// The settings come from the connecting tab, the filter tab's median choice and radius, and the
// document's own time index.
void MainWindow::onConnect() {
    DocumentWindow* child = activeDocument();
    if (!child) return;
    fringel::ConnectSettings settings = connectingPanel_->settings();
    settings.medianInCalculations = filtersPanel_->filterWhenConnecting();
    settings.medianRadius = filtersPanel_->radius();
    settings.timeIndex = child->settings().timeIndex;

    const auto outcome = fringel::SeriesConnector(host()).connect(child->document(), settings);
    if (outcome.refused()) {
        showRefusal(*this, outcome.refusal());
        return;
    }
    fringel::DocumentDisplay& display = child->display();
    // The new layer is shown on the document itself before the activity check, so an inactive
    // document still ends up displaying it.
    display.showLayer(outcome->layer);
    // The user may have switched to another document meanwhile; its controls stay as they
    // are, and this document's state reaches them when it is activated again.
    if (activeDocument() != child) return;
    // A photo outcome leaves measurement off and the tab unchanged; only a measurable layer
    // switches them on.
    if (!outcome->photo) {
        enableMeasurement(true);
        toolTabs_->setCurrentWidget(energyPanel_);
    }
    // The bar's maximum becomes the new layer's index; for example, a third layer at index 2 makes
    // the bar span 0 to 2 and selects 2.
    navigationRow_->setLayerMaximum(display.currentLayer());
    navigationRow_->setLayer(display.currentLayer());
    enableConnecting(false);
    enableFilters(false);
    enableSaving(true);
}

// The BusyScope marks the document busy while the measurement runs. onLayerChosen and
// onMedianRadiusChanged see that and queue themselves through runWhenFree instead of working on
// the document meanwhile.
void MainWindow::onFind() {
    DocumentWindow* child = activeDocumentFor("measure again");
    if (!child) return;
    fringel::ImageDocument& doc = child->document();
    fringel::ImageDocument::BusyScope busy(doc);
    fringel::MeasurementInput input = energyPanel_->settings();
    input.reportFolder = reportFolder.toStdString();
    // The layer is read before the measurement so that the results row names the layer that was
    // measured.
    const std::int32_t layer = child->display().currentLayer();
    const auto result = fringel::runMeasurement(doc, child->display(), child->settings(), input,
                                                energyPanel_->view(), paintText, measureText);
    // "Auto Calculate" goes on with the next layer after a refusal.
    if (result.refused()) {
        showRefusal(*this, result.refusal());
        return;
    }
    // The row is stamped with the wall-clock time, such as "14:05:09".
    const std::string time = QTime::currentTime().toString("hh:mm:ss").toStdString();
    resultsPanel_->append(
        fringel::resultRow(child->windowTitle().toStdString(), layer, *result, time));
}

// The filter works on a buffer exposure, so the current layer must index bufferBitmaps. For
// example, with three exposures, layer 3 is refused.
void MainWindow::onApplyMedian() {
    DocumentWindow* child = activeDocumentFor("apply the filter");
    if (!child) return;
    fringel::ImageDocument& doc = child->document();
    const std::int32_t step = child->display().currentLayer();
    if (step < 0 || step >= doc.bufferBitmaps().length()) {
        showRefusal(*this, {"There is no exposure to filter here: open a series first"});
        return;
    }
    fringel::ImageDocument::BusyScope busy(doc);
    const int radius = filtersPanel_->typedRadius();
    const fringel::BitmapRef exposure = doc.bufferBitmaps()[step];
    const fringel::Bitmap filtered =
        fringel::applyMedian(host(), *exposure, radius, connectingPanel_->colorOrder());
    // Only the view shows the result; the exposure itself stays as it was.
    child->display().showBitmap(filtered);
    // The view now shows a picture that exists nowhere else; enabling "Save Active BMP" lets it be
    // kept.
    savePictureAction_->setEnabled(true);
}

// Unlike Apply, this handler returns silently when there is no exposure. It draws into the preview
// label at that label's current size.
void MainWindow::onMedianRadiusChanged() {
    DocumentWindow* child = activeDocument();
    if (!child) return;
    fringel::ImageDocument& doc = child->document();
    const std::int32_t step = child->display().currentLayer();
    if (step < 0 || step >= doc.bufferBitmaps().length()) return;
    // previewQueued_ keeps the wait to one pending run. Several radius changes during one filter
    // therefore lead to a single preview, and that preview reads the radius current when it runs.
    if (doc.busy()) {
        // A filter still runs on this document: show the newest radius once it has finished.
        runWhenFree(child, previewQueued_, &MainWindow::onMedianRadiusChanged);
        return;
    }
    fringel::ImageDocument::BusyScope busy(doc);
    const fringel::BitmapRef exposure = doc.bufferBitmaps()[step];
    const fringel::Bitmap preview = fringel::previewMedian(
        host(), *exposure, filtersPanel_->radius(), connectingPanel_->colorOrder(),
        previewImage_->width(), previewImage_->height());
    previewImage_->setPixmap(QPixmap::fromImage(copyToQImage(preview)));
    previewPanel_->show();
}

void MainWindow::onLayerChosen() {
    DocumentWindow* child = activeDocument();
    if (!child) return;
    // The start point is read here, before processEvents. The layer index must lie inside the
    // display's layer count.
    fringel::ImageDocument& d = child->document();
    if (d.busy()) {
        // Work on this document still runs: show the layer the bar points at once it has ended.
        runWhenFree(child, layerChangeQueued_, &MainWindow::onLayerChosen);
        return;
    }
    const int x = energyPanel_->startX();
    const int y = energyPanel_->startY();
    const int p = navigationRow_->layer();
    fringel::DocumentDisplay& display = child->display();
    if (p < 0 || p >= display.layerCount()) return;

    display.setCurrentLayer(p);
    navigationRow_->showLayerNumber();
    // Which set is shown follows the display's buffer view flag: exposures from bufferBitmaps, or
    // layers from bitmaps.
    display.showBitmap(display.bufferView() ? *d.bufferBitmaps()[p] : *d.bitmaps()[p]);
    QPointer<DocumentWindow> alive(child);
    // Pending events are processed so that the new picture can be drawn before an automatic
    // measurement. The window may be closed during this, and the QPointer catches that.
    QCoreApplication::processEvents();
    if (!alive) return;
    // Exposures of an unconnected series hold no float values to measure.
    const bool measurable = !display.bufferView() && p < d.planes().length();
    // Automatic measurement needs both start coordinates to be non-zero; a start point with x or y
    // equal to 0 never triggers it.
    if (energyPanel_->autoCalculate() && x != 0 && y != 0 && measurable) {
        onFind();
        // For example, the line logged for layer 3 is "E(3) = " followed by the energy text.
        logLine(QString("E(%1) = %2").arg(p).arg(energyPanel_->energyText()));
    }
}

// No bound is checked here; setLayer receives layer() - 1 even when the bar is at 0.
void MainWindow::showPreviousLayer() {
    navigationRow_->setLayer(navigationRow_->layer() - 1);
}

void MainWindow::showNextLayer() {
    navigationRow_->setLayer(navigationRow_->layer() + 1);
}

void MainWindow::onHorizontalLine() {
    DocumentWindow* child = activeDocumentFor("export the line");
    if (!child) return;
    const int y0 = energyPanel_->startY();
    // writeHorizontalLine returns a refusal only when it cannot write; an empty result means the
    // line was written.
    if (const auto refusal =
            fringel::writeHorizontalLine(host(), child->document(), child->display().currentLayer(),
                                         y0, reportFolder.toStdString()))
        showRefusal(*this, *refusal);
}

// Nothing changes when deleteLastLayer returns false. Otherwise the settings are given the number
// of planes left, and the view moves to the new last layer; for example, 5 planes become 4 and
// layer 3 is shown.
void MainWindow::onDeleteLastLayer() {
    DocumentWindow* child = activeDocumentFor("delete the layer");
    if (!child) return;
    fringel::ImageDocument& doc = child->document();
    if (!fringel::deleteLastLayer(doc)) return;
    fringel::forgetMeasuredLayers(child->settings(),
                                  static_cast<std::int32_t>(doc.planes().length()));
    fringel::DocumentDisplay& display = child->display();
    display.setCurrentLayer(static_cast<std::int32_t>(doc.planes().length() - 1));
    display.showBitmap(*doc.bitmaps()[display.currentLayer()]);
    navigationRow_->setLayerMaximum(display.currentLayer());
    navigationRow_->setLayer(display.currentLayer());
}

// The dialog is not offered while the buffer is shown. It opens filled with the document's last
// measured energy and diode reading.
void MainWindow::onMaxValues() {
    DocumentWindow* child = activeDocument();
    if (!child || child->display().bufferView()) return;
    // The last measured values, as numbers a box can take back.
    const fringel::DocumentSettings& s = child->settings();
    maxValuesDialog_->ask(QString::fromStdString(fringel::formatMeasured(s.energy)),
                          QString::fromStdString(fringel::formatMeasured(s.diodeReading)));
}

void MainWindow::onMergeSettings() {
    // The size is fitted before the dialog is shown, and the dialog is placed after showing, when
    // its frame size is known. A dialog that is already open is only raised, so a place the user
    // gave it is kept.
    if (!mergeDialog_->isVisible()) {
        mergeDialog_->adjustSize();
        mergeDialog_->show();
        mergeDialog_->move(besideThisWindow(mergeDialog_->frameGeometry().size()));
    }
    mergeDialog_->raise();
    mergeDialog_->activateWindow();
}

// The merge does not check for running work. Its time index comes from the document, as in
// onConnect, and the merged layer is the last bitmap.
void MainWindow::onMergeWithErrorBars() {
    DocumentWindow* child = activeDocument();
    if (!child) return;
    fringel::ImageDocument& doc = child->document();
    fringel::MergeSettings settings = mergeDialog_->settings();
    settings.timeIndex = child->settings().timeIndex;
    const auto outcome = fringel::mergeDocumentSeries(doc, settings);
    if (outcome.refused()) {
        showRefusal(*this, outcome.refusal());
        return;
    }
    fringel::DocumentDisplay& display = child->display();
    display.showLayer(static_cast<std::int32_t>(doc.bitmaps().length() - 1));
    // The report is shown even when another document has become active; only the control groups
    // and the bar wait for this document to be active.
    mergeDialog_->showReport(*outcome, doc.fileNames());
    if (activeDocument() != child) return;
    enableMeasurement(true);
    enableSaving(true);
    navigationRow_->setLayerMaximum(display.currentLayer());
    navigationRow_->setLayer(display.currentLayer());
    toolTabs_->setCurrentWidget(energyPanel_);
}
