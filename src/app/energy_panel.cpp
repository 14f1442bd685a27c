/*
 * Builds the energy tab's grid and moves values between its controls and a measurement. settings()
 * reads the controls into a MeasurementInput. showDocument writes a document's stored state back,
 * and the MeasurementView overrides let a running measurement fill in its results. Typing r
 * rewrites R through onInnerRadiusTyped. Moving a scroll bar updates its text box and the active
 * document window's settings, so the order in which boxes and bars are set matters. enableControls
 * and enableLevels keep the peak-level controls off while the controls are off or Aperture is
 * chosen.
 */
#include "energy_panel.h"

#include "base/number_text.h"
#include "base/uncertain_text.h"
#include "document_window.h"
#include "energy/aperture_method.h"
#include "widgets/form_helpers.h"
#include "widgets/spin_edit.h"
#include "window_services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>

namespace {

void showText(QLineEdit* box, const std::string& text) {
    box->setText(QString::fromStdString(text));
    box->setCursorPosition(0); // a number longer than the box shows its leading digits
}

} // namespace

// The start point boxes "ex" and "ey" are wrapped as numbers that start at 0.
EnergyPanel::EnergyPanel(WindowServices& services, QWidget* parent)
    : QWidget(parent), services_(services), startX_(lineEdit(this, "ex", ""), 0),
      startY_(lineEdit(this, "ey", ""), 0) {
    setObjectName("TabSheet1");
    auto* grid = new QGridLayout(this);
    compact(grid);
    grid->setHorizontalSpacing(2); // four columns in the narrow panel

    grid->addWidget(label(this, "x"), 0, 0);
    grid->addWidget(startX_.edit(), 0, 1);
    grid->addWidget(label(this, "y"), 0, 2);
    grid->addWidget(startY_.edit(), 0, 3);

    // The range spin edit takes its limits and start from kSearchRangeParameter.
    rangeBox_ = spinEditOf(fringel::kSearchRangeParameter, this, "SERange");
    methodList_ = named(new QComboBox(this), "RG1");
    // In the order of the methods' numbers.
    methodList_->addItems({"Quick", "Fine", "Gauss", "Aperture"});
    // Aperture is preselected by index. settings() casts the current index straight to PeakMethod,
    // so the item order alone ties each name to its method.
    methodList_->setCurrentIndex(fringel::kApertureMethod);
    methodList_->setToolTip(
        "Method: Aperture measures the order as Measure All Orders does (sub-pixel centre, exact "
        "aperture, ring background, sigma); Quick, Fine and Gauss search the peak and cut the "
        "radius at a level, as older versions did");
    grid->addWidget(label(this, "Range"), 1, 0);
    grid->addWidget(rangeBox_, 1, 1);
    // A row of its own: "Aperture" is wider than the narrow panel's last column.
    grid->addWidget(label(this, "Method"), 2, 0);
    // Spans columns 1 to 3 so the combo box can be as wide as its longest name.
    grid->addWidget(methodList_, 2, 1, 1, 3);

    grid->addWidget(label(this, "Peak fine tuning [%]"), 3, 0, 1, 4);
    // The bar's low, high and starting value all come from kFineTuningParameter.
    fineTuningBar_ =
        hScrollBar(this, "scroolCut", fringel::kFineTuningParameter.low,
                   fringel::kFineTuningParameter.high, fringel::kFineTuningParameter.initial);
    fineTuningBox_ = lineEdit(this, "editCut", "", true);
    grid->addWidget(fineTuningBar_, 4, 0, 1, 3);
    grid->addWidget(fineTuningBox_, 4, 3);

    grid->addWidget(label(this, "Lower peak cut of level [%]"), 5, 0, 1, 4);
    // This bar starts at kCutLevelBarAtStart rather than at the parameter's initial value. Its raw
    // value is ten times the percent shown in its box.
    cutLevelBar_ = hScrollBar(this, "ScrollBar2", fringel::kCutLevelParameter.low,
                              fringel::kCutLevelParameter.high, fringel::kCutLevelBarAtStart);
    cutLevelBox_ = lineEdit(this, "Edit3", "", true);
    grid->addWidget(cutLevelBar_, 6, 0, 1, 3);
    grid->addWidget(cutLevelBox_, 6, 3);

    freezeRadiusCheck_ = named(new QCheckBox("Freeze Radius", this), "CBfrad");
    // A caption row over the R and r boxes in columns 2 and 3.
    grid->addWidget(label(this, "[      R     ] [      r      ]"), 7, 1, 1, 3, Qt::AlignRight);
    outerRadiusBox_ = lineEdit(this, "ERcor", "0", true);
    innerRadiusBox_ = lineEdit(this, "Ecor", "0");
    grid->addWidget(freezeRadiusCheck_, 8, 0, 1, 2);
    grid->addWidget(outerRadiusBox_, 8, 2);
    grid->addWidget(innerRadiusBox_, 8, 3);

    energyBox_ = lineEdit(this, "EnOut", "0", true);
    noiseBox_ = lineEdit(this, "EnNoise", "0", true);
    grid->addWidget(label(this, "Energy"), 9, 0);
    grid->addWidget(energyBox_, 9, 1, 1, 3);
    grid->addWidget(label(this, "Del. En Noise [%]"), 10, 0, 1, 3);
    grid->addWidget(noiseBox_, 10, 3);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    // The six boxes that hold short numbers are fixed at 48 pixels so four columns fit.
    for (QWidget* narrow :
         std::initializer_list<QWidget*>{startX_.edit(), startY_.edit(), fineTuningBox_,
                                         cutLevelBox_, outerRadiusBox_, innerRadiusBox_})
        narrow->setFixedWidth(48);

    diodeSizeBox_ = spinEditOf(fringel::kDiodeSizeParameter, this, "CSDiodeSize");
    diodeBox_ = lineEdit(this, "DiodeOut", "0", true);
    grid->addWidget(label(this, "Diode"), 11, 0);
    grid->addWidget(diodeSizeBox_, 11, 1);
    grid->addWidget(label(this, "Diode reading"), 12, 0, 1, 2);
    grid->addWidget(diodeBox_, 12, 2, 1, 2);

    findButton_ = named(new QPushButton("Find", this), "BitBtn1");
    autoCalculateCheck_ = named(new QCheckBox("Auto Calculate", this), "autoCalc");
    grid->addWidget(findButton_, 13, 0);
    grid->addWidget(autoCalculateCheck_, 13, 1, 1, 3);
    measureAllButton_ = named(new QPushButton("Measure All Orders", this), "MeasureAllOrders");
    measureAllButton_->setToolTip(
        "Find the lattice of orders on this layer and measure every order at once, with exact "
        "apertures, a clipped-median background and error bars");
    grid->addWidget(measureAllButton_, 14, 0, 1, 4);
    // The empty stretching row 15 keeps every control packed at the top.
    grid->setRowStretch(15, 1);

    // Start values that follow from the scroll bars.
    fineTuningBox_->setText(QString::number(fineTuningBar_->value()));
    // The cut level box starts with the integer quotient: a bar at 155 shows "15". onCutLevelMoved
    // writes the bar's value times 0.1 instead, e.g. 15.5.
    cutLevelBox_->setText(QString::number(cutLevelBar_->value() / 10));

    // r's textChanged drives R, and the bars' moves drive their boxes and the active document's
    // settings; these handlers run through the services.
    runOnSignal(services_, innerRadiusBox_, &QLineEdit::textChanged, this,
                &EnergyPanel::onInnerRadiusTyped);
    runOnSignal(services_, fineTuningBar_, &QScrollBar::valueChanged, this,
                &EnergyPanel::onFineTuningMoved);
    runOnSignal(services_, cutLevelBar_, &QScrollBar::valueChanged, this,
                &EnergyPanel::onCutLevelMoved);
    // A change of method switches the level controls on or off again.
    connect(methodList_, &QComboBox::currentIndexChanged, this, &EnergyPanel::enableLevels);
    connect(findButton_, &QPushButton::clicked, this, &EnergyPanel::findClicked);
    connect(measureAllButton_, &QPushButton::clicked, this, &EnergyPanel::measureAllClicked);
}

