/*
 * Tests openFiles, which loads a list of pictures into an ImageDocument and reports to an
 * OpenWindow. RecordingWindow keeps the caption, the size and view requested, and a FinishingState
 * snapshot taken at finishOpen. RecordingHost collects log lines and progress values. Each test
 * writes BMP files through TempFolder, opens them with a file kind and a chosen file, then checks
 * file order, pixel values, logs, progress and the finishing state.
 */
#include "base/errors.h"
#include "core/bmp_fixtures.h"
#include "core/recording_host.h"
#include "io/open_series.h"

#include <gtest/gtest.h>

using namespace fringel;
using fringel::test::RecordingHost;
using fringel::test::TempFolder;
using Kind = RecordingHost::ProgressKind;

namespace {

// Records what an open asked of the window around the document.
class RecordingWindow : public OpenWindow {
public:
    explicit RecordingWindow(const ImageDocument& d) : display_(d) {}
    // The count of 2 shows up in the caption as ", okno: 2".
    int documentWindowCount() const override { return 2; }
    void setCaption(const std::string& c) override { caption = c; }
    void sizeForPicture(std::int32_t w, std::int32_t h) override { sized = {w, h}; }
    void showMeasuring() override { shown = "measuring"; }
    void showConnecting() override { shown = "connecting"; }
    // finishOpen counts its calls, so tests can tell whether a successful open finished once and
    // whether one that threw did not finish at all.
    void finishOpen(ImageDocument& d) override {
        ++finishCount;
        finished = finishingState(d, display_);
    }
    DocumentDisplay& display() override { return display_; }
    std::string caption;
    // -1, -1 marks that sizeForPicture was never called.
    std::pair<int, int> sized{-1, -1};
    std::string shown;
    int finishCount = 0;
    FinishingState finished;

private:
    DocumentDisplay display_;
};

class OpenSeriesTest : public ::testing::Test {
protected:
    TempFolder folder;
    RecordingHost host;
    // doc takes host and window takes doc, so these members must stay in this declaration order,
    // which is the order they are built in.
    ImageDocument doc{host};
    RecordingWindow window{doc};
};

} // namespace

