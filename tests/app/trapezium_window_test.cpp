/*
 * Drives the trapezium simulation tool window through its named child widgets and checks the
 * boxes, label texts, pictures and files it produces. Each test builds on MainWindowTest's main
 * window. SetUp finds the window named Form1, replaces its save dialog with a lambda that returns
 * the fixture's answer, and triggers the T1 action, so the window is shown and has run once before
 * the test body starts. A test then changes a box and reads back the derived boxes, model() and
 * simulationImage(). The messages list kept by the base fixture must stay empty unless the test
 * expects a failure. TearDown restores the working folder, which the envelope test changes, and
 * hides the window.
 */
#include "app/main_window_fixture.h"
#include "base/number_text.h"
#include "core/bmp_fixtures.h"
#include "fabric/fabric_fit_text.h"
#include "fabric_fit_window.h"
#include "image/bmp_codec.h"
#include "image_view.h"
#include "trapezium_window.h"
#include "widgets/spin_edit.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

namespace {

// Reads pixel (x, y) of a 24-bit picture. Each pixel is three bytes stored blue, green, red, so
// the bytes are reversed into Rgb order. The bitmap must be three bytes per pixel for the offset 3
// * x to land on a pixel.
fringel::Rgb pixelOf(const fringel::Bitmap& image, int x, int y) {
    const std::uint8_t* p = image.row(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

} // namespace

class TrapeziumWindowTest : public MainWindowTest {
protected:
    // A control of the trapezium window, by its object name.
    template <typename T> T* control(const char* name) const { return form->findChild<T*>(name); }

    void SetUp() override {
        MainWindowTest::SetUp();
        form = find<TrapeziumWindow>("Form1");
        // The answer starts empty, so a save button clicked before a test sets it behaves like a
        // cancelled dialog, which writes nothing.
        form->askSaveName = [this](const QString&, const QString&) { return answer; };
        find<QAction>("T1")->trigger();
        // Lets pending events, such as layout and painting, settle before a test reads sizes and
        // texts.
        QApplication::processEvents();
    }
    void TearDown() override {
        // Puts back the folder that was current when the fixture was built, so a test that moves
        // into its temporary folder does not carry that into the next test.
        QDir::setCurrent(startFolder);
        form->hide();
        MainWindowTest::TearDown();
    }

    TrapeziumWindow* form = nullptr;
    QString answer; // what the save dialog answers
    // Holds the files the save tests write. It is removed together with the fixture.
    QTemporaryDir dir;
    // Captured when the fixture is constructed, before any test changes the current folder, so
    // TearDown can restore it.
    QString startFolder = QDir::currentPath();
};

TEST_F(TrapeziumWindowTest, OpensBesideTheMainWindowAndRunsEachTimeItIsShown) {
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    // A tool window: it stays above the main window instead of falling behind it.
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(form->windowTitle(), "Trapezium Theorem");
    // The picture area is 600 x 600, the same size as the simulation bitmap that the zoom test
    // reads.
    EXPECT_EQ(form->size(), QSize(756, 604));
    EXPECT_EQ(control<ImageView>("TrapezShow")->size(), QSize(600, 600));
    // These are the numbers fringel-cli simulate prints with its defaults (53.904026, 59, 169,
    // 158.80806, 0.14782226), written here with a decimal comma. The g of 59 equals (169 - 51) /
    // 2, half of the period minus the wire diameter.
    EXPECT_EQ(control<QLineEdit>("TrEd_f")->text(), "53,904");
    EXPECT_EQ(control<QLineEdit>("TrEd_g")->text(), "59");
    EXPECT_EQ(control<QLineEdit>("TrEd_b0")->text(), "169");
    // startsWith, because the boxes show more digits than the test fixes.
    EXPECT_TRUE(control<QLineEdit>("TrEd_a0")->text().startsWith("158,808"));
    EXPECT_TRUE(control<QLineEdit>("TrEd_om")->text().startsWith("0,147822"));
    // "Done !!!" is the text a completed run leaves. The failure test expects "Computing..." where
    // no run completed.
    EXPECT_EQ(control<QLabel>("tl")->text(), "Done !!!");
    // The gamma scrollbar shows its value divided by 100 as the exponent: 25 gives 0,25 here, and
    // 50 gives 0,5 in the drawing test.
    EXPECT_EQ(control<QLabel>("Label1")->text(), "Gamma = x^0,25");
    EXPECT_EQ(form->model().intensities.length(), 31);
    // The centre pixel (300, 300) is white. The pointer tests read the order F(0;0) at this same
    // point.
    EXPECT_EQ(pixelOf(form->simulationImage(), 300, 300), (fringel::Rgb{255, 255, 255}));

    // Closing hides the window. With Auto Calculation off, a period typed while the window is
    // hidden does not run, so b0 stays 169. Showing the window again runs the model, and b0
    // becomes 200.
    control<QPushButton>("BBAnuluj")->click();
    EXPECT_FALSE(form->isVisible());
    control<QCheckBox>("TrCBAutoC")->setChecked(false);
    control<QLineEdit>("TrES_b")->setText("200");
    EXPECT_EQ(control<QLineEdit>("TrEd_b0")->text(), "169");
    find<QAction>("T1")->trigger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(control<QLineEdit>("TrEd_b0")->text(), "200");
    // messages gathers every sentence the window reports to the user. It is joined into the
    // failure text so a stray message shows up in the test output.
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// `fringel-cli simulate` starts from TrapeziumInput{}: so do the window's boxes.
TEST_F(TrapeziumWindowTest, TheBoxesStartWhereTheCommandLineStarts) {
    // A default TrapeziumInput gives the command line's starting values. parseFloat reads the
    // boxes the same way the command line reads its numbers, so exact equality holds only if the
    // box text reads back as that exact value.
    const fringel::TrapeziumInput cli;
    EXPECT_EQ(fringel::parseFloat(control<QLineEdit>("TrES_b")->text().toStdString()), cli.period);
    EXPECT_EQ(fringel::parseFloat(control<QLineEdit>("TrES_2r")->text().toStdString()),
              cli.diameter);
    EXPECT_EQ(control<SpinEdit>("TrSe_c")->value(), cli.angleDegrees);
    EXPECT_EQ(control<SpinEdit>("CSpinEdit1")->value(), cli.spacing);
}

TEST_F(TrapeziumWindowTest, DrawingOptionsRedrawAndOtherControlsRun) {
    control<QCheckBox>("TrCBAutoC")->setChecked(false);
    control<QLineEdit>("TrES_b")->setText("180");
    EXPECT_EQ(control<QLineEdit>("TrEd_b0")->text(), "169"); // no run without Auto Calculation
    // Drawing options redraw the last grid and read nothing else.
    control<QCheckBox>("TrCBMinorThicks")->click();
    // Drawing minor ticks redraws the last grid. The pixel (320, 107) turns grey (32, 32, 32)
    // without the model running, which the b0 check below confirms by still reading 169.
    EXPECT_EQ(pixelOf(form->simulationImage(), 320, 107), (fringel::Rgb{32, 32, 32}));
    control<QCheckBox>("TrCb_peakr")->click();
    control<QCheckBox>("TrCb_newDraw")->click();
    control<SpinEdit>("TrUDPeakSize")->setText("3");
    // The scrollbar value 50 is shown as the exponent 0,5.
    control<QScrollBar>("Tr_Gamma")->setValue(50);
    EXPECT_EQ(control<QLabel>("Label1")->text(), "Gamma = x^0,5");
    EXPECT_EQ(control<QLineEdit>("TrEd_b0")->text(), "169");
    // Show Trapezium runs the whole model.
    control<QCheckBox>("TrCB_ShowT")->click();
    // Show Trapezium runs the full model, so the period 180 typed with Auto Calculation off
    // finally reaches b0.
    EXPECT_EQ(control<QLineEdit>("TrEd_b0")->text(), "180");
    // The spacing always runs.
    control<QLineEdit>("TrES_b")->setText("190");
    control<SpinEdit>("CSpinEdit1")->setText("25");
    // A spacing change runs the model even with Auto Calculation off, so the pending period 190 is
    // taken up together with spacing 25.
    EXPECT_EQ(control<QLineEdit>("TrEd_b0")->text(), "190");
    EXPECT_EQ(form->model().spacing, 25);
    // With Auto Calculation on, the mesh parameters run.
    control<QCheckBox>("TrCBAutoC")->setChecked(true);
    control<SpinEdit>("TrSe_c")->setValue(0);
    // At angle 0 the om box reads 0. At the default 20 degrees it reads the c of 0,147822 that the
    // command line prints.
    EXPECT_EQ(control<QLineEdit>("TrEd_om")->text(), "0");
    control<QLineEdit>("TrES_2r")->setText("41");
    // Period 190 and diameter 41 give (190 - 41) / 2 = 74,5, the same half-difference that gave 59
    // from 169 and 51.
    EXPECT_EQ(control<QLineEdit>("TrEd_g")->text(), "74,5");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(TrapeziumWindowTest, FaultyInputsLeaveThePreviousSimulation) {
    const fringel::Bitmap before = form->simulationImage();
    // Snapshot of the state the SetUp run left. Every refused input below must leave it exactly as
    // it was.
    const float origin = form->model().originIntensity;
    struct Case {
        QLineEdit* box;
        QString text;
        QString message;
    };
    // Each case fails a different check: a diameter equal to the period, a zero period, a lone
    // decimal comma and a zero spacing. Each must give exactly one message that contains the
    // expected words.
    for (const Case& c :
         {Case{control<QLineEdit>("TrES_2r"), "169", "period equals the wire diameter"},
          Case{control<QLineEdit>("TrES_b"), "0", "mesh period is 0"},
          Case{control<QLineEdit>("TrES_b"), ",", ","},
          Case{control<SpinEdit>("CSpinEdit1")->editor(), "0", "spacing is 0"}}) {
        messages.clear();
        c.box->setText(c.text);
        ASSERT_EQ(messages.size(), 1) << c.text.toStdString();
        EXPECT_TRUE(messages[0].contains(c.message)) << messages[0].toStdString();
        EXPECT_EQ(control<QLineEdit>("TrEd_f")->text(), "53,904");
        EXPECT_EQ(form->model().originIntensity, origin);
        // 20 is the spacing before any case. The refused zero must not replace it.
        EXPECT_EQ(form->model().spacing, 20);
        EXPECT_TRUE(form->simulationImage() == before);
        // A refused input leaves the label at "Computing..." rather than the "Done !!!" of a
        // completed run.
        EXPECT_EQ(control<QLabel>("tl")->text(), "Computing...");
        // Back to the defaults for the next case.
        messages.clear();
        // The defaults are restored after messages has been cleared. The next pass clears messages
        // again, so only the faulty input of each case is counted.
        control<QLineEdit>("TrES_b")->setText("169");
        control<QLineEdit>("TrES_2r")->setText("51");
        control<SpinEdit>("CSpinEdit1")->setText("20");
    }
    // A text that fails the numeric check keeps the last accepted value.
    control<QLineEdit>("TrES_b")->setText("");
    // An empty period and "5x" both fail the numeric check without a message. No run happens, and
    // b0 and g keep 169 and 59.
    control<QLineEdit>("TrES_2r")->setText("5x");
    EXPECT_EQ(control<QLineEdit>("TrEd_b0")->text(), "169");
    EXPECT_EQ(control<QLineEdit>("TrEd_g")->text(), "59");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(TrapeziumWindowTest, ThePictureZoomsAndTheReadOutStaysInImagePixels) {
    auto* view = control<ZoomableView>("TrapezView");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->viewport()->size(), QSize(600, 600));
    EXPECT_EQ(view->zoom(), 1);
    // One wheel notch, an angle delta of 120, with Ctrl held at the viewport centre doubles the
    // zoom from 1 to 2.
    QWheelEvent wheel(QPointF(300, 300), view->viewport()->mapToGlobal(QPointF(300, 300)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_EQ(view->zoom(), 2);
    auto* picture = control<ImageView>("TrapezShow");
    // The picture widget grows to 1200 x 1200 while the simulation bitmap stays 600 pixels wide,
    // so the drawing is only scaled for display.
    EXPECT_EQ(picture->size(), QSize(1200, 1200));
    // The simulation keeps its size; the pointer at twice the position reads the same order.
    EXPECT_EQ(form->simulationImage().width(), 600);
    // Widget point (600, 600) at zoom 2 maps back to image pixel (300, 300). That is the centre
    // that reads F(0;0) at zoom 1.
    QMouseEvent move(QEvent::MouseMove, QPointF(600, 600), picture->mapToGlobal(QPointF(600, 600)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &move);
    // 4,05E7 is the origin intensity 40458188 from the command line, shown to three significant
    // digits.
    EXPECT_EQ(control<QLabel>("tl")->text(), "F(0;0) = 4,05E7");
}

TEST_F(TrapeziumWindowTest, PointerReadsTheNearestHalfOrderOnTheVisiblePictureOnly) {
    const fringel::Bitmap clean = form->simulationImage();
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 300),
                     control<ImageView>("TrapezShow")->mapToGlobal(QPointF(300, 300)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(control<ImageView>("TrapezShow"), &move);
    EXPECT_EQ(control<QLabel>("tl")->text(), "F(0;0) = 4,05E7");
    // showReadoutAt takes image pixels. Five pixels right of the centre is nearest to the half
    // order (0,5; 0), which reads 0.
    form->showReadoutAt(305, 300);
    EXPECT_EQ(control<QLabel>("tl")->text(), "F(0,5;0) = 0");
    // Reading values under the pointer must not draw on the simulation bitmap.
    EXPECT_TRUE(form->simulationImage() == clean);
    // Outside the grid nothing happens.
    control<SpinEdit>("CSpinEdit1")->setText("7");
    form->showReadoutAt(0, 300);
    EXPECT_EQ(control<QLabel>("tl")->text(), "Done !!!");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(TrapeziumWindowTest, SavesPictureReportAndEnvelope) {
    // The name ends in .png, yet the file reads back as a BMP equal to the simulation, so the
    // picture is written as BMP whatever the extension.
    answer = dir.filePath("picture.png");
    control<QPushButton>("BSaveImage")->click();
    EXPECT_TRUE(fringel::readBmp(answer.toStdString()) == form->simulationImage());
    answer = dir.filePath("bare"); // no extension: a ".bmp" is added
    control<QPushButton>("BSaveImage")->click();
    EXPECT_TRUE(fringel::readBmp(dir.filePath("bare.bmp").toStdString()) ==
                form->simulationImage());
    // The report button appends .mts even to a name that already ends in it, giving x.mts.mts and
    // no x.mts.
    answer = dir.filePath("x.mts");
    control<QPushButton>("BitBtn1")->click();
    EXPECT_TRUE(QFile::exists(dir.filePath("x.mts.mts")));
    EXPECT_FALSE(QFile::exists(dir.filePath("x.mts")));
    EXPECT_EQ(control<QLabel>("tl")->text(), "Saving Done");
    answer.clear(); // cancelled dialogs write nothing
    control<QLabel>("tl")->setText("before");
    control<QPushButton>("BitBtn1")->click();
    EXPECT_EQ(control<QLabel>("tl")->text(), "before");

    // The envelope is written into the current folder under a name built from its factor and step.
    // Here that is k(1)_byStep[0,1].mts; the command line names 1,5 and 0,5 as
    // k(1,5)_byStep[0,5].mts.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    control<QPushButton>("TrBB_nullGet")->click();
    QFile envelope(dir.filePath("k(1)_byStep[0,1].mts"));
    ASSERT_TRUE(envelope.open(QIODevice::ReadOnly));
    // 150 CRLF line ends in the envelope written at these settings.
    EXPECT_EQ(envelope.readAll().count("\r\n"), 150);
    // Each file written says where it went, with its full path.
    const QString full = QFileInfo(dir.filePath("k(1)_byStep[0,1].mts")).absoluteFilePath();
    EXPECT_EQ(logLines().last(), "Written: " + full);
    EXPECT_TRUE(logLines().contains("Written: " + dir.filePath("x.mts.mts")));
    // The envelope save leaves the label as it was, unlike the report save, which sets "Saving
    // Done".
    EXPECT_EQ(control<QLabel>("tl")->text(), "before");
    EXPECT_TRUE(control<QPushButton>("TrBB_nullGet")->isEnabled());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

    // A zero step is refused before anything is written. There is one message, no file named for
    // step 0, and the button stays usable.
    control<QLineEdit>("TrEd_nullStep")->setText("0");
    control<QPushButton>("TrBB_nullGet")->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("greater than 0")) << messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("k(1)_byStep[0].mts")));
    EXPECT_TRUE(control<QPushButton>("TrBB_nullGet")->isEnabled());
}

TEST_F(TrapeziumWindowTest, RunsAskedForDuringARunWaitForItsEnd) {
    bool sawBusy = false;
    int nested = 0;
    // Fires from the events the long run lets through: asks for another run and a drawing.
    QTimer::singleShot(0, form, [&] {
        sawBusy = form->busy();
        control<SpinEdit>("CSpinEdit1")->setText("20");
        control<QCheckBox>("TrCBMinorThicks")->click();
        form->showReadoutAt(300, 300); // reads the previous grid meanwhile
        ++nested;
    });
    // Spacing 1 makes the run long enough to process events. The request for spacing 20 made
    // during it waits and runs after it, so the final model has spacing 20 and the 31 intensities
    // of the default run.
    control<SpinEdit>("CSpinEdit1")->setText("1");
    EXPECT_EQ(nested, 1);
    EXPECT_TRUE(sawBusy);
    EXPECT_FALSE(form->busy());
    EXPECT_EQ(form->model().spacing, 20);
    EXPECT_EQ(form->model().intensities.length(), 31);
    EXPECT_EQ(control<QLabel>("tl")->text(), "Done !!!");
    // The checkbox clicked during the run still took effect. The picture shows the same grey as in
    // the drawing test.
    EXPECT_EQ(pixelOf(form->simulationImage(), 320, 107), (fringel::Rgb{32, 32, 32}));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(TrapeziumWindowTest, FitsTheMeshToTheMeasuredOrdersOfTheSampleAndSimulatesIt) {
    // With no measured orders, the fit refuses with a single message and opens nothing.
    control<QPushButton>("FitToOrders")->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith("Fit to Measured Orders needs the orders"));
    messages.clear();

    // The sample series (a mesh of period 169, wire 51, at 20 degrees), merged, every order
    // measured.
    ASSERT_TRUE(window->openSample());
    find<QPushButton>("MergeWithErrorBars")->click();
    find<QPushButton>("MergeButton")->click();
    find<QWidget>("MergeDialog")->close();
    find<QPushButton>("MeasureAllOrders")->click();
    ASSERT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();

    control<QPushButton>("FitToOrders")->click();
    ASSERT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    // fitWindow() returns the fit window that the click showed.
    FabricFitWindow* fit = form->fitWindow();
    EXPECT_TRUE(fit->isVisible());
    ASSERT_TRUE(fit->lastFit().has_value());
    // Every model fitted; the mesh (with half orders the weave cannot have, and fewer
    // parameters than the trapezia it is one of) has the lowest BIC.
    EXPECT_EQ(fit->lastFit()->model, fringel::FabricModel::Mesh);
    ASSERT_TRUE(fit->lastFit()->weave.has_value());
    // 51 / 169 is about 0,302, so the fitted ratio may differ from it by at most 0,002.
    EXPECT_NEAR(fit->lastFit()->mesh->diameterToPeriod, 51.0 / 169, 0.002);
    EXPECT_NEAR(fit->lastFit()->mesh->angleDegrees, 20, 1);
    // The boxes hold the fitted mesh at the period they had, and the simulation ran with it.
    EXPECT_NEAR(fringel::parseFloat(control<QLineEdit>("TrES_2r")->text().toStdString()), 51, 0.4);
    EXPECT_EQ(control<SpinEdit>("TrSe_c")->value(), 20);
    // QTRY_VERIFY runs the event loop until the simulation started by the fit has finished, then
    // checks that it used period 169.
    QTRY_VERIFY(!form->busy());
    EXPECT_NEAR(form->model().parameters.b0, 169, 1e-3);
    const QString summary = fit->findChild<QLabel*>("FitSummary")->text();
    EXPECT_TRUE(summary.startsWith("model mesh (the lowest BIC")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("<br>diameter to period 0,30")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("; runner-up trapezium-alternating: chi^2 per degree of freedom"))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("<br>slope of the openings' sides 0,15")) << summary.toStdString();

    // The result is kept: as text on the clipboard, and as the command line's JSON.
    fit->findChild<QPushButton*>("CopyFit")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), fit->resultText());
    EXPECT_TRUE(fit->resultText().startsWith("model mesh (the lowest BIC"));
    // The replaced name dialog returns a name without an extension, and the export writes
    // fit.json.
    fit->askJsonName = [this] { return dir.filePath("fit"); };
    fit->findChild<QPushButton*>("ExportFitJson")->click();
    // The file holds exactly fabricFitJson of the last fit followed by one newline.
    EXPECT_EQ(fringel::test::readFileBytes(dir.filePath("fit.json").toStdString()),
              fringel::fabricFitJson(*fit->lastFit()) + "\n");

    // Forcing the weave fits it alone; the boxes keep the mesh they had.
    auto* model = fit->findChild<QComboBox*>("FitModel");
    model->setCurrentIndex(2);
    emit model->activated(2);
    ASSERT_TRUE(fit->lastFit().has_value());
    EXPECT_EQ(fit->lastFit()->model, fringel::FabricModel::Weave);
    EXPECT_FALSE(fit->lastFit()->mesh.has_value());
    EXPECT_TRUE(fit->findChild<QLabel*>("FitSummary")->text().startsWith("model weave<br>"));
    EXPECT_EQ(control<SpinEdit>("TrSe_c")->value(), 20);
    // The model choice goes back to index 0 before the geometry check below.
    model->setCurrentIndex(0);

    // Part of the geometry is refused with a sentence; the boxes keep the last fit.
    fit->findChild<QLineEdit*>("FitWavelength")->setText("632,8");
    fit->findChild<QPushButton*>("FitAgain")->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith("The period needs all three"))
        << messages.first().toStdString();
    // Hiding the trapezium window also hides its fit window.
    form->hide();
    EXPECT_FALSE(fit->isVisible());
}
