// The docks at the main window's bottom edge (Results, Orders) are tabs of one dock area, so
// each table has the area's full width; the area keeps the height the user last gave it.
#pragma once

class QDockWidget;
class QMainWindow;

// Shows `dock` as the current tab of the bottom area, at least as high as the height remembered
// from the last session, or `defaultHeight`, and never above a third of the window, so the
// documents keep most of it; an area already higher keeps its height.
void showBottomDock(QDockWidget* dock, int defaultHeight);

// Remembers the bottom area's height for the next session, when a dock is shown there.
void rememberBottomDockHeight(const QMainWindow& window);
