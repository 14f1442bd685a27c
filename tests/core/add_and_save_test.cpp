/*
 * Checks how a connected document takes in a series of exposure files and how it is saved.
 * addImagesAsLayer should put the series into buffer bitmaps shown as an animation, leaving planes
 * and layer bitmaps alone until SeriesConnector::connect adds a second layer. A refused or failing
 * addition should leave the file names, the display, the buffer and the log as they were.
 * saveDocument should write BMP and project files, log "Saving done..." only after a write, and
 * reset progress when cancelled. The helpers build a 3 x 2 one-layer document and doubling
 * exposures, and a window records the calls made on it, in order.
 */
#include "base/errors.h"
#include "connect/series_connector.h"
#include "core/bmp_fixtures.h"
#include "core/recording_host.h"
#include "image/bmp_codec.h"
#include "io/add_images.h"
#include "io/project.h"
#include "io/save_document.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

using namespace fringel;
using fringel::test::readFileBytes;
using fringel::test::RecordingHost;
using fringel::test::TempFolder;

namespace {

// A document holding one connected layer (3 x 2).
void oneLayer(ImageDocument& doc) {
    // The four sizes given here come back as the second line of the project file that the save
    // test writes.
    doc.resizePlanes(1, 1, 3, 2);
    // The 5 marks the first layer: the connect test reads it back, and it shows up in the project
    // file's plane rows.
    doc.plane(0, 0).at(1, 1) = 5;
    doc.sizeLayerBitmaps(1);
    doc.bitmaps()[0]->reset(3, 2, PixelFormat::Bgr24);
    // A non-zero byte, so that comparing a saved or shown picture with this bitmap does not pass
    // just because both are blank.
    doc.bitmaps()[0]->row(0)[0] = 77;
    doc.markLoaded();
}

// Exposures one stop apart, `w` x `h`, 24-bit, named e0.bmp, e1.bmp, ...
std::vector<std::string> exposures(const TempFolder& folder, int n, int w = 4, int h = 3) {
    std::vector<std::string> files;
    // The last value given to writeBmpFile doubles with each file: 20, 40 and 80 for n = 3. From i
    // = 4 on, the uint8_t cast keeps only the low byte, so 320 becomes 64.
    for (int i = 0; i < n; ++i)
        files.push_back(folder.writeBmpFile("e" + std::to_string(i) + ".bmp", w, h,
                                            PixelFormat::Bgr24,
                                            static_cast<std::uint8_t>(20 << i)));
    return files;
}

// Turns each overridden window call into a string and appends it, so a test can compare the exact
// order of the calls. Any call it does not override behaves as in NoOpenWindow.
class RecordingWindow : public NoOpenWindow {
public:
    explicit RecordingWindow(const ImageDocument& doc) : NoOpenWindow(doc) {}
    // Filled in call order, and never cleared by the window itself.
    std::vector<std::string> calls;
    void setCaption(const std::string& c) override { calls.push_back("caption " + c); }
    void sizeForPicture(std::int32_t w, std::int32_t h) override {
        calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void showMeasuring() override { calls.push_back("measuring"); }
    void showConnecting() override { calls.push_back("connecting"); }
    void finishOpen(ImageDocument&) override { calls.push_back("finish"); }
};

} // namespace

// Shows that the series waits in the buffer beside the existing layer and only turns into layer 1
// when the connector runs.
TEST(AddImagesAsLayer, ABmpSeriesJoinsTheBufferAndConnectsIntoASecondLayer) {
    TempFolder folder;
    RecordingHost host;
    ImageDocument doc(host);
    oneLayer(doc);
    RecordingWindow window(doc);
    window.display().showLayer(0);
    const std::vector<std::string> files = exposures(folder, 3);
    // Three files go in while planes and bitmaps stay at one entry each, so the series lives only
    // in the buffer at this point.
    addImagesAsLayer(doc, window, files, FileKind::Bmp);

    const DocumentDisplay& display = window.display();
    EXPECT_EQ(display.layerCount(), 3);
    EXPECT_TRUE(display.bufferView());
    EXPECT_TRUE(doc.loaded());
    EXPECT_TRUE(display.animating());
    EXPECT_EQ(display.currentLayer(), 0);
    EXPECT_EQ(doc.planes().length(), 1); // the layers stay
    EXPECT_EQ(doc.bitmaps().length(), 1);
    // The display shows the first exposure, decoded again from its file for the comparison.
    EXPECT_EQ(display.picture(), readBmp(files[0]));
    // Only the last two log lines are compared, because earlier lines depend on what oneLayer and
    // the display wrote before.
    EXPECT_EQ(
        std::vector<std::string>(host.logLines.end() - 2, host.logLines.end()),
        (std::vector<std::string>{"Number of files: 3", "Utworzylem schowek na bitmape [3]"}));
    // BMP files keep the caption without the window count and the window size.
    EXPECT_EQ(window.calls,
              (std::vector<std::string>{"caption " + files[0], "finish", "connecting"}));

    // The band is passed through unchanged to the connector. The check is only that connect
    // succeeds and makes layer 1.
    ConnectSettings s;
    s.band = {0, 190};
    // A successful connect adds one plane and one layer bitmap, taking both counts from 1 to 2.
    const auto outcome = SeriesConnector(host).connect(doc, s);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->layer, 1);
    EXPECT_EQ(doc.planes().length(), 2);
    EXPECT_EQ(doc.bitmaps().length(), 2);
    EXPECT_EQ(doc.plane(0, 0).at(1, 1), 5); // the first layer is untouched
}

