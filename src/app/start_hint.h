// What the empty document area offers: how to open a series or a project, and the sample series
// to try, in the middle of the area while no document is open.
#pragma once

#include <QWidget>

class QAction;
class QMdiArea;

class StartHint : public QWidget {
    Q_OBJECT
public:
    // The hint's button triggers `openSample`.
    StartHint(QMdiArea* area, QAction* openSample);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void centre();
    QMdiArea* area_;
};
