/*
 * Drives the main window's connecting tab through its named widgets and checks how the controls,
 * the active document's settings, the log and the message list respond. ConnectingTabTest opens
 * generated bitmap series into new documents with open() and turns an exposure index into the
 * shutter text the time boxes show with timeText(). TrimmingTest also opens a single 640 x 480
 * grey exposure before each of its tests. Controls are looked up by object name, so renaming a
 * widget breaks these tests. Two tests depend on zero-delay timers firing while the connect
 * button's click is still running, so the connect must let the event loop turn.
 */
#include "app/main_window_fixture.h"
#include "app/series_fixture.h"
#include "base/number_text.h"
#include "base/shutter_text.h"
#include "connecting_panel.h"
#include "filters_panel.h"
#include "image_view.h"
#include "io/open_series.h"
#include "widgets/radio_group.h"
#include "widgets/selection_track_bar.h"
#include "widgets/spin_edit.h"
#include "widgets/up_down.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

using fringel::PixelFormat;

// Fixture whose series are written into its own temporary directory; QTemporaryDir removes the
// directory again when the fixture is destroyed.
class ConnectingTabTest : public MainWindowTest {
protected:
    // Writes n pictures of w x h and opens all of them in one new document, naming the first as
    // the document's file. Each pixel byte is 20 + 30 per step of the lambda's first argument + (y
    // + k) mod 50, so with five exposures the largest byte is 20 + 120 + 49 = 189 and no byte
    // wraps.
    DocumentWindow* open(int n, int w = 40, int h = 30, PixelFormat format = PixelFormat::Bgr24) {
        const QStringList files = writeSeries(dir, n, w, h, format, [](int i, int y, int k) {
            return static_cast<std::uint8_t>(20 + 30 * i + (y + k) % 50);
        });
        return window->openInNewDocument(files, fringel::FileKind::Bmp, files.first());
    }
    // Reads the active document, not a chosen one, so the document under test must be active when
    // this is called. The text is built from the reciprocal of the stored value, which is why
    // index 4 reads "2 s" and index 8 reads "1/8 s" below.
    QString timeText(int index) const {
        return QString::fromStdString(fringel::shutterTimeText(
            1.0 / window->activeDocument()->document().exposureTimes()[index]));
    }
    QTemporaryDir dir;
};

// The slider runs opposite to the level boxes: each box shows 255 minus the slider position, so 40
// gives 215 and 200 gives 55. The radio group chooses which end of the selection the slider moves,
// and the other end stays where it was.
TEST_F(ConnectingTabTest, SliderMovesTheChosenEndOfTheBandAndItsBox) {
    find<RadioGroup>("TBcutoff")->setItemIndex(0);
    find<SelectionTrackBar>("Tcutof")->setValue(40);
    EXPECT_EQ(find<QLineEdit>("EcutofTop")->text(), "215");
    EXPECT_EQ(find<SelectionTrackBar>("Tcutof")->selectionStart(), 40);
    EXPECT_EQ(find<SelectionTrackBar>("Tcutof")->selectionEnd(), 255);

    find<RadioGroup>("TBcutoff")->setItemIndex(1);
    find<SelectionTrackBar>("Tcutof")->setValue(200);
    EXPECT_EQ(find<QLineEdit>("EcutofLow")->text(), "55");
    EXPECT_EQ(find<SelectionTrackBar>("Tcutof")->selectionEnd(), 200);
    EXPECT_EQ(find<SelectionTrackBar>("Tcutof")->selectionStart(), 40);
}

