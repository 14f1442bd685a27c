// A control that is off says why: its tooltip gives the reason while it is off (an action's
// tooltip adds it to the action's name), and its own text again once it is on.
#pragma once

#include <QString>

class QAction;
class QTabWidget;
class QWidget;

void explainState(QWidget* control, bool on, const QString& whyOff);
void explainState(QAction* action, bool on, const QString& whyOff);
// The tab that holds `page`, and the page itself: controls on it without a tooltip of their own
// show the page's.
void explainTab(QTabWidget* tabs, QWidget* page, bool on, const QString& whyOff);
