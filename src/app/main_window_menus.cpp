// The main window's actions, menus and tool bar.
#include "document_window.h"
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace {

// VCL-style hints "Short|Long": the short part is the tool tip, the long part the status text.
void setHint(QAction* action, const QString& hint) {
    // Only the first bar splits the hint: "Save|Save current file" gives the tool tip "Save" and
    // the status text "Save current file". Without a bar, both get the whole hint.
    const int bar = hint.indexOf('|');
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// An empty hint or shortcut is skipped, so the action keeps Qt's defaults. The owner becomes the
// action's parent and deletes it.
QAction* makeAction(QObject* owner, const char* name, const QString& text, const QString& hint = {},
                    const QKeySequence& shortcut = {}) {
    auto* a = new QAction(text, owner);
    a->setObjectName(name);
    if (!hint.isEmpty()) setHint(a, hint);
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    return a;
}

// Runs a clipboard command on the focused text box, if one has the focus.
template <typename Command> void onFocusedLineEdit(Command command) {
    // qobject_cast yields null when no widget has the focus or it is not a QLineEdit, so the
    // command is then silently skipped.
    if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) (edit->*command)();
}

} // namespace

// Must run before createMenus and createToolBar, which add the action pointers created here.
void MainWindow::createActions() {
    QStyle* s = style();
    newAction_ =
        makeAction(this, "FileNew1", "&New", "New|Create a new file", QKeySequence("Ctrl+N"));
    newAction_->setIcon(s->standardIcon(QStyle::SP_FileIcon));
    openAction_ =
        makeAction(this, "FileOpen1", "&Open", "Open|Open a file", QKeySequence("Ctrl+O"));
    openAction_->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
    // A second save action for the menu, holding Ctrl+S; the tool bar's saveAction_ has no key.
    saveMenuAction_ =
        makeAction(this, "FileSave1", "&Save", "Save|Save current file", QKeySequence("Ctrl+S"));
    saveAsAction_ = makeAction(this, "FileSaveAs1", "Save &As...",
                               "Save As|Save current file with different name");
    exitAction_ = makeAction(this, "FileExit1", "E&xit", "Exit|Exit application");
    // Ctrl+X belongs to "Image Right"; Cut keeps its usual key inside a focused text box.
    cutAction_ =
        makeAction(this, "EditCut1", "Cu&t", "Cut|Cuts the selection and puts it on the Clipboard");
    cutAction_->setIcon(s->standardIcon(QStyle::SP_DialogDiscardButton));
    copyAction_ = makeAction(this, "EditCopy1", "&Copy",
                             "Copy|Copies the selection and puts it on the Clipboard");
    copyAction_->setIcon(s->standardIcon(QStyle::SP_FileDialogContentsView));
    pasteAction_ = makeAction(this, "EditPaste1", "&Paste", "Paste|Inserts Clipboard contents");
    pasteAction_->setIcon(s->standardIcon(QStyle::SP_DialogApplyButton));
    cascadeAction_ = makeAction(this, "WindowCascade1", "&Cascade");
    cascadeAction_->setIcon(s->standardIcon(QStyle::SP_TitleBarNormalButton));
    tileHorizontallyAction_ = makeAction(this, "WindowTileHorizontal1", "Tile &Horizontally");
    tileHorizontallyAction_->setIcon(s->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton));
    tileVerticallyAction_ = makeAction(this, "WindowTileVertical1", "Tile &Vertically");
    tileVerticallyAction_->setIcon(s->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton));
    minimizeAllAction_ = makeAction(this, "WindowMinimizeAll1", "&Minimize All");
    arrangeAllAction_ = makeAction(this, "WindowArrangeAll1", "&Arrange All");
    aboutAction_ = makeAction(this, "HelpAbout1", "&About...");

    // The tool bar's own actions: save, save picture and the MAX value dialog.
    saveAction_ = makeAction(this, "ToolButton2Action", "Save", "Save|Save current file");
    saveAction_->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
    savePictureAction_ =
        makeAction(this, "ToolButton12Action", "Save Active BMP", "Save Active BMP");
    savePictureAction_->setIcon(s->standardIcon(QStyle::SP_DriveFDIcon));
    // Stays off until enableSaving turns it on.
    savePictureAction_->setEnabled(false);
    maxValuesAction_ = makeAction(this, "MFmaxValue00Action", "(0,0) MAX Value", "(0,0) MAX Value");
    maxValuesAction_->setIcon(s->standardIcon(QStyle::SP_ArrowUp));

    addImagesAction_ = makeAction(this, "ImagesAsLayer1", "Images As Layer");
    addDataAction_ = makeAction(this, "DataAsLayer1", "Data As Layer");
    exportFloatTiffAction_ = makeAction(this, "ExportFloatTiff1", "Export Float TIFF...",
                                        "Export Float TIFF|The current layer as 32-bit float TIFF");
    // The export and merge actions start disabled; enableSaving and enableMerging turn them on for
    // a document that supports them.
    exportFloatTiffAction_->setEnabled(false);
    exportFitsAction_ =
        makeAction(this, "ExportFits1", "Export FITS...",
                   "Export FITS|A merged layer's value, sigma, count and flags as FITS");
    exportFitsAction_->setEnabled(false);
    mergeAction_ = makeAction(this, "MergeWithErrorBars1", "Merge with Error Bars...",
                              "Merge with Error Bars|The series at its own depth, with sigma, "
                              "sample counts and flags");
    mergeAction_->setEnabled(false);
    markFlaggedAction_ =
        makeAction(this, "MarkFlagged1", "Mark Flagged Pixels",
                   "Mark Flagged Pixels|Saturated everywhere in magenta, no signal in blue");
    // A checkable toggle, so the menu shows its on/off state.
    markFlaggedAction_->setCheckable(true);
    openSampleAction_ =
        makeAction(this, "OpenSample1", "Open Sample Series",
                   "Open Sample Series|A synthetic series to try Connect and Find on");
    trapeziumAction_ = makeAction(this, "T1", "Trapezium Simulation");
    horizontalLineAction_ = makeAction(this, "GetHorizontalLine1", "Get Horizontal Line");
    deleteLastLayerAction_ = makeAction(this, "DelateLastLayer1", "Delete Last Layer");
    // Ctrl+Z and Ctrl+X step through layers, so there is no undo key, and Cut has none either.
    previousLayerAction_ = makeAction(this, "Left1", "Image &Left", {}, QKeySequence("Ctrl+Z"));
    nextLayerAction_ = makeAction(this, "ImageRight1", "Image &Right", {}, QKeySequence("Ctrl+X"));
    fitAction_ = makeAction(this, "FitToWindow", "&Fit", "Fit|The whole picture in its window",
                            QKeySequence("Ctrl+0"));
    actualSizeAction_ = makeAction(this, "ActualSize", "&1:1",
                                   "1:1|One screen pixel per image pixel", QKeySequence("Ctrl+1"));
    zoomInAction_ = makeAction(this, "ZoomIn", "Zoom &In", "Zoom In|Twice the size",
                               QKeySequence(QKeySequence::ZoomIn));
    zoomOutAction_ = makeAction(this, "ZoomOut", "Zoom &Out", "Zoom Out|Half the size",
                                QKeySequence(QKeySequence::ZoomOut));
    // Their keys work while the menu is hidden and wherever the focus is in the main window.
    for (QAction* action : {fitAction_, actualSizeAction_, zoomInAction_, zoomOutAction_})
        addAction(action);

    // The clipboard actions act on whichever text box has the focus when triggered, not on a
    // captured widget.
    connect(cutAction_, &QAction::triggered, this, [] { onFocusedLineEdit(&QLineEdit::cut); });
    connect(copyAction_, &QAction::triggered, this, [] { onFocusedLineEdit(&QLineEdit::copy); });
    connect(pasteAction_, &QAction::triggered, this, [] { onFocusedLineEdit(&QLineEdit::paste); });
    // Cascading runs inline; tiling, minimising and arranging go through MainWindow slots.
    connect(cascadeAction_, &QAction::triggered, this, [this] { mdiArea_->cascadeSubWindows(); });
    connect(tileHorizontallyAction_, &QAction::triggered, this, &MainWindow::tileHorizontally);
    connect(tileVerticallyAction_, &QAction::triggered, this, &MainWindow::tileVertically);
    connect(minimizeAllAction_, &QAction::triggered, this, &MainWindow::minimizeAll);
    connect(arrangeAllAction_, &QAction::triggered, this, &MainWindow::arrangeAll);
    connect(exitAction_, &QAction::triggered, this, &MainWindow::close);
    // About goes through onSignal like the tab handlers, not through a plain connect.
    onSignal(aboutAction_, &QAction::triggered, &MainWindow::onAbout);
}

