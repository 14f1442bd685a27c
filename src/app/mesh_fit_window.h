// MeshFitWindow: the mesh fitted to the active document's measured orders, beside the
// trapezium window. It holds the set-up's geometry (optional: wavelength, distance to the
// sensor, pixel pitch; with all three the fit also gives the period), shows the fitted
// parameters with their 95 % intervals, chi^2 and every warning, and charts each kept order's
// measured ratio (with its error bar) beside the model's.
#pragma once

#include "fabric/mesh_fit.h"

#include <QWidget>
#include <optional>

class QChartView;
class QLabel;
class QLineEdit;
class QPushButton;
class WindowServices;

class MeshFitWindow : public QWidget {
    Q_OBJECT
public:
    MeshFitWindow(WindowServices& services, QWidget* parent);

    // Fits the mesh to the orders and shows the result; nullopt, with the reason shown, when
    // no mesh can be fitted or the geometry boxes are filled in part or with what is no
    // positive number.
    std::optional<fringel::MeshFit> fitTo(const std::vector<fringel::OrderRow>& rows);
    // The geometry from the three boxes: nullopt when all are empty or, with `refusal` set,
    // when they are not all filled with positive numbers.
    std::optional<fringel::SetupGeometry> geometry(std::string& refusal) const;
    const std::optional<fringel::MeshFit>& lastFit() const { return fit_; }

signals:
    // "Fit Again": the geometry may have changed.
    void refitClicked();

private:
    void showChart();

    WindowServices& services_;
    QLineEdit* wavelengthBox_;
    QLineEdit* distanceBox_;
    QLineEdit* pixelBox_;
    QPushButton* refitButton_;
    QLabel* summary_;
    QChartView* chart_;
    std::optional<fringel::MeshFit> fit_;
};