// Radii read through checkedIntOrZero, so an unreadable r or R counts as 0. cutLevel is the bar's
// raw value, not the percent shown beside it.
fringel::MeasurementInput EnergyPanel::settings() const {
    fringel::MeasurementInput input;
    input.startX = startX_.value();
    input.startY = startY_.value();
    input.innerRadius = checkedIntOrZero(innerRadiusBox_);
    input.outerRadius = checkedIntOrZero(outerRadiusBox_);
    input.range = rangeBox_->value();
    input.diodeSize = diodeSizeBox_->value();
    input.method = static_cast<fringel::PeakMethod>(methodList_->currentIndex());
    input.fineTuning = fineTuningBar_->value();
    input.cutLevel = cutLevelBar_->value();
    input.freezeRadius = freezeRadiusCheck_->isChecked();
    input.autoCalculate = autoCalculateCheck_->isChecked();
    return input;
}

int EnergyPanel::startX() const {
    return startX_.value();
}

int EnergyPanel::startY() const {
    return startY_.value();
}

// A clicked point and a found peak both land here, so the next measurement starts from whichever
// came last.
void EnergyPanel::setStartPoint(int x, int y) {
    startX_.setValue(x);
    startY_.setValue(y);
}

bool EnergyPanel::autoCalculate() const {
    return autoCalculateCheck_->isChecked();
}

QString EnergyPanel::energyText() const {
    return energyBox_->text();
}

