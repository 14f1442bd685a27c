#include "widgets/ratio_chart.h"

#include <QCandlestickSeries>
#include <QCandlestickSet>
#include <QChart>
#include <QFont>
#include <QLogValueAxis>
#include <QPen>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

double niceStep(double rough) {
    if (!(rough > 1)) return 1;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= rough) return m * power;
    return 10 * power;
}

void clearChart(QChart* chart) {
    chart->removeAllSeries();
    // Removed series are deleted by the chart; removed axes come back to the caller.
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
}

QCandlestickSeries* errorBarSeries(const QString& name, QColor color) {
    auto* series = new QCandlestickSeries;
    series->setName(name);
    series->setIncreasingColor(color);
    series->setDecreasingColor(color);
    // The whiskers and caps in the series' colour, thick enough to see beside other points.
    series->setPen(QPen(color, 1.5));
    series->setBodyWidth(0.5);
    series->setCapsVisible(true);
    series->setCapsWidth(0.6);
    series->setMinimumColumnWidth(3);
    series->setMaximumColumnWidth(10);
    return series;
}

double errorBarBottom(double value, double sigma) {
    return std::max(value - sigma, value / 100);
}

QCandlestickSet* errorBar(double value, double sigma, double place) {
    return new QCandlestickSet(value, value + sigma, errorBarBottom(value, sigma), value, place);
}

void addRatioAxes(QChart* chart, const QString& xTitle, double places, double low, double high,
                  std::initializer_list<QAbstractSeries*> series) {
    auto* x = new QValueAxis;
    x->setTitleText(xTitle);
    x->setLabelFormat("%d");
    x->setRange(-1, std::max(1.0, places));
    // Ticks on whole, round places (0, 10, 20 ...), not wherever the range divides.
    x->setTickType(QValueAxis::TicksDynamic);
    x->setTickAnchor(0);
    x->setTickInterval(niceStep(std::max(1.0, places) / 6));
    auto* y = new QLogValueAxis;
    y->setTitleText("energy / E(0,0)");
    // A label every decade, or every second one over many decades, so that a chart a few rows
    // high still has room for each label.
    const bool manyDecades = high > 0 && low > 0 && std::log10(high / low) + 0.6 > 4;
    y->setBase(manyDecades ? 100 : 10);
    y->setLabelFormat("%.0e");
    if (high > 0 && low > 0) y->setRange(low / 2, high * 2);
    // Small print: the labels keep their digits in a chart a few rows high.
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(x), static_cast<QAbstractAxis*>(y)}) {
        QFont font = axis->labelsFont();
        font.setPointSizeF(std::max(6.0, font.pointSizeF() * 0.8));
        axis->setLabelsFont(font);
        axis->setTitleFont(font);
    }
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : series) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
}
