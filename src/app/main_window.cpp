#include "main_window.h"

#include "about_box.h"
#include "bottom_docks.h"
#include "colour_bar.h"
#include "connecting_panel.h"
#include "document_window.h"
#include "energy_panel.h"
#include "filters_panel.h"
#include "log_panel.h"
#include "max_values_dialog.h"
#include "merge_dialog.h"
#include "navigation_row.h"
#include "orders_panel.h"
#include "qt_picture_formats.h"
#include "results_panel.h"
#include "start_hint.h"
#include "trapezium_window.h"
#include "widgets/form_helpers.h"
#include "widgets/side_scroll_area.h"
#include "zoomable_view.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

// The core's host hooks on this window: log line, progress bar, event loop, message box.
class MainWindow::GuiHost : public fringel::Host {
public:
    explicit GuiHost(MainWindow& window) : w_(window) {}
    void log(std::string_view line) override {
        w_.logLine(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    }
    void setProgressMaximum(int maximum) override { w_.logPanel_->setProgressMaximum(maximum); }
    void setProgressPosition(int position) override { w_.logPanel_->setProgressPosition(position); }
    int progressPosition() const override { return w_.logPanel_->progressPosition(); }
    int progressBarWidth() const override { return w_.logPanel_->progressBarWidth(); }
    void processEvents() override { QCoreApplication::processEvents(); }
    void showMessage(std::string_view text) override {
        const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        if (w_.messageSink)
            w_.messageSink(message);
        else
            QMessageBox::information(&w_, QApplication::applicationName(), message);
    }

private:
    MainWindow& w_;
};

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), host_(std::make_unique<GuiHost>(*this)) {
    // What the panels and windows may ask of the main window.
    coreHost = [this]() -> fringel::Host& { return host(); };
    runGuarded = [this](const std::function<void()>& command) { runCommand(command); };
    writeLog = [this](const QString& text) { logLine(text); };
    activeDocumentWindow = [this] { return activeDocument(); };
    activeOrders = [this]() -> std::shared_ptr<const fringel::OrderTable> {
        const DocumentWindow* child = activeDocument();
        return child ? child->orders() : nullptr;
    };
    mayCloseWindow = [this](DocumentWindow& window) { return mayClose(window); };
    fringel::registerQtPictureFormats(); // the picture formats Qt reads join the series opener
    setObjectName("MF");
    setWindowTitle("Fringel");
    resize(kUsualSize);

    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName("ClientArea");
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    createActions();
    createMenus();
    createToolBar();
    createRightPanel();
    startHint_ = new StartHint(mdiArea_, openSampleAction_);

    setCentralWidget(mdiArea_);
    // The right panel runs the window's full height, beside the bottom docks too, so its
    // commands stay in reach when tables open; it scrolls when the window is shorter than it
    // needs (a 768 px laptop).
    auto* side = named(new QDockWidget(this), "RightPanelDock");
    side->setTitleBarWidget(new QWidget(side));
    side->setFeatures(QDockWidget::NoDockWidgetFeatures);
    side->setWidget(new SideScrollArea(rightPanel_, side));
    addDockWidget(Qt::RightDockWidgetArea, side);
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    statusBar()->setObjectName("StatusBar");
    colourBar_ = new ColourBar(statusBar());
    pictureKeyTimer_ = new QTimer(this);
    pictureKeyTimer_->setSingleShot(true);
    pictureKeyTimer_->setInterval(100);
    connect(pictureKeyTimer_, &QTimer::timeout, this, [this] { showPictureKey(activeDocument()); });
    statusBar()->addPermanentWidget(colourBar_);
    zoomLabel_ = named(new QLabel(statusBar()), "ZoomLabel");
    statusBar()->addPermanentWidget(zoomLabel_);
    // Results and Orders are tabs of one bottom dock: each table gets the dock's full width.
    resultsPanel_ = new ResultsPanel(*this, this);
    addDockWidget(Qt::BottomDockWidgetArea, resultsPanel_);
    ordersPanel_ = new OrdersPanel(*this, this);
    addDockWidget(Qt::BottomDockWidgetArea, ordersPanel_);
    tabifyDockWidget(resultsPanel_, ordersPanel_);
    resultsPanel_->hide(); // until the first result
    ordersPanel_->hide();  // until the first orders are measured

    aboutBox_ = new AboutBox(this);
    maxValuesDialog_ = new MaxValuesDialog(*this, this);
    trapeziumWindow_ = new TrapeziumWindow(*this, this);
    mergeDialog_ = new MergeDialog(*this, this);

    connectHandlers();
}