// The files are passed as c, a, B. Sorting by name with case ignored gives a, B, c, and their fill
// values 1, 2, 3, read back through row(0)[0], prove that order.
TEST_F(OpenSeriesTest, LoadsInCaseInsensitiveNameOrderWithItsLogLines) {
    const std::string c = folder.writeBmpFile("c.bmp", 8, 6, PixelFormat::Bgr24, 3);
    const std::string a = folder.writeBmpFile("a.bmp", 8, 6, PixelFormat::Bgr24, 1);
    const std::string b = folder.writeBmpFile("B.bmp", 8, 6, PixelFormat::Bgr24, 2);
    openFiles(doc, window, {c, a, b}, FileKind::Bmp, c);

    EXPECT_EQ(doc.fileNames(), (std::vector<std::string>{a, b, c}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(doc.bufferBitmaps()[i]->row(0)[0], i + 1);
    ASSERT_GE(host.logLines.size(), 2u);
    EXPECT_EQ(host.logLines[0], "Number of files: 3");
    EXPECT_EQ(host.logLines[1], "Utworzylem schowek na bitmape [3]");
    EXPECT_EQ(window.caption, a + ", okno: 2");
    EXPECT_EQ(window.sized, std::make_pair(8, 6));

    const DocumentDisplay& display = window.display();
    EXPECT_EQ(display.layerCount(), 3);
    EXPECT_EQ(display.currentLayer(), 0);
    EXPECT_TRUE(display.bufferView());
    EXPECT_FALSE(doc.canSave());
    EXPECT_TRUE(doc.loaded());
    EXPECT_TRUE(display.animating());
    EXPECT_EQ(display.picture(), *doc.bufferBitmaps()[0]);
    EXPECT_EQ(window.shown, "connecting");
    EXPECT_EQ(window.finishCount, 1);
    EXPECT_TRUE(window.finished.connecting);
    EXPECT_TRUE(window.finished.filters);
    EXPECT_FALSE(window.finished.measurement);
    EXPECT_FALSE(window.finished.saving);
    EXPECT_TRUE(window.finished.navigation);
    // layerMaximum is the last layer index for three files. timeDownMaximum is 16 here, 18 for one
    // file and 14 for five, which fits 19 minus the file count.
    EXPECT_EQ(window.finished.layerMaximum, 2);
    EXPECT_EQ(window.finished.timeDownMaximum, 16);
}

// The 10-pixel-wide second file differs from the 20-pixel-wide first. It is logged once as a
// mismatch but still kept at its own width.
TEST_F(OpenSeriesTest, SizeMismatchIsLoggedAndTheImageStays) {
    const std::string f0 = folder.writeBmpFile("f0.bmp", 20, 10);
    const std::string f1 = folder.writeBmpFile("f1.bmp", 10, 10);
    const std::string f2 = folder.writeBmpFile("f2.bmp", 20, 10);
    openFiles(doc, window, {f0, f1, f2}, FileKind::Bmp, f0);

    int mismatches = 0;
    for (const std::string& l : host.logLines)
        mismatches += l == "Image dimentions didn't match !!!";
    EXPECT_EQ(mismatches, 1);
    EXPECT_EQ(doc.bufferBitmaps()[1]->width(), 10);
    EXPECT_EQ(host.values(Kind::Maximum), std::vector<int>{2});
    // Position 1 at the start, 2 after the third file (the second did not match), 0 at the end.
    EXPECT_EQ(host.values(Kind::Position), (std::vector<int>{1, 2, 0}));
}

// The files are passed as y, x but sorted to x first, so value 77 comes first. Both Gray8 and
// Bgr24 must keep their format.
TEST_F(OpenSeriesTest, KeepsTheBitDepthOfTheFiles) {
    for (PixelFormat format : {PixelFormat::Gray8, PixelFormat::Bgr24}) {
        RecordingHost h;
        ImageDocument d(h);
        const std::string x = folder.writeBmpFile("x.bmp", 5, 3, format, 77);
        const std::string y = folder.writeBmpFile("y.bmp", 5, 3, format, 78);
        RecordingWindow w(d);
        openFiles(d, w, {y, x}, FileKind::Bmp, y);
        EXPECT_EQ(d.bufferBitmaps()[0]->format(), format);
        EXPECT_EQ(d.bufferBitmaps()[1]->format(), format);
        EXPECT_EQ(d.bufferBitmaps()[0]->row(0)[0], 77);
    }
}

TEST_F(OpenSeriesTest, SingleFileHasNoProgressAndNoNavigation) {
    const std::string f = folder.writeBmpFile("one.bmp", 4, 4);
    openFiles(doc, window, {f}, FileKind::Bmp, f);
    EXPECT_EQ(window.display().layerCount(), 1);
    EXPECT_FALSE(window.display().animating());
    EXPECT_EQ(host.values(Kind::Maximum), std::vector<int>{});
    EXPECT_EQ(window.finished.layerMaximum, 0);
    EXPECT_FALSE(window.finished.navigation);
    EXPECT_EQ(window.finished.timeDownMaximum, 18);
}

// When the first file is missing, both buffers stay empty in Bgr24. No caption is set, yet the
// document counts as loaded and finishOpen still runs once.
TEST_F(OpenSeriesTest, MissingFirstFileLeavesEmptyExposures) {
    const std::string second = folder.writeBmpFile("b.bmp", 4, 4);
    openFiles(doc, window, {folder.file("a.bmp"), second}, FileKind::Bmp, second);
    EXPECT_EQ(doc.bufferBitmaps().length(), 2);
    EXPECT_TRUE(doc.bufferBitmaps()[0]->isEmpty());
    EXPECT_TRUE(doc.bufferBitmaps()[1]->isEmpty());
    EXPECT_EQ(doc.bufferBitmaps()[0]->format(), PixelFormat::Bgr24);
    EXPECT_TRUE(window.caption.empty());
    EXPECT_FALSE(window.display().animating());
    EXPECT_TRUE(doc.loaded());
    EXPECT_EQ(window.finishCount, 1);
}

// An unreadable second file makes openFiles throw FileError after the first picture has been read.
// That picture stays, and finishOpen is never reached.
TEST_F(OpenSeriesTest, UnreadableLaterFileEndsTheOpenKeepingWhatWasRead) {
    const std::string a = folder.writeBmpFile("a.bmp", 4, 4, PixelFormat::Bgr24, 5);
    EXPECT_THROW(openFiles(doc, window, {a, folder.file("b.bmp")}, FileKind::Bmp, a), FileError);
    EXPECT_EQ(doc.bufferBitmaps()[0]->row(0)[0], 5);
    EXPECT_TRUE(doc.bufferBitmaps()[1]->isEmpty());
    EXPECT_EQ(window.finishCount, 0);
}

TEST_F(OpenSeriesTest, FiveExposuresLeaveFourteenAsTheHighestFirstTimeIndex) {
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(folder.writeBmpFile("e" + std::to_string(i) + ".bmp", 3, 3));
    openFiles(doc, window, files, FileKind::Bmp, files[0]);
    EXPECT_EQ(window.finished.timeDownMaximum, 14);
}

// A FormattedText kind is reported as not read. It leaves no buffers, no layers and no messages,
// while finishOpen still runs with no navigation range.
TEST_F(OpenSeriesTest, FormattedTextIsNotReadAndLeavesTheDocumentEmpty) {
    const std::string f = folder.writeBmpFile("a.bmp", 4, 4);
    RecordingHost h;
    ImageDocument d(h);
    RecordingWindow w(d);
    const OpenReport report = openFiles(d, w, {f}, FileKind::FormattedText, f);
    EXPECT_TRUE(report.kindNotRead);
    EXPECT_TRUE(h.messages.empty());
    EXPECT_TRUE(d.bufferBitmaps().empty());
    EXPECT_EQ(w.display().layerCount(), 0);
    EXPECT_EQ(w.finishCount, 1);
    EXPECT_FALSE(w.finished.navigationRange);
}
