#include "bottom_docks.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QSettings>
#include <algorithm>

namespace {

constexpr const char* kHeightKey = "layout/bottomDockHeight";

// A dock of the bottom area that is shown, other than `except`.
QDockWidget* shownBottomDock(const QMainWindow& window, const QDockWidget* except = nullptr) {
    for (QDockWidget* dock : window.findChildren<QDockWidget*>())
        if (dock != except && !dock->isHidden() &&
            window.dockWidgetArea(dock) == Qt::BottomDockWidgetArea)
            return dock;
    return nullptr;
}

} // namespace

void showBottomDock(QDockWidget* dock, int defaultHeight) {
    auto* window = qobject_cast<QMainWindow*>(dock->parentWidget());
    const bool areaWasEmpty = window && !shownBottomDock(*window, dock);
    if (dock->isHidden()) dock->show();
    dock->raise();
    if (!areaWasEmpty) return;
    const int remembered = QSettings("Fringel", "Fringel").value(kHeightKey, defaultHeight).toInt();
    const int height = std::clamp(remembered, 80, std::max(80, window->height() / 3));
    window->resizeDocks({dock}, {height}, Qt::Vertical);
}

void rememberBottomDockHeight(const QMainWindow& window) {
    if (const QDockWidget* dock = shownBottomDock(window))
        QSettings("Fringel", "Fringel").setValue(kHeightKey, dock->height());
}
