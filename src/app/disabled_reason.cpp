#include "disabled_reason.h"

#include <QAction>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* kOwnTip = "fringelOwnToolTip";

// The object's own tooltip, remembered the first time it is explained.
QString ownTip(QObject* object, const QString& current) {
    if (!object->property(kOwnTip).isValid()) object->setProperty(kOwnTip, current);
    return object->property(kOwnTip).toString();
}

} // namespace

void explainState(QWidget* control, bool on, const QString& whyOff) {
    const QString own = ownTip(control, control->toolTip());
    control->setToolTip(on ? own : whyOff);
}

void explainState(QAction* action, bool on, const QString& whyOff) {
    // The status tip keeps the action's own hint; the tooltip names the action and the reason.
    const QString own = ownTip(action, action->toolTip());
    action->setToolTip(on || whyOff.isEmpty() ? own : own + ": " + whyOff);
}

void explainTab(QTabWidget* tabs, QWidget* page, bool on, const QString& whyOff) {
    const int index = tabs->indexOf(page);
    if (index >= 0) tabs->setTabToolTip(index, on ? QString() : whyOff);
    explainState(page, on, whyOff);
}