// Typed levels go through the same inversion: a low level of 100 sets the selection end to 155,
// and a top level of 250 sets its start to 5.
TEST_F(ConnectingTabTest, TypedLevelsSetTheSelection) {
    find<QLineEdit>("EcutofLow")->setText("100");
    EXPECT_EQ(find<SelectionTrackBar>("Tcutof")->selectionEnd(), 155);
    find<QLineEdit>("EcutofTop")->setText("250");
    EXPECT_EQ(find<SelectionTrackBar>("Tcutof")->selectionStart(), 5);
    // A non-number and an empty box both leave the selection unchanged without a message, while
    // "1,5" below adds one, so these two kinds of unreadable input are handled differently.
    find<QLineEdit>("EcutofTop")->setText("x1");
    find<QLineEdit>("EcutofTop")->setText("");
    EXPECT_EQ(find<SelectionTrackBar>("Tcutof")->selectionStart(), 5);
    EXPECT_TRUE(messages.isEmpty());
    find<QLineEdit>("EcutofTop")->setText("1,5");
    EXPECT_EQ(find<SelectionTrackBar>("Tcutof")->selectionStart(), 5);
    EXPECT_EQ(messages.size(), 1);
}

// `fringel-cli connect` starts from ConnectSettings{}: so does the panel.
TEST_F(ConnectingTabTest, ThePanelStartsWhereTheCommandLineStarts) {
    open(3);
    const fringel::ConnectSettings cli;
    const fringel::ConnectSettings panel = window->findChild<ConnectingPanel*>()->settings();
    EXPECT_EQ(panel.band.low, cli.band.low);
    EXPECT_EQ(panel.band.top, cli.band.top);
    EXPECT_EQ(panel.colorOrder, cli.colorOrder);
    // The time index is read from the document's settings and the median radius from the filters
    // panel, because neither comes back from the connecting panel's settings().
    EXPECT_EQ(window->activeDocument()->settings().timeIndex, cli.timeIndex);
    EXPECT_EQ(window->findChild<FiltersPanel*>()->radius(), cli.medianRadius);
}

TEST_F(ConnectingTabTest, ColourOrderSetsPhotoModeOfTheActiveDocument) {
    DocumentWindow* child = open(2);
    // Index 3 turns photo mode on and index 0 turns it off, and the change reaches the active
    // document at once, with no connect needed.
    find<QComboBox>("CBColorOrder")->setCurrentIndex(3);
    EXPECT_TRUE(child->document().photoMode());
    find<QComboBox>("CBColorOrder")->setCurrentIndex(0);
    EXPECT_FALSE(child->document().photoMode());
}

TEST_F(ConnectingTabTest, TimeBoxesShowTheSeriesAtTheArrowsNewPosition) {
    DocumentWindow* child = open(5);
    struct Case {
        int step, from, direction, first, last;
    };
    // Five exposures: one entry apart they span first..first+4, two apart first..first+8.
    for (const Case c : {Case{0, 3, +1, 4, 8}, Case{1, 3, +1, 4, 12}, Case{0, 3, -1, 2, 6},
                         Case{0, 0, -1, 0, 4}}) {
        // The step box is set before the arrow is pressed. It changes how far apart the two boxes
        // lie, but never where the lower box lands, which is from + direction in every case.
        find<QComboBox>("CBEV")->setCurrentIndex(c.step);
        find<UpDown>("UTimeDown")->setPosition(c.from);
        // In the last case, pressing down at position 0 leaves the arrow at 0, so the lower box
        // never points before the first exposure.
        find<UpDown>("UTimeDown")->press(c.direction);
        EXPECT_EQ(find<UpDown>("UTimeDown")->position(), c.first);
        EXPECT_EQ(child->settings().timeIndex, c.first);
        EXPECT_EQ(find<QLineEdit>("ETimeDown")->text(), timeText(c.first));
        EXPECT_EQ(find<QLineEdit>("ETimeUp")->text(), timeText(c.last));
    }
    // These two checks pin the times themselves: index 8 is sixteen times shorter than index 4.
    EXPECT_EQ(timeText(4), "2 s");
    EXPECT_EQ(timeText(8), "1/8 s");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ConnectingTabTest, TimeBoxesShowTheSeriesAsSoonAsItOpensAndFollowTheActiveDocument) {
    DocumentWindow* first = open(3);
    // As soon as the document opens, the boxes span all three exposures, from index 0 to index 2.
    EXPECT_EQ(find<QLineEdit>("ETimeDown")->text(), timeText(0));
    EXPECT_EQ(find<QLineEdit>("ETimeUp")->text(), timeText(2));
    find<UpDown>("UTimeDown")->press(+1);
    find<UpDown>("UTimeDown")->press(+1);
    ASSERT_EQ(first->settings().timeIndex, 2);

    // A one-exposure document starts at position 0, whatever the previous document's arrow showed.
    DocumentWindow* second = open(1);
    EXPECT_EQ(find<UpDown>("UTimeDown")->position(), 0);
    EXPECT_EQ(find<QLineEdit>("ETimeDown")->text(), timeText(0));
    EXPECT_EQ(find<QLineEdit>("ETimeUp")->text(), timeText(0)); // one exposure: first is last

    // Activating the first document again restores its own index 2. The upper box then shows index
    // 4, two entries past the lower one, as three exposures one entry apart require.
    window->documentArea()->setActiveSubWindow(first);
    EXPECT_EQ(find<UpDown>("UTimeDown")->position(), 2);
    EXPECT_EQ(find<QLineEdit>("ETimeDown")->text(), timeText(2));
    EXPECT_EQ(find<QLineEdit>("ETimeUp")->text(), timeText(4));
    (void)second;
}

