#include "orders_chart.h"

#include "base/number_text.h"
#include "photometry/order_overlay.h"

#include <QCandlestickSeries>
#include <QCandlestickSet>
#include <QChart>
#include <QLogValueAxis>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// The row a candle stands for travels in its timestamp (its place along the axis) and in
// this property.
constexpr const char* kRowProperty = "orderRow";

QString onScreen(double v) {
    return QString::fromStdString(fringel::formatGeneral(v, 6));
}

} // namespace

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
    setMinimumSize(320, 180);
}

void OrdersChart::setTable(std::shared_ptr<const fringel::OrderTable> table) {
    table_ = std::move(table);
    shown_.clear();
    QChart* c = chart();
    c->removeAllSeries();
    // Removed series are deleted by the chart; removed axes come back to us.
    for (QAbstractAxis* axis : c->axes()) {
        c->removeAxis(axis);
        delete axis;
    }
    if (!table_) return;
    auto* clean = new QCandlestickSeries;
    auto* flagged = new QCandlestickSeries;
    clean->setName("orders");
    flagged->setName("flagged orders");
    clean->setIncreasingColor(QColor(0, 150, 0));
    clean->setDecreasingColor(QColor(0, 150, 0));
    flagged->setIncreasingColor(QColor(230, 130, 0));
    flagged->setDecreasingColor(QColor(230, 130, 0));
    for (auto* series : {clean, flagged}) {
        series->setBodyWidth(0.3);
        series->setCapsVisible(true);
        series->setMaximumColumnWidth(8);
    }
    double low = 0, high = 0;
    for (std::size_t r = 0; r < table_->rows.size(); ++r) {
        const fringel::OrderRow& row = table_->rows[r];
        if (!fringel::shownInChart(row)) continue;
        // The lower whisker stops at a hundredth of the value where sigma reaches below zero.
        const double top = row.ratio + row.ratioSigma;
        const double bottom = std::max(row.ratio - row.ratioSigma, row.ratio / 100);
        const auto place = static_cast<double>(shown_.size());
        auto* set = new QCandlestickSet(row.ratio, top, bottom, row.ratio, place);
        set->setProperty(kRowProperty, static_cast<qulonglong>(r));
        (row.flags ? flagged : clean)->append(set);
        low = shown_.empty() ? bottom : std::min(low, bottom);
        high = std::max(high, top);
        shown_.push_back(r);
    }
    c->addSeries(clean);
    c->addSeries(flagged);
    auto* x = new QValueAxis;
    x->setTitleText("detected order (from (0,0) outwards)");
    x->setLabelFormat("%d");
    x->setRange(-1, std::max<double>(1, static_cast<double>(shown_.size())));
    auto* y = new QLogValueAxis;
    y->setTitleText("energy / E(0,0)");
    y->setBase(10);
    y->setLabelFormat("%.0e");
    if (high > 0) y->setRange(low / 2, high * 2);
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);
    for (auto* series : {clean, flagged}) {
        series->attachAxis(x);
        series->attachAxis(y);
        connect(series, &QCandlestickSeries::hovered, this, &OrdersChart::onHovered);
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
    if (r >= table_->rows.size()) return;
    const fringel::OrderRow& row = table_->rows[r];
    QString text = QString::fromStdString(fringel::orderLabel(row.m, row.n)) + ": " +
                   onScreen(row.ratio) + " ± " + onScreen(row.ratioSigma);
    for (const std::string& flag : fringel::orderFlagNames(row.flags))
        text += "\n" + QString::fromStdString(flag);
    QToolTip::showText(QCursor::pos(), text, this);
}
