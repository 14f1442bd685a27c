// Saving onto a full disk: every writer reports the failure, and an earlier file of the same
// name stays exactly as it was. The disk is a 256 kB tmpfs, which needs root; without it the
// tests are skipped.
#include "base/errors.h"
#include "core/bmp_fixtures.h"
#include "core/recording_host.h"
#include "core/small_disk.h"
#include "document/layer_commands.h"
#include "image/bmp_codec.h"
#include "io/float_tiff.h"
#include "io/project.h"
#include "io/save_document.h"
#include "trapez/trapezium_files.h"

#include <gtest/gtest.h>

using namespace fringel;
using fringel::test::readFileBytes;
using fringel::test::RecordingHost;
using fringel::test::SmallDisk;

namespace {

// Each test gets its own small disk; SetUp skips the test when it cannot be mounted, so the test
// bodies may assume a mounted, nearly empty disk.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!disk_.mounted())
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (tests not run as root)";
    }
    // names() lists what is on the disk; each test compares it to the exact expected list, so a
    // leftover temporary or partial file fails.
    std::string file(const std::string& name) const { return disk_.file(name); }
    std::vector<std::string> names() const { return disk_.names(); }

    SmallDisk disk_;
};

// A document of one w x h layer with a display bitmap.
void layer(ImageDocument& doc, int w, int h) {
    // Values 1/(x+y+3) are non-zero and differ from pixel to pixel, so the project text grows with
    // the layer's size.
    doc.resizePlanes(1, 1, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            doc.plane(0, 0).at(x, y) = 1.0f / static_cast<float>(x + y + 3);
    // The Bgr24 bitmap gives the project a picture file, p_0.bmp, as well as its .mdt.
    doc.sizeLayerBitmaps(1);
    doc.bitmaps()[0]->reset(w, h, PixelFormat::Bgr24);
}

} // namespace

// The small project is written first and its bytes kept; the 300 x 200 one cannot fit on 256 kB,
// so it must throw, and the earlier pair must be byte-identical afterwards.
TEST_F(FullDisk, AProjectThatDoesNotFitLeavesTheEarlierOne) {
    RecordingHost host;
    ImageDocument small(host);
    layer(small, 20, 10);
    writeProject(host, small, file("p"));
    const std::string mdt = readFileBytes(file("p.mdt"));
    const std::string bmp = readFileBytes(file("p_0.bmp"));

    ImageDocument big(host);
    layer(big, 300, 200); // about 600 kB of text and 180 kB of bitmap
    EXPECT_THROW(writeProject(host, big, file("p")), FileError);
    EXPECT_EQ(readFileBytes(file("p.mdt")), mdt);
    EXPECT_EQ(readFileBytes(file("p_0.bmp")), bmp);
    EXPECT_EQ(names(), (std::vector<std::string>{"p.mdt", "p_0.bmp"}));
}

TEST_F(FullDisk, PicturesReportsAndFloatTiffsThatDoNotFitLeaveTheEarlierFiles) {
    Bitmap small(8, 8);
    writeBmp(small, file("x.bmp"));
    Plane plane(4, 4);
    writeFloatTiff(file("x.tif"), {&plane});
    TrapeziumInput fine;
    // The report of the default input is written first; this fine grid's report is meant to
    // overflow the disk on the second write.
    fine.spacing = 1; // a 601 x 601 grid: a report of about 2 MB
    writeSimulationReport(file("r.mts"), computeTrapeziumModel(TrapeziumInput{}));
    const std::string before[] = {readFileBytes(file("x.bmp")), readFileBytes(file("x.tif")),
                                  readFileBytes(file("r.mts"))};

    // A 400 x 300 picture at three bytes a pixel is about 360 kB, and 300 x 300 floats at four
    // bytes about 360 kB: each alone exceeds the disk.
    EXPECT_THROW(writeBmp(Bitmap(400, 300), file("x.bmp")), FileError);
    Plane large(300, 300);
    EXPECT_THROW(writeFloatTiff(file("x.tif"), {&large}), FileError);
    EXPECT_THROW(writeSimulationReport(file("r.mts"), computeTrapeziumModel(fine)), FileError);
    EXPECT_EQ(readFileBytes(file("x.bmp")), before[0]);
    EXPECT_EQ(readFileBytes(file("x.tif")), before[1]);
    EXPECT_EQ(readFileBytes(file("r.mts")), before[2]);
    EXPECT_EQ(names(), (std::vector<std::string>{"r.mts", "x.bmp", "x.tif"}));
}

TEST_F(FullDisk, TheLineEnvelopeAndPictureTiffThatDoNotFitLeaveTheEarlierFiles) {
    RecordingHost host;
    ImageDocument doc(host);
    layer(doc, 30, 60);
    const TrapeziumModel model = computeTrapeziumModel(TrapeziumInput{});
    writeHorizontalLineTo(host, doc, 0, 30, file("line.txt"));
    writeEnvelope(file("e.mts"), model, 1, 1, {});
    writePictureTiff(Bitmap(8, 8), file("p.tif"));
    const std::string before[] = {readFileBytes(file("line.txt")), readFileBytes(file("e.mts")),
                                  readFileBytes(file("p.tif"))};
    // Unlike the tests above, these writes are small, so the remaining space is taken by a file
    // named "filler" to make them fail.
    disk_.fill();
    host.logLines.clear(); // the first write said where it went

    EXPECT_THROW(writeHorizontalLineTo(host, doc, 0, 31, file("line.txt")), FileError);
    ASSERT_EQ(host.logLines.size(), 1u); // the failure, and no "Written:" line
    EXPECT_EQ(host.logLines[0].rfind("Cannot use file \"" + file("line.txt") + "\"", 0), 0u)
        << host.logLines[0];
    EXPECT_THROW(writeEnvelope(file("e.mts"), model, 2, 0.5f, {}), FileError);
    EXPECT_THROW(writePictureTiff(Bitmap(9, 9), file("p.tif")), FileError);
    EXPECT_EQ(readFileBytes(file("line.txt")), before[0]);
    EXPECT_EQ(readFileBytes(file("e.mts")), before[1]);
    EXPECT_EQ(readFileBytes(file("p.tif")), before[2]);
    EXPECT_EQ(names(), (std::vector<std::string>{"e.mts", "filler", "line.txt", "p.tif"}));
}

TEST_F(FullDisk, AFailedSaveIsLoggedAndNotReportedAsDone) {
    RecordingHost host;
    ImageDocument doc(host);
    layer(doc, 20, 10);
    disk_.fill();
    for (const FileKind kind : {FileKind::Bmp, FileKind::Project}) {
        host.logLines.clear();
        // rfind(prefix, 0) == 0 tests that the last log line starts with the failure message for
        // the file being saved.
        EXPECT_THROW(saveDocument(host, doc, 0, file("s"), kind), FileError);
        ASSERT_FALSE(host.logLines.empty());
        EXPECT_EQ(host.logLines.back().rfind("Cannot use file \"" + file("s"), 0), 0u)
            << host.logLines.back();
    }
    DocumentDisplay display(doc);
    // The bitmap save adds ".bmp" to the name given, as the expected log line shows.
    EXPECT_THROW(saveActiveBitmap(doc, display, file("a")), FileError);
    EXPECT_EQ(host.logLines.back().rfind("Cannot use file \"" + file("a.bmp") + "\"", 0), 0u);
    // Neither failed save, nor any earlier one in this test, leaves a file behind.
    EXPECT_EQ(names(), std::vector<std::string>{"filler"});
}