// Mixes a 4 x 3 exposure with a 5 x 3 picture. The size warning must be logged once, and the odd
// picture still goes into buffer slot 1.
TEST(AddImagesAsLayer, PicturesOfAnotherSizeAreReportedByTheirBranch) {
    TempFolder folder;
    RecordingHost host;
    ImageDocument doc(host);
    oneLayer(doc);
    NoOpenWindow window(doc);
    std::vector<std::string> files = exposures(folder, 1);
    files.push_back(folder.writeBmpFile("other.bmp", 5, 3));
    addImagesAsLayer(doc, window, files, FileKind::Bmp);
    EXPECT_EQ(std::count(host.logLines.begin(), host.logLines.end(),
                         "Rozmiar obrazkow nie jest identyczny !!!"),
              1);
    EXPECT_EQ(doc.bufferBitmaps()[1]->width(), 5); // the picture stays in the buffer
}

// Each case starts from a fresh one-layer document named "before.bmp". Whether the call refuses or
// throws, the document, display, buffer and log must end as they began.
TEST(AddImagesAsLayer, OtherEntriesAndUnreadableFilesLeaveTheDocumentAsItWas) {
    TempFolder folder;
    const std::vector<std::string> good = exposures(folder, 2);
    // Text that is read as FormattedText. The case using it expects addImagesAsLayer to throw
    // FileError.
    std::ofstream(folder.file("x.dat")) << "1 2 3";
    struct Case {
        std::vector<std::string> files;
        FileKind kind;
        const char* refusal; // the refusal's message, or "" for none
        bool logged;         // the refusal is also a log line
        bool raises;
    };
    const Case cases[] = {
        {good, FileKind::Project, "A project cannot be added as a layer; nothing was added", true,
         false},
        {good, FileKind::CameraRaw, kUnknownAddKindMessage, false, false},
        {{folder.file("x.dat")}, FileKind::FormattedText, "", false, true},
        {{good[0], folder.file("missing.bmp")}, FileKind::Bmp, "", false, true},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        ImageDocument doc(host);
        oneLayer(doc);
        doc.setSeriesFileNames({"before.bmp"});
        // Log lines written by oneLayer and the display are counted first, so only lines added by
        // the call are checked.
        const std::size_t logged = host.logLines.size();
        NoOpenWindow window(doc);
        window.display().showLayer(0);
        if (c.raises) {
            EXPECT_THROW(addImagesAsLayer(doc, window, c.files, c.kind), FileError);
        } else {
            const auto refusal = addImagesAsLayer(doc, window, c.files, c.kind);
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->message, c.refusal);
            EXPECT_EQ(refusal->logged, c.logged);
        }
        EXPECT_EQ(window.display().layerCount(), 1);
        EXPECT_EQ(doc.fileNames(), std::vector<std::string>{"before.bmp"});
        EXPECT_FALSE(window.display().bufferView());
        EXPECT_EQ(doc.bufferBitmaps().length(), 0);
        EXPECT_EQ(window.display().picture(), *doc.bitmaps()[0]);
        EXPECT_TRUE(host.messages.empty()); // the caller shows a refusal
        // Only a refusal marked as logged adds a line; a throw adds none.
        EXPECT_EQ(host.logLines.size(), logged + (c.logged ? 1 : 0));
    }
}

// When every file is missing, no error is raised, unlike the table case where only the second file
// was missing. Each slot holds an empty bitmap, and the buffer view is shown without animating.
TEST(AddImagesAsLayer, AMissingFirstFileGivesEmptyExposures) {
    TempFolder folder;
    RecordingHost host;
    ImageDocument doc(host);
    oneLayer(doc);
    NoOpenWindow window(doc);
    addImagesAsLayer(doc, window, {folder.file("gone0.bmp"), folder.file("gone1.bmp")},
                     FileKind::Bmp);
    EXPECT_EQ(doc.bufferBitmaps().length(), 2);
    EXPECT_TRUE(doc.bufferBitmaps()[1]->isEmpty());
    EXPECT_TRUE(window.display().bufferView());
    EXPECT_FALSE(window.display().animating());
}

