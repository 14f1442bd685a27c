/*
 * Shows a hint and a sample-series button as a child of the MDI area's viewport. An event filter
 * on that viewport re-centres the hint after each resize.
 */
#include "start_hint.h"

#include "widgets/form_helpers.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QVBoxLayout>

StartHint::StartHint(QMdiArea* area, QAction* openSample) : QWidget(area->viewport()), area_(area) {
    setObjectName("StartHint");
    auto* column = new QVBoxLayout(this);
    auto* text = named(new QLabel("No document is open. Open an exposure series or a project "
                                  "(File > Open), or try the sample series: connect it, click "
                                  "an order and press Find.",
                                  this),
                       "StartHintText");
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFixedWidth(360);
    auto* button = named(new QPushButton(openSample->text(), this), "OpenSampleButton");
    column->addWidget(text);
    column->addWidget(button, 0, Qt::AlignHCenter);
    connect(button, &QPushButton::clicked, openSample, &QAction::trigger);
    // Without this filter the hint would stay where the first centring put it when the area is
    // resized.
    area->viewport()->installEventFilter(this);
    centre();
}

bool StartHint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_->viewport() && event->type() == QEvent::Resize) centre();
    // Passes the event on, so the viewport still gets its own resize.
    return QWidget::eventFilter(watched, event);
}

// adjustSize first so width() and height() fit the layout. Example: a viewport of 800 by 600 and a
// hint of 380 by 120 give (210, 240).
void StartHint::centre() {
    adjustSize();
    const QSize room = area_->viewport()->size();
    move((room.width() - width()) / 2, (room.height() - height()) / 2);
}
