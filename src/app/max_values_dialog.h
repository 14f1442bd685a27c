// MaxValuesDialog: the "Maximum Values" dialog, where the user enters the maximum energy and the
// maximum diode reading that the measurement labels relate their results to.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class WindowServices;

class MaxValuesDialog : public QDialog {
    Q_OBJECT
public:
    MaxValuesDialog(WindowServices& services, QWidget* parent);

    // Shows the dialog with the two boxes filled in and waits until it is closed.
    void ask(const QString& energy, const QString& diodeReading);

private:
    // Stores both values in the active document, logs them and closes. A text that is no
    // number raises a conversion error: values converted before it stay stored, the dialog
    // stays open. An energy kept as offered, the last one measured, becomes with its sigma the
    // zero order that energies on its layer are related to; a typed one replaces that.
    void onOk();

    WindowServices& services_;
    QLineEdit* energyBox_;
    QLineEdit* diodeBox_;
    QPushButton* okButton_;
    QString offeredEnergy_;
};
