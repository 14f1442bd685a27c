/*
 * Tests how measurement marks are drawn and the whole runMeasurement path, on synthetic documents:
 * a cone and a lattice of Gaussian orders. Text painted onto a Canvas is caught as Label records
 * through recordTo. RecordingView turns each view callback into a string so the order of the calls
 * can be asserted. runMeasurement takes the document, its display, the panel settings, the input
 * and a view, and returns either a result or a refusal with a message. On success it stores the
 * peak, energy and radii in the settings, writes energy.txt and a per-peak report into
 * reportFolder, and paints marks on the display picture. RatioToZero is checked on its own at the
 * end.
 */
#include "base/errors.h"
#include "base/uncertain_text.h"
#include "core/bmp_fixtures.h"
#include "core/plane_fixtures.h"
#include "core/recording_host.h"
#include "energy/marks.h"
#include "energy/measurement.h"
#include "energy/reports.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

using namespace fringel;
using fringel::test::RecordingHost;
using fringel::test::TempFolder;

namespace {

// One painter call; the optional background colour is not recorded.
struct Label {
    int x, y;
    std::string text;
    Rgb color;
    bool operator==(const Label&) const = default;
};

// Captures the vector by reference, so the vector must outlive any Canvas that holds this painter.
TextPainter recordTo(std::vector<Label>& labels) {
    return [&labels](Bitmap&, int x, int y, const std::string& t, Rgb c, std::optional<Rgb>) {
        labels.push_back({x, y, t, c});
    };
}

// Each callback becomes text such as "radii 14 10" or "peak 60 50", in call order.
class RecordingView : public MeasurementView {
public:
    std::vector<std::string> calls;
    void rangeClamped(std::int32_t r) override { calls.push_back("range " + std::to_string(r)); }
    void radiiFound(std::int32_t outer, std::int32_t inner) override {
        calls.push_back("radii " + std::to_string(outer) + " " + std::to_string(inner));
    }
    void energyShown(const std::string& t) override { calls.push_back("energy " + t); }
    void noiseShown(const std::string& t) override { calls.push_back("noise " + t); }
    void diodeShown(const std::string& t) override { calls.push_back("diode " + t); }
    void peakShown(std::int32_t x, std::int32_t y) override {
        calls.push_back("peak " + std::to_string(x) + " " + std::to_string(y));
    }
};

// A document with one connected layer: a cone of height 100 at (60, 50) on 120 x 100.
void makeConeDocument(ImageDocument& doc) {
    // Value 100 - 5 * distance, clamped at 0, so the cone is 20 px in radius and exactly 100 at
    // (60, 50).
    doc.resizePlanes(1, 1, 120, 100);
    Plane& p = doc.plane(0, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x)
            p.at(x, y) =
                static_cast<float>(std::max(0.0, 100.0 - 5.0 * std::hypot(x - 60, y - 50)));
    doc.growByOneLayer();
    // A blank Bgr24 bitmap; RunMeasurement later expects it to stay black at the peak.
    doc.bitmaps()[0]->reset(120, 100, PixelFormat::Bgr24);
}

// The cone document shown in a window, with its panels' settings.
struct ConeWindow {
    explicit ConeWindow(Host& host) : doc(host) {
        makeConeDocument(doc);
        display.showLayer(0);
    }
    // Declared before display, so doc is fully built before display{doc} binds to it.
    ImageDocument doc;
    DocumentDisplay display{doc};
    DocumentSettings settings;
};

// A document with one connected layer: a 5 x 5 lattice of Gaussian orders 30 pixels apart
// about the zero order at (80, 80), each order 0.4 times the energy of the next one in, on a
// noisy background of 5.
struct LatticeWindow {
    explicit LatticeWindow(Host& host) : doc(host) {
        std::mt19937 random(3);
        std::normal_distribution<double> noise(0, 0.3);
        doc.resizePlanes(1, 1, 160, 160);
        Plane& p = doc.plane(0, 0);
        // Replaces the whole plane with a noisy background of 5 (seed 3) before the spots are
        // added.
        p = test::makePlane(160, 160, [&](int, int) { return 5 + noise(random); });
        // Orders sit at 20 .. 140 in steps of 30, with amplitude 40000 * 0.4^(|i| + |j|): 40000 at
        // the centre, 16000 one step out.
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j)
                test::addGaussianSpot(p, 80 + 30 * i, 80 + 30 * j,
                                      40000 * std::pow(0.4, std::abs(i) + std::abs(j)), 2.5);
        doc.growByOneLayer();
        doc.bitmaps()[0]->reset(160, 160, PixelFormat::Bgr24);
        display.showLayer(0);
    }
    ImageDocument doc;
    DocumentDisplay display{doc};
    DocumentSettings settings;
};

} // namespace