TEST_F(ConnectingTabTest, TheConnectUsesTheTimesTheBoxesShow) {
    const auto connectFrom = [this](int position) {
        // Each call opens a fresh document, which starts at position 0, so pressing up `position`
        // times lands on that index.
        DocumentWindow* child = open(3);
        for (int i = 0; i < position; ++i)
            find<UpDown>("UTimeDown")->press(+1);
        EXPECT_EQ(find<QLineEdit>("ETimeDown")->text(), timeText(position));
        // onConnect works on the active document, which is the one just opened.
        window->onConnect();
        return child;
    };
    DocumentWindow* fromTwo = connectFrom(2);   // 0,125 0,25 0,5
    DocumentWindow* fromThree = connectFrom(3); // 0,25 0,5 1
    // The same exposures one stop on: every merged value doubles, exactly.
    const fringel::Plane& a = fromTwo->document().plane(0, 0);
    const fringel::Plane& b = fromThree->document().plane(0, 0);
    // Only the widths are compared; the loops take the height from a alone.
    ASSERT_EQ(a.width(), b.width());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ASSERT_EQ(b.at(x, y), 2 * a.at(x, y)) << x << "," << y;
}

class TrimmingTest : public ConnectingTabTest {
protected:
    // The document is opened only after the base SetUp has built the window, and it is active when
    // each trimming test begins.
    void SetUp() override {
        ConnectingTabTest::SetUp();
        child = open(1, 640, 480, PixelFormat::Gray8);
    }
    DocumentWindow* child = nullptr;
};

TEST_F(TrimmingTest, SwitchingOnFillsTheBoxesFromTheDocument) {
    // Switching trimming on fills the boxes with the whole picture (0, 0, 640, 480) and writes
    // that size into the document's settings at once.
    find<QCheckBox>("CBTrimming")->click();
    EXPECT_TRUE(find<QLineEdit>("ETrimXpos")->isEnabled());
    EXPECT_TRUE(find<QLabel>("Label9")->isEnabled());
    EXPECT_EQ(find<QLineEdit>("ETrimXpos")->text(), "0");
    EXPECT_EQ(find<QLineEdit>("ETrimYpos")->text(), "0");
    EXPECT_EQ(find<QLineEdit>("ETrimXdim")->text(), "640");
    EXPECT_EQ(find<QLineEdit>("ETrimYdim")->text(), "480");
    EXPECT_EQ(child->settings().trimWidth, 640);
    EXPECT_EQ(child->settings().trimHeight, 480);

    // Moving the left edge to 100 shrinks the width to 640 - 100 = 540, so the trimmed area still
    // ends at the right edge.
    find<QLineEdit>("ETrimXpos")->setText("100");
    EXPECT_EQ(find<QLineEdit>("ETrimXdim")->text(), "540");
    // Switching off disables the boxes and their labels but keeps their texts.
    find<QCheckBox>("CBTrimming")->click();
    EXPECT_FALSE(find<QLineEdit>("ETrimXpos")->isEnabled());
    EXPECT_FALSE(find<QLabel>("Label8")->isEnabled());
    EXPECT_EQ(find<QLineEdit>("ETrimXpos")->text(), "100");

    // Switching on again keeps accepted values that leave room up to the edge.
    find<QLineEdit>("ETrimXdim")->setText("300");
    // Because 100 + 300 = 400 fits within 640, the earlier values stay rather than being reset to
    // the whole picture.
    find<QCheckBox>("CBTrimming")->click();
    EXPECT_EQ(find<QLineEdit>("ETrimXpos")->text(), "100");
    EXPECT_EQ(find<QLineEdit>("ETrimXdim")->text(), "300");
}

