/*
 * Sizes the area to the panel's minimum width, plus the style's scroll-bar width only while the
 * panel's minimum height exceeds the area's height, and rechecks this on each resize.
 */
#include "side_scroll_area.h"

#include <QScrollBar>
#include <QStyle>

SideScrollArea::SideScrollArea(QWidget* panel, QWidget* parent) : QScrollArea(parent) {
    setWidget(panel);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    fitWidth();
}

void SideScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitWidth();
}

void SideScrollArea::fitWidth() {
    const bool scrolls = widget()->minimumSizeHint().height() > height();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int width = widget()->minimumWidth() + (scrolls ? bar : 0);
    // The width is set only when it changes, so the resize this causes ends in a fitWidth that
    // changes nothing.
    if (this->width() != width) setFixedWidth(width);
}