MainWindow::~MainWindow() {
    // Documents go first, while the controls their destruction switches off still exist.
    for (DocumentWindow* child : documents())
        delete child;
}

void MainWindow::showAtStart() {
    // On a screen with less room than the usual size and its frame (a laptop), maximised.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableGeometry().size() : kUsualSize;
    if (room.width() < kUsualSize.width() + 40 || room.height() < kUsualSize.height() + 60)
        showMaximized();
    else
        show();
}

fringel::Host& MainWindow::host() {
    return *host_;
}

void MainWindow::logLine(const QString& text) {
    statusBar()->showMessage(text);
    logPanel_->appendLine(text);
    // Shown at once, so a line written during a long operation is seen while it runs.
    if (statusBar()->isVisible()) statusBar()->repaint();
}

void MainWindow::runWhenFree(DocumentWindow* child, bool& queued, void (MainWindow::*handler)()) {
    if (queued) return;
    queued = true;
    QPointer<DocumentWindow> alive(child);
    QTimer::singleShot(50, this, [this, alive, &queued, handler] {
        queued = false;
        if (alive && activeDocument() == alive) runCommand([this, handler] { (this->*handler)(); });
    });
}

void MainWindow::showError(const QString& message) {
    if (messageSink) {
        messageSink(message);
        return;
    }
    QMessageBox::critical(this, QApplication::applicationName(), message);
}

void MainWindow::runCommand(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

DocumentWindow* MainWindow::activeDocument() const {
    return qobject_cast<DocumentWindow*>(mdiArea_->activeSubWindow());
}

DocumentWindow* MainWindow::activeDocumentFor(const char* action) {
    DocumentWindow* child = activeDocument();
    if (!child || refusedWhileBusy(*this, child->document(), action)) return nullptr;
    return child;
}

QList<DocumentWindow*> MainWindow::documents() const {
    QList<DocumentWindow*> list;
    for (QMdiSubWindow* w : mdiArea_->subWindowList())
        if (auto* child = qobject_cast<DocumentWindow*>(w)) list.append(child);
    return list;
}

DocumentWindow* MainWindow::createDocument() {
    startHint_->hide();
    auto* child = new DocumentWindow(*this);
    child->setWindowTitle(QString("Image %1").arg(++documentsCreated_));
    connect(child, &DocumentWindow::startPointPicked, energyPanel_, &EnergyPanel::setStartPoint);
    connect(child, &DocumentWindow::valueShown, this,
            [this](const QString& text) { statusBar()->showMessage(text); });
    connect(child, &DocumentWindow::destroying, this, &MainWindow::onDocumentDestroyed);
    connect(child->view(), &ZoomableView::zoomChanged, this, [this, child] {
        if (activeDocument() == child) showZoom(child);
    });
    connect(child, &DocumentWindow::shownPictureChanged, pictureKeyTimer_,
            qOverload<>(&QTimer::start));
    mdiArea_->addSubWindow(child);
    child->resize(480, 360);
    child->show();
    mdiArea_->setActiveSubWindow(child);
    return child;
}

namespace {

// Lays the windows that are not minimised out in equal strips: stacked one above the other
// (each the full width) or side by side (each the full height).
void tile(QMdiArea* area, bool stacked) {
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : area->subWindowList())
        if (!w->isMinimized()) windows.append(w);
    if (windows.isEmpty()) return;
    const QRect r = area->viewport()->rect();
    const int n = static_cast<int>(windows.size());
    for (int i = 0; i < n; ++i) {
        windows[i]->showNormal();
        if (stacked)
            windows[i]->setGeometry(0, i * (r.height() / n), r.width(), r.height() / n);
        else
            windows[i]->setGeometry(i * (r.width() / n), 0, r.width() / n, r.height());
    }
}

} // namespace

