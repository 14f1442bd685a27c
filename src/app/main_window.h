// MainWindow: Fringel's main window.
//
// The frame of the multiple-document interface: menus, tool bar, status bar, and the panel on
// the right with the preview image, the three tool tabs, the layer navigation row and the log.
// Document windows open in its client area; every command works on the active document. When
// a document window becomes active, the main window shows its state in the panels and
// switches the control groups for it. The controls carry their historical names as Qt object
// names, by which the tests find them.
#pragma once

#include "document/display_scale.h"
#include "io/file_kind.h"
#include "window_services.h"

#include <QMainWindow>
#include <QMessageBox>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMenu;
class QTabWidget;
class QToolBar;

class AboutBox;
class ConnectingPanel;
class DocumentWindow;
class EnergyPanel;
class FiltersPanel;
class LogPanel;
class MaxValuesDialog;
class MergeDialog;
class NavigationRow;
class OrdersPanel;
class ResultsPanel;
class TrapeziumWindow;

class MainWindow : public QMainWindow, public WindowServices {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the window at its usual size, or maximised on a screen too small for it.
    void showAtStart();
    static constexpr QSize kUsualSize{1100, 780};

    // The host hooks the core uses while working for this window.
    fringel::Host& host();
    void logLine(const QString& text);
    // Runs one command; any error that escapes it is shown in a message box and the program
    // goes on with the state as the command left it.
    void runCommand(const std::function<void()>& command);
    // Whether `window` may close now: true when its document holds nothing unsaved, else the
    // user's answer to "Save / Discard / Cancel" (Save saves first and may still be cancelled).
    bool mayClose(DocumentWindow& window);
    void showError(const QString& message);
    // Asks whether to save a document's unsaved work before it closes (its window title):
    // Save, Discard or Cancel. A message box unless set (tests answer it themselves).
    std::function<QMessageBox::StandardButton(const QString& title)> askSaveChanges;
    // Where error and modal messages go; a message box unless set (tests record them).
    std::function<void(const QString&)> messageSink;

    // Document windows.
    QMdiArea* documentArea() const { return mdiArea_; }
    DocumentWindow* activeDocument() const;
    // The active document window for a command that works on its document: null when there is
    // none, or when other work on it still runs (the log then says that `action`, "save it",
    // has to wait).
    DocumentWindow* activeDocumentFor(const char* action);
    QList<DocumentWindow*> documents() const;
    // Creates a new empty document window, shows it and makes it the active document.
    DocumentWindow* createDocument();
    // Shows the document's state in the panels and switches the control groups for it; runs
    // whenever a document window becomes the active one.
    void documentActivated(DocumentWindow& child);

    // The control groups: each switches its fixed set of controls (and menu commands) on or
    // off together, so that only the commands that make sense for the active document can be
    // used.
    // "Connect", the exposure-time selector, the colour and step lists, the cut-off controls
    // and the trimming switch.
    void enableConnecting(bool on);
    // The "Energy Calc." controls, the &Project menu (shown or hidden), the add command, the
    // maximum-values button; "Delete Last Layer" only when the active document has a layer.
    void enableMeasurement(bool on);
    // The median filter controls.
    void enableFilters(bool on);
    // The save tool buttons and menu items.
    void enableSaving(bool on);
    // The layer navigation and animation row and Image Left/Right.
    void enableNavigation(bool on);

    // Window menu commands.
    void tileHorizontally();
    void tileVertically();
    void minimizeAll();
    void arrangeAll();

    // --- opening ---
    // Opens files of one kind into a new document window as the open dialog would. An open
    // that fails or loads nothing closes the window it created again and leaves the document
    // that was active before active; then the result is null (and a failure raises).
    DocumentWindow* openInNewDocument(const QStringList& files, fringel::FileKind kind,
                                      const QString& fileName);
    // File > "Open Sample Series": the bundled synthetic series of a fabric, as a BMP series.
    // False when the sample is not where the program was built from.
    bool openSample();
    // Loads a further series of one kind into the active document's buffer.
    void addImagesToActive(const QStringList& files, fringel::FileKind kind);

