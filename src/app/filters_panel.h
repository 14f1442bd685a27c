// FiltersPanel: the "Filters" tab. The median filter's radius, "Apply" (the current exposure,
// shown filtered) and "Apply in calculations" (every exposure filtered when connecting).
#pragma once

#include <QWidget>

class QCheckBox;
class QPushButton;
class SpinEdit;
class WindowServices;

class FiltersPanel : public QWidget {
    Q_OBJECT
public:
    FiltersPanel(WindowServices& services, QWidget* parent);

    // The radius box's value, kept within its range.
    int radius() const;
    // The radius as typed; a text that is no integer raises the conversion error.
    int typedRadius() const;
    // "Apply in calculations": connecting filters every exposure first.
    bool filterWhenConnecting() const;

    // The filter group: the tab's controls on or off together; "Apply" stays off while "Apply
    // in calculations" is ticked.
    void enableControls(bool on);

signals:
    void applyClicked();
    void radiusChanged();

private:
    void onFilterWhenConnectingClicked();

    QPushButton* applyButton_;
    QCheckBox* filterWhenConnectingCheck_;
    SpinEdit* radiusBox_;
};