TEST_F(TrimmingTest, BoxesStayInsideTheReferenceSize) {
    find<QCheckBox>("CBTrimming")->click();
    struct Step {
        QLineEdit* box;
        const char* typed;
        const char* xpos;
        const char* xdim;
        const char* ydim;
    };
    // Each row starts from the state the previous rows left, so their order matters. For example,
    // the width 40 from the second row survives the third row, where position 700 falls back to 0.
    const Step steps[] = {
        {find<QLineEdit>("ETrimXdim"), "100", "0", "100", "480"},
        {find<QLineEdit>("ETrimXpos"), "600", "600", "40", "480"}, // the width shrinks to fit
        {find<QLineEdit>("ETrimXpos"), "700", "0", "40", "480"},   // beyond the edge: back to 0
        {find<QLineEdit>("ETrimXpos"), "640", "640", "0", "480"},  // the edge itself is accepted
        {find<QLineEdit>("ETrimXpos"), "", "0", "0", "480"},       // empty reads as 0
        {find<QLineEdit>("ETrimYdim"), "500", "0", "0", "0"},      // too tall: back to 0
        {find<QLineEdit>("ETrimYdim"), "480", "0", "0", "480"},
        {find<QLineEdit>("ETrimXdim"), "641", "0", "0", "480"},
    };
    // setText alone runs the box's checks. SCOPED_TRACE is declared after it and still labels the
    // expectations that follow with the typed text.
    for (const Step& s : steps) {
        s.box->setText(s.typed);
        SCOPED_TRACE(s.typed);
        EXPECT_EQ(find<QLineEdit>("ETrimXpos")->text(), s.xpos);
        EXPECT_EQ(find<QLineEdit>("ETrimXdim")->text(), s.xdim);
        EXPECT_EQ(find<QLineEdit>("ETrimYdim")->text(), s.ydim);
    }
    EXPECT_EQ(child->settings().trimX, 0);
    EXPECT_EQ(child->settings().trimHeight, 480);
    EXPECT_TRUE(messages.isEmpty());
    // A comma number is refused with a message, whereas the out-of-range and empty entries above
    // were corrected silently.
    find<QLineEdit>("ETrimXpos")->setText("1,5");
    EXPECT_EQ(messages.size(), 1);
}

