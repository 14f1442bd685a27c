// A merged layer in a document: saved with its project and reopened with every plane exact,
// exported as a four-page TIFF and as FITS.
#include "core/bmp_fixtures.h"
#include "core/recording_host.h"
#include "core/simulated_camera.h"
#include "document/float_layer.h"
#include "io/float_tiff.h"
#include "io/project.h"
#include "radiance/radiance_series.h"

#include <bit>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fringel {
namespace {

using test::RecordingHost;
using test::TempFolder;

// Photographs the 64 x 48 lattice scene four times, starting at 1 s, with the simulated camera. It
// then merges the frames with only the camera's black level given, using a host of its own.
RadianceMerge mergedSeries() {
    test::Camera camera;
    const Plane truth = test::latticeScene(64, 48, 3 * 16 * 4031.0);
    MergeSettings settings;
    settings.black = camera.black;
    RecordingHost host;
    return mergeExposureFrames(host, test::photographSeries(truth, 4, 1.0, camera), {}, settings);
}

// Compares floats by their bit patterns, so every value must come back exactly: 0 and -0 differ,
// and a NaN matches only the same bits.
void expectSameBits(const Plane& got, const Plane& want, const char* what) {
    ASSERT_EQ(got.width(), want.width()) << what;
    ASSERT_EQ(got.height(), want.height()) << what;
    for (std::int32_t y = 0; y < want.height(); ++y)
        for (std::int32_t x = 0; x < want.width(); ++x)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got.at(x, y)),
                      std::bit_cast<std::uint32_t>(want.at(x, y)))
                << what << " at " << x << "," << y;
}

TEST(MergedLayer, SurvivesSaveAndReopenBitForBitAndExportsFourPages) {
    const TempFolder folder;
    const RadianceMerge merge = mergedSeries();
    RecordingHost host;
    ImageDocument document(host);
    // appendMergedLayer returns the new layer's index, which is 0 in an empty document. Only that
    // layer carries pixel errors, so index 1 yields null.
    EXPECT_EQ(appendMergedLayer(document, merge), 0);
    EXPECT_TRUE(document.unsaved());
    ASSERT_NE(document.pixelErrorsOf(0), nullptr);
    EXPECT_EQ(document.pixelErrorsOf(1), nullptr);
    const std::string name = folder.file("merged");
    writeProject(host, document, name);
    // Saving the project writes the merged layer's planes to a separate file named after the
    // project and the layer index.
    EXPECT_TRUE(std::filesystem::exists(name + "_0_planes.tif"));

    RecordingHost readHost;
    ImageDocument reopened(readHost);
    NoOpenWindow window(reopened);
    // An empty optional means the project opened without a fault.
    EXPECT_FALSE(readProject(reopened, window, name + ".mdt").has_value());
    const PixelErrors* errors = reopened.pixelErrorsOf(0);
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(errors->facts, factsOf(merge.report));

    const std::string exported = folder.file("export.tif");
    writeLayerFloatTiff(reopened, 0, exported);
    const std::vector<FloatTiffPage> pages = readFloatTiffPages(exported);
    // The export writes four pages in the order value, sigma, count, flags, and each is checked
    // bit for bit against the merge. The first page's notes carry the merge facts.
    ASSERT_EQ(pages.size(), 4u);
    expectSameBits(pages[0].plane, merge.layer.value, "value");
    expectSameBits(pages[1].plane, merge.layer.sigma, "sigma");
    expectSameBits(pages[2].plane, merge.layer.count, "count");
    expectSameBits(pages[3].plane, merge.layer.flags, "flags");
    MergeFacts facts;
    EXPECT_TRUE(parseMergeFacts(pages[0].notes, facts));
    EXPECT_EQ(facts, factsOf(merge.report));
}