    // --- saving ---
    // Saves the active document under `name` (empty: the dialog was cancelled) as a file of
    // `kind`; the kind's extension is added unless the name ends in it.
    void saveActiveDocument(const QString& name, fringel::FileKind kind);
    // The current layer's picture as BMP under `name` (".bmp" added unless it ends in it).
    void saveActivePicture(const QString& name);
    // The current layer as 32-bit float TIFF for other tools (".tif" added to a name without an
    // extension).
    void exportActiveLayer(const QString& fileName);

    // --- commands on the active document ---
    // "Connect": the series merged into a new float layer with the tabs' settings.
    void onConnect();
    // "Merge with Error Bars": the window with the merge's settings, and the merge itself, which
    // reads the active document's series files again at their own depth into a new layer.
    void onMergeSettings();
    void onMergeWithErrorBars();
    // "Export FITS...": a merged layer's planes for astronomy tools.
    void onExportFits();
    void exportActiveLayerFits(const QString& fileName);
    // "Find": one energy measurement, shown in the tab's boxes and drawn on the picture.
    void onFind();
    // "Measure All Orders": the lattice of orders on the current layer, every order measured,
    // drawn over the picture and listed in the orders panel.
    void onMeasureAllOrders();
    OrdersPanel* ordersPanel() const { return ordersPanel_; }
    // "Apply": the median filter on the current exposure; only the view shows the result.
    void onApplyMedian();
    // "Get Horizontal Line": the row through the start point of every layer, to line.txt.
    void onHorizontalLine();
    void onDeleteLastLayer();
    // "Image Left" and "Image Right": the layer bar one step back or on.
    void showPreviousLayer();
    void showNextLayer();
    // The folder the measurement reports go to: the working directory the program was
    // started in (empty: the current one).
    QString reportFolder;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createRightPanel();
    void connectHandlers();
    void updateWindowMenu();

    // Runs `handler` again once `child`'s running work has ended, if it is still the active
    // document then; `queued` keeps it to one pending run however often it is asked for.
    void runWhenFree(DocumentWindow* child, bool& queued, void (MainWindow::*handler)());
    // Runs `handler` through runCommand whenever `sender` emits `signal`.
    template <typename Sender, typename Signal>
    void onSignal(Sender* sender, Signal signal, void (MainWindow::*handler)()) {
        runOnSignal(*this, sender, signal, this, handler);
    }

    // Menu and tool bar handlers.
    void onOpen();
    void onAddImages();
    void onSave();
    void onSavePicture();
    void onExportFloatTiff();
    void onTrapezium();
    // Where a window of `size` opens beside this one.
    QPoint besideThisWindow(QSize size) const;
    void onAbout();
    void onMaxValues();
    // Panel handlers that need more than their own panel.
    void onLayerChosen();
    void onMedianRadiusChanged();
    // "Image Control" and its view commands (Fit, 1:1), which work on every document.
    void enableViewCommands(bool on);
    // The measurement-grade merge: on for a document made from series files.
    void enableMerging(bool on);
    // Every control group and the view commands off: no document to work on.
    void showNoDocument();
    // A document window went away: the panels show the document active now, or switch off.
    void onDocumentDestroyed(DocumentWindow* gone);
    // Closes a document window an open created but could not fill, and activates `previous`.
    void discardDocument(DocumentWindow* child, DocumentWindow* previous);
    // The steps every open ends with, for the given document.
    void finishOpen(DocumentWindow& child);
    class DocumentOpenWindow;

    class GuiHost;
    std::unique_ptr<GuiHost> host_;

