// What the charts of order ratios share (the orders panel's, the mesh fit's): a chart emptied
// for new data, error bars drawn as candles whose whiskers span value ± sigma, and the axes:
// places of the orders along x, ratios to the zero order on a logarithmic scale.
#pragma once

#include <QColor>
#include <QString>
#include <initializer_list>

class QAbstractSeries;
class QCandlestickSeries;
class QCandlestickSet;
class QChart;

// The step of 1, 2 or 5 times a power of ten (at least 1) at or above `rough`: ticks on round
// places.
double niceStep(double rough);

// Takes every series and axis off the chart and deletes them.
void clearChart(QChart* chart);

// A series of error bars in one colour.
QCandlestickSeries* errorBarSeries(const QString& name, QColor color);

// The error bar of `value` ± `sigma` at `place`; where sigma reaches below zero, which a
// logarithmic scale cannot show, the lower whisker stops at a hundredth of the value.
QCandlestickSet* errorBar(double value, double sigma, double place);
// The lowest point an error bar reaches, as errorBar draws it.
double errorBarBottom(double value, double sigma);

// Adds the axes, x over the places -1 .. places with ticks on round places and y over the
// ratios low / 2 .. high * 2, and attaches the series to them.
void addRatioAxes(QChart* chart, const QString& xTitle, double places, double low, double high,
                  std::initializer_list<QAbstractSeries*> series);
