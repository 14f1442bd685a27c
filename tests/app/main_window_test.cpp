/*
 * Checks the main window built fresh by MainWindowTest for each test: its starting layout and
 * control values, that every named control and action exists, toolbar and menu order, logging and
 * progress, error handling, exit, the About box, the Window menu and how the right panel fits.
 * Every control is looked up by object name through find, which returns null for an unknown name,
 * so renaming a control breaks these tests. Messages that would open a box land in the fixture's
 * messages list instead, and the fixture's teardown fails any test that leaves a top-level window
 * visible.
 */
#include "about_box.h"
#include "app/main_window_fixture.h"
#include "base/errors.h"
#include "widgets/radio_group.h"
#include "widgets/selection_track_bar.h"
#include "widgets/spin_edit.h"
#include "widgets/up_down.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

TEST_F(MainWindowTest, StartsWithTitleLayoutAndGreeting) {
    EXPECT_EQ(window->windowTitle(), "Fringel");
    EXPECT_EQ(find<QWidget>("Panel1")->width(), 236); // wide enough for every caption
    EXPECT_TRUE(find<QWidget>("Panel3")->isHidden()); // the preview, until there is one
    EXPECT_EQ(find<QTabWidget>("PC1")->height(), 295);
    EXPECT_EQ(find<QWidget>("Panel4")->height(), 51);
    EXPECT_EQ(find<QWidget>("Panel2")->height(), 15);
    EXPECT_EQ(find<QLabel>("Image2")->size(), QSize(200, 200));
    // logLines splits the log panel's text at each newline, so the greeting alone gives a
    // one-element list and any other line logged at startup fails this.
    EXPECT_EQ(logLines(), QStringList{"Hello ! ;o)"});
    EXPECT_TRUE(find<QPlainTextEdit>("RE")->isReadOnly());
    EXPECT_EQ(find<QPlainTextEdit>("RE")->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(find<QProgressBar>("PB")->maximum(), 100);
    EXPECT_EQ(find<QProgressBar>("PB")->value(), 0);

    // An assert, so a wrong tab count ends the test before tabText reads a tab that is not there.
    ASSERT_EQ(find<QTabWidget>("PC1")->count(), 3);
    EXPECT_EQ(find<QTabWidget>("PC1")->tabText(0), "Energy Calc.");
    EXPECT_EQ(find<QTabWidget>("PC1")->tabText(1), "Connecting");
    EXPECT_EQ(find<QTabWidget>("PC1")->tabText(2), "Filters");
}

TEST_F(MainWindowTest, ControlsStartAtTheirValues) {
    EXPECT_EQ(find<QLineEdit>("editCut")->text(), "20");
    EXPECT_EQ(find<QLineEdit>("Edit3")->text(), "2");
    EXPECT_EQ(find<QLineEdit>("FPSEdit")->text(), "0");
    EXPECT_EQ(find<QLineEdit>("EcutofTop")->text(), "190");
    EXPECT_EQ(find<QLineEdit>("EcutofLow")->text(), "0");
    EXPECT_EQ(find<QLineEdit>("ex")->text(), "0");
    EXPECT_EQ(find<QLineEdit>("ey")->text(), "0");
    EXPECT_EQ(find<QLineEdit>("EImages")->text(), "0");

    // The cut-off track bar starts with its value at 65, equal to the start of its selection,
    // which runs from 65 to 255.
    EXPECT_EQ(find<SelectionTrackBar>("Tcutof")->value(), 65);
    EXPECT_EQ(find<SelectionTrackBar>("Tcutof")->selectionStart(), 65);
    EXPECT_EQ(find<SelectionTrackBar>("Tcutof")->selectionEnd(), 255);
    EXPECT_EQ(find<SelectionTrackBar>("Tcutof")->tickInterval(), 5);
    EXPECT_EQ(find<RadioGroup>("TBcutoff")->itemIndex(), 0);
    EXPECT_EQ(find<QComboBox>("CBColorOrder")->currentText(), "Green");
    EXPECT_EQ(find<QComboBox>("CBEV")->currentText(), "+/- 1");
    EXPECT_EQ(find<UpDown>("UTimeDown")->maximum(), 2);
    EXPECT_EQ(find<UpDown>("UTimeDown")->position(), 0);
    // Both time fields start blank rather than "0", unlike the numeric edits above.
    EXPECT_TRUE(find<QLineEdit>("ETimeDown")->text().isEmpty());
    EXPECT_TRUE(find<QLineEdit>("ETimeUp")->text().isEmpty());
    EXPECT_FALSE(find<QCheckBox>("CBTrimming")->isChecked());
    EXPECT_EQ(find<QLineEdit>("ETrimXpos")->text(), "0");
    EXPECT_EQ(find<QLineEdit>("ETrimYpos")->text(), "0");
    EXPECT_TRUE(find<QLineEdit>("ETrimXdim")->text().isEmpty());
    // The trimming position is disabled while CBTrimming is unchecked, as it is at start.
    EXPECT_FALSE(find<QLineEdit>("ETrimXpos")->isEnabled());
    EXPECT_EQ(find<QLabel>("Label9")->text(), "Dimentiona [X x Y]");

    EXPECT_EQ(find<QComboBox>("RG1")->currentText(), "Aperture");
    EXPECT_EQ(find<SpinEdit>("SERange")->value(), 25);
    EXPECT_EQ(find<SpinEdit>("CSDiodeSize")->value(), 10);
    EXPECT_EQ(find<QScrollBar>("scroolCut")->minimum(), 1);
    EXPECT_EQ(find<QScrollBar>("scroolCut")->maximum(), 99);
    EXPECT_EQ(find<QScrollBar>("ScrollBar2")->maximum(), 200);
    EXPECT_EQ(find<QScrollBar>("ScrollBar2")->value(), 20);
    EXPECT_TRUE(find<QLineEdit>("ERcor")->isReadOnly());
    EXPECT_FALSE(find<QLineEdit>("Ecor")->isReadOnly());
    for (QLineEdit* e :
         {find<QLineEdit>("EnOut"), find<QLineEdit>("EnNoise"), find<QLineEdit>("DiodeOut")})
        EXPECT_EQ(e->text(), "0");

    EXPECT_EQ(find<SpinEdit>("CSpinEdit1")->value(), 1);
    EXPECT_EQ(find<SpinEdit>("CSpinEdit1")->maximum(), 100);
    EXPECT_FALSE(find<QCheckBox>("CBMedFiltrerAuto")->isChecked());

    // The FPS up-down starts at its minimum of 1, while FPSEdit above shows "0".
    EXPECT_EQ(find<UpDown>("FPSUpDown")->minimum(), 1);
    EXPECT_EQ(find<UpDown>("FPSUpDown")->maximum(), 25);
    EXPECT_EQ(find<UpDown>("FPSUpDown")->position(), 1);
    EXPECT_EQ(find<QPushButton>("AnimBtn")->text(), "Animate");
    EXPECT_EQ(find<QCheckBox>("AnimCB")->text(), "Loop");
    EXPECT_FALSE(find<QCheckBox>("AnimCB")->isChecked());
}

TEST_F(MainWindowTest, EveryNamedControlExists) {
    const char* widgets[] = {"ToolBar2",     "StatusBar",   "Panel1",       "Panel3",
                             "Image2",       "Bevel1",      "img2Method",   "PC1",
                             "TabSheet1",    "TabSheet2",   "TabSheet3",    "Panel4",
                             "Panel2",       "PB",          "RE",           "ex",
                             "ey",           "SERange",     "RG1",          "scroolCut",
                             "editCut",      "ScrollBar2",  "Edit3",        "CBfrad",
                             "ERcor",        "Ecor",        "EnOut",        "EnNoise",
                             "CSDiodeSize",  "DiodeOut",    "BitBtn1",      "autoCalc",
                             "Tcutof",       "TBcutoff",    "EcutofTop",    "EcutofLow",
                             "CBColorOrder", "CBEV",        "UTimeDown",    "ETimeDown",
                             "ETimeUp",      "GroupBox1",   "CBTrimming",   "Label8",
                             "ETrimXpos",    "ETrimYpos",   "Label9",       "ETrimXdim",
                             "ETrimYdim",    "BitBtn2",     "BMedApply",    "CBMedFiltrerAuto",
                             "CSpinEdit1",   "SBimages",    "EImages",      "AnimBtn",
                             "AnimCB",       "FPSEdit",     "FPSUpDown",    "ToolButton9",
                             "ToolButton1",  "ToolButton2", "ToolButton12", "ToolButton4",
                             "ToolButton5",  "ToolButton6", "ToolButton8",  "ToolButton10",
                             "ToolButton11", "MFmaxValue00"};
    // find with no type argument looks for any QWidget, and streaming the name into the failure
    // message shows which one is missing.
    for (const char* name : widgets)
        EXPECT_NE(find(name), nullptr) << name;

    const char* actions[] = {"FileNew1",
                             "FileOpen1",
                             "FileSave1",
                             "FileSaveAs1",
                             "FileExit1",
                             "EditCut1",
                             "EditCopy1",
                             "EditPaste1",
                             "WindowCascade1",
                             "WindowTileHorizontal1",
                             "WindowTileVertical1",
                             "HelpAbout1",
                             "ImagesAsLayer1",
                             "DataAsLayer1",
                             "T1",
                             "GetHorizontalLine1",
                             "DelateLastLayer1",
                             "Left1",
                             "ImageRight1"};
    // Actions are QObjects rather than widgets, so they are looked up as QAction and need their
    // own object names.
    for (const char* name : actions)
        EXPECT_NE(find<QAction>(name), nullptr) << name;
}

TEST_F(MainWindowTest, ToolBarButtonsInOrderWithSeparators) {
    QStringList order;
    // widgetForAction gives the button the toolbar made for each action, so the order checked is
    // the order on screen.
    for (QAction* a : find<QToolBar>("ToolBar2")->actions())
        order << (a->isSeparator() ? QString("|")
                                   : find<QToolBar>("ToolBar2")->widgetForAction(a)->objectName());
    // Each separator is recorded as "|", so the expected list also fixes where the groups split.
    EXPECT_EQ(order, (QStringList{"ToolButton9", "ToolButton1", "ToolButton2", "ToolButton12", "|",
                                  "ToolButton4", "ToolButton5", "ToolButton6", "|", "ToolButton8",
                                  "ToolButton10", "ToolButton11", "|", "MFmaxValue00"}));
}

TEST_F(MainWindowTest, MenusShortcutsAndHints) {
    QStringList titles;
    for (QAction* a : window->menuBar()->actions())
        titles << a->text();
    // Titles keep their '&' mnemonic markers, because QAction::text returns them unchanged.
    EXPECT_EQ(titles,
              (QStringList{"&File", "&Tools", "&Project", "Image &Control", "&Window", "&Help"}));

    struct Case {
        QAction* action;
        const char* text;
        const char* shortcut;
    };
    // An empty expected shortcut means none is set, since an empty QKeySequence turns into an
    // empty string.
    const Case cases[] = {{find<QAction>("FileOpen1"), "&Open", "Ctrl+O"},
                          {find<QAction>("FileSave1"), "&Save", "Ctrl+S"},
                          {find<QAction>("FileNew1"), "&New", "Ctrl+N"},
                          {find<QAction>("Left1"), "Image &Left", "Ctrl+Z"},
                          {find<QAction>("ImageRight1"), "Image &Right", "Ctrl+X"},
                          {find<QAction>("FileExit1"), "E&xit", ""},
                          {find<QAction>("HelpAbout1"), "&About...", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.action->text(), c.text);
        EXPECT_EQ(c.action->shortcut().toString(), c.shortcut) << c.text;
    }
    EXPECT_EQ(find<QAction>("FileOpen1")->statusTip(), "Open a file");
    EXPECT_EQ(find<QAction>("FileOpen1")->toolTip(), "Open");
    // ToolButton2Action is the action behind the ToolButton2 toolbar button, which is why it has a
    // name of its own.
    EXPECT_EQ(find<QAction>("ToolButton2Action")->statusTip(), "Save current file");
    EXPECT_EQ(find<QAction>("EditPaste1")->statusTip(), "Inserts Clipboard contents");
    // Ctrl+X is taken by "Image Right", so Cut has no key of its own.
    EXPECT_TRUE(find<QAction>("EditCut1")->shortcut().isEmpty());
}

TEST_F(MainWindowTest, LogLineGoesToStatusBarAndLogPanel) {
    // One call writes both to the status bar and to the log panel beneath the greeting.
    window->logLine("abc");
    EXPECT_EQ(window->statusBar()->currentMessage(), "abc");
    EXPECT_EQ(logLines(), (QStringList{"Hello ! ;o)", "abc"}));
    // Text logged through the host goes to the same log panel as logLine.
    window->host().log("Number of files: 3");
    EXPECT_EQ(logLines().last(), "Number of files: 3");
}

TEST_F(MainWindowTest, HostProgressDrivesTheBar) {
    fringel::Host& host = window->host();
    host.setProgressMaximum(40);
    host.setProgressPosition(7);
    EXPECT_EQ(find<QProgressBar>("PB")->maximum(), 40);
    EXPECT_EQ(host.progressPosition(), 7);
    // The host reports the progress bar's real width, which must be above 100 pixels here.
    EXPECT_EQ(host.progressBarWidth(), find<QProgressBar>("PB")->width());
    EXPECT_GT(host.progressBarWidth(), 100);
}

TEST_F(MainWindowTest, NewDoesNothing) {
    // New only fires its action: no document is made and nothing is logged.
    find<QAction>("FileNew1")->trigger();
    EXPECT_TRUE(window->documents().isEmpty());
    EXPECT_EQ(logLines(), QStringList{"Hello ! ;o)"});
}

TEST_F(MainWindowTest, ErrorEscapingACommandIsShownAndTheProgramGoesOn) {
    // runCommand catches the error thrown inside the command and passes its text to messageSink,
    // which the fixture records instead of showing a box.
    window->runCommand([] { throw fringel::DynArrayOutOfRange(3, 3); });
    ASSERT_EQ(messages.size(), 1);
    // Only checks that the error's numbers show up in the text, not its exact wording.
    EXPECT_TRUE(messages[0].contains("3")) << messages[0].toStdString();
    // Logging still works after the error, so the window outlived it.
    window->logLine("still here");
    EXPECT_EQ(logLines().last(), "still here");
}

TEST_F(MainWindowTest, ExitClosesEveryDocumentOnce) {
    for (int i = 0; i < 3; ++i)
        window->createDocument();
    find<QAction>("FileExit1")->trigger();
    // Lets closing work that was posted to the event loop finish before the log is read.
    QApplication::processEvents();
    const QStringList lines = logLines();
    // Each of the three documents logs each line exactly once, so a count of 3 shows that no
    // document was closed twice and none was skipped.
    EXPECT_EQ(lines.count("Dynamic Arrays deleted from memory..."), 3);
    EXPECT_EQ(lines.count("Bitmaps deleted from memory..."), 3);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, AboutBoxShowsNameAndVersion) {
    // The box is found as a child of the main window before it is opened, so it is created along
    // with the window and reused.
    AboutBox* box = find<AboutBox>("AboutBox");
    EXPECT_EQ(box->windowTitle(), "About");
    EXPECT_EQ(box->findChild<QLabel*>("ProductName")->text(), "Fringel");
    EXPECT_EQ(box->findChild<QLabel*>("Version")->text(), "ver. 0.9 Beta");
    // A zero-delay timer only runs inside an event loop, so this relies on the About action
    // running a loop of its own while the box is open, as a modal exec does; the callback then
    // clicks OK and the trigger returns.
    QTimer::singleShot(0, box, [box] {
        // An assert inside the lambda only leaves the lambda, and the test goes on.
        ASSERT_TRUE(box->isVisible());
        box->findChild<QPushButton*>("OKButton")->click();
    });
    find<QAction>("HelpAbout1")->trigger();
    EXPECT_FALSE(box->isVisible());
}

TEST_F(MainWindowTest, WindowMenuListsAndArrangesDocuments) {
    DocumentWindow* a = window->createDocument();
    DocumentWindow* b = window->createDocument();
    find<QAction>("WindowTileVertical1")->trigger();
    EXPECT_EQ(a->height(), b->height());
    // The test passes when a's right edge is at or before b's left edge, so they do not overlap:
    // with a at x 0 and width 400 and b at x 400, 400 is less than 401.
    EXPECT_LT(a->x() + a->width(), b->x() + 1);
    find<QAction>("WindowTileHorizontal1")->trigger();
    EXPECT_EQ(a->width(), b->width());
    EXPECT_LT(a->y() + a->height(), b->y() + 1);

    // Emitting aboutToShow makes the menu rebuild its list of document entries, as it would just
    // before opening.
    emit find<QMenu>("Window1")->aboutToShow();
    QStringList entries;
    for (QAction* act : find<QMenu>("Window1")->actions())
        if (!act->isSeparator()) entries << act->text();
    EXPECT_EQ(entries.mid(0, 5), (QStringList{"&Cascade", "Tile &Horizontally", "Tile &Vertically",
                                              "&Minimize All", "&Arrange All"}));
    // Five fixed entries plus one per open document gives 7 for the two documents made above.
    ASSERT_EQ(entries.size(), 7);
    // Entries end with the document title, so only the end of the text is compared.
    EXPECT_TRUE(entries[5].endsWith(a->windowTitle()));
    EXPECT_TRUE(entries[6].endsWith(b->windowTitle()));

    find<QAction>("WindowMinimizeAll1")->trigger();
    EXPECT_TRUE(a->isMinimized());
    EXPECT_TRUE(b->isMinimized());
}

// The right panel fits its captions and scrolls when the window is short, so the main window
// works on a 1024 x 640 screen.
TEST_F(MainWindowTest, TheRightPanelClipsNoControlAndScrollsWhenTheWindowIsShort) {
    auto* tabs = find<QTabWidget>("PC1");
    for (int tab = 0; tab < tabs->count(); ++tab) {
        // Only the current tab's controls are visible, so each tab is shown in turn and events are
        // processed so its layout is settled before measuring.
        tabs->setCurrentIndex(tab);
        QApplication::processEvents();
        const QWidget* panel = find<QWidget>("Panel1");
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            const std::string name =
                w->objectName().toStdString() + " on tab " + std::to_string(tab);
            // Nothing reaches past the panel's right edge, where it would be cut off.
            EXPECT_LE(w->mapTo(panel, QPoint(w->width(), 0)).x(), panel->width()) << name;
            if (auto* button = qobject_cast<QPushButton*>(w)) {
                // A push button's own minimum is wider than its text needs.
                EXPECT_GE(w->width(), w->fontMetrics().horizontalAdvance(button->text()) + 6)
                    << name;
            } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) ||
                       qobject_cast<QComboBox*>(w) ||
                       (qobject_cast<QLabel*>(w) && !w->objectName().startsWith("Image"))) {
                // Labels whose names start with "Image" are picture areas, not captions, so they
                // are left out.
                EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name;
            }
        }
    }

    // A 1024 x 640 screen holds the whole panel, with a log of eight lines at least.
    auto* scroll =
        qobject_cast<QScrollArea*>(find<QWidget>("Panel1")->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    // The window is made 40 pixels shorter than the 640 pixel screen height.
    window->resize(1024, 640 - 40);
    QApplication::processEvents();
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    const auto* log = find<QPlainTextEdit>("RE");
    // The log's visible area must hold eight lines at the font's line spacing.
    EXPECT_GE(log->viewport()->height(), 8 * log->fontMetrics().lineSpacing());

    window->resize(1024, 440);
    QApplication::processEvents();
    // The window may stop at a minimum height, so this first checks it really got down to 440 or
    // below.
    EXPECT_LE(window->height(), 440);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // The panel keeps its width of 236 when the scroll bar shows, so the bar does not take space
    // from the panel's controls.
    EXPECT_EQ(find<QWidget>("Panel1")->width(), 236); // the bar comes beside the panel

    // Back at the usual size the scroll bar hides again, so it tracks the window's height both
    // ways.
    window->resize(MainWindow::kUsualSize);
    QApplication::processEvents();
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
}
