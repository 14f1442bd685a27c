// "Merge with Error Bars" in the window: the settings window, the new layer with its errors,
// the read-out with sigma and count, flagged pixels marked, FITS export.
#include "app/main_window_fixture.h"
#include "app/series_fixture.h"
#include "base/number_text.h"
#include "core/picture_fixtures.h"
#include "core/simulated_camera.h"
#include "document/display_scale.h"
#include "io/open_series.h"
#include "merge_dialog.h"

#include <QCheckBox>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <filesystem>

namespace {

// Merge tests open a four-exposure 16-bit TIFF series and use the dialog only through its child
// widgets, looked up by name.
class MergeWindowTest : public MainWindowTest {
protected:
    // Four 12-bit exposures of a lattice scene as 16-bit TIFF files, one stop apart from 1 s.
    DocumentWindow* openSeries() {
        const QStringList files = writeCameraSeries(dir, 4, 80, 60);
        return window->openInNewDocument(files, fringel::FileKind::Pictures, files.first());
    }
    MergeDialog* dialog() const { return find<MergeDialog>("MergeDialog"); }
    template <typename T> T* inDialog(const char* name) const {
        return dialog()->findChild<T*>(name);
    }
    // The source combo is set to its last entry before the box is filled; every typed value in
    // this file reaches the merge through that entry.
    void type(const char* sourceName, const char* boxName, const QString& text) {
        auto* source = inDialog<QComboBox>(sourceName);
        source->setCurrentIndex(source->count() - 1);
        inDialog<QLineEdit>(boxName)->setText(text);
    }
    // The fixture owns the temporary directory, so the series files stay on disk until the test
    // ends.
    QTemporaryDir dir;
};

TEST_F(MergeWindowTest, MergesTheSeriesIntoALayerWithErrorsAndReadsThemOut) {
    auto* mergeButton = find<QPushButton>("MergeWithErrorBars");
    EXPECT_FALSE(mergeButton->isEnabled()); // no document yet
    DocumentWindow* child = openSeries();
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(mergeButton->isEnabled());
    mergeButton->click();
    ASSERT_TRUE(dialog()->isVisible());

    // The times use ';' between entries and a comma decimal; they come back in the error facts as
    // 1, 0.5, 0.25 and 0.125 s, one stop apart like the series.
    type("TimesSource", "TimesBox", "1; 0,5; 0,25; 0,125");
    type("BlackSource", "BlackBox", "64");
    type("GainSource", "GainBox", "10");
    type("ReadNoiseSource", "ReadNoiseBox", "2");
    inDialog<QPushButton>("MergeButton")->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();

    const fringel::ImageDocument& doc = child->document();
    // The merge adds one layer and makes it current; it carries per-pixel errors, marks the
    // document unsaved and enables FITS export.
    ASSERT_EQ(doc.planes().length(), 1);
    EXPECT_EQ(child->display().currentLayer(), 0);
    const fringel::PixelErrors* errors = doc.pixelErrorsOf(0);
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(errors->facts.gain, 10);
    EXPECT_EQ(errors->facts.times, (std::vector<double>{1, 0.5, 0.25, 0.125}));
    EXPECT_TRUE(doc.unsaved());
    EXPECT_TRUE(find<QAction>("ExportFits1")->isEnabled());
    const QString report = inDialog<QLabel>("MergeReport")->text();
    // The report names the exposure pairs it compared and echoes the typed gain and read noise
    // with their units, and the times as fractions of a second.
    EXPECT_TRUE(report.contains("exp0.tif / exp1.tif: ")) << report.toStdString();
    EXPECT_TRUE(report.contains("gain 10 e-/unit, read noise 2 units")) << report.toStdString();
    EXPECT_TRUE(report.contains("<b>Exposure times</b> as given: exp0.tif 1 s, exp1.tif 1/2 s, "
                                "exp2.tif 1/4 s, exp3.tif 1/8 s."))
        << report.toStdString();

    // The read-out: value ± sigma (samples), and what a flag means.
    child->showValueAt(5, 5);
    // The pointer read-out has the form "[x,y] = value ± sigma (count)", where the count comes
    // from the layer's count plane at that pixel.
    const QString dim = window->statusBar()->currentMessage();
    EXPECT_TRUE(dim.startsWith("[5,5] = ")) << dim.toStdString();
    EXPECT_TRUE(dim.contains(" ± ")) << dim.toStdString();
    EXPECT_TRUE(dim.contains(QString(" (%1)").arg(static_cast<int>(errors->count.at(5, 5)))));
    // Here every exposure saturated, so no sample counts: the count is 0 and the flag's phrase
    // calls the value a lower bound.
    child->showValueAt(40, 30); // the zero order, saturated in every exposure
    EXPECT_EQ(errors->flags.at(40, 30), fringel::kSaturatedEverywhere);
    EXPECT_TRUE(window->statusBar()->currentMessage().endsWith(
        "(0)  saturated in every exposure: a lower bound"))
        << window->statusBar()->currentMessage().toStdString();
}

TEST_F(MergeWindowTest, MarksFlaggedPixelsOnRequestAndExportsFits) {
    DocumentWindow* child = openSeries();
    ASSERT_NE(child, nullptr);
    find<QPushButton>("MergeWithErrorBars")->click();
    // Nothing is typed, so the times are taken from the shutter table in the series' order,
    // starting 30 s then 15 s, and the report says so.
    inDialog<QPushButton>("MergeButton")->click();
    const fringel::ImageDocument& doc = child->document();
    ASSERT_NE(doc.pixelErrorsOf(0), nullptr);
    // The files name no times: the report says where they came from, and what they were.
    const QString report = inDialog<QLabel>("MergeReport")->text();
    EXPECT_TRUE(report.contains("from the shutter table, in the series' order") &&
                report.contains(": exp0.tif 30 s, exp1.tif 15 s"))
        << report.toStdString();
    // Reads the three bytes of display pixel (x, y) in the shown picture's row order, three bytes
    // per pixel.
    const auto pixel = [&](int x, int y) {
        const std::uint8_t* p = child->display().picture().row(y) + 3 * x;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_NE(pixel(40, 30), (std::array<int, 3>{255, 0, 255}));
    // The key to the picture: the linear values of its black and white, in adu/s; the marks'
    // legend only while they are drawn.
    QTRY_VERIFY(find<QLabel>("ColourBarHigh")->isVisible());
    const auto scale = fringel::displayScaleOf(doc.plane(0, 0), *doc.bitmaps()[0]);
    ASSERT_TRUE(scale);
    // The bar's ends are the linear values of grey 0 and 255 under the layer's display scale,
    // printed with three significant digits; only the upper end carries "adu/s".
    EXPECT_EQ(find<QLabel>("ColourBarLow")->text().toStdString(),
              fringel::formatGeneral(fringel::valueAtGrey(*scale, 0), 3));
    EXPECT_EQ(find<QLabel>("ColourBarHigh")->text().toStdString(),
              fringel::formatGeneral(fringel::valueAtGrey(*scale, 255), 3) + " adu/s");
    EXPECT_FALSE(find<QLabel>("FlagLegend")->isVisible());
    // MarkFlagged1 toggles: the first trigger paints flagged pixels magenta and shows the legend,
    // and the second restores the plain picture.
    find<QAction>("MarkFlagged1")->trigger();
    EXPECT_EQ(pixel(40, 30), (std::array<int, 3>{255, 0, 255})); // magenta
    QTRY_VERIFY(find<QLabel>("FlagLegend")->isVisible());
    EXPECT_TRUE(find<QLabel>("FlagLegend")->text().contains("saturated everywhere"));
    find<QAction>("MarkFlagged1")->trigger();
    EXPECT_NE(pixel(40, 30), (std::array<int, 3>{255, 0, 255}));

    const QString fits = dir.filePath("layer");
    // Given a path without an extension, the export writes "layer.fits".
    window->exportActiveLayerFits(fits);
    EXPECT_TRUE(std::filesystem::exists((fits + ".fits").toStdString()));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

TEST_F(MergeWindowTest, RefusesFitsForALayerWithoutErrors) {
    const QStringList files = writeSeries(dir, 3);
    DocumentWindow* child = window->openInNewDocument(files, fringel::FileKind::Bmp, files.first());
    ASSERT_NE(child, nullptr);
    find<QPushButton>("BitBtn2")->click(); // Connect
    // A layer made only by Connect has no pixel errors, so the export is refused with one message
    // and no file is written.
    window->exportActiveLayerFits(dir.filePath("plain.fits"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith("Only a layer made by \"Merge with Error Bars\""));
    EXPECT_FALSE(std::filesystem::exists(dir.filePath("plain.fits").toStdString()));
}

} // namespace

namespace {

TEST_F(MergeWindowTest, TakesAFlatFieldAlignsOnRequestAndShowsTheShiftsAndHotPixels) {
    DocumentWindow* child = openSeries();
    ASSERT_NE(child, nullptr);
    find<QPushButton>("MergeWithErrorBars")->click();
    // A flat field of evenly lit white, written as the exposures are.
    const QString flatName = dir.filePath("flat.tif");
    // The flat rises from 2000 by 4 per column and is written as a 16-bit grey TIFF of the same 80
    // × 60 size as the exposures.
    fringel::test::writeGreyTiff(flatName.toStdString(), 80, 60, 16,
                                 [](int x, int) { return 2000 + 4 * x; });
    // The hook replaces the file dialog, so pressing the button picks this file without user
    // input.
    dialog()->askFlatField = [&] { return flatName; };
    auto* noFlat = inDialog<QPushButton>("NoFlatFieldButton");
    // "No flat field" stays disabled until a flat is chosen; after choosing one, the button shows
    // the file name and align is on.
    EXPECT_FALSE(noFlat->isEnabled());
    inDialog<QPushButton>("FlatFieldButton")->click();
    EXPECT_EQ(inDialog<QPushButton>("FlatFieldButton")->text(), "flat.tif...");
    EXPECT_TRUE(noFlat->isEnabled());
    EXPECT_EQ(dialog()->settings().flatFile, flatName.toStdString());
    EXPECT_TRUE(dialog()->settings().align);

    type("TimesSource", "TimesBox", "1; 0,5; 0,25; 0,125");
    type("BlackSource", "BlackBox", "64");
    inDialog<QPushButton>("MergeButton")->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    QString report = inDialog<QLabel>("MergeReport")->text();
    // A steady series: every shift within a hundredth of a pixel, said in a few words.
    EXPECT_TRUE(report.contains(QRegularExpression(
        "<b>Shifts</b> against exp[0-3]\\.tif: none \\(all within 0,01 px\\)\\.")))
        << report.toStdString();
    EXPECT_TRUE(report.contains("hot (left out): 0; outlying samples left out: "))
        << report.toStdString();
    const fringel::PixelErrors* errors = child->document().pixelErrorsOf(0);
    ASSERT_NE(errors, nullptr);
    // With alignment on, eight shift values are kept for the four exposures.
    EXPECT_EQ(errors->facts.shifts.size(), 8u);

    // Without the flat and unaligned: no shifts, and the merge as before.
    noFlat->click();
    EXPECT_TRUE(dialog()->settings().flatFile.empty());
    inDialog<QCheckBox>("AlignBox")->setChecked(false);
    // A second merge adds a second layer, index 1, without replacing the first.
    inDialog<QPushButton>("MergeButton")->click();
    report = inDialog<QLabel>("MergeReport")->text();
    EXPECT_FALSE(report.contains("Shifts")) << report.toStdString();
    const fringel::PixelErrors* second = child->document().pixelErrorsOf(1);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->facts.shifts.empty());

    // A hot pixel's read-out says what it is.
    fringel::Plane flags = second->flags.share();
    // Two flags at once give two phrases in the read-out, the hot-pixel text and the
    // rejected-sample text, separated by two spaces.
    flags.at(3, 3) = fringel::kDefective | fringel::kSampleRejected;
    child->showValueAt(3, 3);
    EXPECT_TRUE(window->statusBar()->currentMessage().contains(
        "hot: a hot or stuck pixel, no light; left out of every sum  one outlying sample left out"))
        << window->statusBar()->currentMessage().toStdString();
}

} // namespace
