#include "trapezium_window.h"

#include "base/errors.h"
#include "base/file_names.h"
#include "base/logged_write.h"
#include "base/number_text.h"
#include "base/refusal.h"
#include "base/uncertain_text.h"
#include "fabric_fit_window.h"
#include "file_names_ui.h"
#include "image/bmp_codec.h"
#include "image_view.h"
#include "qt_text_painter.h"
#include "trapez/trapezium_files.h"
#include "trapez/trapezium_readout.h"
#include "widgets/spin_edit.h"
#include "window_services.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <utility>

namespace {

// Six significant digits: what the boxes have room for, and more than the model supports.
QString screenNumber(double value) {
    return QString::fromStdString(fringel::formatMeasured(value));
}

} // namespace

TrapeziumWindow::TrapeziumWindow(WindowServices& services, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint), services_(services),
      simulationImage_(kPictureSize, kPictureSize), visibleImage_(kPictureSize, kPictureSize) {
    setObjectName("Form1");
    setWindowTitle("Trapezium Theorem");
    setFixedSize(756, 604);
    createControls();
    fitWindow_ = new FabricFitWindow(services, this);
    connectHandlers();
    connect(fitWindow_, &FabricFitWindow::refitClicked, this,
            [this] { services_.runGuarded([this] { fitToMeasuredOrders(); }); });
    askSaveName = [this](const QString& caption, const QString& filter) {
        return askSaveFileName(this, caption, "trapezium", filter);
    };
}

TrapeziumWindow::~TrapeziumWindow() = default;

void TrapeziumWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A hidden window being shown runs anew; a window coming back from the task bar does not.
    if (!event->spontaneous()) services_.runGuarded([this] { onShown(); });
}

void TrapeziumWindow::onShown() {
    request(Work::Run);
}

void TrapeziumWindow::hideEvent(QHideEvent* event) {
    fitWindow_->hide();
    QWidget::hideEvent(event);
}

void TrapeziumWindow::fitToMeasuredOrders() {
    const std::shared_ptr<const fringel::OrderTable> orders = services_.activeOrders();
    if (!orders) {
        showRefusal(services_, {"Fit to Measured Orders needs the orders of the active document: "
                                "press \"Measure All Orders\" on its \"Energy Calc.\" tab first"});
        return;
    }
    fitWindow_->show();
    fitWindow_->raise();
    const std::optional<fringel::FabricFit> fabric = fitWindow_->fitTo(orders->rows);
    // The trapezium simulates a mesh: the mesh fitted, whichever model was chosen.
    if (!fabric || !fabric->mesh) return;
    const fringel::MeshFit& fit = *fabric->mesh;
    // The fitted mesh into the boxes: the period from the geometry when there was one, else
    // the period the boxes hold; the angle box takes whole degrees.
    const double period = fit.periodUm.value_or(period_);
    const auto text = [](double v) { return QString::fromStdString(fringel::formatGeneral(v, 6)); };
    periodBox_->setText(text(period));
    diameterBox_->setText(text(fit.diameterToPeriod * period));
    angleBox_->setValue(static_cast<int>(std::lround(std::clamp(fit.angleDegrees, 0.0, 90.0))));
    request(Work::Run);
}

void TrapeziumWindow::onGo() {
    request(Work::Run);
}

void TrapeziumWindow::onCancel() {
    hide();
}

void TrapeziumWindow::onSpacingChanged() {
    request(Work::Run);
}

void TrapeziumWindow::onShowTrapeziumClicked() {
    request(Work::Run);
}

void TrapeziumWindow::onAngleChanged() {
    if (autoCalculationCheck_->isChecked()) request(Work::Run);
}

void TrapeziumWindow::onPeriodTyped() {
    if (autoCalculationCheck_->isChecked()) request(Work::Run);
}

void TrapeziumWindow::onDiameterTyped() {
    if (autoCalculationCheck_->isChecked()) request(Work::Run);
}

void TrapeziumWindow::onPeakSizeChanged() {
    drawSimulation();
}
void TrapeziumWindow::onShowGridClicked() {
    drawSimulation();
}
void TrapeziumWindow::onShowMainAxisClicked() {
    drawSimulation();
}
void TrapeziumWindow::onPeakRadiusClicked() {
    drawSimulation();
}
void TrapeziumWindow::onOldDrawClicked() {
    drawSimulation();
}
void TrapeziumWindow::onGammaMoved() {
    drawSimulation();
}

void TrapeziumWindow::drawSimulation() {
    request(Work::Draw);
}

void TrapeziumWindow::request(Work work) {
    if (working_) {
        if (work > pending_) pending_ = work;
        return;
    }
    working_ = true;
    pending_ = Work::None;
    try {
        while (work != Work::None) {
            if (work == Work::Run)
                runOnce();
            else
                drawOnce();
            work = std::exchange(pending_, Work::None);
        }
    } catch (...) {
        working_ = false;
        pending_ = Work::None;
        throw;
    }
    working_ = false;
}

void TrapeziumWindow::runOnce() {
    infoLabel_->setText("Computing...");
    const fringel::TrapeziumInput input = readModelParameters();
    // The new model replaces the old one only when it is complete: a failed run leaves the
    // previous parameters, grid and picture as they were.
    fringel::TrapeziumModel next = fringel::computeTrapeziumModel(input, [this] { pumpEvents(); });
    model_ = std::move(next);
    showParameters(model_.parameters);
    drawOnce();
    infoLabel_->setText("Done !!!");
}

