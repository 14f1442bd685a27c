/*
 * Checks writeHorizontalLine and deleteLastLayer against small documents built by makeLayers.
 * RecordingHost collects log lines and TempFolder holds the output. writeHorizontalLine turns a
 * row into the largest value of each column over that row ±20 and writes them to line.txt in the
 * given folder. It returns a refusal with a message when there is no layer or the band leaves the
 * layer, and it throws FileError when the write fails. deleteLastLayer drops the last plane and
 * bitmap but refuses to drop the only one.
 */
#include "base/errors.h"
#include "core/bmp_fixtures.h"
#include "core/recording_host.h"
#include "document/layer_commands.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace fringel;
using fringel::test::readFileBytes;
using fringel::test::RecordingHost;
using fringel::test::TempFolder;

namespace {

// A document of `layers` layers of w x h, layer l filled with l + 1, with display bitmaps.
void makeLayers(ImageDocument& doc, int layers, int w, int h) {
    doc.resizePlanes(layers, 1, w, h);
    for (int l = 0; l < layers; ++l) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                doc.plane(l, 0).at(x, y) = static_cast<float>(l + 1);
        // Called for each layer after its plane is filled and before its bitmap is reset, so
        // bitmap l is touched only after this call.
        doc.growByOneLayer();
        doc.bitmaps()[l]->reset(w, h, PixelFormat::Bgr24);
        // Layer l's first bitmap byte is 10 * (l + 1), so layer 1 holds 20; DeleteLastLayer reads
        // this to tell which bitmap survived.
        doc.bitmaps()[l]->row(0)[0] = static_cast<std::uint8_t>(10 * (l + 1));
    }
}

} // namespace

TEST(HorizontalLine, LargestValueOfFortyOneRowsPerColumnWithLineFeeds) {
    TempFolder folder;
    RecordingHost host;
    ImageDocument doc(host);
    // One layer, 3 wide and 60 tall, all ones; row 30 ± 20 covers rows 10 .. 50.
    makeLayers(doc, 1, 3, 60);
    Plane& p = doc.plane(0, 0);
    p.at(0, 10) = 5;     // row y0 - 20
    p.at(1, 50) = 7.25f; // row y0 + 20
    // Each column's maximum goes out in the stream's default format, so 1e6 reads back as "1e+06".
    p.at(2, 30) = 1e6f;
    p.at(2, 51) = 1e9f; // one row beyond the band: not counted
    // folder.file("") names the folder itself; the function picks the name line.txt and returns no
    // refusal on success.
    EXPECT_FALSE(writeHorizontalLine(host, doc, 0, 30, folder.file("")));
    EXPECT_EQ(readFileBytes(folder.file("line.txt")), "5\n7.25\n1e+06\n");
    // The log says where the file went, with its full path.
    const std::string full =
        std::filesystem::absolute(folder.file("line.txt")).lexically_normal().string();
    EXPECT_EQ(host.logLines, std::vector<std::string>{"Written: " + full});
}

TEST(HorizontalLine, ADocumentWithoutALayerIsRefused) {
    RecordingHost host;
    ImageDocument doc(host);
    // The refusal is returned rather than thrown, and nothing is logged.
    const auto refusal = writeHorizontalLine(host, doc, 0, 30, "");
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, "No line written: the document has no connected layer");
    EXPECT_TRUE(host.logLines.empty());
}

TEST(HorizontalLine, ABandOverTheEdgeIsRefusedAndAFailedWriteRaisesBothKeepingTheEarlierFile) {
    TempFolder folder;
    RecordingHost host;
    ImageDocument doc(host);
    makeLayers(doc, 1, 3, 60);
    // Keeps an all-ones file so the refused call below can be shown to leave it untouched.
    writeHorizontalLine(host, doc, 0, 30, folder.file(""));
    const std::string earlier = readFileBytes(folder.file("line.txt"));
    ASSERT_EQ(earlier, "1\n1\n1\n");
    // If the refused call had written anything, this 9 would change the file.
    doc.plane(0, 0).at(1, 2) = 9; // a band around row 10 would see it

    host.logLines.clear();
    const auto refusal = writeHorizontalLine(host, doc, 0, 10, folder.file(""));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message,
              "No line written: row 10 needs rows -10 .. 30, the layer has rows 0 .. 59");
    EXPECT_EQ(readFileBytes(folder.file("line.txt")), earlier);
    EXPECT_TRUE(host.logLines.empty());

    // The folder does not exist, so the write throws and logs one line.
    EXPECT_THROW(writeHorizontalLine(host, doc, 0, 30, folder.file("no/such/folder")), FileError);
    ASSERT_EQ(host.logLines.size(), 1u);
    EXPECT_EQ(host.logLines[0].rfind("Cannot use file \"" + folder.file("no/such/folder") +
                                         "/line.txt\": cannot create a temporary file",
                                     0),
              0u)
        << host.logLines[0];
    // line.txt is still the only entry, so the failed write created neither the subfolder nor a
    // stray file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("")),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(DeleteLastLayer, RemovesTheLastLayerAndKeepsTheOnlyOne) {
    RecordingHost host;
    ImageDocument doc(host);
    makeLayers(doc, 3, 4, 4);
    ASSERT_TRUE(deleteLastLayer(doc));
    EXPECT_EQ(doc.planes().length(), 2);
    EXPECT_EQ(doc.bitmaps().length(), 2);
    // Index 1 still holds 20, so the bitmap removed was the last one (30).
    EXPECT_EQ(doc.bitmaps()[1]->row(0)[0], 20);
    EXPECT_TRUE(doc.unsaved());

    ASSERT_TRUE(deleteLastLayer(doc));
    // With one layer left the call returns false and logs why.
    EXPECT_FALSE(deleteLastLayer(doc));
    EXPECT_EQ(doc.planes().length(), 1);
    EXPECT_EQ(host.logLines.back(), "The only layer is kept: close the document to discard it.");
}
