// "Measure All Orders": every diffraction order of the current layer at once, drawn over the
// picture and listed with its chart in the orders panel.
#include "base/background.h"
#include "base/refusal.h"
#include "document_window.h"
#include "main_window.h"
#include "orders_panel.h"

void MainWindow::onMeasureAllOrders() {
    DocumentWindow* child = activeDocumentFor("measure its orders");
    if (!child) return;
    fringel::ImageDocument& doc = child->document();
    const std::int32_t layer = child->display().currentLayer();
    const fringel::Plane* layerValues =
        child->display().bufferView() ? nullptr : doc.layerValues(layer);
    if (!layerValues) {
        showRefusal(*this, {"Measure All Orders works on a connected or merged layer: connect or "
                            "merge the series first"});
        return;
    }
    fringel::ImageDocument::BusyScope busy(doc);
    const fringel::Plane& values = *layerValues;
    const fringel::PixelErrors* errors = doc.pixelErrorsOf(layer);
    std::optional<fringel::Refusable<fringel::OrderTable>> measured;
    // Large layers take a moment: the window stays alive meanwhile.
    fringel::runWithEvents(host(),
                           [&] { measured.emplace(fringel::measureOrders(values, errors, {})); });
    fringel::Refusable<fringel::OrderTable>& table = *measured;
    if (!table) {
        showRefusal(*this, {"No lattice of orders on layer " + std::to_string(layer) + ": " +
                            table.refusal().message});
        return;
    }
    const QString source = child->windowTitle() + ", layer " + QString::number(layer);
    logLine(QString("Measured %1 orders on %2").arg(table->rows.size()).arg(source));
    child->setOrders(std::make_shared<const fringel::OrderTable>(std::move(*table)), source);
    if (activeDocument() != child) return;
    ordersPanel_->setTable(child->orders(), source);
    child->showOrders(ordersPanel_->overlayShown());
}
