// MergeDialog: the settings of the measurement-grade merge ("Merge with Error Bars"): where the
// exposure times and each sensor level come from (the files, the data, or a typed value), the
// dark frames, the flat field, the channel and whether the exposures are aligned; after a
// merge, the levels it used, the exposure ratios the data gave, each exposure's shift and the
// pixels and samples left out. A tool window beside the main window, so the picture stays in view.
#pragma once

#include "radiance/radiance_series.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class WindowServices;

class MergeDialog : public QWidget {
    Q_OBJECT
public:
    MergeDialog(WindowServices& services, QWidget* parent);

    // The settings as chosen; typed values that are no numbers raise a conversion error naming
    // the text. The shutter-table index is the caller's.
    fringel::MergeSettings settings() const;
    // What the last merge used and found; `files` name the exposures.
    void showReport(const fringel::MergeReport& report, const std::vector<std::string>& files);
    void enableMerge(bool on);

    // Asks for the dark frames; a file dialog, replaced by tests.
    std::function<QStringList()> askDarkFrames;
    // Asks for the flat field (empty: none chosen); a file dialog, replaced by tests.
    std::function<QString()> askFlatField;

signals:
    void mergeClicked();

private:
    void onSourceChosen();
    void onDarkFrames();
    void onFlatField();
    void onNoFlatField();
    void fitReport();

    WindowServices& services_;
    QComboBox* timesSource_;
    QLineEdit* timesBox_;
    QComboBox* blackSource_;
    QLineEdit* blackBox_;
    QPushButton* darkButton_;
    QComboBox* saturationSource_;
    QLineEdit* saturationBox_;
    QComboBox* gainSource_;
    QLineEdit* gainBox_;
    QComboBox* readNoiseSource_;
    QLineEdit* readNoiseBox_;
    QComboBox* channelList_;
    QPushButton* flatButton_;
    QPushButton* noFlatButton_;
    QCheckBox* alignBox_;
    QPushButton* mergeButton_;
    QLabel* reportLabel_;
    QScrollArea* reportScroll_;
    std::vector<std::string> darkFiles_;
    std::string flatFile_;
};