void MainWindow::createMenus() {
    QMenuBar* bar = menuBar();
    fileMenu_ = bar->addMenu("&File");
    fileMenu_->setObjectName("File1");
    fileMenu_->addAction(openAction_);
    fileMenu_->addAction(openSampleAction_);
    // The Add submenu's own action is enabled and disabled by enableMeasurement.
    addMenu_ = fileMenu_->addMenu("&Add");
    addMenu_->setObjectName("Add1");
    addMenu_->addAction(addImagesAction_);
    addMenu_->addAction(addDataAction_);
    fileMenu_->addAction(saveMenuAction_);
    fileMenu_->addAction(saveAsAction_);
    fileMenu_->addAction(exportFloatTiffAction_);
    fileMenu_->addAction(exportFitsAction_);
    fileMenu_->addSeparator();
    fileMenu_->addAction(exitAction_);

    toolsMenu_ = bar->addMenu("&Tools");
    toolsMenu_->setObjectName("Tools1");
    toolsMenu_->addAction(trapeziumAction_);
    toolsMenu_->addAction(mergeAction_);

    // enableMeasurement shows and hides the whole Project menu, so its two commands are reachable
    // only with a connected layer.
    projectMenu_ = bar->addMenu("&Project");
    projectMenu_->setObjectName("Project1");
    projectMenu_->addAction(horizontalLineAction_);
    projectMenu_->addAction(deleteLastLayerAction_);

    // enableViewCommands hides this menu with no document; its zoom keys are bound to the window
    // as well.
    imageControlMenu_ = bar->addMenu("Image &Control");
    imageControlMenu_->setObjectName("ImageControl1");
    imageControlMenu_->addAction(previousLayerAction_);
    imageControlMenu_->addAction(nextLayerAction_);
    imageControlMenu_->addSeparator();
    imageControlMenu_->addAction(zoomInAction_);
    imageControlMenu_->addAction(zoomOutAction_);
    imageControlMenu_->addAction(fitAction_);
    imageControlMenu_->addAction(actualSizeAction_);
    imageControlMenu_->addSeparator();
    imageControlMenu_->addAction(markFlaggedAction_);

    windowMenu_ = bar->addMenu("&Window");
    windowMenu_->setObjectName("Window1");
    // Rebuilt just before each showing, so the list matches the current subwindows; the call below
    // fills it once at start-up.
    connect(windowMenu_, &QMenu::aboutToShow, this, &MainWindow::updateWindowMenu);
    updateWindowMenu();

    helpMenu_ = bar->addMenu("&Help");
    helpMenu_->setObjectName("Help1");
    helpMenu_->addAction(aboutAction_);
}

