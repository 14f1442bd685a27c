/*
 * Drives the energy-measurement tab of the main window through its named controls and checks what
 * each command leaves behind: the boxes, the document's settings, the report files, the results
 * panel and the log. Every measurement test starts from connectSpot, which writes a two-exposure
 * spot series, opens it, connects it and points the report folder at the test's temporary
 * directory, so written files can be checked there. Tests then type a start point into "ex"/"ey"
 * and press "BitBtn1". Modal dialogs are answered from a zero-delay timer queued before the
 * command that opens them. The last test ties the panel's control ranges and start values to the
 * declared parameters that the command-line measurement also starts from.
 */
#include "app/main_window_fixture.h"
#include "app/series_fixture.h"
#include "base/number_text.h"
#include "base/uncertain_text.h"
#include "energy/measurement.h"
#include "energy/measurement_record.h"
#include "energy_panel.h"
#include "io/open_series.h"
#include "max_values_dialog.h"
#include "results_panel.h"
#include "widgets/spin_edit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <cmath>
#include <functional>

using fringel::PixelFormat;

class MeasurementTabTest : public MainWindowTest {
protected:
    // Connects two exposures of a bright spot at (30, 20) and leaves the layer current.
    DocumentWindow* connectSpot() {
        // The spot falls linearly from 90 at (30, 20) by 9 per pixel of distance, with a floor of
        // 2 reached past about 9.8 px. Exposure i is scaled by i + 1, so the peaks are 90 and 180,
        // both within a Gray8 byte.
        const QStringList files =
            writeSeries(dir, 2, 64, 48, PixelFormat::Gray8, [](int i, int y, int x) {
                const double d = std::hypot(x - 30, y - 20);
                return static_cast<std::uint8_t>(std::max(2.0, 90.0 - 9 * d) * (i + 1));
            });
        // The document is opened from the first file of the list, and connecting it with "BitBtn2"
        // turns the exposures into a measurable layer.
        DocumentWindow* child = window->openInNewDocument(files, fringel::FileKind::Bmp, files[0]);
        find<QPushButton>("BitBtn2")->click();
        // Reports such as energy.txt and line.txt go to this folder; pointing it at the temporary
        // directory keeps them out of the working directory and lets tests look for them.
        window->reportFolder = dir.path();
        return child;
    }
    // The peak search and cut-level radii of older versions.
    void chooseFine() { find<QComboBox>("RG1")->setCurrentIndex(fringel::kFineMethod); }
    // It lives as long as the fixture, so the series files stay on disk for the whole test.
    QTemporaryDir dir;
};

TEST_F(MeasurementTabTest, FindMeasuresThePeakAndFillsTheBoxes) {
    // The start (28, 19) is two pixels left of and one above the peak, so the search has to move
    // in both directions to land on (30, 20).
    DocumentWindow* child = connectSpot();
    chooseFine();
    find<QLineEdit>("ex")->setText("28");
    find<QLineEdit>("ey")->setText("19");
    find<QCheckBox>("autoCalc")->setChecked(true);
    find<QPushButton>("BitBtn1")->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_EQ(find<QLineEdit>("ex")->text(), "30");
    EXPECT_EQ(find<QLineEdit>("ey")->text(), "20");
    // Non-zero energy and inner-radius boxes show that the measurement ran after the peak was
    // found, not only the search.
    EXPECT_NE(find<QLineEdit>("EnOut")->text(), "0");
    EXPECT_NE(find<QLineEdit>("Ecor")->text(), "0");
    EXPECT_EQ(child->settings().startX, 30);
    EXPECT_EQ(find<SpinEdit>("SERange")->text(), "18"); // clamped one pixel off the top edge
    // The peak's own report file is named after the coordinates that were found, not after the
    // typed start.
    EXPECT_TRUE(QFile::exists(dir.filePath("energy.txt")));
    EXPECT_TRUE(QFile::exists(dir.filePath("Peak@(30,20).txt")));
}