// Connecting a three-exposure grey series leaves one layer of one plane and empties the exposure
// buffer. It then moves to tab 0, where measuring and saving are on and connecting and the filter
// button are off.
TEST_F(ConnectingTabTest, ConnectGreenSeriesSwitchesToMeasurement) {
    DocumentWindow* child = open(3);
    find<QPushButton>("BitBtn2")->click();
    const fringel::ImageDocument& doc = child->document();
    ASSERT_EQ(doc.planes().length(), 1);
    EXPECT_EQ(doc.planes()[0].length(), 1);
    EXPECT_EQ(doc.bufferBitmaps().length(), 0);
    EXPECT_EQ(find<QTabWidget>("PC1")->currentIndex(), 0);
    EXPECT_TRUE(find<QPushButton>("BitBtn1")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("BitBtn2")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("BMedApply")->isEnabled());
    EXPECT_TRUE(find<QAction>("ToolButton2Action")->isEnabled());
    // With no exposures left in the buffer, the picture scroll bar spans position 0 only.
    EXPECT_EQ(find<QScrollBar>("SBimages")->maximum(), 0);
    EXPECT_EQ(find<QScrollBar>("SBimages")->value(), 0);
    EXPECT_EQ(child->image()->size(), QSize(40, 30));
    const QStringList log = logLines();
    // The connect's log lines follow "Creating variables..." in a fixed order, and only the timing
    // line has varying text.
    const qsizetype start = log.indexOf("Creating variables...");
    ASSERT_GE(start, 0);
    EXPECT_EQ(log.at(start + 1), "Relax...");
    EXPECT_EQ(log.at(start + 2), "Calibrating scale...");
    EXPECT_TRUE(log.at(start + 3).startsWith("Connecting time: "));
    EXPECT_EQ(log.at(start + 4), "Running Standard Mode...");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ConnectingTabTest, ConnectRgbStaysOnTheConnectingPage) {
    DocumentWindow* child = open(2);
    // With colour order 3 (photo mode), the layer holds three planes and the tab stays on the
    // connecting page. Both buttons are off there, while saving is on.
    find<QComboBox>("CBColorOrder")->setCurrentIndex(3);
    find<QPushButton>("BitBtn2")->click();
    EXPECT_EQ(child->document().planes()[0].length(), 3);
    EXPECT_EQ(find<QTabWidget>("PC1")->currentIndex(), 1);
    EXPECT_FALSE(find<QPushButton>("BitBtn1")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("BitBtn2")->isEnabled());
    EXPECT_TRUE(find<QAction>("ToolButton2Action")->isEnabled());
    EXPECT_TRUE(logLines().contains("Running Photo Mode..."));
}

TEST_F(ConnectingTabTest, ConnectWithTrimmingUsesTheBoxes) {
    // The trim boxes set the layer's size: the area 20 x 16 at (10, 8) is taken from 64 x 48
    // exposures.
    DocumentWindow* child = open(2, 64, 48);
    find<QCheckBox>("CBTrimming")->click();
    find<QLineEdit>("ETrimXpos")->setText("10");
    find<QLineEdit>("ETrimYpos")->setText("8");
    find<QLineEdit>("ETrimXdim")->setText("20");
    find<QLineEdit>("ETrimYdim")->setText("16");
    find<QPushButton>("BitBtn2")->click();
    ASSERT_EQ(child->document().planes().length(), 1);
    EXPECT_EQ(child->document().plane(0, 0).width(), 20);
    EXPECT_EQ(child->document().plane(0, 0).height(), 16);
}

TEST_F(ConnectingTabTest, ApplyInCalculationsSwitchesApplyOffAndOn) {
    open(1);
    // Automatic filtering during the connect and the separate Apply button exclude each other:
    // each click of the box flips the button.
    find<QCheckBox>("CBMedFiltrerAuto")->click();
    EXPECT_FALSE(find<QPushButton>("BMedApply")->isEnabled());
    find<QCheckBox>("CBMedFiltrerAuto")->click();
    EXPECT_TRUE(find<QPushButton>("BMedApply")->isEnabled());
}

TEST_F(ConnectingTabTest, ApplyShowsTheFilteredExposureOnly) {
    DocumentWindow* child = open(1);
    // A copy is taken of the buffered exposure, so that it can be compared after Apply.
    const fringel::Bitmap exposure = *child->document().bufferBitmaps()[0];
    EXPECT_FALSE(find<QAction>("ToolButton12Action")->isEnabled());
    find<SpinEdit>("CSpinEdit1")->setValue(2);
    const qsizetype before = logLines().size();
    find<QPushButton>("BMedApply")->click();
    // Apply changes only what is shown: the buffered exposure stays equal to the copy, while the
    // display differs from it.
    EXPECT_EQ(*child->document().bufferBitmaps()[0], exposure);
    const fringel::Bitmap& shown = child->display().picture();
    ASSERT_EQ(shown.format(), PixelFormat::Bgr24);
    // Bytes 30 and 31 of row 5 are the first two bytes of pixel 10 in a three-byte-per-pixel row,
    // and the filtered display has them equal.
    EXPECT_EQ(shown.row(5)[30], shown.row(5)[31]);
    EXPECT_NE(shown, exposure);
    EXPECT_TRUE(find<QAction>("ToolButton12Action")->isEnabled());
    // Each Apply adds exactly one log line, the timing.
    EXPECT_EQ(logLines().size(), before + 1);
    EXPECT_TRUE(logLines().last().startsWith("Median calcuation time: "));
}

