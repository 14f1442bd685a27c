/*
 * Builds the Filters tab as one grid of radius box, check and Apply button, and passes the
 * button's clicks and the radius edits on as the panel's own signals. The check's clicks go
 * through the services' runOnSignal, and the panel keeps Apply disabled whenever the check is
 * ticked.
 */
#include "filters_panel.h"

#include "base/number_text.h"
#include "filters/median.h"
#include "widgets/form_helpers.h"
#include "widgets/spin_edit.h"
#include "window_services.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>

FiltersPanel::FiltersPanel(WindowServices& services, QWidget* parent) : QWidget(parent) {
    setObjectName("TabSheet3");
    auto* grid = new QGridLayout(this);
    compact(grid);
    applyButton_ = named(new QPushButton("Apply", this), "BMedApply");
    filterWhenConnectingCheck_ =
        named(new QCheckBox("Apply in calculations", this), "CBMedFiltrerAuto");
    radiusBox_ = spinEditOf(fringel::kMedianRadiusParameter, this, "CSpinEdit1");
    grid->addWidget(new QLabel("Median filter", this), 0, 0, 1, 2);
    grid->addWidget(label(this, "Radius"), 1, 0);
    grid->addWidget(radiusBox_, 1, 1);
    grid->addWidget(filterWhenConnectingCheck_, 2, 0, 1, 2);
    grid->addWidget(applyButton_, 3, 0, 1, 2);
    // Row 4 takes the spare height, so the controls stay packed at the top of the tab.
    grid->setRowStretch(4, 1);

    connect(applyButton_, &QPushButton::clicked, this, &FiltersPanel::applyClicked);
    connect(radiusBox_, &SpinEdit::changed, this, &FiltersPanel::radiusChanged);
    runOnSignal(services, filterWhenConnectingCheck_, &QCheckBox::clicked, this,
                &FiltersPanel::onFilterWhenConnectingClicked);
}

int FiltersPanel::radius() const {
    return radiusBox_->value();
}

int FiltersPanel::typedRadius() const {
    // Unlike radius(), this reads the box's text without clamping, so an out-of-range entry comes
    // back as typed.
    return fringel::parseInt(radiusBox_->text().toStdString());
}

bool FiltersPanel::filterWhenConnecting() const {
    return filterWhenConnectingCheck_->isChecked();
}

void FiltersPanel::enableControls(bool on) {
    // When the group is switched on, Apply still follows the check, the same rule that
    // onFilterWhenConnectingClicked keeps on each click.
    applyButton_->setEnabled(on && !filterWhenConnectingCheck_->isChecked());
    filterWhenConnectingCheck_->setEnabled(on);
    radiusBox_->setEnabled(on);
}

void FiltersPanel::onFilterWhenConnectingClicked() {
    applyButton_->setEnabled(!filterWhenConnectingCheck_->isChecked());
}
