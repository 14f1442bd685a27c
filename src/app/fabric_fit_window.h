// FabricFitWindow: the fabric's models fitted to the active document's measured orders, beside
// the trapezium window. It holds the set-up's geometry (optional: wavelength, distance to the
// sensor, pixel pitch; with all three the fit also gives the periods and densities of the
// threads) and the model (the one of lowest BIC, or one the user forces), shows the chosen
// model's parameters with their 95 % intervals, the runner-up's chi^2 and BIC, and every
// warning, and charts each kept order's residual in sigma, and its measured ratio (with its
// error bar) beside the model's.
#pragma once

#include "fabric/fabric_fit.h"

#include <QWidget>
#include <functional>
#include <optional>

class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class WindowServices;

class FabricFitWindow : public QWidget {
    Q_OBJECT
public:
    FabricFitWindow(WindowServices& services, QWidget* parent);

    // Fits the models to the orders and shows the result; nullopt, with the reason shown, when
    // no model can be fitted or the geometry boxes are filled in part or with what is no
    // positive number.
    std::optional<fringel::FabricFit> fitTo(const std::vector<fringel::OrderRow>& rows);
    // The geometry from the three boxes: nullopt when all are empty or, with `refusal` set,
    // when they are not all filled with positive numbers.
    std::optional<fringel::SetupGeometry> geometry(std::string& refusal) const;
    const std::optional<fringel::FabricFit>& lastFit() const { return fit_; }
    // The fit's lines as plain text (what "Copy" puts on the clipboard), and the JSON object
    // `fringel-cli fit --json` prints written to `fileName` (".json" added when it has no
    // extension). Nothing without a fit.
    QString resultText() const;
    void exportJson(const QString& fileName) const;

    // The save dialog of "Export JSON..."; empty when cancelled. Tests answer it themselves.
    std::function<QString()> askJsonName;

signals:
    // "Fit Again", or another model chosen: the settings may have changed.
    void refitClicked();

private:
    void showResiduals();
    void showRatios();
    void onExportJson();

    WindowServices& services_;
    QLineEdit* wavelengthBox_;
    QLineEdit* distanceBox_;
    QLineEdit* pixelBox_;
    QComboBox* modelBox_;
    QPushButton* refitButton_;
    QLabel* summary_;
    QPushButton* copyButton_;
    QPushButton* exportButton_;
    QChartView* residualChart_;
    QChartView* ratioChart_;
    std::optional<fringel::FabricFit> fit_;
};
