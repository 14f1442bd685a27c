/*
 * Charts an order table's rows as error-bar candles, clean and flagged rows in two series, and
 * reports hovers and clicks in terms of table rows. shown_ maps a candle's place to its table row
 * and sets_ holds the candle at the same index; each candle also carries its row in a property.
 * setTable rebuilds all of this, and setSelectedRow restyles one candle while remembering its own
 * pen and brush so it can be restored.
 */
#include "orders_chart.h"

#include "base/uncertain_text.h"
#include "photometry/order_overlay.h"
#include "widgets/ratio_chart.h"

#include <QCandlestickSeries>
#include <QCandlestickSet>
#include <QChart>
#include <QPen>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace {

// The row a candle stands for travels in its timestamp (its place along the axis) and in
// this property.
constexpr const char* kRowProperty = "orderRow";

// The selected candle's fill and 3 px outline colour.
constexpr QColor kMarkedColor{30, 60, 220};

} // namespace

// A row is charted when its ratio is finite and above 0, and either its sigma is 0 or the ratio
// exceeds twice the sigma: ratio 0.5 with sigma 0.3 is hidden (0.5 < 0.6), with sigma 0.2 it is
// shown.
bool fringel::shownInChart(const OrderRow& row) {
    // The zero order has no sigma of its own ratio: it is 1 by definition.
    return std::isfinite(row.ratio) && row.ratio > 0 &&
           (row.ratioSigma == 0 || row.ratio > 2 * row.ratioSigma);
}

OrdersChart::OrdersChart(QWidget* parent) : QChartView(parent) {
    setObjectName("OrdersChart");
    setRenderHint(QPainter::Antialiasing, false);
    chart()->legend()->hide();
    chart()->setMargins(QMargins(2, 2, 2, 2));
    // Low enough that the bottom dock can leave a 640 px screen mostly to the documents.
    setMinimumSize(320, 120);
}

void OrdersChart::setTable(std::shared_ptr<const fringel::OrderTable> table) {
    table_ = std::move(table);
    // The index maps and the marked candle are reset with the chart, so no pointer to an old
    // candle remains; a null table leaves the chart empty.
    shown_.clear();
    sets_.clear();
    marked_ = nullptr;
    QChart* c = chart();
    clearChart(c);
    if (!table_) return;
    auto* clean = errorBarSeries("orders", QColor(0, 150, 0));
    auto* flagged = errorBarSeries("flagged orders", QColor(230, 130, 0));
    double low = 0, high = 0;
    for (std::size_t r = 0; r < table_->rows.size(); ++r) {
        const fringel::OrderRow& row = table_->rows[r];
        if (!fringel::shownInChart(row)) continue;
        QCandlestickSet* set =
            errorBar(row.ratio, row.ratioSigma, static_cast<double>(shown_.size()));
        set->setProperty(kRowProperty, static_cast<qulonglong>(r));
        (row.flags ? flagged : clean)->append(set);
        const double bottom = errorBarBottom(row.ratio, row.ratioSigma);
        // `low` is taken from the first shown candle rather than kept at its start of 0, so the
        // range can begin above 0.
        low = shown_.empty() ? bottom : std::min(low, bottom);
        high = std::max(high, row.ratio + row.ratioSigma);
        shown_.push_back(r);
        sets_.push_back(set);
    }
    c->addSeries(clean);
    c->addSeries(flagged);
    addRatioAxes(c, "detected order (from (0,0) outwards)", static_cast<double>(shown_.size()), low,
                 high, {clean, flagged});
    for (auto* series : {clean, flagged}) {
        connect(series, &QCandlestickSeries::hovered, this, &OrdersChart::onHovered);
        // A click passes on the table row stored in the candle, not the candle's place.
        connect(series, &QCandlestickSeries::clicked, this, [this](QCandlestickSet* set) {
            emit orderClicked(set->property(kRowProperty).toULongLong());
        });
    }
}

void OrdersChart::onHovered(bool inside, QCandlestickSet* set) {
    if (!inside || !table_) {
        QToolTip::hideText();
        return;
    }
    const std::size_t r = set->property(kRowProperty).toULongLong();
    // A row index past the table's end shows no tooltip.
    if (r >= table_->rows.size()) return;
    const fringel::OrderRow& row = table_->rows[r];
    QString text = QString::fromStdString(fringel::orderLabel(row.m, row.n)) + ": E / E(0,0) = " +
                   QString::fromStdString(fringel::formatPlusMinus(row.ratio, row.ratioSigma));
    for (const std::string& flag : fringel::orderFlagNames(row.flags))
        text += "\n" + QString::fromStdString(flag);
    QToolTip::showText(QCursor::pos(), text, this);
}

void OrdersChart::setSelectedRow(std::optional<std::size_t> row) {
    // The previous candle gets its remembered look back before another is marked; a row that is
    // not charted, or none, leaves nothing marked.
    if (marked_) {
        marked_->setPen(markedPen_); // back to its own look
        marked_->setBrush(markedBrush_);
        marked_ = nullptr;
    }
    if (!row) return;
    const auto at = std::find(shown_.begin(), shown_.end(), *row);
    if (at == shown_.end()) return;
    marked_ = sets_[static_cast<std::size_t>(at - shown_.begin())];
    markedPen_ = marked_->pen();
    markedBrush_ = marked_->brush();
    marked_->setPen(QPen(kMarkedColor, 3));
    marked_->setBrush(kMarkedColor);
}

std::optional<std::size_t> OrdersChart::markedRow() const {
    // Finds the marked candle's index in sets_ and returns the table row at that index; with
    // nothing marked no candle matches and the result is nullopt.
    for (std::size_t k = 0; k < sets_.size(); ++k)
        if (sets_[k] == marked_) return shown_[k];
    return std::nullopt;
}
