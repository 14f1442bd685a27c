/*
 * Tests for the document that holds a picture series' float planes, its layer bitmaps and its
 * exposure buffer, and for the DocumentDisplay that shows one of those lists. A RecordingHost
 * stands in for the host: it keeps every log line and can run a callback as each line is written,
 * which lets tests see what the document holds at that moment. Each fixture test gets a fresh host
 * and document. A display reads the document it was built on, so layer counts and the shown
 * picture follow the document's calls.
 */
#include "base/errors.h"
#include "document/document_display.h"
#include "document/document_settings.h"
#include "document/image_document.h"
#include "recording_host.h"

#include <clocale>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace fringel {
namespace {

using test::RecordingHost;
using Names = std::vector<std::string>;

// Fresh host and document per test; the document keeps a reference to the host, and doc.host()
// must return that same object.
class ImageDocumentTest : public ::testing::Test {
protected:
    // Declared before doc so it is constructed first; members are initialised in declaration order
    // and doc{host} needs a live host.
    RecordingHost host;
    ImageDocument doc{host};
};

// Counts pictureChanged notifications so a test can check that showing a bitmap notifies the view
// exactly once.
class CountingView : public DocumentView {
public:
    void pictureChanged() override { ++changes; }
    int changes = 0;
};

// ---- construction ---------------------------------------------------------------------------

TEST_F(ImageDocumentTest, ShutterSpeedsRunFromThirtySecondsToOneEightThousandth) {
    // 0.033333335f and 0.06666667f are the float values nearest 1/30 and 1/15, so the exact
    // comparisons below also pin how those two entries are computed.
    const float expected[ImageDocument::kExposureTimeCount] = {
        0.033333335f, 0.06666667f, 0.125f, 0.25f, 0.5f, 1,    2,    4,    8,   15,
        30,           60,          125,    250,   500,  1000, 2000, 4000, 8000};
    // Nineteen stops, from 1/30 s up to 8000.
    ASSERT_EQ(doc.exposureTimes().length(), 19);
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(doc.exposureTimes()[i], expected[i]) << "index " << i;
    EXPECT_EQ(doc.exposureTimes()[0], 1.0f / 30);
    EXPECT_EQ(doc.exposureTimes()[1], 1.0f / 15);
    // Index 19 is one past the end: the array must throw its own range error rather than read past
    // its storage.
    EXPECT_THROW(doc.exposureTimes()[19], DynArrayOutOfRange);
}

TEST_F(ImageDocumentTest, NewDocumentHasItsDefaults) {
    EXPECT_FALSE(doc.photoMode());
    EXPECT_FALSE(doc.canSave());
    EXPECT_FALSE(doc.loaded());
    EXPECT_FALSE(doc.unsaved());
    EXPECT_FALSE(doc.busy());
    EXPECT_TRUE(doc.planes().empty());
    EXPECT_TRUE(doc.bitmaps().empty());
    EXPECT_TRUE(doc.bufferBitmaps().empty());
    EXPECT_TRUE(doc.fileNames().empty());
    // With no layers there are no values to point at, so the pointer for layer 0 is null.
    EXPECT_EQ(doc.layerValues(0), nullptr);
    EXPECT_TRUE(host.logLines.empty());
    EXPECT_EQ(&doc.host(), &host);
}

TEST_F(ImageDocumentTest, NewDisplayShowsNothingFromTheFirstStep) {
    const DocumentDisplay display(doc);
    EXPECT_EQ(display.layerCount(), 0);
    EXPECT_EQ(display.currentLayer(), 0);
    EXPECT_FALSE(display.animating());
    EXPECT_FALSE(display.bufferView());
    EXPECT_FALSE(display.markFlagged());
    EXPECT_TRUE(display.picture().isEmpty());
}

TEST(DocumentSettings, NewDocumentsPanelsStartFromTheirDefaults) {
    const DocumentSettings settings;
    EXPECT_EQ(settings.startX, 100);
    EXPECT_EQ(settings.startY, 100);
    EXPECT_EQ(settings.range, 25);
    EXPECT_EQ(settings.diodeSize, 10);
    EXPECT_EQ(settings.fineTuning, 20);
    EXPECT_EQ(settings.cutLevel, 1);
    EXPECT_EQ(settings.innerRadius, 0);
    EXPECT_EQ(settings.outerRadius, 0);
    EXPECT_EQ(settings.energy, 0.0f);
    EXPECT_EQ(settings.energyNoise, 0.0f);
    EXPECT_EQ(settings.diodeReading, 0.0f);
    EXPECT_EQ(settings.maxEnergy, 0.0f);
    EXPECT_EQ(settings.maxDiodeReading, 0.0f);
    EXPECT_EQ(settings.timeIndex, 0);
    EXPECT_EQ(settings.trimX, 0);
    EXPECT_EQ(settings.trimY, 0);
    EXPECT_EQ(settings.trimWidth, 0);
    EXPECT_EQ(settings.trimHeight, 0);
}

// ---- setSeriesFileNames ---------------------------------------------------------------------

struct SortCase {
    const char* what;
    Names given;
    Names sorted;
};

void PrintTo(const SortCase& c, std::ostream* os) {
    *os << c.what;
}

class SeriesFileNames : public ::testing::TestWithParam<SortCase> {};

// Letter case of non-ASCII letters is known only under a UTF-8 character type locale.
TEST_P(SeriesFileNames, AreSortedIgnoringLetterCase) {
    // setlocale(…, nullptr) returns a string the next setlocale call may overwrite, so it is
    // copied before the locale is switched.
    const char* saved = std::setlocale(LC_CTYPE, nullptr);
    const std::string savedCtype = saved ? saved : "C";
    // Tries both common spellings of the UTF-8 locale; a failed setlocale leaves the locale
    // unchanged, so a skip needs no restore.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8") && !std::setlocale(LC_CTYPE, "C.utf8"))
        GTEST_SKIP() << "no C.UTF-8 locale";

    RecordingHost host;
    ImageDocument doc(host);
    // Setting a first list and then the case's list checks that new names replace the old ones;
    // the empty case must not keep "old.bmp".
    doc.setSeriesFileNames({"old.bmp"});
    doc.setSeriesFileNames(GetParam().given);
    const Names result = doc.fileNames();
    // Restored before the check so a failed expectation cannot leave later tests under the UTF-8
    // locale.
    std::setlocale(LC_CTYPE, savedCtype.c_str());

    EXPECT_EQ(result, GetParam().sorted);
}

// Cases cover case folding beyond ASCII, text order for digits ("img10" before "img2", since '1' <
// '2'), a prefix before its extensions, and byte order for names that are not UTF-8 ('!' is 0x21,
// below 0xA1).
INSTANTIATE_TEST_SUITE_P(
    Names, SeriesFileNames,
    ::testing::Values(
        SortCase{"plain", {"b.bmp", "A.bmp", "c.bmp"}, {"A.bmp", "b.bmp", "c.bmp"}},
        SortCase{"full paths",
                 {"/home/ewa/seria/b.bmp", "/home/ewa/seria/A.bmp", "/home/ewa/seria/c.bmp"},
                 {"/home/ewa/seria/A.bmp", "/home/ewa/seria/b.bmp", "/home/ewa/seria/c.bmp"}},
        SortCase{"upper case after lower case", {"B2.BMP", "b1.bmp"}, {"b1.bmp", "B2.BMP"}},
        SortCase{"digits as text",
                 {"img2.bmp", "img10.bmp", "img1.bmp"},
                 {"img1.bmp", "img10.bmp", "img2.bmp"}},
        SortCase{"prefix first", {"ab.bmp", "a.bmp"}, {"a.bmp", "ab.bmp"}},
        SortCase{
            "Polish upper case first", {"ćwiczenie.bmp", "Ćma.bmp"}, {"Ćma.bmp", "ćwiczenie.bmp"}},
        // Byte order would put "Ć" (C4 86) before "ć" (C4 87); ignoring case "ćma" comes first.
        SortCase{
            "Polish lower case first", {"Ćwiczenie.bmp", "ćma.bmp"}, {"ćma.bmp", "Ćwiczenie.bmp"}},
        SortCase{
            "Greek", {"Ωmega.bmp", "αlfa.bmp", "Βeta.bmp"}, {"αlfa.bmp", "Βeta.bmp", "Ωmega.bmp"}},
        // Names that are not UTF-8 (say, Latin-2 from an old disk) sort by their bytes.
        SortCase{"bytes that are not UTF-8", {"\xA1.bmp", "!.bmp"}, {"!.bmp", "\xA1.bmp"}},
        SortCase{"empty list", {}, {}}));

// The result's sign alone carries the order, as with strcmp; an empty string sorts before any
// text.
TEST(CompareTextInsensitive, SignTellsTheOrder) {
    EXPECT_EQ(compareTextInsensitive("abc", "ABC"), 0);
    EXPECT_LT(compareTextInsensitive("abc", "ABD"), 0);
    EXPECT_GT(compareTextInsensitive("b", "A"), 0);
    EXPECT_LT(compareTextInsensitive("", "a"), 0);
    EXPECT_GT(compareTextInsensitive("a", ""), 0);
    EXPECT_EQ(compareTextInsensitive("", ""), 0);
    // A lone lead byte at the end and a stray continuation byte are kept as they are.
    EXPECT_NE(compareTextInsensitive("\xC4", "D"), 0);
    EXPECT_NE(compareTextInsensitive("\x85", "\x05"), 0);
}

// ---- resizePlanes ---------------------------------------------------------------------------

TEST_F(ImageDocumentTest, ResizePlanesAddsLayersAndSizesEveryChannel) {
    // Judging by the next resize, the first argument adds layers and the second sets channels per
    // layer. The values 10*y+x+1 run from 1 to 24, never 0, so kept pixels are told apart from the
    // zero fill.
    doc.resizePlanes(1, 1, 4, 3);
    for (std::int64_t y = 0; y < 3; ++y)
        for (std::int64_t x = 0; x < 4; ++x)
            doc.plane(0, 0).at(x, y) = static_cast<float>(10 * y + x + 1);

    // Adds 2 layers to the 1 already there, giving 3, and makes every channel of every layer 640 x
    // 480.
    doc.resizePlanes(2, 3, 640, 480);

    ASSERT_EQ(doc.planes().length(), 3);
    for (std::int64_t layer = 0; layer < 3; ++layer) {
        ASSERT_EQ(doc.planes()[layer].length(), 3) << "layer " << layer;
        for (std::int64_t channel = 0; channel < 3; ++channel) {
            const Plane& p = doc.plane(layer, channel);
            EXPECT_EQ(p.width(), 640) << layer << "/" << channel;
            EXPECT_EQ(p.height(), 480) << layer << "/" << channel;
        }
    }
    const Plane& first = doc.plane(0, 0);
    for (std::int64_t y = 0; y < 3; ++y)
        for (std::int64_t x = 0; x < 4; ++x)
            EXPECT_EQ(first.at(x, y), static_cast<float>(10 * y + x + 1)) << x << "," << y;
    // Pixels outside the old 4 x 3 area, and every pixel of new channels and layers, start at
    // zero.
    EXPECT_EQ(first.at(4, 0), 0.0f);
    EXPECT_EQ(first.at(0, 3), 0.0f);
    EXPECT_EQ(first.at(639, 479), 0.0f);
    EXPECT_EQ(doc.plane(2, 2).at(639, 479), 0.0f);
    EXPECT_EQ(doc.plane(0, 1).at(0, 0), 0.0f);
}

// Adding no layers still resizes: the two layers are cut to one channel each, so channel 1 no
// longer exists.
TEST_F(ImageDocumentTest, ResizePlanesWithoutNewLayersResizesTheExistingOnes) {
    doc.resizePlanes(2, 2, 3, 3);
    doc.plane(1, 1).at(2, 2) = 7;
    doc.resizePlanes(0, 1, 5, 5);
    ASSERT_EQ(doc.planes().length(), 2);
    EXPECT_EQ(doc.planes()[1].length(), 1);
    EXPECT_EQ(doc.plane(1, 0).width(), 5);
    EXPECT_THROW(doc.plane(1, 1), DynArrayOutOfRange);
}

// ---- layer bitmaps and buffer ---------------------------------------------------------------

void expectFreshEmpty24Bit(const BitmapRef& b, const std::string& where) {
    ASSERT_NE(b, nullptr) << where;
    EXPECT_TRUE(b->isEmpty()) << where;
    EXPECT_EQ(b->format(), PixelFormat::Bgr24) << where;
}

TEST_F(ImageDocumentTest, CreateBufferMakesFiveBitmapsAndLogsOnce) {
    doc.createBuffer(5);

    EXPECT_EQ(host.logLines, Names{"Utworzylem schowek na bitmape [5]"});
    ASSERT_EQ(doc.bufferBitmaps().length(), 5);
    for (int i = 0; i < 5; ++i) {
        expectFreshEmpty24Bit(doc.bufferBitmaps()[i], "buffer bitmap " + std::to_string(i));
        for (int j = 0; j < i; ++j) {
            // Compared pairwise so that each slot holds its own bitmap rather than one shared
            // between slots.
            EXPECT_NE(doc.bufferBitmaps()[i], doc.bufferBitmaps()[j]) << i << " and " << j;
        }
    }
}

TEST_F(ImageDocumentTest, CreateBufferOfNothingEmptiesTheBuffer) {
    doc.createBuffer(3);
    doc.createBuffer(0);
    EXPECT_TRUE(doc.bufferBitmaps().empty());
    EXPECT_EQ(host.logLines.back(), "Utworzylem schowek na bitmape [0]");
}

TEST_F(ImageDocumentTest, SizeLayerBitmapsOfNothingEmptiesTheBitmaps) {
    doc.sizeLayerBitmaps(3);
    doc.sizeLayerBitmaps(0);
    EXPECT_TRUE(doc.bitmaps().empty());
}

// Resizing from 2 to 3 slots replaces every slot, old ones included: the 4 x 4 grey bitmap in slot
// 0 is dropped, not kept.
TEST_F(ImageDocumentTest, SizeLayerBitmapsReplacesEverySlot) {
    doc.sizeLayerBitmaps(2);
    doc.bitmaps()[0]->reset(4, 4, PixelFormat::Gray8);
    const std::vector<BitmapRef> before{doc.bitmaps()[0], doc.bitmaps()[1]};

    doc.sizeLayerBitmaps(3);

    ASSERT_EQ(doc.bitmaps().length(), 3);
    for (int i = 0; i < 3; ++i) {
        expectFreshEmpty24Bit(doc.bitmaps()[i], "slot " + std::to_string(i));
        for (const BitmapRef& old : before)
            EXPECT_NE(doc.bitmaps()[i], old) << "slot " << i;
    }
}

// Unlike sizeLayerBitmaps, growing keeps the existing references and only appends; slot 1's width
// of 2 confirms it was not reset.
TEST_F(ImageDocumentTest, GrowByOneLayerAppendsAnEmptyBitmapAndCountsTheLayers) {
    doc.growByOneLayer();
    ASSERT_EQ(doc.bitmaps().length(), 1);
    expectFreshEmpty24Bit(doc.bitmaps()[0], "first");

    doc.sizeLayerBitmaps(2);
    doc.bitmaps()[1]->reset(2, 2, PixelFormat::Gray8);
    const BitmapRef first = doc.bitmaps()[0];
    const BitmapRef second = doc.bitmaps()[1];
    doc.growByOneLayer();
    ASSERT_EQ(doc.bitmaps().length(), 3);
    EXPECT_EQ(doc.bitmaps()[0], first);
    EXPECT_EQ(doc.bitmaps()[1], second);
    EXPECT_EQ(doc.bitmaps()[1]->width(), 2);
    expectFreshEmpty24Bit(doc.bitmaps()[2], "appended");
}

// A document with three layers of one 2 x 2 channel and three layer bitmaps.
class ThreeLayerDocument : public ImageDocumentTest {
protected:
    // Each layer's pixel (1,1) holds layer + 1, and the display sits on layer 2 and animates, so a
    // test can tell whether anything moved.
    void SetUp() override {
        doc.resizePlanes(3, 1, 2, 2);
        for (int layer = 0; layer < 3; ++layer)
            doc.plane(layer, 0).at(1, 1) = static_cast<float>(layer + 1);
        doc.sizeLayerBitmaps(3);
        display.setCurrentLayer(2);
        display.setAnimating(true);
    }
    // A member of the derived class, so the base's host and doc already exist when it is built on
    // doc.
    DocumentDisplay display{doc};
};

TEST_F(ThreeLayerDocument, AskingForLayerThreeRaisesAndChangesNothing) {
    const std::vector<BitmapRef> bitmapsBefore{doc.bitmaps()[0], doc.bitmaps()[1],
                                               doc.bitmaps()[2]};
    // Pass 0 indexes the planes and pass 1 the bitmaps, each at index 3, which equals their
    // length.
    for (int pass = 0; pass < 2; ++pass) {
        try {
            if (pass == 0)
                (void)doc.planes()[3];
            else
                (void)doc.bitmaps()[3];
            FAIL() << "no error in pass " << pass;
        } catch (const DynArrayOutOfRange& e) {
            // The error carries the bad index and the length it was checked against.
            EXPECT_EQ(e.index(), 3);
            EXPECT_EQ(e.length(), 3);
        }
    }
    ASSERT_EQ(doc.planes().length(), 3);
    for (int layer = 0; layer < 3; ++layer) {
        ASSERT_EQ(doc.planes()[layer].length(), 1);
        EXPECT_EQ(doc.plane(layer, 0).at(1, 1), static_cast<float>(layer + 1));
        EXPECT_EQ(doc.bitmaps()[layer], bitmapsBefore[static_cast<std::size_t>(layer)]);
    }
    ASSERT_EQ(doc.bitmaps().length(), 3);
    EXPECT_EQ(display.layerCount(), 3);
    EXPECT_EQ(display.currentLayer(), 2);
    EXPECT_TRUE(display.animating());
}

// ---- closing --------------------------------------------------------------------------------

TEST_F(ThreeLayerDocument, RemovingTheLastLayersKeepsLayersBitmapsAndCountTogether) {
    // Widths 1, 2 and 3 mark the bitmaps, so after a removal the width of the last slot shows
    // which one went.
    for (int layer = 0; layer < 3; ++layer)
        doc.bitmaps()[layer]->reset(layer + 1, 1, PixelFormat::Bgr24);
    ASSERT_TRUE(doc.removeLastLayer());
    EXPECT_EQ(doc.planes().length(), 2);
    EXPECT_EQ(doc.bitmaps().length(), 2);
    EXPECT_EQ(display.layerCount(), 2);
    EXPECT_EQ(doc.bitmaps()[1]->width(), 2);
    ASSERT_TRUE(doc.removeLastLayer());
    EXPECT_EQ(display.layerCount(), 1);
    // The last remaining layer is never removed; the call reports this by returning false.
    EXPECT_FALSE(doc.removeLastLayer()); // the only layer stays
    EXPECT_EQ(doc.planes().length(), 1);
    EXPECT_EQ(doc.bitmaps().length(), 1);
    EXPECT_EQ(display.layerCount(), 1);
}

// markUnsaved then markProjectRead: reading a project clears the unsaved mark and enables saving.
TEST_F(ThreeLayerDocument, ShowingTheLayersFromTheFirstLeavesTheBuffer) {
    doc.bitmaps()[0]->reset(2, 2, PixelFormat::Bgr24);
    doc.markUnsaved();
    // showExposures switches to the buffer; showLayersFromFirst must leave it, return to layer 0
    // and restart the animation.
    display.showExposures(); // the exposures shown, the animation stopped
    display.showLayersFromFirst();
    doc.markProjectRead();
    EXPECT_EQ(display.currentLayer(), 0);
    EXPECT_EQ(display.picture(), *doc.bitmaps()[0]);
    EXPECT_FALSE(display.bufferView());
    EXPECT_TRUE(display.animating());
    EXPECT_TRUE(doc.canSave());
    EXPECT_TRUE(doc.loaded());
    EXPECT_FALSE(doc.unsaved());
}

TEST_F(ThreeLayerDocument, ShowingALayerLeavesTheExposures) {
    doc.bitmaps()[1]->reset(3, 1, PixelFormat::Bgr24);
    display.showExposures();
    display.showLayer(1);
    EXPECT_EQ(display.currentLayer(), 1);
    EXPECT_EQ(display.picture(), *doc.bitmaps()[1]);
    EXPECT_FALSE(display.bufferView());
}

// While the buffer is shown, layerCount follows the buffer's 5 bitmaps, not the document's 3
// layers.
TEST_F(ThreeLayerDocument, ShowingTheExposuresStopsTheAnimationAndStepsThroughTheBuffer) {
    doc.createBuffer(5);
    doc.bufferBitmaps()[0]->reset(4, 1, PixelFormat::Bgr24);
    display.showExposures();
    EXPECT_FALSE(display.animating());
    EXPECT_TRUE(display.bufferView());
    EXPECT_EQ(display.layerCount(), 5);
    display.showFirstExposure();
    EXPECT_EQ(display.currentLayer(), 0);
    EXPECT_EQ(display.picture(), *doc.bufferBitmaps()[0]);
}

TEST_F(ThreeLayerDocument, CloseReleasesLayersThenBitmapsAndLogsEachStep) {
    // A weak_ptr expires only when no owner is left, so these detect any bitmap the document still
    // keeps alive after close.
    std::vector<std::weak_ptr<Bitmap>> released;
    for (int i = 0; i < 3; ++i)
        released.push_back(doc.bitmaps()[i]);

    // What the document holds at the moment each line is written.
    std::vector<std::int64_t> planesAtLog;
    std::vector<std::int64_t> bitmapsAtLog;
    // Called as each line is logged. The expected {0,0} and {3,0} show that the planes are freed
    // before the first line and the bitmaps only between the two lines.
    host.onLog = [&](std::string_view) {
        planesAtLog.push_back(doc.planes().length());
        bitmapsAtLog.push_back(doc.bitmaps().length());
    };

    doc.close();

    EXPECT_EQ(host.logLines,
              (Names{"Dynamic Arrays deleted from memory...", "Bitmaps deleted from memory..."}));
    EXPECT_EQ(planesAtLog, (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(bitmapsAtLog, (std::vector<std::int64_t>{3, 0}));
    EXPECT_TRUE(doc.planes().empty());
    EXPECT_TRUE(doc.bitmaps().empty());
    for (std::size_t i = 0; i < released.size(); ++i)
        EXPECT_TRUE(released[i].expired()) << "bitmap " << i << " still alive";
}

// Both log lines appear even when there is nothing to free.
TEST_F(ImageDocumentTest, ClosingAnEmptyDocumentStillLogsBothLines) {
    doc.close();
    EXPECT_EQ(host.logLines,
              (Names{"Dynamic Arrays deleted from memory...", "Bitmaps deleted from memory..."}));
}

// ---- the shown picture ----------------------------------------------------------------------

TEST_F(ImageDocumentTest, ShowBitmapShowsACopyAndTellsTheView) {
    CountingView view;
    DocumentDisplay display(doc);
    display.setView(&view);

    Bitmap source(3, 2, PixelFormat::Gray8);
    source.row(1)[2] = 200;
    display.showBitmap(source);

    EXPECT_EQ(view.changes, 1);
    EXPECT_EQ(display.picture(), source);
    EXPECT_EQ(display.picture().format(), PixelFormat::Gray8);
    // A different pixel buffer shows the display took a copy; the edits to source below must not
    // reach it.
    EXPECT_NE(display.picture().bits(), source.bits());

    source.row(1)[2] = 5;
    source.reset(8, 8, PixelFormat::Bgr24);
    EXPECT_EQ(display.picture().width(), 3);
    EXPECT_EQ(display.picture().height(), 2);
    EXPECT_EQ(display.picture().row(1)[2], 200);

    // A direct pictureChanged call is forwarded to the view, making the count 2.
    display.pictureChanged();
    EXPECT_EQ(view.changes, 2);
}

// With no view set, showing and notifying must go on without one.
TEST_F(ImageDocumentTest, WorksWithoutAView) {
    DocumentDisplay display(doc);
    display.showBitmap(Bitmap(2, 2));
    display.pictureChanged();
    EXPECT_EQ(display.picture().width(), 2);
}

// The inner scope's end must not clear busy while the outer scope is still open.
TEST_F(ImageDocumentTest, BusyScopesNest) {
    EXPECT_FALSE(doc.busy());
    {
        ImageDocument::BusyScope outer(doc);
        EXPECT_TRUE(doc.busy());
        {
            ImageDocument::BusyScope inner(doc);
            EXPECT_TRUE(doc.busy());
        }
        EXPECT_TRUE(doc.busy());
    }
    EXPECT_FALSE(doc.busy());
}

// The scope's destructor runs while the exception unwinds, so busy ends even when the work throws;
// any exception type would do here.
TEST_F(ImageDocumentTest, BusyScopeEndsWhenTheLoopFails) {
    try {
        ImageDocument::BusyScope scope(doc);
        throw DynArrayOutOfRange(5, 5);
    } catch (const DynArrayOutOfRange&) {
    }
    EXPECT_FALSE(doc.busy());
}

} // namespace
} // namespace fringel
