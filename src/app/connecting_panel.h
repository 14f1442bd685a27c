// ConnectingPanel: the "Connecting" tab. The cut-off band (the slider with its two ends, "Up"
// and "Low", and their level boxes), the colour order, the exposure step, the first and last
// shutter times, trimming, and "Connect".
#pragma once

#include "connect/series_connector.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RadioGroup;
class SelectionTrackBar;
class UpDown;
class DocumentWindow;
class WindowServices;

class ConnectingPanel : public QWidget {
    Q_OBJECT
public:
    ConnectingPanel(WindowServices& services, QWidget* parent);

    // The band, the colour order and, with trimming on, the region read from the four boxes
    // when the connector asks for it (a text that is no integer raises the conversion error).
    // The median settings are the filter tab's.
    fringel::ConnectSettings settings() const;
    fringel::ColorOrder colorOrder() const;
    // The highest position of the shutter-time arrows for a newly opened series.
    void setTimeStepMaximum(int maximum);
    // The document's first shutter time: the arrows' position and the shutter times of its
    // first and last exposure.
    void showDocument(const DocumentWindow& window);

    // The connecting group: the tab's controls on or off together (the trimming boxes follow
    // "Enable Trimming").
    void enableControls(bool on);

    // "Merge with Error Bars...": on for a document made from series files.
    void enableMerge(bool on);

signals:
    void connectClicked();
    void mergeClicked();

private:
    void onCutoffSliderMoved();
    void onTopLevelTyped();
    void onLowLevelTyped();
    void onColorOrderChosen();
    void onTimeArrowMoved();
    void onExposureStepChosen();
    // The shutter times (table entries, 1/s) of the first and last exposure of the series, or
    // empty boxes for a document without exposures.
    void showTimes(const DocumentWindow& window);
    void onTrimmingClicked();
    void onTrimXTyped();
    void onTrimYTyped();
    void onTrimWidthTyped();
    void onTrimHeightTyped();
    // The size the trimming boxes are checked against, for the active document.
    QSize trimmingReference() const;

    WindowServices& services_;
    SelectionTrackBar* cutoffSlider_;
    RadioGroup* cutoffEndChoice_;
    QLineEdit* topLevelBox_;
    QLineEdit* lowLevelBox_;
    QComboBox* colorOrderList_;
    QComboBox* exposureStepList_;
    QLineEdit* firstTimeBox_;
    UpDown* timeArrows_;
    QLineEdit* lastTimeBox_;
    QGroupBox* trimmingGroup_;
    QCheckBox* trimmingCheck_;
    QLabel* positionCaption_;
    QLineEdit* trimXBox_;
    QLineEdit* trimYBox_;
    QLabel* sizeCaption_;
    QLineEdit* trimWidthBox_;
    QLineEdit* trimHeightBox_;
    QPushButton* connectButton_;
    QPushButton* mergeButton_;
};
