// The key to the active layer's picture, at the status bar's right: a bar from black to white
// with the linear values its logarithmic grey levels stand for at the ends, and, while flagged
// pixels are marked, what the marks' colours mean.
#pragma once

#include "document/display_scale.h"

#include <QWidget>
#include <optional>

class QLabel;

class ColourBar : public QWidget {
    Q_OBJECT
public:
    explicit ColourBar(QWidget* parent);

    // The scale of the picture shown, in `unit` ("adu/s", or "" for a connect's relative
    // values); nothing hides the bar.
    void showScale(const std::optional<fringel::DisplayScale>& scale, const QString& unit);
    // The legend of the flagged-pixel marks.
    void showFlagLegend(bool shown);

private:
    QLabel* low_;
    QLabel* bar_;
    QLabel* high_;
    QLabel* legend_;
};
