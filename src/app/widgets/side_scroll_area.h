// A scroll area for a fixed-width side panel: it scrolls vertically when the window is shorter
// than the panel needs, and widens by the scroll bar only while the bar is shown, so the panel
// keeps its width and looks as before whenever it fits.
#pragma once

#include <QScrollArea>

class SideScrollArea : public QScrollArea {
    Q_OBJECT
public:
    SideScrollArea(QWidget* panel, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitWidth();
};
