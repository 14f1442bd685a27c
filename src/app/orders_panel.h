// OrdersPanel: the dock that shows every order "Measure All Orders" found on a layer: the
// lattice, a sortable table (m, n, x, y, energy, sigma, background, ratio, its sigma, flags,
// with the digits the CSV and JSON files write, a comma for the point), and the chart of the
// ratios. Rows can be copied as tab-separated text and the table exported as CSV; choosing a
// row or a candle selects its order on the picture.
#pragma once

#include "photometry/order_table.h"

#include <QDockWidget>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QTableWidget;
class ChartBox;
class OrdersChart;
class WindowServices;

class OrdersPanel : public QDockWidget {
    Q_OBJECT
public:
    OrdersPanel(WindowServices& services, QWidget* parent);

    // Shows a document's measured orders (null: none) and the panel itself when there are.
    void setTable(std::shared_ptr<const fringel::OrderTable> table, const QString& source);
    const std::shared_ptr<const fringel::OrderTable>& table() const { return table_; }
    // Selects the order in table row `row` (in the table's own order) in the list.
    void selectOrder(std::size_t row);
    std::optional<std::size_t> selectedOrder() const;
    bool overlayShown() const;

    // The selected rows, or all rows when none is selected, as tab-separated text.
    QString copyText() const;
    void copyToClipboard();
    // Writes the whole table as CSV (".csv" added to a name without an extension).
    void saveCsv(const QString& fileName);

signals:
    // The order chosen in the list or the chart (nullopt: none), and the overlay switched.
    void orderSelected(std::optional<std::size_t> row);
    void overlayToggled(bool shown);

private:
    void onSave();
    void onRowChosen();

    WindowServices& services_;
    QLabel* summary_;
    QTableWidget* list_;
    OrdersChart* chart_;
    ChartBox* chartBox_;
    QCheckBox* showOverlay_;
    std::shared_ptr<const fringel::OrderTable> table_;
};