void MainWindow::updateWindowMenu() {
    // clear deletes the per-window actions the menu made last time; the shared actions are owned
    // by the main window and are only removed.
    windowMenu_->clear();
    windowMenu_->addAction(cascadeAction_);
    windowMenu_->addAction(tileHorizontallyAction_);
    windowMenu_->addAction(tileVerticallyAction_);
    windowMenu_->addAction(minimizeAllAction_);
    windowMenu_->addAction(arrangeAllAction_);
    const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList();
    // The separator appears only when there is at least one window to list.
    if (!windows.isEmpty()) windowMenu_->addSeparator();
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* w = windows[i];
        // Entries are numbered from 1 with the digit as mnemonic: the second window titled
        // "Series" reads "&2 Series".
        QAction* a = windowMenu_->addAction(QString("&%1 %2").arg(i + 1).arg(w->windowTitle()));
        a->setCheckable(true);
        // Only the active subwindow's entry is checked.
        a->setChecked(w == mdiArea_->activeSubWindow());
        // Each entry captures its own subwindow and activates it when chosen.
        connect(a, &QAction::triggered, this, [this, w] { mdiArea_->setActiveSubWindow(w); });
    }
}

// Adds the existing actions to a fixed bar, grouped by separators.
void MainWindow::createToolBar() {
    toolBar_ = addToolBar("ToolBar2");
    toolBar_->setObjectName("ToolBar2");
    toolBar_->setMovable(false);
    const auto add = [this](QAction* action, const char* buttonName) {
        toolBar_->addAction(action);
        // widgetForAction returns the button the bar made for the action; it is named so it can be
        // found by its object name.
        toolBar_->widgetForAction(action)->setObjectName(buttonName);
    };
    add(newAction_, "ToolButton9");
    add(openAction_, "ToolButton1");
    add(saveAction_, "ToolButton2");
    // Shares savePictureAction_, so it starts disabled like the action.
    add(savePictureAction_, "ToolButton12");
    toolBar_->addSeparator();
    add(cutAction_, "ToolButton4");
    add(copyAction_, "ToolButton5");
    add(pasteAction_, "ToolButton6");
    toolBar_->addSeparator();
    add(cascadeAction_, "ToolButton8");
    add(tileHorizontallyAction_, "ToolButton10");
    add(tileVerticallyAction_, "ToolButton11");
    toolBar_->addSeparator();
    add(maxValuesAction_, "MFmaxValue00");
}