    QMdiArea* mdiArea_ = nullptr;
    AboutBox* aboutBox_ = nullptr;
    MaxValuesDialog* maxValuesDialog_ = nullptr;
    TrapeziumWindow* trapeziumWindow_ = nullptr;
    MergeDialog* mergeDialog_ = nullptr;

    // Right panel.
    QWidget* rightPanel_ = nullptr;
    QWidget* previewPanel_ = nullptr;
    QLabel* previewImage_ = nullptr;
    QLabel* zoomLabel_ = nullptr;  // the active document's zoom, at the status bar's right
    QWidget* startHint_ = nullptr; // in the empty document area: how to begin
    class ColourBar* colourBar_ = nullptr;
    // The key to the active layer's picture (its scale, the flag marks' legend), or none.
    void showPictureKey(const DocumentWindow* child);
    // The scale read from a shown picture, kept while that picture is shown.
    const DocumentWindow* keyWindow_ = nullptr;
    std::uint64_t keyGeneration_ = 0;
    std::optional<fringel::DisplayScale> keyScale_;
    class QTimer* pictureKeyTimer_ = nullptr; // a steady picture's key, not every frame's
    void showZoom(const DocumentWindow* child);
    QComboBox* previewMethodList_ = nullptr;
    QTabWidget* toolTabs_ = nullptr;
    EnergyPanel* energyPanel_ = nullptr;
    ConnectingPanel* connectingPanel_ = nullptr;
    FiltersPanel* filtersPanel_ = nullptr;
    NavigationRow* navigationRow_ = nullptr;
    LogPanel* logPanel_ = nullptr;
    ResultsPanel* resultsPanel_ = nullptr;
    OrdersPanel* ordersPanel_ = nullptr;

    // Actions, menus and the tool bar.
    QToolBar* toolBar_ = nullptr;
    QAction* newAction_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* saveMenuAction_ = nullptr;
    QAction* saveAsAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* cutAction_ = nullptr;
    QAction* copyAction_ = nullptr;
    QAction* pasteAction_ = nullptr;
    QAction* cascadeAction_ = nullptr;
    QAction* tileHorizontallyAction_ = nullptr;
    QAction* tileVerticallyAction_ = nullptr;
    QAction* minimizeAllAction_ = nullptr;
    QAction* arrangeAllAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QAction* saveAction_ = nullptr;        // tool button "Save|Save current file"
    QAction* savePictureAction_ = nullptr; // "Save Active BMP"
    QAction* maxValuesAction_ = nullptr;   // "(0,0) MAX Value"
    QAction* addImagesAction_ = nullptr;
    QAction* addDataAction_ = nullptr;
    QAction* exportFloatTiffAction_ = nullptr;
    QAction* exportFitsAction_ = nullptr;
    QAction* mergeAction_ = nullptr;       // "Merge with Error Bars..."
    QAction* markFlaggedAction_ = nullptr; // "Mark Flagged Pixels"

    QAction* openSampleAction_ = nullptr;
    QAction* trapeziumAction_ = nullptr;
    QAction* horizontalLineAction_ = nullptr;
    QAction* deleteLastLayerAction_ = nullptr;
    QAction* previousLayerAction_ = nullptr; // "Image &Left"
    QAction* nextLayerAction_ = nullptr;     // "Image &Right"
    QAction* fitAction_ = nullptr;           // "Fit"
    QAction* actualSizeAction_ = nullptr;    // "1:1"
    QAction* zoomInAction_ = nullptr;
    QAction* zoomOutAction_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* addMenu_ = nullptr;
    QMenu* toolsMenu_ = nullptr;
    QMenu* projectMenu_ = nullptr;
    QMenu* imageControlMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;

    bool firstShown_ = false;
    bool previewQueued_ = false;     // a median preview waits for running work to end
    bool layerChangeQueued_ = false; // so does a change of the layer shown
    int documentsCreated_ = 0;
    fringel::FileKind lastOpenKind_ = fringel::FileKind::Bmp; // the open dialog's entry chosen last
};
