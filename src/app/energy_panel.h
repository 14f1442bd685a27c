// EnergyPanel: the "Energy Calc." tab. The start point, the search range and method, the peak
// fine tuning and lower cut level, the radii (R follows a typed r), the energy, its noise, the
// diode size and reading, "Find" and "Auto Calculate", and "Measure All Orders".
//
// A running measurement shows its results in the tab's boxes through the panel's measurement
// view; a document's stored state is shown when it becomes active.
#pragma once

#include "energy/measurement.h"
#include "widgets/number_box.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollBar;
class SpinEdit;
class WindowServices;

class EnergyPanel : public QWidget, private fringel::MeasurementView {
    Q_OBJECT
public:
    EnergyPanel(WindowServices& services, QWidget* parent);

    // What the next measurement starts from. A box whose text fails the numeric check counts as
    // 0 (a new measurement's start value); a text that passes it but is no integer (a comma)
    // raises the conversion error.
    fringel::MeasurementInput settings() const;
    // Where the running measurement shows its results.
    fringel::MeasurementView& view() { return *this; }

    // The start point: the point last clicked, found or shown, or what the user typed into its
    // boxes (each coordinate 0 when its text fails the check).
    int startX() const;
    int startY() const;
    // A point the user clicked on the picture, or the peak a measurement found.
    void setStartPoint(int x, int y);
    bool autoCalculate() const;
    QString energyText() const;

    // A document's remembered measurement state: its radii, start point, range, diode size,
    // levels and last results. The scroll bars' handlers write the levels back into the active
    // document's settings.
    void showDocument(const fringel::DocumentSettings& settings);

    // The measurement group's controls of the tab on or off together.
    void enableControls(bool on);

signals:
    void findClicked();
    // "Measure All Orders": every order of the current layer at once.
    void measureAllClicked();

private:
    void onInnerRadiusTyped();
    void onFineTuningMoved();
    void onCutLevelMoved();
    // r, and R written from it by r's handler.
    void showInnerRadius(std::int32_t inner);
    // The peak fine tuning and cut level on while the controls are and the method uses them.
    void enableLevels();

    void rangeClamped(std::int32_t range) override;
    void radiiFound(std::int32_t outer, std::int32_t inner) override;
    void energyShown(const std::string& text) override;
    void noiseShown(const std::string& text) override;
    void diodeShown(const std::string& text) override;
    void peakShown(std::int32_t x, std::int32_t y) override;

    WindowServices& services_;
    // The start point as numbers, shown in the boxes "ex" and "ey".
    NumberBox startX_;
    NumberBox startY_;
    SpinEdit* rangeBox_;
    QComboBox* methodList_;
    QScrollBar* fineTuningBar_;
    QLineEdit* fineTuningBox_;
    QScrollBar* cutLevelBar_;
    QLineEdit* cutLevelBox_;
    QCheckBox* freezeRadiusCheck_;
    QLineEdit* outerRadiusBox_;
    QLineEdit* innerRadiusBox_;
    QLineEdit* energyBox_;
    QLineEdit* noiseBox_;
    SpinEdit* diodeSizeBox_;
    QLineEdit* diodeBox_;
    QPushButton* findButton_;
    QPushButton* measureAllButton_;
    QCheckBox* autoCalculateCheck_;
    bool controlsOn_ = true;
};
