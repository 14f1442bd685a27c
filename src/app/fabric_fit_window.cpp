/*
 * A tool window that fits a fabric model to measured orders. fitTo reads the chosen model and the
 * optional setup geometry, then calls fitFabric. On success it stores the fit, writes its lines
 * and warnings into the summary and redraws both charts. On a refusal from fitFabric it clears the
 * stored fit, disables Copy and Export and empties the charts. fit_ is what resultText, exportJson
 * and the charts read, so they have something to show only after a successful fitTo. "Fit Again"
 * and choosing a model both lead to refitClicked; the rows themselves come in through fitTo.
 */
#include "fabric_fit_window.h"

#include "base/errors.h"
#include "base/logged_write.h"
#include "base/number_text.h"
#include "base/refusal.h"
#include "base/uncertain_text.h"
#include "fabric/fabric_fit_text.h"
#include "file_names_ui.h"
#include "photometry/order_overlay.h"
#include "widgets/chart_box.h"
#include "widgets/form_helpers.h"
#include "widgets/ratio_chart.h"
#include "window_services.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCandlestickSeries>
#include <QCandlestickSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScatterSeries>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// The residuals of the model chosen, in the table's order of its orders: outwards from the
// zero order.
// The view's chart replaced by an empty one with the window's margins: a bar chart's axes
// outlive clearChart and would be drawn twice after a second fit.
QChart* freshChart(QChartView* view) {
    // The new chart is installed before the old one is deleted, so the view is never left holding
    // a deleted chart.
    QChart* old = view->chart();
    auto* chart = new QChart;
    chart->setMargins(QMargins(2, 2, 2, 2));
    view->setChart(chart);
    delete old;
    return chart;
}

// The fit's lines as the window writes them: a decimal comma, lengths in µm.
std::vector<std::string> screenLines(const fringel::FabricFit& fit) {
    // The summary and the copied text share these lines, with a decimal comma and lengths in µm.
    return fringel::fabricFitLines(fit, ',', " \u00b5m");
}

} // namespace

FabricFitWindow::FabricFitWindow(WindowServices& services, QWidget* parent)
    : QWidget(parent, Qt::Tool), services_(services) {
    setObjectName("FabricFitWindow");
    setWindowTitle("Fabric Fitted to the Measured Orders");
    auto* column = new QVBoxLayout(this);
    auto* setup = new QGridLayout;
    wavelengthBox_ = lineEdit(this, "FitWavelength", "");
    distanceBox_ = lineEdit(this, "FitDistance", "");
    pixelBox_ = lineEdit(this, "FitPixel", "");
    // The three optional boxes take rows 0 to 2. `row` keeps counting so the model and the button
    // follow below them.
    const std::pair<const char*, QLineEdit*> boxes[] = {{"Wavelength [nm]", wavelengthBox_},
                                                        {"Fabric to sensor [mm]", distanceBox_},
                                                        {"Pixel pitch [µm]", pixelBox_}};
    int row = 0;
    for (const auto& [caption, box] : boxes) {
        box->setPlaceholderText("optional");
        setup->addWidget(new QLabel(caption, this), row, 0);
        setup->addWidget(box, row++, 1);
    }
    modelBox_ = named(new QComboBox(this), "FitModel");
    // Each item carries its FabricModel as int data, which fitTo reads back with currentData, so
    // the item order is independent of the enum.
    modelBox_->addItem("Automatic: the lowest BIC", static_cast<int>(fringel::FabricModel::Auto));
    modelBox_->addItem("Mesh: one diameter, inclined openings",
                       static_cast<int>(fringel::FabricModel::Mesh));
    modelBox_->addItem("Weave: a diameter and an irregularity per direction",
                       static_cast<int>(fringel::FabricModel::Weave));
    modelBox_->addItem("Trapezia alternating: two diameters, a slope, as a plain weave",
                       static_cast<int>(fringel::FabricModel::Alternating));
    modelBox_->addItem("Trapezia aligned: two diameters, all leaning one way",
                       static_cast<int>(fringel::FabricModel::Aligned));
    setup->addWidget(new QLabel("Model", this), row, 0);
    setup->addWidget(modelBox_, row++, 1);
    refitButton_ = named(new QPushButton("Fit Again", this), "FitAgain");
    setup->addWidget(refitButton_, row, 1);
    column->addLayout(setup);
    summary_ = named(new QLabel(this), "FitSummary");
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(summary_);
    auto* resultButtons = new QHBoxLayout;
    copyButton_ = named(new QPushButton("Copy", this), "CopyFit");
    copyButton_->setToolTip("The fit's result as text");
    exportButton_ = named(new QPushButton("Export JSON...", this), "ExportFitJson");
    exportButton_->setToolTip("The fit as the JSON object fringel-cli fit --json prints");
    // Copy and Export stay off until a fit succeeds; a refused fit turns them off again.
    for (QPushButton* button : {copyButton_, exportButton_}) {
        button->setEnabled(false);
        resultButtons->addWidget(button);
    }
    resultButtons->addStretch(1);
    column->addLayout(resultButtons);
    auto* charts = named(new QTabWidget(this), "FitCharts");
    residualChart_ = named(new QChartView(this), "FitResidualChart");
    ratioChart_ = named(new QChartView(this), "FitChart");
    for (QChartView* view : {residualChart_, ratioChart_}) {
        view->chart()->setMargins(QMargins(2, 2, 2, 2));
        view->setMinimumSize(520, 160); // with its buttons, within a 640 px screen
    }
    charts->addTab(new ChartBox(services_, residualChart_, "fit chart", charts),
                   "Residuals by order");
    charts->addTab(new ChartBox(services_, ratioChart_, "fit chart", charts), "Measured and model");
    column->addWidget(charts, 1);
    // onExportJson asks for the file name through this replaceable function object; an empty
    // answer exports nothing.
    askJsonName = [this] { return askSaveFileName(this, "Export JSON", "fit", "JSON (*.json)"); };
    connect(copyButton_, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(resultText()); });
    runOnSignal(services_, exportButton_, &QPushButton::clicked, this,
                &FabricFitWindow::onExportJson);
    connect(refitButton_, &QPushButton::clicked, this, &FabricFitWindow::refitClicked);
    // activated fires only on the user's choice, so a model picked in the list refits at once, as
    // "Fit Again" does.
    connect(modelBox_, &QComboBox::activated, this, &FabricFitWindow::refitClicked);
    resize(680, 600); // a 640 px screen holds it with its frame
}

