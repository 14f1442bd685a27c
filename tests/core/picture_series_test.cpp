/*
 * Tests that opening picture files as a series reads each one into a buffer bitmap in name order
 * and walks the window through caption, sizing, connecting and finishing, after which
 * SeriesConnector's connect leaves the document with one plane. RecordingWindow logs each window
 * callback as a string, so the order of calls can be compared as one list. ramp gives every
 * exposure different values, so a swapped file order would show up. Further tests cover 16-bit
 * TIFF and PNG input, refusal of unknown or unreadable extensions with the failing file named in
 * the FileError, and extension lookup that ignores case, including a format registered at run
 * time.
 */
#include "base/errors.h"
#include "connect/series_connector.h"
#include "core/bmp_fixtures.h"
#include "core/picture_fixtures.h"
#include "core/recording_host.h"
#include "image/picture_formats.h"
#include "io/open_series.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace fringel;
using fringel::test::RecordingHost;
using fringel::test::TempFolder;

namespace {

// documentWindowCount returns a fixed 2, and that 2 appears in the caption the first test expects.
class RecordingWindow : public NoOpenWindow {
public:
    explicit RecordingWindow(const ImageDocument& doc) : NoOpenWindow(doc) {}
    std::vector<std::string> calls;
    int documentWindowCount() const override { return 2; }
    void setCaption(const std::string& c) override { calls.push_back("caption " + c); }
    void sizeForPicture(std::int32_t w, std::int32_t h) override {
        calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void showMeasuring() override { calls.push_back("measuring"); }
    void showConnecting() override { calls.push_back("connecting"); }
    void finishOpen(ImageDocument&) override { calls.push_back("finish"); }
};

// Exposure i of a series: a ramp, one stop brighter per exposure.
std::uint16_t ramp(int i, int x, int y) {
    // Doubling by shift keeps the values in 8 bits here: the largest sample, at x = 6, y = 4 with
    // i = 2, is (6 + 8 + 3) << 2 = 68.
    return static_cast<std::uint16_t>((x + 2 * y + 3) << i);
}

} // namespace

TEST(PictureSeries, TiffFilesLoadInNameOrderAndConnect) {
    TempFolder folder;
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        // The names s0, s1 and s2 sort in the order they are written, so buffer i must hold
        // exposure i.
        files.push_back(folder.file("s" + std::to_string(i) + ".TIF"));
        test::writeGreyTiff(files.back(), 7, 5, 8, [i](int x, int y) { return ramp(i, x, y); });
    }
    RecordingHost host;
    ImageDocument doc(host);
    RecordingWindow window(doc);
    openFiles(doc, window, files, FileKind::Pictures, files[0]);
    ASSERT_EQ(doc.bufferBitmaps().length(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(doc.bufferBitmaps()[i]->format(), PixelFormat::Gray8);
        // (6, 4) is the bottom-right pixel of the 7 x 5 picture, where exposures 0, 1 and 2 hold
        // 17, 34 and 68.
        EXPECT_EQ(doc.bufferBitmaps()[i]->row(4)[6], ramp(i, 6, 4)) << i;
    }
    // The callbacks must arrive in exactly this order, and showMeasuring must not be called at
    // all.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"caption " + files[0] + ", okno: 2",
                                                      "size 7x5", "connecting", "finish"}));
    // The first log line reports how many files were read.
    EXPECT_EQ(host.logLines[0], "Number of files: 3");
    EXPECT_TRUE(window.display().bufferView());
    EXPECT_TRUE(window.display().animating());
    EXPECT_TRUE(doc.loaded());

    ConnectSettings s;
    s.band = {0, 190};
    ASSERT_TRUE(SeriesConnector(host).connect(doc, s));
    EXPECT_EQ(doc.planes().length(), 1);
}

TEST(PictureSeries, SixteenBitAndPngPicturesLoadUnderTheTiffEntry) {
    TempFolder folder;
    const std::string tiff = folder.file("deep.tiff");
    test::writeGreyTiff(tiff, 4, 3, 16,
                        [](int x, int) { return static_cast<std::uint16_t>(x * 20000); });
    const std::string png = folder.file("shot.Png");
    test::writeGreyPng(png, 4, 3,
                       [](int x, int y) { return static_cast<std::uint16_t>(x + 10 * y); });
    RecordingHost host;
    ImageDocument doc(host);
    NoOpenWindow window(doc);
    openFiles(doc, window, {tiff, png}, FileKind::Pictures, tiff);
    ASSERT_EQ(doc.bufferBitmaps().length(), 2);
    // 16-bit samples become (v + 128) / 257.
    EXPECT_EQ(doc.bufferBitmaps()[0]->row(0)[3], (60000 + 128) / 257);
    // The PNG sample at (3, 2) is 3 + 10 * 2 = 23 and comes through unchanged.
    EXPECT_EQ(doc.bufferBitmaps()[1]->row(2)[3], 23);
    // Both pictures are 4 x 3, so mixing TIFF and PNG must not log a size mismatch.
    EXPECT_EQ(
        std::count(host.logLines.begin(), host.logLines.end(), "Image dimentions didn't match !!!"),
        0);
}

TEST(PictureSeries, UnknownAndUndecodableExtensionsAreRefusedByName) {
    TempFolder folder;
    const std::string good = folder.file("a.tif");
    test::writeGreyTiff(good, 2, 2, 8, [](int, int) { return 1; });
    struct Case {
        const char* name;
        const char* says;
    };
    // Each bad file follows a good one, and the error text only has to contain the given fragment.
    for (const Case& c :
         {Case{"x.dat", "unknown picture format \".DAT\""},
          Case{"x.dcx", "DCX file pictures (.DCX) cannot be read"},
          Case{"x.wmf", "(.WMF) cannot be read"}, Case{"noextension", "no extension"}}) {
        // Every case writes the same content, so only the file name can make the messages differ.
        std::ofstream(folder.file(c.name)) << "data";
        RecordingHost host;
        ImageDocument doc(host);
        NoOpenWindow window(doc);
        try {
            openFiles(doc, window, {good, folder.file(c.name)}, FileKind::Pictures, good);
            ADD_FAILURE() << c.name;
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            // The error names the failing file, not the first file of the series.
            EXPECT_EQ(e.fileName(), folder.file(c.name));
        }
        EXPECT_FALSE(doc.bufferBitmaps()[0]->isEmpty()); // what was read before stays
    }
}

TEST(PictureFormats, ExtensionsAreMatchedWithoutRegardToCase) {
    EXPECT_EQ(pictureExtension("/a/b.TiF"), "TIF");
    // The dot sits in a directory name, so the file itself has no extension.
    EXPECT_EQ(pictureExtension("/a.b/c"), "");
    ASSERT_TRUE(pictureFormat("tiff"));
    // A leading dot and mixed case are both accepted.
    EXPECT_EQ(pictureFormat(".JpEg")->description, "JPEG");
    EXPECT_FALSE(pictureFormat("dat"));
    registerPictureFormat("xyz", "Test", [](const std::string&) { return Bitmap(1, 1); });
    // The registered loader is found through the upper-case extension of the name.
    EXPECT_EQ(loadPicture("any.XYZ").width(), 1);
}