// Results accumulate per session: only measurements that succeed add a row, and the panel appears
// with the first one.
TEST_F(MeasurementTabTest, EveryResultOfTheSessionIsARowOfTheResultsPanel) {
    auto* panel = window->findChild<ResultsPanel*>("ResultsPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible()); // hidden until the first result
    DocumentWindow* child = connectSpot();
    chooseFine();
    find<QLineEdit>("ex")->setText("28");
    find<QLineEdit>("ey")->setText("19");
    find<QPushButton>("BitBtn1")->click();
    // Find has rewritten the boxes to (30, 20), so this second press starts on the peak and adds a
    // second row for the same spot.
    find<QPushButton>("BitBtn1")->click(); // again, from the peak found
    find<QLineEdit>("ex")->setText("1");   // refused: no row
    find<QPushButton>("BitBtn1")->click();
    // The refused start adds only the "nothing found" message and leaves the row count at 2.
    EXPECT_EQ(messages, QStringList{fringel::kNothingFoundMessage});
    EXPECT_TRUE(panel->isVisible());
    ASSERT_EQ(panel->rows().size(), 2u);
    const fringel::ResultRow& row = panel->rows()[0];
    EXPECT_EQ(row.document, child->windowTitle().toStdString());
    EXPECT_EQ(row.layer, 0);
    EXPECT_EQ(row.x, 30);
    EXPECT_EQ(row.y, 20);
    // The row keeps the energy in double precision while the settings hold a float, so both are
    // compared as floats.
    EXPECT_FLOAT_EQ(static_cast<float>(row.energy), child->settings().energy);
    // The table shows the cells with six significant digits, as the copy carries them.
    auto* table = window->findChild<QTableWidget*>("ResultsTable");
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 6)->text().toStdString(),
              fringel::resultCells(row, fringel::ResultForm::Screen)[6]);
    // With no row selected, the copy carries every row.
    EXPECT_EQ(panel->copyText().toStdString(), fringel::resultsAsTabText(panel->rows()));
    table->selectRow(1);
    // Once a row is selected, the copy is narrowed to that row alone.
    EXPECT_EQ(panel->copyText().toStdString(), fringel::resultsAsTabText({panel->rows()[1]}));

    // saveCsv is given a path without an extension and writes it with ".csv" appended; success is
    // reported in the log.
    panel->saveCsv(dir.filePath("session"));
    QFile csv(dir.filePath("session.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().toStdString(), fringel::resultsAsCsv(panel->rows()));
    EXPECT_TRUE(logLines().last().startsWith("Written: "));
}

TEST_F(MeasurementTabTest, AStartNextToTheEdgeShowsTheNothingFoundMessage) {
    connectSpot();
    chooseFine();
    find<QLineEdit>("ex")->setText("1");
    find<QLineEdit>("ey")->setText("19");
    find<QPushButton>("BitBtn1")->click();
    EXPECT_EQ(messages, QStringList{fringel::kNothingFoundMessage});
    // A refused search also resets the range box to 0, which distinguishes it from a search that
    // ran.
    EXPECT_EQ(find<SpinEdit>("SERange")->text(), "0");
}

TEST_F(MeasurementTabTest, BoxesWithoutANumberCountAsZeroAndACommaRaises) {
    connectSpot();
    chooseFine();
    // A start box that fails the numeric check counts as 0: the range clamps to -1 there.
    find<QLineEdit>("ex")->setText("");
    find<QLineEdit>("ey")->setText("19");
    find<QPushButton>("BitBtn1")->click();
    // With ex read as 0 the start lies on the left edge, so the search is refused exactly as in
    // the edge-start test.
    EXPECT_EQ(messages, QStringList{fringel::kNothingFoundMessage});
    // One that passes it but holds a comma is no integer: the conversion error, nothing else.
    messages.clear();
    find<QLineEdit>("ex")->setText("1,5");
    find<QPushButton>("BitBtn1")->click();
    ASSERT_EQ(messages.size(), 1);
    // Only the conversion error is shown, and it quotes the offending text in single quotes.
    EXPECT_TRUE(messages[0].contains("'1,5'")) << messages[0].toStdString();
}

TEST_F(MeasurementTabTest, GaussMeasuresWithTheFittedPeak) {
    // A Gaussian spot of standard deviation 3 at (30, 20), exposed twice.
    const QStringList files =
        writeSeries(dir, 2, 64, 48, PixelFormat::Gray8, [](int i, int y, int x) {
            const double d2 = (x - 30) * (x - 30) + (y - 20) * (y - 20);
            // exp(-d2/18) is a Gaussian with 2σ² = 18, so σ = 3; the peaks are 80 and 160, still
            // within a byte.
            return static_cast<std::uint8_t>(80 * (i + 1) * std::exp(-d2 / 18));
        });
    window->openInNewDocument(files, fringel::FileKind::Bmp, files[0]);
    find<QPushButton>("BitBtn2")->click();
    window->reportFolder = dir.path();
    find<QLineEdit>("ex")->setText("28");
    find<QLineEdit>("ey")->setText("19");
    // The Gauss method is chosen after the start point is typed; the search still moves from (28,
    // 19) to the fitted centre.
    find<QComboBox>("RG1")->setCurrentIndex(fringel::kGaussMethod);
    find<QPushButton>("BitBtn1")->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_EQ(find<QLineEdit>("ex")->text(), "30");
    EXPECT_EQ(find<QLineEdit>("ey")->text(), "20");
}

TEST_F(MeasurementTabTest, AutoCalculateMeasuresEveryLayerWhenAStartPointIsSet) {
    DocumentWindow* child = connectSpot();
    // A second, dark layer of the same size.
    fringel::ImageDocument& doc = child->document();
    // A one-layer plane store is set up and then grown by one, giving layer 1 a dark Bgr24 bitmap
    // of the same 64 × 48 size.
    doc.resizePlanes(1, 1, 64, 48);
    doc.growByOneLayer();
    doc.bitmaps()[1]->reset(64, 48, PixelFormat::Bgr24);
    // The scroll bar is widened by hand to reach the layer added directly to the document.
    find<QScrollBar>("SBimages")->setMaximum(1);
    find<QCheckBox>("autoCalc")->setChecked(true);
    find<QLineEdit>("ex")->setText("28");
    find<QLineEdit>("ey")->setText("19");
    // With autoCalc on and a start point set, moving to a layer measures it, and the log line
    // names that layer's index.
    find<QScrollBar>("SBimages")->setValue(1);
    EXPECT_EQ(logLines().last(), "E(1) = " + find<QLineEdit>("EnOut")->text());
    // The start is typed again because the measurement on layer 1 may have rewritten the boxes,
    // and layer 0 must be measured from the same point.
    find<QLineEdit>("ex")->setText("28");
    find<QLineEdit>("ey")->setText("19");
    find<QScrollBar>("SBimages")->setValue(0);
    EXPECT_EQ(logLines().last(), "E(0) = " + find<QLineEdit>("EnOut")->text());
    EXPECT_NE(find<QLineEdit>("EnOut")->text(), "0");

    // An empty x box means no start point, so changing layers must add no log line at all.
    find<QLineEdit>("ex")->setText("");
    const qsizetype before = logLines().size();
    find<QScrollBar>("SBimages")->setValue(1);
    EXPECT_EQ(logLines().size(), before);
}

TEST_F(MeasurementTabTest, GetHorizontalLineWritesOneMaximumPerColumn) {
    connectSpot();
    find<QLineEdit>("ey")->setText("24");
    find<QAction>("GetHorizontalLine1")->trigger();
    QFile file(dir.filePath("line.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The spot image is 64 pixels wide, so 64 newline-terminated values mean exactly one per
    // column, written without carriage returns.
    EXPECT_EQ(text.count('\n'), 64);
    EXPECT_FALSE(text.contains('\r'));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MeasurementTabTest, GetHorizontalLineThatCannotBeWrittenIsLoggedAndShown) {
    connectSpot();
    find<QLineEdit>("ey")->setText("24");
    // This folder was never created, so the write fails; the full target path appears both in the
    // message and as the last log line.
    window->reportFolder = dir.filePath("missing");
    find<QAction>("GetHorizontalLine1")->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(dir.filePath("missing/line.txt")))
        << messages[0].toStdString();
    EXPECT_EQ(logLines().last(), messages[0]);
}

TEST_F(MeasurementTabTest, DeleteLastLayerShowsTheNewLastLayer) {
    DocumentWindow* child = connectSpot();
    fringel::ImageDocument& doc = child->document();
    // Two plane slots are grown to three layers, so deleting the last one leaves two, with layer 1
    // both current and shown at the end of the scroll bar.
    doc.resizePlanes(2, 1, 64, 48);
    doc.growByOneLayer();
    doc.growByOneLayer();
    doc.bitmaps()[1]->reset(64, 48, PixelFormat::Bgr24);
    doc.bitmaps()[2]->reset(64, 48, PixelFormat::Bgr24);
    // The zero order measured on the last layer goes with it; one of an earlier layer stays.
    child->settings().zeroOrder = fringel::LayerEnergy{2, 100, 1, "", false};
    child->settings().energyWithSigma = fringel::LayerEnergy{0, 30, 1, "", false};
    find<QAction>("DelateLastLayer1")->trigger();
    EXPECT_FALSE(child->settings().zeroOrder);
    EXPECT_TRUE(child->settings().energyWithSigma);
    EXPECT_EQ(child->display().layerCount(), 2);
    EXPECT_EQ(child->display().currentLayer(), 1);
    EXPECT_EQ(find<QScrollBar>("SBimages")->maximum(), 1);
    EXPECT_EQ(find<QScrollBar>("SBimages")->value(), 1);
}

TEST_F(MeasurementTabTest, MaximumValuesDialogStoresAndLogsBothValues) {
    DocumentWindow* child = connectSpot();
    child->settings().energy = 12; // the last energy measured
    // The trigger does not return until the dialog closes, so its answers are queued on a zero
    // timer that runs inside the dialog's own event loop.
    QTimer::singleShot(0, window.get(), [this] {
        EXPECT_EQ(find<QLineEdit>("E_EnV")->text(), "12");
        find<QLineEdit>("E_EnV")->setText("1,5");
        find<QLineEdit>("E_DV")->setText("x");
        // "1,5" is accepted as 1.5 because of the comma decimal, but "x" is not, so the dialog
        // refuses once with a single message and stays open.
        find<QPushButton>("BtnOK")->click(); // the second text is no number: the dialog stays
        EXPECT_TRUE(find<MaxValuesDialog>("MVF")->isVisible());
        find<QLineEdit>("E_DV")->setText("20");
        find<QPushButton>("BtnOK")->click();
    });
    find<QAction>("MFmaxValue00Action")->trigger();
    // Both values are stored only on the accepted press, and the log keeps the energy in its typed
    // comma form.
    EXPECT_EQ(child->settings().maxEnergy, 1.5f);
    EXPECT_EQ(child->settings().maxDiodeReading, 20.0f);
    EXPECT_EQ(messages.size(), 1);
    const QStringList log = logLines();
    EXPECT_EQ(log.at(log.size() - 2), "MaxV = 1,5");
    EXPECT_EQ(log.last(), "MaxDiodeV = 20");
    EXPECT_FALSE(find<MaxValuesDialog>("MVF")->isVisible());
}

// "(0,0) MAX Value" offers the last energy as a number; kept, it becomes with its sigma the
// zero order that later energies on its layer are related to; a typed value drops that.
TEST_F(MeasurementTabTest, AMaximumEnergyKeptAsMeasuredIsTheZeroOrderWithItsSigma) {
    DocumentWindow* child = connectSpot();
    find<QLineEdit>("ex")->setText("28");
    find<QLineEdit>("ey")->setText("19");
    find<QPushButton>("BitBtn1")->click(); // "Aperture"
    ASSERT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    const std::optional<fringel::LayerEnergy> measured = child->settings().energyWithSigma;
    ASSERT_TRUE(measured);
    EXPECT_GT(measured->sigma, 0);
    EXPECT_EQ(find<QLineEdit>("EnOut")->text().toStdString(),
              fringel::formatPlusMinus(measured->energy, measured->sigma)); // no unit: connected
    // Each call queues an OK press, typing first only when given text, then opens the dialog, so
    // answer("") keeps the offered value.
    const auto answer = [this](const QString& typed) {
        QTimer::singleShot(0, window.get(), [this, typed] {
            if (!typed.isEmpty()) find<QLineEdit>("E_EnV")->setText(typed);
            find<QPushButton>("BtnOK")->click();
        });
        find<QAction>("MFmaxValue00Action")->trigger();
    };
    answer("");
    ASSERT_TRUE(child->settings().zeroOrder);
    EXPECT_EQ(child->settings().zeroOrder->energy, measured->energy);
    EXPECT_EQ(child->settings().zeroOrder->sigma, measured->sigma);
    // The kept maximum goes through its displayed text and back, so it equals the measured energy
    // rounded as formatMeasured prints it, not the raw double.
    EXPECT_EQ(child->settings().maxEnergy,
              static_cast<float>(fringel::parseFloat(fringel::formatMeasured(measured->energy))));
    // Measuring the same spot again against its own zero order must give a ratio of exactly 1 in
    // the newest row.
    find<QPushButton>("BitBtn1")->click(); // the same spot again: a ratio of 1
    auto* panel = window->findChild<ResultsPanel*>("ResultsPanel");
    ASSERT_TRUE(panel->rows().back().ratioToZero);
    EXPECT_DOUBLE_EQ(panel->rows().back().ratioToZero->ratio, 1);
    // A typed value is not a measured one and carries no sigma, so it removes the zero order.
    answer("1000");
    EXPECT_FALSE(child->settings().zeroOrder);
}

TEST_F(MeasurementTabTest, FrozenRadiusComesFromTheTypedInnerRadius) {
    DocumentWindow* child = connectSpot();
    chooseFine();
    find<QCheckBox>("CBfrad")->setChecked(true);
    find<QLineEdit>("Ecor")->setText("7");
    // The outer radius follows the typed inner one at once: sqrt(2 × 7²) = sqrt(98) ≈ 9.9,
    // truncated to 9.
    EXPECT_EQ(find<QLineEdit>("ERcor")->text(), "9"); // trunc(sqrt(2 x 49))
    find<QLineEdit>("ex")->setText("28");
    find<QLineEdit>("ey")->setText("19");
    find<QPushButton>("BitBtn1")->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    // With CBfrad checked, the measurement keeps the typed radii 7 and 9 instead of computing its
    // own, and it leaves the inner box as typed.
    EXPECT_EQ(child->settings().innerRadius, 7);
    EXPECT_EQ(child->settings().outerRadius, 9);
    EXPECT_EQ(find<QLineEdit>("Ecor")->text(), "7");
}

// Commands on a document that cannot take them say why in a sentence, never with an index.
TEST_F(MainWindowTest, CommandsOnAnEmptyDocumentAreRefusedWithASentence) {
    // The new document has no exposures and no layers, so every command in the table has nothing
    // to work on.
    window->createDocument();
    struct Case {
        const char* name;
        std::function<void()> command;
        QString message;
    };
    const Case cases[] = {
        {"Find", [this] { window->onFind(); },
         "There is no connected layer to measure here: connect the series first"},
        {"Apply", [this] { window->onApplyMedian(); },
         "There is no exposure to filter here: open a series first"},
        {"Get Horizontal Line", [this] { window->onHorizontalLine(); },
         "No line written: the document has no connected layer"},
    };
    for (const Case& c : cases) {
        messages.clear();
        // runCommand is used so that a refusal comes out as a shown message; each case must
        // produce exactly its one sentence.
        window->runCommand(c.command);
        EXPECT_EQ(messages, QStringList{c.message}) << c.name;
    }
    // Connect narrates its steps in the log, the refusal among them.
    window->runCommand([this] { window->onConnect(); });
    // Connect reports its refusal as the last log line, not as a shown message.
    EXPECT_EQ(logLines().last(), "This document holds no exposures to connect: nothing connected.");
}

// The measurement's settings are declared once: the panel's controls take their ranges from the
// declarations, and a newly opened document starts them where the command line starts.
TEST_F(MeasurementTabTest, ThePanelAndTheCommandLineStartFromTheSameDeclaredSettings) {
    struct Control {
        const char* name;
        fringel::IntParameter parameter;
    };
    // Each control is paired with the parameter it is declared from; the boxes are SpinEdits and
    // the bars are scroll bars.
    const Control boxes[] = {{"SERange", fringel::kSearchRangeParameter},
                             {"CSDiodeSize", fringel::kDiodeSizeParameter}};
    const Control bars[] = {{"scroolCut", fringel::kFineTuningParameter},
                            {"ScrollBar2", fringel::kCutLevelParameter}};
    connectSpot();
    for (const Control& c : boxes) {
        SCOPED_TRACE(c.name);
        const auto* box = find<SpinEdit>(c.name);
        EXPECT_EQ(box->minimum(), c.parameter.low);
        EXPECT_EQ(box->maximum(), c.parameter.high);
        EXPECT_EQ(box->value(), c.parameter.initial);
    }
    for (const Control& c : bars) {
        SCOPED_TRACE(c.name);
        const auto* bar = find<QScrollBar>(c.name);
        EXPECT_EQ(bar->minimum(), c.parameter.low);
        EXPECT_EQ(bar->maximum(), c.parameter.high);
        EXPECT_EQ(bar->value(), c.parameter.initial);
    }
    // What `fringel-cli measure` starts from: the settings of a new document.
    const fringel::MeasurementInput cli = fringel::measurementInputFor(fringel::DocumentSettings{});
    const fringel::MeasurementInput panel = window->findChild<EnergyPanel*>()->settings();
    EXPECT_EQ(panel.range, cli.range);
    EXPECT_EQ(panel.diodeSize, cli.diodeSize);
    EXPECT_EQ(panel.fineTuning, cli.fineTuning);
    EXPECT_EQ(panel.cutLevel, cli.cutLevel);
    EXPECT_EQ(panel.method, cli.method);
}