// No filled box means no geometry and no refusal, so the fit runs without it. One or two filled
// boxes refuse: for example "532", "" and "" gives filled = 1. With all three filled, each must
// parse above 0.
std::optional<fringel::SetupGeometry> FabricFitWindow::geometry(std::string& refusal) const {
    const QLineEdit* boxes[] = {wavelengthBox_, distanceBox_, pixelBox_};
    int filled = 0;
    for (const QLineEdit* box : boxes)
        filled += !box->text().trimmed().isEmpty();
    if (filled == 0) return std::nullopt;
    if (filled < 3) {
        refusal = "The period needs all three of the wavelength, the distance and the pixel "
                  "pitch; leave all three empty to fit without them";
        return std::nullopt;
    }
    double values[3];
    for (int k = 0; k < 3; ++k) {
        std::optional<double> v;
        try {
            // A text that parseFloat rejects with a ConversionError gets the same refusal as a
            // value of 0 or below. !(*v > 0) also rejects NaN.
            v = fringel::parseFloat(boxes[k]->text().toStdString());
        } catch (const fringel::ConversionError&) {
        }
        if (!v || !(*v > 0)) {
            refusal = "The wavelength, the distance and the pixel pitch are numbers above 0 "
                      "(a comma before the decimals)";
            return std::nullopt;
        }
        values[k] = *v;
    }
    // The values are in box order: wavelength, distance, pixel pitch.
    return fringel::SetupGeometry{values[0], values[1], values[2]};
}

std::optional<fringel::FabricFit>
FabricFitWindow::fitTo(const std::vector<fringel::OrderRow>& rows) {
    fringel::FabricFitSettings settings;
    settings.model = static_cast<fringel::FabricModel>(modelBox_->currentData().toInt());
    std::string refusal;
    settings.mesh.geometry = geometry(refusal);
    // A geometry refusal returns before fitting and leaves the previous fit, summary and charts
    // untouched.
    if (!refusal.empty()) {
        showRefusal(services_, {refusal});
        return std::nullopt;
    }
    fringel::Refusable<fringel::FabricFit> fit = fringel::fitFabric(rows, settings);
    // fitFabric refused: nothing of a previous fit remains to copy, export or chart.
    if (!fit) {
        fit_.reset();
        copyButton_->setEnabled(false);
        exportButton_->setEnabled(false);
        const std::string& why = fit.refusal().message;
        summary_->setText(QString::fromStdString("No model fitted: " + why));
        freshChart(residualChart_);
        freshChart(ratioChart_);
        showRefusal(services_, {"No model fitted to the measured orders: " + why});
        return std::nullopt;
    }
    fit_ = std::move(*fit);
    QString text;
    // The summary is rich text, so each line is HTML-escaped and ended with <br>; warnings follow
    // in orange.
    for (const std::string& line : screenLines(*fit_))
        text += QString::fromStdString(line).toHtmlEscaped() + "<br>";
    for (const std::string& warning : fit_->warnings)
        text += "<span style='color:#b35c00'>" + QString::fromStdString(warning).toHtmlEscaped() +
                "</span><br>";
    summary_->setText(text);
    copyButton_->setEnabled(true);
    exportButton_->setEnabled(true);
    // Both charts read fit_, so they must be drawn after it is assigned.
    showResiduals();
    showRatios();
    return fit_;
}

QString FabricFitWindow::resultText() const {
    // With no fit, Copy yields an empty string; otherwise the same lines and warnings as the
    // summary, in plain text, one per line.
    if (!fit_) return {};
    QString text;
    for (const std::string& line : screenLines(*fit_))
        text += QString::fromStdString(line) + "\n";
    for (const std::string& warning : fit_->warnings)
        text += QString::fromStdString(warning) + "\n";
    return text;
}

