// NavigationRow: the row under the tool tabs that steps through a document's layers (the layer
// bar and the layer number box) and animates them (the "Animate" button, "Loop" and the frame
// rate).
#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollBar;
class UpDown;
class WindowServices;

class DocumentWindow;

namespace fringel {
class DocumentDisplay;
}

class NavigationRow : public QWidget {
    Q_OBJECT
public:
    NavigationRow(WindowServices& services, QWidget* parent);

    // The layer the bar points at.
    int layer() const;
    // Moves the bar; a change of position emits layerChosen.
    void setLayer(int layer);
    void setLayerMaximum(int maximum);
    // Shows the bar's layer as its 1-based number in the number box.
    void showLayerNumber();
    // The bar's range and position for a document that has layers, and the number box.
    void showDocument(const fringel::DocumentDisplay& display);

    // The "Animate" button: starts showing the active document's layers one after another at
    // the chosen frame rate, or stops a running animation. Starting returns when the animation
    // has ended.
    void toggleAnimation();

    // The navigation group: the row's controls on or off together.
    void enableControls(bool on);

signals:
    // The bar has moved: the layer it points at is to be shown.
    void layerChosen();

private:
    void onLayerNumberTyped();
    void onFrameRateArrow();
    void onFrameRateTyped();
    void runAnimation(DocumentWindow& window);

    WindowServices& services_;
    QScrollBar* layerBar_;
    QLineEdit* layerNumberBox_;
    QPushButton* animateButton_;
    QCheckBox* loopCheck_;
    QLineEdit* frameRateBox_;
    UpDown* frameRateArrows_;
};
