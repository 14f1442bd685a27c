#include "widgets/ratio_chart.h"

#include <QCandlestickSeries>
#include <QCandlestickSet>
#include <QChart>
#include <QLogValueAxis>
#include <QValueAxis>
#include <algorithm>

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
    series->setBodyWidth(0.3);
    series->setCapsVisible(true);
    series->setMaximumColumnWidth(8);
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
    auto* y = new QLogValueAxis;
    y->setTitleText("energy / E(0,0)");
    y->setBase(10);
    y->setLabelFormat("%.0e");
    if (high > 0 && low > 0) y->setRange(low / 2, high * 2);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : series) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
}