void MainWindow::tileHorizontally() {
    tile(mdiArea_, true);
}

void MainWindow::tileVertically() {
    tile(mdiArea_, false);
}

void MainWindow::minimizeAll() {
    for (QMdiSubWindow* w : mdiArea_->subWindowList())
        w->showMinimized();
    arrangeAll();
}

void MainWindow::arrangeAll() {
    // Minimised windows line up along the bottom edge of the client area.
    const QRect area = mdiArea_->viewport()->rect();
    int x = 0;
    int y = area.bottom();
    for (QMdiSubWindow* w : mdiArea_->subWindowList()) {
        if (!w->isMinimized()) continue;
        const QSize size = w->size();
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        w->move(x, y - size.height() + 1);
        x += size.width();
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (firstShown_) return;
    firstShown_ = true;
    showNoDocument();
}

bool MainWindow::mayClose(DocumentWindow& window) {
    fringel::ImageDocument& doc = window.document();
    if (!doc.unsaved()) return true;
    const QString title = window.windowTitle();
    const QMessageBox::StandardButton answer =
        askSaveChanges ? askSaveChanges(title)
                       : QMessageBox::question(
                             this, QApplication::applicationName(),
                             QString("\"%1\" holds layers or results that were never saved as a "
                                     "project. Save them before closing?")
                                 .arg(title),
                             QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                             QMessageBox::Save);
    if (answer == QMessageBox::Discard) return true;
    if (answer != QMessageBox::Save) return false;
    // The save dialog works on the active document: this one, for the moment.
    mdiArea_->setActiveSubWindow(&window);
    runCommand([this] { onSave(); });
    return !doc.unsaved();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Every document window is closed once (its closing steps write their log lines). A
    // document that a loop still works on stops its animation and closes when the loop has
    // let go; the main window then closes too. A document whose unsaved work the user keeps
    // (Cancel) keeps the program open.
    bool waiting = false;
    for (DocumentWindow* child : documents()) {
        if (child->close()) continue;
        if (!child->closeDeferred()) {
            event->ignore();
            return;
        }
        waiting = true;
    }
    if (waiting) {
        event->ignore();
        QTimer::singleShot(20, this, &MainWindow::close);
        return;
    }
    rememberBottomDockHeight(*this);
    event->accept();
}

void MainWindow::onTrapezium() {
    if (!trapeziumWindow_->isVisible()) {
        trapeziumWindow_->move(besideThisWindow(trapeziumWindow_->frameGeometry().size()));
        trapeziumWindow_->show();
    }
    trapeziumWindow_->raise();
    trapeziumWindow_->activateWindow();
}

QPoint MainWindow::besideThisWindow(QSize size) const {
    // Right of the main window where the screen has room, else left of it, else centred on it
    // (a tool window stays above the main window either way).
    const QRect main = frameGeometry();
    const QScreen* screen = this->screen();
    const QRect room = screen ? screen->availableGeometry() : main;
    if (main.right() + 1 + size.width() <= room.right() + 1) return {main.right() + 1, main.top()};
    if (main.left() - size.width() >= room.left()) return {main.left() - size.width(), main.top()};
    return main.center() - QPoint(size.width() / 2, size.height() / 2);
}

void MainWindow::onAbout() {
    aboutBox_->exec();
}
