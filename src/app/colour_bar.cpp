/*
 * Builds the status-bar key as one row of four labels: the low value, a grey gradient, the high
 * value, and a legend of the flag-mark colours. The constructor paints the gradient once, and it
 * never changes after that. showScale only rewrites the two end values and the gradient's tooltip
 * from a DisplayScale, through valueAtGrey at grey 0, 127.5 and 255. showFlagLegend shows or hides
 * the legend on its own. Both parts start hidden until the window calls these methods.
 */
#include "colour_bar.h"

#include "base/number_text.h"
#include "document/pixel_errors.h"
#include "widgets/form_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace {

// Both end labels and the tooltip go through this, so every value on the bar is formatted the same
// way.
QString valueText(double v) {
    return QString::fromStdString(fringel::formatGeneral(v, 3));
}

// Each mark is read as three bytes in blue, green, red order and reversed into QColor's red,
// green, blue, whose name() gives the "#rrggbb" text used in the legend's spans.
QString markColour(const std::uint8_t* bgr) {
    return QColor(bgr[2], bgr[1], bgr[0]).name();
}

} // namespace

ColourBar::ColourBar(QWidget* parent) : QWidget(parent) {
    setObjectName("ColourBar");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    low_ = named(new QLabel(this), "ColourBarLow");
    high_ = named(new QLabel(this), "ColourBarHigh");
    bar_ = named(new QLabel(this), "ColourBarGradient");
    // The new pixmap is left unfilled, which is acceptable because fillRect below covers every
    // pixel.
    QPixmap gradient(120, 10);
    QPainter painter(&gradient);
    QLinearGradient ramp(0, 0, gradient.width(), 0);
    ramp.setColorAt(0, Qt::black);
    ramp.setColorAt(1, Qt::white);
    painter.fillRect(gradient.rect(), ramp);
    painter.setPen(Qt::gray);
    // A one-pixel pen draws a rectangle's right and bottom edges one pixel outside it, so the
    // shrunken rectangle keeps the frame inside the 120 by 10 pixmap.
    painter.drawRect(gradient.rect().adjusted(0, 0, -1, -1));
    // Painting ends before the pixmap is handed to the label.
    painter.end();
    bar_->setPixmap(gradient);
    legend_ = named(new QLabel(this), "FlagLegend");
    legend_->setText(QString("<span style='color:%1'>&#9632;</span> saturated everywhere "
                             "<span style='color:%2'>&#9632;</span> no signal "
                             "<span style='color:%3'>&#9632;</span> hot")
                         .arg(markColour(fringel::kSaturatedMark),
                              markColour(fringel::kNoSignalMark),
                              markColour(fringel::kDefectiveMark)));
    legend_->setToolTip("Pixels the merge flagged: saturated in every exposure (a lower bound), "
                        "below the noise floor in every exposure, or hot (a hot or stuck "
                        "pixel, no light, left out of every sum)");
    for (QWidget* w : {static_cast<QWidget*>(low_), static_cast<QWidget*>(bar_),
                       static_cast<QWidget*>(high_), static_cast<QWidget*>(legend_)})
        row->addWidget(w);
    // With no scale and the legend off, only an empty row shows until the window supplies a scale.
    showScale(std::nullopt, {});
    showFlagLegend(false);
}

void ColourBar::showScale(const std::optional<fringel::DisplayScale>& scale, const QString& unit) {
    // Visibility is set before the early return, so a missing scale hides the three scale labels;
    // the legend is not in this list and keeps whatever showFlagLegend last set.
    for (QLabel* label : {low_, bar_, high_})
        label->setVisible(scale.has_value());
    if (!scale) return;
    const QString suffix = unit.isEmpty() ? QString() : " " + unit;
    low_->setText(valueText(fringel::valueAtGrey(*scale, 0)));
    // Only the high end carries the unit, for example "adu/s" after the white value; an empty unit
    // adds nothing.
    high_->setText(valueText(fringel::valueAtGrey(*scale, 255)) + suffix);
    // Grey 127.5 is halfway between 0 and 255, so the tooltip gives the values at both ends and at
    // the middle.
    bar_->setToolTip(QString("The picture's grey levels are logarithmic: black %1, middle grey "
                             "%2, white %3%4")
                         .arg(valueText(fringel::valueAtGrey(*scale, 0)),
                              valueText(fringel::valueAtGrey(*scale, 127.5)),
                              valueText(fringel::valueAtGrey(*scale, 255)), suffix));
}

void ColourBar::showFlagLegend(bool shown) {
    legend_->setVisible(shown);
}
