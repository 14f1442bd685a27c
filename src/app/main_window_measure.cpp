// The "Find" button: one energy measurement on the active document, shown in the tab's boxes
// and drawn on the document's picture.
#include "base/number_text.h"
#include "document_window.h"
#include "energy/measurement.h"
#include "main_window.h"
#include "qt_text_painter.h"
#include "widgets/spin_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {

// The tab's boxes as the measurement fills them.
class TabView : public fringel::MeasurementView {
public:
    explicit TabView(MainWindow& w) : w_(w) {}
    void rangeClamped(std::int32_t range) override { w_.SERange->setText(QString::number(range)); }
    void radiiFound(std::int32_t outer, std::int32_t inner) override {
        w_.ERcor->setText("");
        w_.Ecor->setText("");
        w_.ERcor->setText(QString::number(outer));
        w_.Ecor->setText(QString::number(inner));
    }
    void energyShown(const std::string& text) override {
        w_.EnOut->setText(QString::fromStdString(text));
    }
    void noiseShown(const std::string& text) override {
        w_.EnNoise->setText(QString::fromStdString(text));
    }
    void diodeShown(const std::string& text) override {
        w_.DiodeOut->setText(QString::fromStdString(text));
    }
    void peakShown(std::int32_t x, std::int32_t y) override {
        w_.ex->setText(QString::number(x));
        w_.ey->setText(QString::number(y));
    }

private:
    MainWindow& w_;
};

} // namespace

void MainWindow::BitBtn1Click() {
    runMeasurement();
}

void MainWindow::runMeasurement() {
    DocumentWindow* child = activeDocument();
    if (!child) return;
    fringel::ImageDocument& doc = child->document();
    if (refusedWhileBusy(doc, "measure again")) return;
    fringel::ImageDocument::BusyScope busy(doc);
    fringel::MeasurementInput input;
    // A box's number: a text that fails the numeric check counts as 0, a new measurement's start
    // value; a text that passes it but is no integer (a comma) raises the conversion error.
    const auto boxNumber = [](const QLineEdit* box) {
        return fringel::checkedInt(box->text().toStdString()).value_or(0);
    };
    input.startX = boxNumber(ex);
    input.startY = boxNumber(ey);
    input.innerRadius = boxNumber(Ecor);
    input.outerRadius = boxNumber(ERcor);
    input.range = SERange->value();
    input.diodeSize = CSDiodeSize->value();
    input.method = RG1->currentIndex();
    input.fineTuning = scroolCut->value();
    input.cutLevel = ScrollBar2->value();
    input.freezeRadius = CBfrad->isChecked();
    input.autoCalculate = autoCalc->isChecked();
    input.reportFolder = reportFolder.toStdString();
    TabView view(*this);
    fringel::runMeasurement(doc, input, view, paintText);
}
