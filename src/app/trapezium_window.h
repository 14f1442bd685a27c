// TrapeziumWindow: the "Trapezium Theorem" window, where a user simulates the diffraction image of
// a mesh whose openings are trapeziums, reads intensities under the pointer and saves the picture,
// the report and the envelope.
//
// The window only reads its controls and shows results; the model, the drawing, the read-out
// and the files are the core's. Runs and drawings let events run while they work, so the
// window stays responsive; a run or drawing asked for meanwhile waits until the current one
// has ended and then runs once with the latest inputs.
#pragma once

#include "base/clock.h"
#include "image/bitmap.h"
#include "trapez/trapezium_drawing.h"
#include "trapez/trapezium_model.h"

#include <QWidget>
#include <functional>

class ImageView;
class FabricFitWindow;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class SpinEdit;
class WindowServices;

class TrapeziumWindow : public QWidget {
    Q_OBJECT
public:
    TrapeziumWindow(WindowServices& services, QWidget* parent);
    ~TrapeziumWindow() override;

    // The read-out under the pointer at (x, y) of the picture: a mark on the visible copy and
    // the info text.
    void showReadoutAt(int x, int y);
    // The whole picture from the last run's grid, with the current drawing options.
    void drawSimulation();

    // The simulated picture's side, in pixels; the view shows it at any zoom.
    static constexpr int kPictureSize = 600;

    const fringel::TrapeziumModel& model() const { return model_; }
    const fringel::Bitmap& simulationImage() const { return simulationImage_; }
    // True while a run, a drawing or an envelope is at work.
    bool busy() const { return working_ || writingEnvelope_; }

    // "Fit to Measured Orders": the mesh fitted to the active document's orders fills the mesh
    // boxes and is simulated; the fit window shows the parameters, intervals and orders.
    void fitToMeasuredOrders();
    FabricFitWindow* fitWindow() const { return fitWindow_; }

    // Asks for a file name to save to (caption, Qt name filter); empty when cancelled.
    // A file dialog unless replaced (tests answer it themselves).
    std::function<QString(const QString& caption, const QString& filter)> askSaveName;

protected:
    void showEvent(QShowEvent* event) override;
    // The fit window goes with the trapezium window.
    void hideEvent(QHideEvent* event) override;

private:
    enum class Work { None, Draw, Run };

    // Handlers of the controls.
    void onShown();
    void onGo();
    void onCancel();
    void onSpacingChanged();
    void onShowTrapeziumClicked();
    void onAngleChanged();
    void onPeriodTyped();
    void onDiameterTyped();
    void onPeakSizeChanged();
    void onShowGridClicked();
    void onShowMainAxisClicked();
    void onPeakRadiusClicked();
    void onOldDrawClicked();
    void onGammaMoved();
    void onSaveReport();
    void onEnvelope();
    void onSaveImage();

    void createControls();
    void connectHandlers();
    // Runs `work`, or leaves it for when the current run or drawing has ended.
    void request(Work work);
    void runOnce();
    void drawOnce();
    fringel::TrapeziumInput readModelParameters();
    fringel::DrawingOptions drawingOptions() const;
    void showParameters(const fringel::TrapeziumParameters& p);
    // Lets events run at most every 15 ms from inside long loops.
    void pumpEvents();

    WindowServices& services_;
    ImageView* picture_ = nullptr;
    QLabel* meshCaption_ = nullptr;
    QLineEdit* periodBox_ = nullptr;
    QLineEdit* diameterBox_ = nullptr;
    SpinEdit* angleBox_ = nullptr;
    QGroupBox* parametersGroup_ = nullptr;
    QLineEdit* fBox_ = nullptr;
    QLineEdit* gBox_ = nullptr;
    QLineEdit* a0Box_ = nullptr;
    QLineEdit* b0Box_ = nullptr;
    QLineEdit* cBox_ = nullptr;
    SpinEdit* peakSizeBox_ = nullptr;
    SpinEdit* spacingBox_ = nullptr;
    QCheckBox* autoCalculationCheck_ = nullptr;
    QPushButton* goButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* saveImageButton_ = nullptr;
    QGroupBox* drawingGroup_ = nullptr;
    QCheckBox* showTrapeziumCheck_ = nullptr;
    QCheckBox* showMainAxisCheck_ = nullptr;
    QCheckBox* showGridCheck_ = nullptr;
    QCheckBox* peakRadiusCheck_ = nullptr;
    QCheckBox* oldDrawCheck_ = nullptr;
    QLabel* gammaCaption_ = nullptr;
    QScrollBar* gammaBar_ = nullptr;
    QLineEdit* envelopeKBox_ = nullptr;
    QLineEdit* envelopeStepBox_ = nullptr;
    QPushButton* envelopeButton_ = nullptr;
    QLabel* infoLabel_ = nullptr;
    QPushButton* fitButton_ = nullptr;
    FabricFitWindow* fitWindow_ = nullptr;
    fringel::TrapeziumModel model_;
    fringel::Bitmap simulationImage_;
    fringel::Bitmap visibleImage_; // what picture_ shows: the picture plus a read-out mark
    fringel::SimulationDrawing lastDrawing_;
    // The last accepted values of texts that may fail the numeric check while typed.
    float period_ = fringel::kDefaultPeriod;
    float diameter_ = fringel::kDefaultDiameter;
    std::int32_t spacing_ = 0;
    float envelopeK_ = 1;
    float envelopeStep_ = 0.1f;
    bool working_ = false;
    Work pending_ = Work::None;
    bool writingEnvelope_ = false;
    fringel::ClockStart lastPump_ = fringel::startClock();
};