// Radii come first: with an energy carrying a sigma, R is set to the stored outer radius after r.
// Otherwise only r is set, and its handler derives R from it.
void EnergyPanel::showDocument(const fringel::DocumentSettings& settings) {
    using fringel::formatMeasured;
    // R follows r, as the r box's handler writes it, unless "Aperture" measured its own ring.
    if (settings.energyWithSigma)
        radiiFound(settings.outerRadius, settings.innerRadius);
    else
        showInnerRadius(settings.innerRadius);
    setStartPoint(settings.startX, settings.startY);
    rangeBox_->setValue(settings.range);
    diodeSizeBox_->setValue(settings.diodeSize);
    // The scroll bars' own handlers write these values back into the document's settings.
    fineTuningBar_->setValue(settings.fineTuning);
    // QScrollBar::setValue clamps to the bar's range and emits valueChanged only when the value
    // changes. A stored value equal to the bar's current one leaves the box text and settings as
    // they were.
    cutLevelBar_->setValue(settings.cutLevel);
    showText(diodeBox_, formatMeasured(settings.diodeReading));
    // When the energy has a sigma, the energy text includes it and the noise box shows the sigma
    // as a percent of the energy. The early return keeps the plain stored energy and noise from
    // overwriting them.
    if (const std::optional<fringel::LayerEnergy>& e = settings.energyWithSigma) {
        showText(energyBox_, fringel::energyWithSigmaText(e->energy, e->sigma, e->unit));
        showText(noiseBox_, formatMeasured(fringel::noisePercentOf(e->energy, e->sigma)));
        return;
    }
    showText(energyBox_, formatMeasured(settings.energy));
    showText(noiseBox_, formatMeasured(settings.energyNoise));
}

void EnergyPanel::enableControls(bool on) {
    // controlsOn_ is stored before enableLevels runs, because enableLevels combines it with the
    // method. The level bars and boxes are left out of this list and handled there.
    controlsOn_ = on;
    for (QWidget* c : std::initializer_list<QWidget*>{
             findButton_, measureAllButton_, methodList_, startX_.edit(), startY_.edit(),
             outerRadiusBox_, innerRadiusBox_, rangeBox_, energyBox_, noiseBox_,
             autoCalculateCheck_, freezeRadiusCheck_, diodeSizeBox_, diodeBox_})
        c->setEnabled(on);
    enableLevels();
}

void EnergyPanel::enableLevels() {
    // "Aperture" finds its own centre and radius: the peak search's levels do not apply.
    const bool levels = controlsOn_ && methodList_->currentIndex() != fringel::kApertureMethod;
    for (QWidget* c : std::initializer_list<QWidget*>{fineTuningBar_, cutLevelBar_, fineTuningBox_,
                                                      cutLevelBox_}) {
        c->setEnabled(levels);
        // The tooltip is set only when the controls are on but Aperture is chosen; in both other
        // cases it is cleared, so no stale explanation stays behind.
        c->setToolTip(levels || !controlsOn_
                          ? QString()
                          : "Used by Quick, Fine and Gauss; Aperture finds its own centre and "
                            "radius");
    }
}

void EnergyPanel::onInnerRadiusTyped() {
    // An r that fails checkedInt, such as an empty box, leaves R unchanged; a valid r sets R to
    // outerRadiusFor(r).
    const auto r = fringel::checkedInt(innerRadiusBox_->text().toStdString());
    if (!r) return;
    outerRadiusBox_->setText(QString::number(fringel::outerRadiusFor(*r)));
}

void EnergyPanel::onFineTuningMoved() {
    fineTuningBox_->setText(QString::number(fineTuningBar_->value()));
    // With no active document window, only the box is updated.
    if (DocumentWindow* window = services_.activeDocumentWindow())
        window->settings().fineTuning = fineTuningBar_->value();
}

void EnergyPanel::onCutLevelMoved() {
    // The box shows the bar's value in tenths: 155 shows as 15.5.
    cutLevelBox_->setText(
        QString::fromStdString(fringel::formatGeneral(cutLevelBar_->value() * 0.1)));
    if (DocumentWindow* window = services_.activeDocumentWindow())
        window->settings().cutLevel = cutLevelBar_->value();
}

void EnergyPanel::rangeClamped(std::int32_t range) {
    // The measurement reports the range it actually used, and the spin edit shows that value.
    rangeBox_->setText(QString::number(range));
}

void EnergyPanel::radiiFound(std::int32_t outer, std::int32_t inner) {
    // R is set after r, since "Aperture"'s ring does not follow r as r's handler writes it.
    showInnerRadius(inner);
    outerRadiusBox_->setText(QString::number(outer));
}

void EnergyPanel::showInnerRadius(std::int32_t inner) {
    // r is emptied first, so setting it always runs its handler, which writes R from r.
    outerRadiusBox_->setText("");
    innerRadiusBox_->setText("");
    innerRadiusBox_->setText(QString::number(inner));
}

void EnergyPanel::energyShown(const std::string& text) {
    showText(energyBox_, text);
}

void EnergyPanel::noiseShown(const std::string& text) {
    showText(noiseBox_, text);
}

void EnergyPanel::diodeShown(const std::string& text) {
    showText(diodeBox_, text);
}

// The peak a measurement found becomes the start point of the next measurement.
void EnergyPanel::peakShown(std::int32_t x, std::int32_t y) {
    setStartPoint(x, y);
}
