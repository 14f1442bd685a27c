// OrdersChart: the energies of the measured orders relative to the zero order, one per order
// in the table's order (the zero order first, then outwards), on a logarithmic scale with
// their error bars (ratio ± sigma as a candle's whiskers). Flagged orders are drawn in orange.
// Orders without a positive ratio have no place on the scale and are left out. Hovering an
// order names it; clicking it selects it.
#pragma once

#include "photometry/order_table.h"

#include <QChartView>
#include <memory>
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

signals:
    void orderClicked(std::size_t row);

private:
    void onHovered(bool inside, QCandlestickSet* set);

    std::shared_ptr<const fringel::OrderTable> table_;
    std::vector<std::size_t> shown_;
};