TEST(MeasurementMarks, LabelsFollowTheOuterCircleTwelvePixelsALine) {
    Bitmap picture(500, 300);
    std::vector<Label> labels;
    Canvas canvas(picture, recordTo(labels));
    MeasurementRecord r;
    r.peakX = 200;
    r.peakY = 150;
    r.innerRadius = 10;
    r.outerRadius = 14;
    // The 338 labels start on the outer circle: x = 200 + 14 + 5 = 219, y = 150 - 14 = 136, then
    // 12 px per line.
    r.energy = 532;
    drawRadiusMarks(r, canvas);
    drawEnergyLabels(r, canvas, "7,5");
    EXPECT_EQ(labels, (std::vector<Label>{{219, 136, "Position [200, 150]", kPositionLabelColor},
                                          {219, 148, "r = 10 px", kRadiusLabelColor},
                                          {219, 160, "R = 14 px", kRadiusLabelColor},
                                          {219, 172, "E = 532", kEnergyLabelColor},
                                          {219, 184, "Ed = 7,5", kDiodeLabelColor}}));
    // markText keeps the diode label text.
    EXPECT_EQ(r.markText, "Ed = 7,5");
    // The circles: outer in green, inner in blue.
    EXPECT_EQ(canvas.pixel(186, 150), kOuterCircleColor);
    EXPECT_EQ(canvas.pixel(190, 150), kInnerCircleColor);

    labels.clear();
    // Once maxima are set, percentage lines follow: 532 / 1064 = 50 % and 3 / 4 = 75 %. The energy
    // block still starts on the fourth line, at y = 172.
    r.maxEnergy = 1064;
    r.diodeReading = 3;
    r.maxDiodeReading = 4;
    drawEnergyLabels(r, canvas, "3");
    EXPECT_EQ(labels, (std::vector<Label>{{219, 172, "E = 532", kEnergyLabelColor},
                                          {219, 184, "E/Em = 50 %", kEnergyLabelColor},
                                          {219, 196, "Ed = 3", kDiodeLabelColor},
                                          {219, 208, "Ed/Edm = 75 %", kDiodeLabelColor}}));
}

TEST(MeasurementMarks, ALabelColumnThatWouldLeaveThePictureGoesLeftOfTheDisc) {
    // Every character 6 pixels wide: the widest label budget ("Ed = 0,00000000000000E+000")
    // is 156 pixels.
    const TextMeasure sixPixels = [](const std::string& t) {
        // Six pixels per character: the widest label has 26 characters, so 26 * 6 = 156.
        return 6 * static_cast<int>(t.size());
    };
    struct Case {
        int width, peakX, columnX;
    };
    // For 200 / 100, the right column (119 + 156 = 275) and the left one (100 - 19 - 156 < 0) both
    // fail. Each side has 81 px, so it stays right. For 300 / 160, the left side has 141 px
    // against 121 on the right, so the column goes left and is clamped to 0.
    const Case cases[] = {
        {400, 200, 219}, // 219 + 156 = 375 fits on the right
        {400, 230, 55},  // 249 + 156 = 405 does not: left, 230 - 14 - 5 - 156 = 55
        {300, 240, 65},  // 240 - 14 - 5 - 156 = 65
        {200, 100, 119}, // fits on neither side, no more room on the left: right, as always
        {300, 160, 0},   // fits on neither side, more room on the left: left, from the edge
    };
    for (const Case& c : cases) {
        Bitmap picture(c.width, 300);
        std::vector<Label> labels;
        Canvas canvas(picture, recordTo(labels), sixPixels);
        MeasurementRecord r;
        r.peakX = c.peakX;
        r.peakY = 150;
        r.innerRadius = 10;
        r.outerRadius = 14;
        drawRadiusMarks(r, canvas);
        drawEnergyLabels(r, canvas, "7,5");
        ASSERT_EQ(labels.size(), 5u);
        for (const Label& l : labels)
            EXPECT_EQ(l.x, c.columnX) << c.width << " " << c.peakX << " " << l.text;
        // Moving the column sideways never changes the line heights.
        EXPECT_EQ(labels[0].y, 136);
        EXPECT_EQ(labels[4].y, 184);
    }
}

