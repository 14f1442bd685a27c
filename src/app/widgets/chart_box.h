// A chart with the two buttons that keep it: "Save chart..." writes it as a PNG picture or an
// SVG drawing (by the name's extension), "Copy" puts its picture on the clipboard.
#pragma once

#include <QWidget>
#include <functional>

class QBoxLayout;
class QChartView;
class WindowServices;

class ChartBox : public QWidget {
    Q_OBJECT
public:
    // `kind` names the chart's files for the save dialog's remembered folder ("orders chart").
    // The buttons go below the chart, or into `buttonRow` where the chart shares one.
    ChartBox(WindowServices& services, QChartView* view, const QString& kind, QWidget* parent,
             QBoxLayout* buttonRow = nullptr);

    QChartView* view() const { return view_; }
    // Writes the chart: an SVG drawing when `fileName` ends in ".svg", else a PNG picture (".png"
    // added when the name has no extension). A file that cannot be written raises FileError.
    void saveTo(const QString& fileName) const;
    void copyToClipboard() const;

    // The save dialog; empty when cancelled. Tests answer it themselves.
    std::function<QString()> askFileName;

private:
    void onSave();

    QChartView* view_;
};
