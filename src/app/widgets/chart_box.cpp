/*
 * Puts a given chart view above two buttons and wires them. Save asks for a name through the
 * replaceable askFileName and hands it to saveTo. Copy grabs the view's pixels onto the clipboard.
 * saveTo chooses SVG or PNG from the name's extension and writes through QSaveFile, so an error
 * raised midway leaves any existing file as it was.
 */
#include "widgets/chart_box.h"

#include "base/errors.h"
#include "file_names_ui.h"
#include "widgets/form_helpers.h"
#include "window_services.h"

#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QVBoxLayout>

ChartBox::ChartBox(WindowServices& services, QChartView* view, const QString& kind, QWidget* parent,
                   QBoxLayout* buttonRow)
    : QWidget(parent), view_(view) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    view->setParent(this);
    column->addWidget(view, 1);
    // Buttons in a shared row move to that row's widget once it is laid out.
    auto* save = named(new QPushButton("Save chart...", this), "SaveChart");
    save->setToolTip("The chart as a PNG picture or an SVG drawing");
    auto* copy = named(new QPushButton(buttonRow ? "Copy chart" : "Copy", this), "CopyChart");
    copy->setToolTip("The chart's picture, to paste into a report");
    // A given row is the caller's to place; only a row made here gets a stretch and is added under
    // the chart.
    QBoxLayout* row = buttonRow ? buttonRow : new QHBoxLayout;
    row->addWidget(save);
    row->addWidget(copy);
    if (!buttonRow) {
        row->addStretch(1);
        column->addLayout(row);
    }
    askFileName = [this, kind] {
        return askSaveFileName(this, "Save Chart", kind,
                               "PNG picture (*.png);;SVG drawing (*.svg)");
    };
    // Only save runs through runOnSignal: it is the button whose handler can raise FileError.
    runOnSignal(services, save, &QPushButton::clicked, this, &ChartBox::onSave);
    connect(copy, &QPushButton::clicked, this, &ChartBox::copyToClipboard);
}

void ChartBox::onSave() {
    const QString name = askFileName();
    if (!name.isEmpty()) saveTo(name);
}

void ChartBox::saveTo(const QString& fileName) const {
    const bool svg = fileName.endsWith(".svg", Qt::CaseInsensitive);
    // For example, "chart" becomes "chart.png", while "Chart.SVG" keeps its name and is written as
    // SVG.
    const QString name = svg ? fileName : withSuffix(fileName, "png");
    // Written to a temporary file that replaces the old one only once whole.
    QSaveFile file(name);
    const auto fail = [&] { throw fringel::FileError(name.toStdString(), "cannot be written"); };
    if (!file.open(QIODevice::WriteOnly)) fail();
    if (svg) {
        QSvgGenerator drawing;
        drawing.setOutputDevice(&file);
        // The drawing takes the widget's on-screen size and rectangle, so it matches the chart as
        // shown.
        drawing.setSize(view_->size());
        drawing.setViewBox(view_->rect());
        QPainter painter;
        if (!painter.begin(&drawing)) fail();
        view_->render(&painter);
        painter.end();
    } else if (!view_->grab().save(&file, "PNG")) {
        fail();
    }
    // Only commit replaces the target; after any earlier throw the temporary file is discarded.
    if (!file.commit()) fail();
}

void ChartBox::copyToClipboard() const {
    QApplication::clipboard()->setPixmap(view_->grab());
}
