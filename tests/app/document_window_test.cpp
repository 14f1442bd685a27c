/*
 * Checks the document windows inside the main window. It covers what a new or activated document
 * writes into the main window's controls, how closing frees a document and waits for work still
 * using it, and how a shown picture is copied and sized. It also checks how SpinEdit reads its
 * text and corrects it. The controls belong to the main window and are shared by every document,
 * so each activation has to overwrite all of them from the active document's settings.
 */
#include "app/main_window_fixture.h"
#include "image_view.h"
#include "widgets/spin_edit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QScrollArea>
#include <QScrollBar>

using fringel::Bitmap;
using fringel::PixelFormat;

TEST_F(MainWindowTest, NewDocumentBecomesActiveAndShowsItsDefaults) {
    // Disturb the controls first, so the activation has to write every one of them.
    find<QLineEdit>("ex")->setText("7");
    find<SpinEdit>("SERange")->setValue(50);
    find<QScrollBar>("scroolCut")->setValue(60);
    find<QLineEdit>("EnOut")->setText("12");

    // Creating a document activates it, which writes the document's defaults over the disturbed
    // values.
    DocumentWindow* child = window->createDocument();
    EXPECT_EQ(window->activeDocument(), child);
    EXPECT_EQ(find<QLineEdit>("ex")->text(), "100");
    EXPECT_EQ(find<QLineEdit>("ey")->text(), "100");
    EXPECT_EQ(find<SpinEdit>("SERange")->value(), 25);
    EXPECT_EQ(find<SpinEdit>("CSDiodeSize")->value(), 10);
    EXPECT_EQ(find<QScrollBar>("scroolCut")->value(), 20);
    EXPECT_EQ(find<QScrollBar>("ScrollBar2")->value(), 1);
    EXPECT_EQ(find<QLineEdit>("EnOut")->text(), "0");
    EXPECT_EQ(find<QLineEdit>("EnNoise")->text(), "0");
    EXPECT_EQ(find<QLineEdit>("DiodeOut")->text(), "0");
    EXPECT_EQ(find<QLineEdit>("Ecor")->text(), "0");
}

TEST_F(MainWindowTest, ActivationShowsStoredResultsAsCommaTexts) {
    DocumentWindow* child = window->createDocument();
    auto& d = child->settings();
    d.energy = 1234.5f;
    d.energyNoise = 0.25f;
    d.diodeReading = 2e20f;
    d.startX = 120;
    d.range = 500; // kept within the spin box's range
    // documentActivated is called by hand after the settings are changed, so that the controls are
    // read from them.
    window->documentActivated(*child);
    // Numbers are shown with a comma as the decimal sign, and 2e20 is shown as "2E20".
    EXPECT_EQ(find<QLineEdit>("EnOut")->text(), "1234,5");
    EXPECT_EQ(find<QLineEdit>("EnNoise")->text(), "0,25");
    EXPECT_EQ(find<QLineEdit>("DiodeOut")->text(), "2E20");
    EXPECT_EQ(find<QLineEdit>("ex")->text(), "120");
    // A range of 500 shows as 200 in the spin box.
    EXPECT_EQ(find<SpinEdit>("SERange")->value(), 200);
}

TEST_F(MainWindowTest, ClosingADocumentLogsInOrderAndFreesIt) {
    DocumentWindow* child = window->createDocument();
    // Planes and one layer bitmap are created so that closing has both kinds of data to free;
    // their two log lines come last, in this order.
    child->document().resizePlanes(1, 1, 4, 4);
    child->document().sizeLayerBitmaps(1);
    QPointer<DocumentWindow> guard(child);
    closeDocument(child);
    EXPECT_TRUE(guard.isNull());
    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[lines.size() - 2], "Dynamic Arrays deleted from memory...");
    EXPECT_EQ(lines[lines.size() - 1], "Bitmaps deleted from memory...");
}

TEST_F(MainWindowTest, CloseWaitsForALoopThatStillUsesTheDocument) {
    DocumentWindow* child = window->createDocument();
    QPointer<DocumentWindow> guard(child);
    // Holding a BusyScope marks the document as in use, as a running loop does, so the close has
    // to wait.
    auto busy = std::make_unique<fringel::ImageDocument::BusyScope>(child->document());
    child->display().setAnimating(true);
    child->close();
    QTest::qWait(60);
    // After 60 ms the window still exists, and the animation has been told to stop.
    ASSERT_FALSE(guard.isNull());
    EXPECT_FALSE(child->display().animating()); // the loop is told to stop
    busy.reset();
    // Once the scope ends, the window is deleted later. Sending the deferred deletes on each poll
    // lets that deletion happen inside the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return guard.isNull();
    }));
    // The bitmaps are freed exactly once, even though the close was delayed.
    EXPECT_EQ(logLines().count("Bitmaps deleted from memory..."), 1);
}

TEST_F(MainWindowTest, ShowBitmapShowsACopyAtItsOwnSize) {
    DocumentWindow* child = window->createDocument();
    Bitmap picture(31, 17, PixelFormat::Gray8);
    picture.row(0)[0] = 200;
    child->display().showBitmap(picture);
    // This change after showBitmap does not reach the display, because the display holds its own
    // copy.
    picture.row(0)[0] = 1;
    EXPECT_EQ(child->image()->size(), QSize(31, 17));
    EXPECT_EQ(child->display().picture().row(0)[0], 200);
    // Grabbing the widget checks the painted pixel, not just the stored picture.
    const QImage grabbed = child->image()->grab().toImage();
    EXPECT_EQ(qGray(grabbed.pixel(0, 0)), 200);
}

TEST_F(MainWindowTest, WindowIsSizedToAPictureThatFitsAndMaximisedOtherwise) {
    DocumentWindow* child = window->createDocument();
    child->display().showBitmap(Bitmap(120, 90));
    child->sizeForPicture(120, 90);
    EXPECT_FALSE(child->isMaximized());
    EXPECT_EQ(child->view()->viewport()->size(), QSize(120, 90));

    // One pixel wider than the document area is enough to maximise the window.
    const int tooWide = window->documentArea()->width() + 1;
    child->sizeForPicture(tooWide, 10);
    EXPECT_TRUE(child->isMaximized());
}

// value() reads the text as typed, including numbers outside 2..200, and falls back to the minimum
// 2 for text it cannot read. Only losing focus rewrites the text into the range, whereas setValue
// clamps at once, turning 1000 into 200.
TEST(SpinEditTest, ValueIsTheTextOrTheMinimumAndRangeHoldsOnFocusLoss) {
    QWidget host;
    SpinEdit spin(2, 200, 25, &host);
    QLineEdit other(&host);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    struct Case {
        const char* text;
        int value;
        const char* afterFocusLoss;
    };
    const Case cases[] = {{"40", 40, "40"},    {"abc", 2, "2"}, {"", 2, "2"},
                          {"500", 500, "200"}, {"1", 1, "2"},   {"1,5", 2, "2"}};
    for (const Case& c : cases) {
        spin.setText(c.text);
        EXPECT_EQ(spin.value(), c.value) << c.text;
        // Focus is moved into the editor and then away from it, which runs the correction.
        spin.editor()->setFocus();
        other.setFocus();
        ASSERT_EQ(QApplication::focusWidget(), &other);
        EXPECT_EQ(spin.text(), c.afterFocusLoss) << c.text;
    }
    spin.setValue(1000);
    EXPECT_EQ(spin.text(), "200");
}