TEST(MergedLayer, APlanesFileOfAnotherSaveIsIgnoredWithALogLine) {
    const TempFolder folder;
    const RadianceMerge merge = mergedSeries();
    RecordingHost host;
    ImageDocument document(host);
    appendMergedLayer(document, merge);
    const std::string name = folder.file("p");
    writeProject(host, document, name);
    // The project is saved again from a document whose layer is another one.
    ImageDocument other(host);
    // The second document's layer holds twice the merged values, so the planes file found at
    // reopen no longer matches the values the project records.
    Plane doubled(merge.layer.value.width(), merge.layer.value.height());
    for (std::int32_t y = 0; y < doubled.height(); ++y)
        for (std::int32_t x = 0; x < doubled.width(); ++x)
            doubled.at(x, y) = 2 * merge.layer.value.at(x, y);
    appendFloatLayer(other, std::move(doubled));
    writeProject(host, other, name);

    RecordingHost readHost;
    ImageDocument reopened(readHost);
    NoOpenWindow window(reopened);
    readProject(reopened, window, name + ".mdt");
    // The mismatched planes are dropped, so the layer gets no pixel errors, and the reason is
    // logged word for word.
    EXPECT_EQ(reopened.pixelErrorsOf(0), nullptr);
    const std::string line = "Ignored " + name +
                             "_0_planes.tif: its values are not the project's (another save's "
                             "file?)";
    EXPECT_NE(std::find(readHost.logLines.begin(), readHost.logLines.end(), line),
              readHost.logLines.end());
}

// A planes file cut short is damaged, not another save's: the project opens with its six
// digits and says so as its fault; the pages before the cut can still be had on request.
TEST(MergedLayer, ADamagedPlanesFileIsTheProjectsFault) {
    const TempFolder folder;
    RecordingHost host;
    ImageDocument document(host);
    appendMergedLayer(document, mergedSeries());
    const std::string name = folder.file("p");
    writeProject(host, document, name);
    const std::string planes = name + "_0_planes.tif";
    const std::string whole = test::readFileBytes(planes);
    // Keeps only the first five eighths of the file's bytes, which the expectations below find
    // cuts the file inside page 2.
    std::ofstream(planes, std::ios::binary | std::ios::trunc)
        << whole.substr(0, whole.size() * 5 / 8);

    // Without a place for the message, the reader throws. Given one, it returns the two pages read
    // before the cut and begins the message with the page that failed.
    EXPECT_THROW((void)readFloatTiffPages(planes), FileError);
    std::string incomplete;
    const std::vector<FloatTiffPage> pages = readFloatTiffPages(planes, &incomplete);
    EXPECT_EQ(pages.size(), 2u);
    EXPECT_EQ(incomplete.rfind("Cannot use file \"" + planes + "\": page 2 ", 0), 0u) << incomplete;

    RecordingHost readHost;
    ImageDocument reopened(readHost);
    NoOpenWindow window(reopened);
    // The fault names the damaged file and layer 0. The layer keeps the project's text values but
    // gets no pixel errors.
    const std::optional<ProjectFault> fault = readProject(reopened, window, name + ".mdt");
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->kind, ProjectFault::Kind::kDamagedPlanesFile);
    EXPECT_EQ(fault->file, planes);
    EXPECT_EQ(fault->layer, 0);
    EXPECT_EQ(reopened.pixelErrorsOf(0), nullptr);
    const std::string sentence = describeProjectFault(*fault);
    EXPECT_NE(sentence.find("page 2 cannot be read"), std::string::npos) << sentence;
    EXPECT_NE(sentence.find("layer 0 keeps the project's six-digit values, without its sigma, "
                            "count and flags"),
              std::string::npos)
        << sentence;
    // The six digits of the text.
    const float exact = document.plane(0, 0).at(5, 5);
    EXPECT_EQ(reopened.plane(0, 0).at(5, 5), std::strtof(projectValueText(exact).c_str(), nullptr));
}

TEST(MergedLayer, FactsReadBackAsWritten) {
    MergeFacts facts{{1, 0.5, 0.1},
                     {1, 0.49, 0.1000001},
                     64.25,
                     4013.5,
                     9.87654321,
                     2.5,
                     "msb",
                     12,
                     345,
                     7,
                     3,
                     {0, 0, 0.125, -2.5, 1e-3, 7}};
    MergeFacts back;
    // The facts text must parse back to equal facts, so it keeps enough digits for values such as
    // 0.1000001 and 9.87654321. A bare word and a header followed by a malformed times line are
    // both rejected.
    ASSERT_TRUE(parseMergeFacts(mergeFactsText(facts), back));
    EXPECT_EQ(back, facts);
    EXPECT_FALSE(parseMergeFacts("value", back));
    EXPECT_FALSE(parseMergeFacts("Fringel merge\ntimes=1 x\n", back));
}

} // namespace
} // namespace fringel