void TrapeziumWindow::drawOnce() {
    if (model_.spacing < 1) return; // nothing computed yet
    infoLabel_->setText("Drawing...");
    fringel::Bitmap picture(kPictureSize, kPictureSize);
    lastDrawing_ =
        fringel::drawSimulation(picture, model_, drawingOptions(), [this] { pumpEvents(); });
    if (lastDrawing_.gammaLabel)
        gammaCaption_->setText(QString::fromStdString(*lastDrawing_.gammaLabel));
    simulationImage_ = std::move(picture);
    visibleImage_ = simulationImage_;
    picture_->pictureChanged();
    infoLabel_->setText("Done !!!");
}

fringel::TrapeziumInput TrapeziumWindow::readModelParameters() {
    // Texts that fail the numeric check (an empty box while the user types) keep the last
    // accepted value; a text that passes it but is no number raises a conversion error.
    if (auto v = fringel::checkedFloat(periodBox_->text().toStdString())) period_ = *v;
    if (auto v = fringel::checkedFloat(diameterBox_->text().toStdString())) diameter_ = *v;
    if (auto v = fringel::checkedInt(spacingBox_->text().toStdString())) spacing_ = *v;
    fringel::TrapeziumInput input;
    input.period = period_;
    input.diameter = diameter_;
    input.angleDegrees = angleBox_->value();
    input.spacing = spacing_;
    input.imageWidth = kPictureSize;
    return input;
}

fringel::DrawingOptions TrapeziumWindow::drawingOptions() const {
    fringel::DrawingOptions o;
    o.peakSize = peakSizeBox_->value();
    o.gammaPosition = gammaBar_->value();
    o.showGrid = showGridCheck_->isChecked();
    o.showMainAxis = showMainAxisCheck_->isChecked();
    o.showTrapezium = showTrapeziumCheck_->isChecked();
    o.peakRadius = peakRadiusCheck_->isChecked();
    o.oldDraw = oldDrawCheck_->isChecked();
    return o;
}

void TrapeziumWindow::showParameters(const fringel::TrapeziumParameters& p) {
    a0Box_->setText(screenNumber(p.a0));
    b0Box_->setText(screenNumber(p.b0));
    gBox_->setText(screenNumber(p.g));
    fBox_->setText(screenNumber(p.f));
    cBox_->setText(screenNumber(p.c));
    for (QLineEdit* edit : {a0Box_, b0Box_, gBox_, fBox_, cBox_})
        edit->setCursorPosition(0); // show the leading digits
}

void TrapeziumWindow::pumpEvents() {
    if (fringel::elapsedSeconds(lastPump_) < 0.015) return;
    QApplication::processEvents();
    lastPump_ = fringel::startClock();
}

void TrapeziumWindow::showReadoutAt(int x, int y) {
    const auto readout = fringel::readPointer(model_, x, y, kPictureSize, kPictureSize);
    if (!readout) return; // outside the grid, or nothing computed yet
    // The mark and its texts go on the visible picture only; the simulation stays clean.
    visibleImage_ = simulationImage_;
    fringel::Canvas canvas(visibleImage_, paintText);
    fringel::drawReadout(canvas, *readout, peakSizeBox_->value());
    picture_->pictureChanged();
    infoLabel_->setText(QString::fromStdString(readout->infoText));
}

void TrapeziumWindow::onSaveImage() {
    const QString name = askSaveName("Save Picture", "Bitmaps (*.bmp);;All files (*)");
    if (name.isEmpty()) return;
    // A BMP whatever the extension; a name without one gets ".bmp".
    const std::string file = withSuffix(name, "bmp").toStdString();
    fringel::loggedWrite(services_.coreHost(), [&] { fringel::writeBmp(simulationImage_, file); });
    services_.coreHost().log(fringel::writtenLine(file));
}

void TrapeziumWindow::onSaveReport() {
    const QString name = askSaveName("Save", "Trapezium Simulation (*.mts)");
    if (name.isEmpty()) return;
    const std::string report = fringel::simulationReportName(name.toStdString());
    fringel::loggedWrite(services_.coreHost(),
                         [&] { fringel::writeSimulationReport(report, model_); });
    services_.coreHost().log(fringel::writtenLine(report));
    infoLabel_->setText("Saving Done");
}

void TrapeziumWindow::onEnvelope() {
    if (writingEnvelope_) return; // the button is off meanwhile; a queued click is dropped
    if (auto v = fringel::checkedFloat(envelopeKBox_->text().toStdString())) envelopeK_ = *v;
    if (auto v = fringel::checkedFloat(envelopeStepBox_->text().toStdString())) envelopeStep_ = *v;
    if (model_.spacing < 1) return;
    // The envelope needs only the parameters; a run finishing meanwhile does not change them.
    fringel::TrapeziumModel parameters;
    parameters.parameters = model_.parameters;
    parameters.orders = model_.orders;
    parameters.spacing = model_.spacing;
    writingEnvelope_ = true;
    envelopeButton_->setEnabled(false);
    try {
        const std::string envelope = fringel::envelopeFileName(envelopeK_, envelopeStep_);
        fringel::loggedWrite(services_.coreHost(), [&] {
            fringel::writeEnvelope(envelope, parameters, envelopeK_, envelopeStep_,
                                   [this] { pumpEvents(); });
        });
        services_.coreHost().log(fringel::writtenLine(envelope));
    } catch (...) {
        writingEnvelope_ = false;
        envelopeButton_->setEnabled(true);
        throw;
    }
    writingEnvelope_ = false;
    envelopeButton_->setEnabled(true);
}