// The file name gets ".bmp" or ".mdt" appended whatever it already ends with. A project also
// writes one "_<layer>.bmp" picture per layer.
TEST(SaveDocument, EachEntryWritesItsFilesAndOnlyAWriteEndsWithSavingDone) {
    TempFolder folder;
    RecordingHost host;
    ImageDocument doc(host);
    oneLayer(doc);
    saveDocument(host, doc, 0, folder.file("layer"), FileKind::Bmp);
    EXPECT_EQ(readBmp(folder.file("layer.bmp")), *doc.bitmaps()[0]);
    // The name already ends in ".bmp" but still gets another ".bmp", so the file on disk is
    // "layer.bmp.bmp".
    saveDocument(host, doc, 0, folder.file("layer.bmp"), FileKind::Bmp);
    EXPECT_TRUE(std::filesystem::exists(folder.file("layer.bmp.bmp")));
    saveDocument(host, doc, 0, folder.file("p"), FileKind::Project);
    // "1,1,3,2" repeats the resizePlanes arguments, and the 5 set by oneLayer sits in the middle
    // plane row.
    EXPECT_EQ(readFileBytes(folder.file("p.mdt")), "1\n1,1,3,2\n0\n0,0,\n0,5,\n0,0,\n");
    EXPECT_TRUE(std::filesystem::exists(folder.file("p_0.bmp")));
    EXPECT_EQ(host.logLines.back(), "Saving done...");

    // These kinds write no file and log exactly one explanation instead of "Saving done...".
    for (const FileKind entry :
         {FileKind::FormattedText, FileKind::Pictures, FileKind::CameraRaw}) {
        host.logLines.clear();
        saveDocument(host, doc, 0, folder.file("t"), entry);
        EXPECT_EQ(host.logLines,
                  (std::vector<std::string>{
                      "Nothing was written: Save writes BMP pictures and projects only"}));
    }
    host.logLines.clear();
    // Progress starts at a non-zero value so that the check below proves the cancel resets it to
    // 0.
    host.setProgressPosition(7);
    saveDocument(host, doc, 0, std::nullopt, FileKind::Project); // cancelled: nothing is said
    EXPECT_TRUE(host.logLines.empty());
    EXPECT_EQ(host.progressPosition(), 0);
    // Four entries: layer.bmp, layer.bmp.bmp, p.mdt and p_0.bmp. The refused kinds and the cancel
    // created nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("")),
                            std::filesystem::directory_iterator()),
              4);

    host.logLines.clear();
    try {
        // The folder does not exist, so the write throws FileError, and the log then holds only
        // that error's message.
        saveDocument(host, doc, 0, folder.file("no/such/dir/x"), FileKind::Bmp);
        ADD_FAILURE() << "a save into a missing folder succeeded";
    } catch (const FileError& e) {
        // The failure is logged, and no "Saving done..." follows it.
        EXPECT_EQ(host.logLines, std::vector<std::string>{e.what()});
    }
}

// Without layers, the picture held by the display is saved; with a layer shown, the layer's own
// bitmap is saved instead.
TEST(SaveActiveBitmap, WritesTheShownPictureOrTheCurrentLayerAsBmp) {
    TempFolder folder;
    RecordingHost host;
    ImageDocument series(host);
    DocumentDisplay seriesDisplay(series);
    // A document without layers: the display's picture is set up by hand and given one non-zero
    // byte.
    seriesDisplay.picture().reset(2, 2, PixelFormat::Bgr24);
    seriesDisplay.picture().row(1)[3] = 9;
    // A ".png" name is not honoured: the picture is written as BMP under "shown.png.bmp".
    saveActiveBitmap(series, seriesDisplay, folder.file("shown.png"));
    EXPECT_EQ(readBmp(folder.file("shown.png.bmp")), seriesDisplay.picture());

    ImageDocument layers(host);
    oneLayer(layers);
    DocumentDisplay layersDisplay(layers);
    layersDisplay.showLayer(0);
    layersDisplay.picture().row(0)[0] = 1; // marks drawn on the view are not saved
    // The saved file must equal the layer bitmap, not the display picture changed just above.
    saveActiveBitmap(layers, layersDisplay, folder.file("layer"));
    EXPECT_EQ(readBmp(folder.file("layer.bmp")), *layers.bitmaps()[0]);
}