TEST_F(ConnectingTabTest, EveryRadiusChangeShowsAPreviewAndLogsItsTime) {
    open(1, 300, 250);
    EXPECT_TRUE(find<QWidget>("Panel3")->isHidden()); // no preview yet: no empty box
    const qsizetype before = logLines().size();
    // Two radius changes give two timings, so every change recomputes the preview, not just the
    // first.
    find<SpinEdit>("CSpinEdit1")->setValue(3);
    find<SpinEdit>("CSpinEdit1")->setValue(4);
    EXPECT_EQ(logLines().size(), before + 2);
    EXPECT_TRUE(logLines().last().startsWith("Median calcuation time: "));
    const QPixmap preview = find<QLabel>("Image2")->pixmap();
    // The preview's size is 200 x 200 and does not follow the 300 x 250 exposure.
    EXPECT_EQ(preview.size(), QSize(200, 200));
    EXPECT_FALSE(find<QWidget>("Panel3")->isHidden());
    EXPECT_EQ(find<QLabel>("PreviewCaption")->text(), "Median filter preview");
}

TEST_F(ConnectingTabTest, ClosingTheDocumentDuringConnectWaitsForTheConnect) {
    // A 1200 x 900 series with automatic median filtering makes the connect last long enough for a
    // zero-delay timer to fire inside it. The close issued by that timer must not free the
    // document while the connect still uses it.
    DocumentWindow* child = open(3, 1200, 900);
    find<QCheckBox>("CBMedFiltrerAuto")->click();
    find<SpinEdit>("CSpinEdit1")->setValue(3);
    bool busyWhenClosed = false;
    // This timer can only run if the connect lets the event loop turn, and busyWhenClosed records
    // that it ran while the document was busy.
    QTimer::singleShot(0, window.get(), [&] {
        busyWhenClosed = child->document().busy();
        child->close();
    });
    QPointer<DocumentWindow> alive(child);
    find<QPushButton>("BitBtn2")->click();
    ASSERT_TRUE(busyWhenClosed) << "the close request did not arrive while connecting";
    // When the click returns, the connect has finished with one layer and the window still exists.
    // The window is freed afterwards, within at most a hundred waits of 10 ms.
    ASSERT_TRUE(alive);
    EXPECT_EQ(child->document().planes().length(), 1);
    for (int i = 0; i < 100 && alive; ++i)
        QTest::qWait(10);
    EXPECT_FALSE(alive);
    const QStringList log = logLines();
    // The arrays' release is logged after the connect's last step, not in the middle of it.
    EXPECT_GT(log.indexOf("Dynamic Arrays deleted from memory..."),
              log.indexOf("Running Standard Mode..."));
}

TEST_F(ConnectingTabTest, SecondConnectWhileConnectingIsRefused) {
    // A second connect, fired by a timer while the first is running, is refused with a log line,
    // and the document keeps the first connect's single layer.
    DocumentWindow* child = open(3, 1200, 900);
    find<QCheckBox>("CBMedFiltrerAuto")->click();
    find<SpinEdit>("CSpinEdit1")->setValue(3);
    QTimer::singleShot(0, window.get(), [&] { window->onConnect(); });
    find<QPushButton>("BitBtn2")->click();
    EXPECT_EQ(child->document().planes().length(), 1);
    EXPECT_TRUE(logLines().contains(
        "This document is still busy; connect again when its running work has ended."));
}