TEST(RunMeasurement, MeasuresTheConeAndStoresAndReportsTheResult) {
    TempFolder folder;
    RecordingHost host;
    ConeWindow w(host);
    MeasurementInput input;
    // Starting from (57, 48), the fine method moves to the cone's top at (60, 50). The settings
    // take the found peak, energy and inner radius.
    input.method = kFineMethod;
    input.startX = 57;
    input.startY = 48;
    input.autoCalculate = true;
    input.reportFolder = folder.file("");
    RecordingView view;
    std::vector<Label> labels;
    const auto result = runMeasurement(w.doc, w.display, w.settings, input, view, recordTo(labels));
    ASSERT_TRUE(result);
    const MeasurementRecord* record = &result->record;
    EXPECT_EQ(record->peakX, 60);
    EXPECT_EQ(record->peakY, 50);
    EXPECT_EQ(w.settings.startX, 60);
    EXPECT_EQ(w.settings.startY, 50);
    EXPECT_EQ(w.settings.energy, record->energy);
    EXPECT_EQ(w.settings.innerRadius, record->innerRadius);
    EXPECT_GT(record->innerRadius, 0);
    ASSERT_GE(view.calls.size(), 6u);
    EXPECT_EQ(view.calls[0], "range 25");
    EXPECT_EQ(view.calls[1].rfind("radii ", 0), 0u);
    // The range clamp is reported first and the peak last.
    EXPECT_EQ(view.calls.back(), "peak 60 50");
    // energy.txt holds exactly one result line; the report file is named after the peak.
    EXPECT_EQ(fringel::test::readFileBytes(folder.file("energy.txt")),
              EnergyFile::resultLine(60, 50, record->energy));
    EXPECT_TRUE(std::filesystem::exists(folder.file("Peak@(60,50).txt")));
    // The diode square is painted over the peak; the kept layer bitmap stays clean.
    const Canvas shown(w.display.picture());
    // The diode square goes only onto the display picture, and the layer bitmap stays black.
    EXPECT_EQ(shown.pixel(60, 50), kDiodeSquareColor);
    EXPECT_EQ(Canvas(*w.doc.bitmaps()[0]).pixel(60, 50), Rgb{});
    EXPECT_EQ(labels.front().text, "Position [60, 50]");
    EXPECT_TRUE(host.messages.empty());
}

TEST(RunMeasurement, ADocumentWithoutTheLayerIsRefusedWithASentence) {
    TempFolder folder;
    RecordingHost host;
    ImageDocument empty(host);
    DocumentDisplay emptyDisplay(empty);
    ConeWindow cone(host);
    // A current layer one past the last gives the same refusal as an empty document.
    cone.display.setCurrentLayer(1); // one past the only layer
    const std::pair<ImageDocument*, DocumentDisplay*> cases[] = {{&empty, &emptyDisplay},
                                                                 {&cone.doc, &cone.display}};
    for (const auto& [doc, display] : cases) {
        MeasurementInput input;
        input.startX = 60;
        input.startY = 50;
        input.reportFolder = folder.file("");
        SilentMeasurementView view;
        DocumentSettings settings;
        // Called without a painter, using the default argument.
        const auto result = runMeasurement(*doc, *display, settings, input, view);
        ASSERT_TRUE(result.refused());
        EXPECT_EQ(result.refusal().message,
                  "There is no connected layer to measure here: connect the series first");
    }
}

