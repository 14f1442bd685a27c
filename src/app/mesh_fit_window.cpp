/*
 * Builds a tool window with three optional geometry boxes, a "Fit Again" button, a selectable
 * summary and a chart, then turns a list of measured orders into a shown mesh fit. fitTo reads the
 * boxes through geometry(), stops with a refusal when they are filled wrongly, passes the rows to
 * fitMesh and keeps the result in fit_. On success it writes the fit's lines and warnings to the
 * summary and calls showChart, which reads fit_. Clicking "Fit Again" only re-emits refitClicked;
 * the window never refits by itself.
 */
#include "mesh_fit_window.h"

#include "base/errors.h"
#include "base/number_text.h"
#include "base/refusal.h"
#include "fabric/mesh_fit_text.h"
#include "widgets/form_helpers.h"
#include "widgets/ratio_chart.h"
#include "window_services.h"

#include <QCandlestickSeries>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QPushButton>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <algorithm>

MeshFitWindow::MeshFitWindow(WindowServices& services, QWidget* parent)
    : QWidget(parent, Qt::Tool), services_(services) {
    setObjectName("MeshFitWindow");
    setWindowTitle("Mesh Fitted to the Measured Orders");
    auto* column = new QVBoxLayout(this);
    auto* setup = new QGridLayout;
    wavelengthBox_ = lineEdit(this, "FitWavelength", "");
    distanceBox_ = lineEdit(this, "FitDistance", "");
    pixelBox_ = lineEdit(this, "FitPixel", "");
    // The three boxes share one layout loop, so `row` ends at 3 and the button lands under the
    // last box, in the box column.
    const std::pair<const char*, QLineEdit*> boxes[] = {{"Wavelength [nm]", wavelengthBox_},
                                                        {"Fabric to sensor [mm]", distanceBox_},
                                                        {"Pixel pitch [µm]", pixelBox_}};
    int row = 0;
    for (const auto& [caption, box] : boxes) {
        box->setPlaceholderText("optional");
        setup->addWidget(new QLabel(caption, this), row, 0);
        setup->addWidget(box, row++, 1);
    }
    refitButton_ = named(new QPushButton("Fit Again", this), "FitAgain");
    setup->addWidget(refitButton_, row, 1);
    column->addLayout(setup);
    summary_ = named(new QLabel(this), "FitSummary");
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(summary_);
    chart_ = named(new QChartView(this), "FitChart");
    chart_->chart()->setMargins(QMargins(2, 2, 2, 2));
    chart_->setMinimumSize(520, 300);
    column->addWidget(chart_, 1);
    connect(refitButton_, &QPushButton::clicked, this, &MeshFitWindow::refitClicked);
    resize(640, 560);
}

// Counts the boxes whose trimmed text is not blank: none means no geometry, with `refusal` left
// untouched; one or two set the refusal. For example, wavelength and distance filled but no pixel
// pitch gives the "needs all three" refusal.
std::optional<fringel::SetupGeometry> MeshFitWindow::geometry(std::string& refusal) const {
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
        // A parse failure is swallowed so it ends in the same refusal as a value of 0 or below;
        // `!(*v > 0)` also turns away NaN, whose comparison is false.
        try {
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
    return fringel::SetupGeometry{values[0], values[1], values[2]};
}

std::optional<fringel::MeshFit> MeshFitWindow::fitTo(const std::vector<fringel::OrderRow>& rows) {
    fringel::MeshFitSettings settings;
    std::string refusal;
    settings.geometry = geometry(refusal);
    // Only a set refusal marks bad geometry, because nullopt alone also means "all boxes empty"; a
    // bad geometry returns before fitting, so fit_, the summary and the chart keep the previous
    // fit.
    if (!refusal.empty()) {
        showRefusal(services_, {refusal});
        return std::nullopt;
    }
    std::string why;
    // fit_ is overwritten even when the fit fails, so lastFit() is nullopt after a failure.
    fit_ = fringel::fitMesh(rows, settings, why);
    if (!fit_) {
        summary_->setText(QString::fromStdString("No mesh fitted: " + why));
        // The old fit's series are removed so they do not stand beside the failure text.
        chart_->chart()->removeAllSeries();
        showRefusal(services_, {"No mesh fitted to the measured orders: " + why});
        return std::nullopt;
    }
    QString text;
    // The summary is rich text because of the coloured warning spans, so each plain line is
    // HTML-escaped; ',' is the decimal separator, matching the refusal's "a comma before the
    // decimals".
    for (const std::string& line : fringel::meshFitLines(*fit_, ','))
        text += QString::fromStdString(line).toHtmlEscaped() + "<br>";
    for (const std::string& warning : fit_->warnings)
        text += "<span style='color:#b35c00'>" + QString::fromStdString(warning).toHtmlEscaped() +
                "</span><br>";
    summary_->setText(text);
    showChart();
    return fit_;
}

void MeshFitWindow::showChart() {
    QChart* c = chart_->chart();
    clearChart(c);
    // Each kept order at its place, brightest first: the measurement as a candle with its
    // error bar, the model as a point beside it.
    std::vector<fringel::OrderResidual> kept = fit_->residuals;
    // Sorts a copy, so fit_->residuals keeps its own order.
    std::sort(kept.begin(), kept.end(),
              [](const auto& p, const auto& q) { return p.measured > q.measured; });
    auto* measured = errorBarSeries("measured ± σ", QColor(40, 110, 220));
    auto* model = new QScatterSeries;
    model->setName("model");
    model->setColor(QColor(220, 40, 40));
    model->setMarkerSize(6);
    // Both ends start at 1, so ratio 1 always lies inside the range; with every value between 0.2
    // and 0.5, high stays 1.
    double low = 1, high = 1;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const fringel::OrderResidual& o = kept[k];
        const double place = static_cast<double>(k);
        // The candle sits 0.15 left of place k and the model point 0.15 right of it. A model of 0
        // or below gets no point and cannot lower `low`, because the ternary substitutes `low`
        // itself; it cannot raise `high` above its start of 1 either.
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
}