void FabricFitWindow::onExportJson() {
    const QString name = askJsonName();
    if (!name.isEmpty()) exportJson(name);
}

void FabricFitWindow::exportJson(const QString& fileName) const {
    // With no fit, no file is written; the chosen name goes through withSuffix with "json" before
    // writing.
    if (!fit_) return;
    // "Written: " and the full path go to the log, as for every report file.
    fringel::writeTextFileLogged(services_.coreHost(), withSuffix(fileName, "json").toStdString(),
                                 fringel::fabricFitJson(*fit_) + "\n");
}

void FabricFitWindow::showResiduals() {
    QChart* c = freshChart(residualChart_);
    // One bar per kept order, named by it, outwards from the zero order as the table runs.
    const std::vector<fringel::OrderResidual>& residuals = fit_->residuals();
    auto* bars = new QBarSet("(measured − model) / σ");
    bars->setColor(QColor(40, 110, 220));
    QStringList labels;
    // reach starts at 3, so the y axis spans at least ±3.3σ. Residuals 1.2 and −4.5 give reach 4.5
    // and a range of ±4.95 before applyNiceNumbers. A non-finite residual is still appended as a
    // bar but does not widen the range.
    double reach = 3;
    for (const fringel::OrderResidual& r : residuals) {
        bars->append(r.sigmas);
        labels << QString::fromStdString(fringel::orderLabel(r.m, r.n));
        if (std::isfinite(r.sigmas)) reach = std::max(reach, std::fabs(r.sigmas));
    }
    auto* series = new QBarSeries;
    series->append(bars);
    c->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(labels);
    x->setTitleText("order");
    // More than 12 order labels are turned upright so they do not overlap.
    x->setLabelsAngle(labels.size() > 12 ? -90 : 0);
    auto* y = new QValueAxis;
    y->setRange(-reach * 1.1, reach * 1.1);
    y->applyNiceNumbers();
    y->setTitleText("residual [σ]");
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    c->legend()->setVisible(false);
}

void FabricFitWindow::showRatios() {
    QChart* c = freshChart(ratioChart_);
    // Each kept order at its place, brightest first: the measurement as a candle with its
    // error bar, the model as a point beside it.
    std::vector<fringel::OrderResidual> kept = fit_->residuals();
    // Sorts a copy by measured value, largest first; an order's x place is its index in this
    // sorted copy.
    std::sort(kept.begin(), kept.end(),
              [](const auto& p, const auto& q) { return p.measured > q.measured; });
    auto* measured = errorBarSeries("measured ± σ", QColor(40, 110, 220));
    auto* model = new QScatterSeries;
    model->setName("model");
    model->setColor(QColor(220, 40, 40));
    model->setMarkerSize(6);
    // low and high start at 1, so the axes' range always includes 1. A model of 0 or below is
    // neither plotted nor allowed to lower `low`.
    double low = 1, high = 1;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const fringel::OrderResidual& o = kept[k];
        const double place = static_cast<double>(k);
        // The candle sits 0.15 left of its place and the model point 0.15 right: the third
        // brightest order, at place 2, appears at 1.85 and 2.15.
        measured->append(errorBar(o.measured, o.sigma, place - 0.15));
        if (o.model > 0) model->append(place + 0.15, o.model);
        low = std::min({low, errorBarBottom(o.measured, o.sigma), o.model > 0 ? o.model : low});
        high = std::max({high, o.measured + o.sigma, o.model});
    }
    c->addSeries(measured);
    c->addSeries(model);
    addRatioAxes(c, "kept order, brightest first", static_cast<double>(kept.size()), low, high,
                 {measured, model});
    c->legend()->setVisible(true);
    // Hovering a candle or a point names its order, with both numbers.
    const auto describe = [this, kept](double x) {
        // describe holds its own copy of the sorted orders, so hovering works after this function
        // returns. lround maps both offsets back to the place: 1.85 and 2.15 both give 2.
        const auto k = static_cast<std::size_t>(std::lround(x));
        // An x that maps outside the kept orders shows no tooltip.
        if (k >= kept.size()) return;
        const fringel::OrderResidual& o = kept[k];
        QToolTip::showText(QCursor::pos(),
                           QString::fromStdString(fringel::orderLabel(o.m, o.n) + ": measured " +
                                                  fringel::formatPlusMinus(o.measured, o.sigma) +
                                                  ", model " + fringel::formatMeasured(o.model)),
                           ratioChart_);
    };
    connect(measured, &QCandlestickSeries::hovered, this,
            [describe](bool inside, QCandlestickSet* set) {
                // A candle's x is carried as its timestamp, so that is what names its order.
                if (inside) describe(set->timestamp());
            });
    connect(model, &QScatterSeries::hovered, this, [describe](const QPointF& point, bool inside) {
        if (inside) describe(point.x());
    });
}