TEST(RunMeasurement, AStartOutsideTheLayerIsRefusedAndNothingIsStored) {
    TempFolder folder;
    RecordingHost host;
    ConeWindow w(host);
    const Plane& plane = w.doc.plane(0, 0);
    struct Case {
        int x, y;
    };
    // Each case lies one pixel past an edge; width and height are one past the last index.
    for (const Case c :
         {Case{-1, 10}, Case{10, -1}, Case{plane.width(), 10}, Case{10, plane.height()}}) {
        MeasurementInput input;
        input.startX = c.x;
        input.startY = c.y;
        input.reportFolder = folder.file("");
        SilentMeasurementView view;
        const auto result = runMeasurement(w.doc, w.display, w.settings, input, view);
        ASSERT_TRUE(result.refused()) << c.x << "," << c.y;
        EXPECT_EQ(result.refusal().message,
                  "The start point (" + std::to_string(c.x) + ", " + std::to_string(c.y) +
                      ") lies outside the layer of " + std::to_string(plane.width()) + " x " +
                      std::to_string(plane.height()) + " pixels");
        // 100 is the document's starting value, so a refused start stores nothing in the settings.
        EXPECT_EQ(w.settings.startX, 100);
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST(RunMeasurement, NothingFoundIsRefusedWithTheMessageAndLeavesEnergyFileEmpty) {
    TempFolder folder;
    RecordingHost host;
    ConeWindow w(host);
    // The old content is truncated even though the measurement finds nothing.
    std::ofstream(folder.file("energy.txt")) << "old";
    MeasurementInput input;
    input.method = kFineMethod;
    input.startX = 1; // the range clamps to 0: nothing qualifies
    input.startY = 48;
    input.autoCalculate = true;
    input.reportFolder = folder.file("");
    SilentMeasurementView view;
    const auto result = runMeasurement(w.doc, w.display, w.settings, input, view);
    ASSERT_TRUE(result.refused());
    EXPECT_EQ(result.refusal().message, kNothingFoundMessage);
    EXPECT_TRUE(host.messages.empty()); // the caller decides how to show it
    EXPECT_EQ(fringel::test::readFileBytes(folder.file("energy.txt")), "");
    EXPECT_EQ(w.settings.startX, 100); // the document's start value: nothing stored
}

TEST(RunMeasurement, FrozenRadiiComeFromTheBoxesAndWithoutAutoCalculateNoLineIsWritten) {
    TempFolder folder;
    RecordingHost host;
    ConeWindow w(host);
    MeasurementInput input;
    input.startX = 60;
    input.startY = 50;
    input.method = fringel::kNoMethod; // the start is the peak
    // Frozen radii come from the input boxes, so no "radii" callback may be made.
    input.freezeRadius = true;
    input.innerRadius = 7;
    input.outerRadius = 9;
    input.reportFolder = folder.file("");
    RecordingView view;
    const auto result = runMeasurement(w.doc, w.display, w.settings, input, view);
    ASSERT_TRUE(result);
    const MeasurementRecord* record = &result->record;
    EXPECT_EQ(record->innerRadius, 7);
    EXPECT_EQ(record->outerRadius, 9);
    for (const std::string& call : view.calls)
        EXPECT_NE(call.rfind("radii", 0), 0u);
    // With autoCalculate left off, energy.txt reads empty.
    EXPECT_EQ(fringel::test::readFileBytes(folder.file("energy.txt")), "");
}

TEST(RunMeasurement, MarksAreDrawnInColourOverAGreyLayerBitmap) {
    TempFolder folder;
    RecordingHost host;
    ConeWindow w(host);
    // A Gray8 layer bitmap; the display picture is still Bgr24, so the marks keep their colour.
    w.doc.bitmaps()[0]->reset(120, 100, PixelFormat::Gray8); // as a project's bitmap file may be
    // Shown again so the display takes up the reset bitmap.
    w.display.showLayer(0);
    MeasurementInput input;
    input.method = kFineMethod;
    input.startX = 57;
    input.startY = 48;
    input.reportFolder = folder.file("");
    SilentMeasurementView view;
    ASSERT_TRUE(runMeasurement(w.doc, w.display, w.settings, input, view));
    ASSERT_EQ(w.display.picture().format(), PixelFormat::Bgr24);
    EXPECT_EQ(Canvas(w.display.picture()).pixel(60, 50), kDiodeSquareColor);
}

// "Aperture", the default: the clicked order measured as every order is, with its sigma; on the
// zero order it becomes the layer's zero order, and later orders on the layer are related to
// it. energy.txt's line ends in the sigma; the marks give the centre, aperture and ring.
TEST(RunMeasurement, ApertureMeasuresWithASigmaAndRelatesOrdersToTheZeroOrder) {
    TempFolder folder;
    RecordingHost host;
    LatticeWindow w(host);
    MeasurementInput input;
    // A default-constructed input already uses the aperture method.
    EXPECT_EQ(input.method, kApertureMethod);
    // Clicked 2 px off the zero order at (80, 80). The order is indexed (0, 0) with no flags, and
    // its radii round the aperture radius and the ring's outer edge.
    input.startX = 78;
    input.startY = 82;
    input.autoCalculate = true;
    input.reportFolder = folder.file("");
    RecordingView view;
    std::vector<Label> labels;
    const auto zero = runMeasurement(w.doc, w.display, w.settings, input, view, recordTo(labels));
    ASSERT_TRUE(zero) << zero.refusal().message;
    ASSERT_TRUE(zero->record.aperture);
    const ApertureReading& z = *zero->record.aperture;
    EXPECT_NEAR(z.x, 80, 0.02);
    EXPECT_NEAR(z.y, 80, 0.02);
    EXPECT_TRUE(z.indexed);
    EXPECT_EQ(z.m, 0);
    EXPECT_EQ(z.n, 0);
    EXPECT_EQ(z.flags, 0u);
    EXPECT_EQ(z.unit, ""); // a connected layer
    EXPECT_GT(z.sigma, 0);
    EXPECT_EQ(zero->record.peakX, 80);
    EXPECT_EQ(zero->record.innerRadius, std::lround(z.radius));
    EXPECT_EQ(zero->record.outerRadius, std::lround(z.ringOuter));
    ASSERT_TRUE(zero->noisePercent);
    // The noise percentage is the aperture's sigma as a share of its energy.
    EXPECT_DOUBLE_EQ(*zero->noisePercent, 100 * z.sigma / z.energy);
    EXPECT_EQ(fringel::test::readFileBytes(folder.file("energy.txt")),
              EnergyFile::resultLine(80, 80, zero->record.energy, z.sigma));
    ASSERT_TRUE(w.settings.zeroOrder);
    EXPECT_EQ(w.settings.zeroOrder->energy, z.energy);
    ASSERT_TRUE(zero->ratioToZero);
    // The zero order compared with itself gives a ratio of exactly 1.
    EXPECT_EQ(zero->ratioToZero->ratio, 1);
    // What the view and the picture show: E ± sigma rounded to the sigma.
    const std::string shown = formatPlusMinus(z.energy, z.sigma);
    EXPECT_NE(std::find(view.calls.begin(), view.calls.end(), "energy " + shown), view.calls.end());
    ASSERT_GE(labels.size(), 4u);
    // The position is subpixel, so only its leading digits "80" on each axis are checked.
    EXPECT_EQ(labels[0].text.rfind("Position [80", 0), 0u) << labels[0].text;
    EXPECT_NE(labels[0].text.find("; 80"), std::string::npos) << labels[0].text;
    EXPECT_EQ(labels[2].text.rfind("ring ", 0), 0u) << labels[2].text;
    EXPECT_EQ(labels[3].text, "E = " + shown);

    // The first order out, clicked 3 pixels off: 0.4 of the zero order.
    input.startX = 108;
    input.startY = 83;
    const auto first = runMeasurement(w.doc, w.display, w.settings, input, view);
    ASSERT_TRUE(first) << first.refusal().message;
    ASSERT_TRUE(first->ratioToZero);
    EXPECT_NEAR(first->ratioToZero->ratio, 0.4, 0.002);
    EXPECT_LE(std::fabs(first->ratioToZero->ratio - 0.4), 3 * first->ratioToZero->sigma + 1e-4);
    EXPECT_FALSE(first->ratioToZero->upperBound);
    // A later non-zero order does not replace the stored zero order.
    EXPECT_EQ(w.settings.zeroOrder->energy, z.energy); // still the zero order's
    // energyWithSigma follows the latest aperture reading.
    EXPECT_EQ(w.settings.energyWithSigma->energy, first->record.aperture->energy);

    // Fine afterwards: no sigma, no ratio, energy.txt as older versions wrote it.
    input.method = kFineMethod;
    // The fine method clears energyWithSigma and rewrites energy.txt with a single line that has
    // no sigma.
    const auto fine = runMeasurement(w.doc, w.display, w.settings, input, view);
    ASSERT_TRUE(fine);
    EXPECT_FALSE(fine->record.aperture);
    EXPECT_FALSE(fine->ratioToZero);
    EXPECT_FALSE(w.settings.energyWithSigma);
    EXPECT_EQ(fringel::test::readFileBytes(folder.file("energy.txt")),
              EnergyFile::resultLine(fine->record.peakX, fine->record.peakY, fine->record.energy));
}

// An energy is related only to a zero order of its own layer; a flagged zero order makes the
// ratio an upper bound.
TEST(RatioToZero, NeedsTheSameLayerAndCarriesBothSigmas) {
    // The first field picks the layer; the others are energy, sigma, unit and the flag.
    const LayerEnergy zero{2, 1000, 10, "adu/s", false};
    const LayerEnergy order{2, 250, 5, "adu/s", false};
    const auto ratio = ratioToZero(order, zero);
    ASSERT_TRUE(ratio);
    EXPECT_DOUBLE_EQ(ratio->ratio, 0.25);
    // sigma = hypot(5, 0.25 * 10) / 1000 = hypot(5, 2.5) / 1000 ≈ 0.00559.
    EXPECT_DOUBLE_EQ(ratio->sigma, std::hypot(5, 0.25 * 10) / 1000);
    EXPECT_FALSE(ratio->upperBound);
    // A different layer, or a zero-order energy of 0, gives no ratio; a flagged zero order gives
    // an upper bound.
    EXPECT_FALSE(ratioToZero({3, 250, 5, "adu/s", false}, zero));
    EXPECT_FALSE(ratioToZero(order, {2, 0, 0, "", false}));
    EXPECT_TRUE(ratioToZero(order, {2, 1000, 10, "adu/s", true})->upperBound);
}
