// OrdersChart: the energies of the measured orders relative to the zero order, one per order
// in the table's order (the zero order first, then outwards), on a logarithmic scale with
// their error bars (ratio ± sigma as a candle's whiskers). Flagged orders are drawn in orange.
// Orders without a positive ratio have no place on the scale and are left out. Hovering an
// order names it, (m, n) with its ratio; clicking it selects it; the selected order is drawn
// thick in blue.
#pragma once

#include "photometry/order_table.h"

#include <QBrush>
#include <QChartView>
#include <QPen>
#include <memory>
#include <optional>
#include <vector>

class QCandlestickSet;

namespace fringel {
// Whether the chart shows the order: a finite ratio more than two sigma above 0.
bool shownInChart(const OrderRow& row);
} // namespace fringel

class OrdersChart : public QChartView {
    Q_OBJECT
public:
    explicit OrdersChart(QWidget* parent);

    void setTable(std::shared_ptr<const fringel::OrderTable> table);
    // The table rows the chart shows, in its order.
    const std::vector<std::size_t>& shownRows() const { return shown_; }
    // Marks the order of table row `row` (nothing when it is not shown, or no row).
    void setSelectedRow(std::optional<std::size_t> row);
    // The table row marked, if the chart shows it.
    std::optional<std::size_t> markedRow() const;

signals:
    void orderClicked(std::size_t row);

private:
    void onHovered(bool inside, QCandlestickSet* set);

    std::shared_ptr<const fringel::OrderTable> table_;
    std::vector<std::size_t> shown_;
    std::vector<QCandlestickSet*> sets_; // the candle of each shown row
    QCandlestickSet* marked_ = nullptr;
    QPen markedPen_; // how the marked candle looked before
    QBrush markedBrush_;
};
