#include "bottom_docks.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QSettings>
#include <algorithm>

namespace {

constexpr const char* kHeightKey = "layout/bottomDockHeight";

// A dock of the bottom area that is shown.
QDockWidget* shownBottomDock(const QMainWindow& window) {
    for (QDockWidget* dock : window.findChildren<QDockWidget*>())
        if (!dock->isHidden() && window.dockWidgetArea(dock) == Qt::BottomDockWidgetArea)
            return dock;
    return nullptr;
}

} // namespace

void showBottomDock(QDockWidget* dock, int defaultHeight) {
    auto* window = qobject_cast<QMainWindow*>(dock->parentWidget());
    if (!window) return;
    // The area's height before, so that a height the user gave it stays.
    const QDockWidget* shown = shownBottomDock(*window);
    const int areaHeight = shown ? shown->height() : 0;
    const bool comesIn = dock->isHidden();
    if (comesIn) dock->show();
    dock->raise();
    const int wanted = QSettings("Fringel", "Fringel").value(kHeightKey, defaultHeight).toInt();
    const int height = std::clamp(wanted, 80, std::max(80, window->height() / 3));
    // A new area opens at that height; a lower one grows to it when a dock that wants more
    // (the orders after the results' few rows) comes in.
    if (comesIn && areaHeight < height) window->resizeDocks({dock}, {height}, Qt::Vertical);
}

void rememberBottomDockHeight(const QMainWindow& window) {
    if (const QDockWidget* dock = shownBottomDock(window))
        QSettings("Fringel", "Fringel").setValue(kHeightKey, dock->height());
}
