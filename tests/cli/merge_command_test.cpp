// fringel-cli merge, and the float TIFF it writes as input to measure and line.
#include "base/errors.h"
#include "cli/cli_run.h"
#include "core/picture_fixtures.h"
#include "core/recording_host.h"
#include "core/simulated_camera.h"
#include "image/decoders/picture_decoders.h"
#include "io/float_tiff.h"
#include "photometry/order_overlay.h"
#include "radiance/radiance_series.h"

#include <bit>
#include <fitsio.h>
#include <gtest/gtest.h>
#include <sstream>

namespace fringel {
namespace {

using test::runCli;
using test::TempFolder;

// A 12-bit series shifted to the top of 16-bit TIFF files, and the frames it holds.
struct WrittenSeries {
    // One file name per frame, in the frames' order, so the list can be handed to `merge` as its
    // exposure files.
    std::vector<std::string> names;
    // The frames exactly as the simulated camera gave them, kept so a test can run the core merge
    // on them directly and compare its planes with what the command wrote.
    std::vector<ExposureFrame> frames;
};

// Photographs one lattice scene as a series of frames and writes frame i as a 16-bit grey TIFF
// named exp<i>.tif in the folder. The tests pass five exposure times and index pixels up to 120 x
// 90, so they depend on the series count and the scene size chosen here.
WrittenSeries writeSeries(const TempFolder& folder) {
    test::Camera camera;
    // The 12-bit samples are stored at the top of the 16 bits. The merge output's "msb" packing
    // and the refusals that speak of 4095 as the largest value depend on this.
    camera.shiftedToTop = true;
    // 120 x 90 pixels: the plane loops below and the sizes quoted in error messages ("exposures
    // are 120 x 90 pixels", "at most 45 px") depend on it.
    const Plane truth = test::latticeScene(120, 90, 3 * 16 * 4031.0);
    WrittenSeries series;
    series.frames = test::photographSeries(truth, 5, 1.0, camera);
    for (std::size_t i = 0; i < series.frames.size(); ++i) {
        const ExposureFrame& f = series.frames[i];
        // Names run exp0.tif, exp1.tif and onward, and the refusal cases name exp0.tif and
        // exp1.tif directly, so this pattern must not change.
        series.names.push_back("exp" + std::to_string(i) + ".tif");
        // The callback reads the frame's values row-major, at index y * width + x. The cast to
        // size_t keeps the product in an unsigned type.
        test::writeGreyTiff(
            folder.file(series.names.back()), f.width, f.height, 16,
            [&](int x, int y) { return f.values[static_cast<std::size_t>(y) * f.width + x]; });
    }
    return series;
}

// Appends the file names after the options and returns the list. The options are taken by value,
// so the caller's braced list is not altered.
std::vector<std::string> withFiles(std::vector<std::string> args,
                                   const std::vector<std::string>& files) {
    args.insert(args.end(), files.begin(), files.end());
    return args;
}

// The command's TIFF is checked against mergeExposureFrames run on the same frames with the same
// settings. Its JSON report, the FITS copy and the later use of the TIFF by measure and line are
// checked too.
TEST(MergeCommand, WritesTheFourPlanesTheCoreMergeGivesAndSaysWhatItAssumed) {
    const TempFolder folder;
    const WrittenSeries series = writeSeries(folder);
    const auto run = runCli(folder, withFiles({"merge", "-o", "out.tif", "--fits", "out.fits",
                                               "--times", "1,0.5,0.25,0.125,0.0625", "--black",
                                               "64", "--gain", "10", "--read-noise", "2", "--json"},
                                              series.names));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // An empty stderr means no warning was printed for this clean series.
    EXPECT_EQ(run.err, "");
    // The JSON is matched as substrings with exact spacing, so any change to the field order or
    // number formatting of the writer breaks these checks.
    EXPECT_NE(run.out.find("\"times\": [1, 0.5, 0.25, 0.125, 0.0625], \"fittedTimes\": ["),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"black\": 64, \"saturation\": "), std::string::npos);
    EXPECT_NE(run.out.find("\"gain\": 10, \"readNoise\": 2, \"packing\": \"msb\""),
              std::string::npos);
    // The series was taken without shake, hot pixels or cosmic rays.
    EXPECT_NE(run.out.find("\"defectivePixels\": 0, \"rejectedSamples\": 0, \"shifts\": [["),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"warnings\": [], \"assumptions\": [\"Packing: 12-bit samples shifted "
                           "to the top of 16 bits"),
              std::string::npos)
        << run.out;

    // These settings mirror the command-line options above. The core merge run on them must
    // therefore give the same planes, bit for bit.
    MergeSettings settings;
    settings.times = std::vector<double>{1, 0.5, 0.25, 0.125, 0.0625};
    settings.black = 64;
    settings.gain = 10;
    settings.readNoise = 2;
    test::RecordingHost host;
    const RadianceMerge want = mergeExposureFrames(host, series.frames, {}, settings);
    const std::vector<FloatTiffPage> pages = readFloatTiffPages(folder.file("out.tif"));
    // The four pages the TIFF must hold, in the order value, sigma, count, flags.
    ASSERT_EQ(pages.size(), 4u);
    const Plane* planes[] = {&want.layer.value, &want.layer.sigma, &want.layer.count,
                             &want.layer.flags};
    const char* names[] = {"value", "sigma", "count", "flags"};
    // Planes are compared as their 32-bit patterns through bit_cast. NaN pixels then compare equal
    // to NaN and -0 differs from +0, which a float == would get wrong.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(pages[k].name, names[k]);
        for (std::int32_t y = 0; y < 90; ++y)
            for (std::int32_t x = 0; x < 120; ++x)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(pages[k].plane.at(x, y)),
                          std::bit_cast<std::uint32_t>(planes[k]->at(x, y)))
                    << names[k] << " " << x << "," << y;
    }

    // The FITS file: the model in the primary header, the planes bottom row first.
    fitsfile* fits = nullptr;
    // cfitsio routines return immediately when status is already nonzero. That is why a single
    // check of status after the reads covers every call before it.
    int status = 0;
    ASSERT_EQ(fits_open_file(&fits, folder.file("out.fits").c_str(), READONLY, &status), 0);
    double gain = 0;
    fits_read_key(fits, TDOUBLE, "GAIN", &gain, nullptr, &status);
    EXPECT_EQ(gain, 10);
    double exposure = 0;
    // EXPTIME3 holds 0.25, the third of the given times, so the header's exposure keys count from
    // 1.
    fits_read_key(fits, TDOUBLE, "EXPTIME3", &exposure, nullptr, &status);
    EXPECT_EQ(exposure, 0.25);
    int hdus = 0;
    fits_get_num_hdus(fits, &hdus, &status);
    // Five HDUs in all: the primary header plus the planes.
    EXPECT_EQ(hdus, 5);
    // const_cast is needed because fits_movnam_hdu takes a non-const char* for the extension name.
    fits_movnam_hdu(fits, IMAGE_HDU, const_cast<char*>("SIGMA"), 0, &status);
    float top[120];
    // FITS pixel coordinates start at 1. Reading 120 pixels from column 1 of row 90 returns one
    // whole row, and that row must equal the picture's row y = 0.
    long first[2] = {1, 90}; // the last FITS row is the picture's top row
    fits_read_pix(fits, TFLOAT, first, 120, nullptr, top, nullptr, &status);
    ASSERT_EQ(status, 0);
    for (std::int32_t x = 0; x < 120; ++x)
        EXPECT_EQ(top[x], want.layer.sigma.at(x, 0));
    fits_close_file(fits, &status);

    // The TIFF stands in for a project in measure and line.
    const auto measured =
        runCli(folder, {"measure", "out.tif", "--at", "82,44", "--range", "8", "--json"});
    EXPECT_EQ(measured.exitCode, 0) << measured.err;
    EXPECT_NE(measured.out.find("\"x\": 84, \"y\": 45"), std::string::npos) << measured.out;
    const auto line = runCli(folder, {"line", "out.tif", "--y", "45", "-o", "line.txt"});
    EXPECT_EQ(line.exitCode, 0) << line.err;
    // Asking line for layer 1 ends with exit code 1, a refusal about the file's content, not the
    // usage code 2.
    const auto layer1 = runCli(folder, {"line", "out.tif", "--y", "45", "--layer", "1"});
    EXPECT_EQ(layer1.exitCode, 1);
}

// Throughout these cases, exit code 2 marks an option or usage refusal, and 1 marks a file or its
// content refused after the options parsed.
TEST(MergeCommand, RefusesBadUsageAndBadFilesWithTheirExitCodes) {
    const TempFolder folder;
    const WrittenSeries series = writeSeries(folder);
    // A uniform 10 x 10 file, used wherever a file must disagree in size with the 120 x 90
    // exposures.
    test::writeGreyTiff(folder.file("small.tif"), 10, 10, 16, [](int, int) { return 7; });
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {{"merge", "exp0.tif"}, 2, "no output file given"},
        {{"merge", "-o", "o.tif"}, 2, "no exposure files given"},
        {{"merge", "-o", "o.tif", "--black", "3", "--dark", "exp0.tif", "exp1.tif"},
         2,
         "either --black or --dark"},
        {{"merge", "-o", "o.tif", "--channel", "purple", "exp0.tif"}, 2, "unknown channel"},
        {{"merge", "-o", "o.tif", "missing.tif"}, 1, "missing.tif"},
        {{"merge", "-o", "o.tif", "exp0.tif", "small.tif"}, 1, "small.tif is 10 x 10 pixels"},
        {{"merge", "-o", "o.tif", "--flat", "small.tif", "exp0.tif"},
         1,
         "Cannot use file \"small.tif\": the flat field is 10 x 10 pixels, but the exposures "
         "are 120 x 90 pixels"},
        {{"merge", "-o", "o.tif", "--dark", "small.tif", "exp0.tif"},
         1,
         "the dark frame is 10 x 10 pixels"},
        {{"merge", "-o", "o.tif", "--flat", "no_flat.tif", "exp0.tif"}, 1, "no_flat.tif"},
        {{"merge", "-o", "o.tif", "--times", "1,2", "exp0.tif"}, 1, "1 exposures but 2"},
        {{"merge", "-o", "o.tif", "--channel", "cfa-sum", "exp0.tif"}, 1, "camera raw file"},
        // Levels no sensor can have are refused before anything is merged: out of range as
        // typed (2), or against the files and each other, naming where each came from (1).
        {{"merge", "-o", "o.tif", "--black", "70000", "exp0.tif"},
         2,
         "option '--black': '70000' is out of range (0 to 65535)"},
        {{"merge", "-o", "o.tif", "--saturation", "0", "exp0.tif"},
         2,
         "option '--saturation': '0' is out of range (above 0 up to 65535)"},
        {{"merge", "-o", "o.tif", "--gain", "0", "exp0.tif"}, 2, "option '--gain'"},
        {{"merge", "-o", "o.tif", "--gain", "inf", "exp0.tif"}, 2, "option '--gain'"},
        {{"merge", "-o", "o.tif", "--read-noise", "-1", "exp0.tif"}, 2, "option '--read-noise'"},
        {{"merge", "-o", "o.tif", "--times", "1,0", "exp0.tif", "exp1.tif"},
         2,
         "option '--times': '0' is out of range (above 0 up to 86400)"},
        {{"merge", "-o", "o.tif", "--times", "nan", "exp0.tif"}, 2, "option '--times'"},
        // The 12-bit samples sit at the top of 16 bits: after the packing is undone they reach
        // 4095 at most.
        {{"merge", "-o", "o.tif", "--saturation", "65535", "exp0.tif"},
         1,
         "The saturation level 65535 (given) lies above 4095, the largest value the files can "
         "hold"},
        {{"merge", "-o", "o.tif", "--black", "5000", "exp0.tif"},
         1,
         "The black level 5000 (given) lies outside the samples' range of 0 to 4095"},
        {{"merge", "-o", "o.tif", "--black", "100", "--saturation", "90", "exp0.tif"},
         1,
         "The saturation level 90 (given) does not lie above the black level 100 (given)"},
        // A bright exposure given as a dark frame.
        {{"merge", "-o", "o.tif", "--dark", "exp0.tif", "--saturation", "60", "exp0.tif"},
         1,
         "Cannot use file \"exp0.tif\": the dark frame is saturated (2595 samples at 4095)"},
    };
    // Each case checks the exit code and a fragment of the stderr message. No case may leave o.tif
    // behind, so each refusal must come before anything is written.
    for (const Case& c : cases) {
        const auto run = runCli(folder, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(folder.file("o.tif"))) << c.message;
    }
}

// A merged TIFF goes through `orders` and yields JSON, CSV and a PNG overlay. The two tables must
// agree digit for digit, and a layer with no peaks must be refused.
TEST(OrdersCommand, MeasuresEveryOrderOfAMergedLayerAndItsFilesAgree) {
    const TempFolder folder;
    const WrittenSeries series = writeSeries(folder);
    const auto merged = runCli(folder, withFiles({"merge", "-o", "m.tif", "--black", "64",
                                                  "--times", "1,0.5,0.25,0.125,0.0625"},
                                                 series.names));
    ASSERT_EQ(merged.exitCode, 0) << merged.err;
    const auto json = runCli(
        folder, {"orders", "m.tif", "--json", "--csv", "orders.csv", "--overlay", "orders.png"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // The overlay: the layer's size, with apertures drawn in.
    const Bitmap overlay = decodePng(folder.file("orders.png"));
    ASSERT_EQ(overlay.width(), 120);
    ASSERT_EQ(overlay.height(), 90);
    int drawn = 0;
    const Rgb aperture = overlayColor(OverlayStyle::Aperture);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const std::uint8_t* p = overlay.row(y) + 3 * x;
            // The row bytes are stored blue, green, red, so they are reversed before comparing
            // with the aperture colour.
            drawn += Rgb{p[2], p[1], p[0]} == aperture;
        }
    EXPECT_GT(drawn, 20);
    // rfind(..., 0) == 0 only tests that the JSON starts with the lattice object.
    EXPECT_EQ(json.out.rfind("{\"lattice\": {\"origin\": [", 0), 0u) << json.out;
    EXPECT_NE(json.out.find("{\"m\": 0, \"n\": 0, "), std::string::npos);
    // Every CSV line's numbers appear in the JSON with the same digits.
    const std::string csv = test::readFileBytes(folder.file("orders.csv"));
    EXPECT_EQ(csv.rfind("m,n,x,y,energy,sigma,background,ratio,ratioSigma,flags\n", 0), 0u);
    std::istringstream lines(csv);
    std::string line;
    // Skips the header line so the loop reads only order rows.
    std::getline(lines, line);
    int rows = 0;
    // For each CSV row, the first six fields are pasted into the JSON form they must appear in. A
    // missing match means the CSV and JSON writers format some number differently.
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string m, n, x, y, energy, sigma;
        std::getline(fields, m, ',');
        std::getline(fields, n, ',');
        std::getline(fields, x, ',');
        std::getline(fields, y, ',');
        std::getline(fields, energy, ',');
        std::getline(fields, sigma, ',');
        EXPECT_NE(json.out.find("{\"m\": " + m + ", \"n\": " + n + ", \"x\": " + x + ", \"y\": " +
                                y + ", \"energy\": " + energy + ", \"sigma\": " + sigma + ","),
                  std::string::npos)
            << line;
        ++rows;
    }
    EXPECT_GT(rows, 20);
    // The zero order, saturated in every exposure, says so.
    EXPECT_NE(csv.find("\n0,0,"), std::string::npos);
    const std::size_t zero = csv.find("\n0,0,");
    // Takes the text from the newline before "0,0," up to the next newline, which is the zero
    // order's whole row.
    const std::string zeroLine = csv.substr(zero, csv.find('\n', zero + 1) - zero);
    EXPECT_NE(zeroLine.find("saturated"), std::string::npos) << zeroLine << "\n" << merged.err;

    // A flat 40 x 30 picture with every sample 100 has no peaks. Once merged, `orders` must refuse
    // it with "found 0 peaks" and exit code 1.
    test::writeGreyTiff(folder.file("flat.tif"), 40, 30, 16, [](int, int) { return 100; });
    const auto flatMerge =
        runCli(folder, {"merge", "-o", "flat_m.tif", "--times", "1", "flat.tif"});
    ASSERT_EQ(flatMerge.exitCode, 0) << flatMerge.err;
    const auto none = runCli(folder, {"orders", "flat_m.tif"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("no lattice of orders on layer 0: found 0 peaks"), std::string::npos)
        << none.err;
    // "mode" is not accepted for --background, and the refusal is a usage error, code 2.
    EXPECT_EQ(runCli(folder, {"orders", "m.tif", "--background", "mode"}).exitCode, 2);
}

TEST(OrdersCommand, RefusesHostileOptionsWithASentence) {
    const TempFolder folder;
    const WrittenSeries series = writeSeries(folder);
    ASSERT_EQ(runCli(folder, withFiles({"merge", "-o", "m.tif", "--black", "64", "--times",
                                        "1,0.5,0.25,0.125,0.0625"},
                                       series.names))
                  .exitCode,
              0);
    struct Case {
        std::vector<std::string> options;
        int exitCode;
        const char* message;
    };
    // Values are refused with code 2 when out of range as typed, and with code 1 when they only
    // fail against the layer's 120 x 90 size.
    const Case cases[] = {
        {{"--radius", "1e9"},
         2,
         "option '--radius': '1e9' is out of range (above 0 up to 1048576)"},
        {{"--radius", "0"}, 2, "option '--radius'"},
        {{"--radius", "-3"}, 2, "option '--radius'"},
        {{"--radius", "nan"}, 2, "option '--radius'"},
        {{"--radius", "80"},
         1,
         "orders: an aperture of radius 80 px does not fit the layer of 120 x 90 pixels (at most "
         "45 px)"},
        {{"--zero", "nan,4"}, 2, "option '--zero'"},
        {{"--zero", "500,4"},
         1,
         "orders: the point 500,4 next to the zero order lies outside the layer of 120 x 90"},
        {{"--max-order", "1001"}, 2, "option '--max-order': 1001 is outside 0..1000"},
        {{"--layer", "-1"}, 2, "option '--layer'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"orders", "m.tif"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto run = runCli(folder, args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A refusal prints nothing on stdout, so a script never reads a partial result.
        EXPECT_TRUE(run.out.empty()) << c.message;
    }
    // The largest radius and order that are allowed measure.
    const auto widest =
        runCli(folder, {"orders", "m.tif", "--radius", "45", "--max-order", "1000"});
    EXPECT_EQ(widest.exitCode, 0) << widest.err;
    EXPECT_NE(widest.out.find("aperture-edge"), std::string::npos);
}

// A merged layer cut anywhere is a damaged file: refused naming the file and, once the first
// page is whole, the page; with --allow-incomplete a whole first page is measured without the
// merge's error bars, with a warning.
TEST(OrdersCommand, AMergedLayerCutAnywhereIsRefusedUnlessAllowed) {
    const TempFolder folder;
    const WrittenSeries series = writeSeries(folder);
    ASSERT_EQ(runCli(folder, withFiles({"merge", "-o", "m.tif", "--black", "64", "--times",
                                        "1,0.5,0.25,0.125,0.0625"},
                                       series.names))
                  .exitCode,
              0);
    const std::string whole = test::readFileBytes(folder.file("m.tif"));
    // The merged file holds four planes of equal size, so a quarter of its bytes lands cuts
    // roughly inside the chosen page.
    const std::size_t page = whole.size() / 4; // about one page
    // Cuts run from inside the TIFF header (16 bytes), through the middle and start of each page,
    // to a few bytes short of the end.
    const std::vector<std::size_t> cuts = {16,
                                           page / 2,
                                           page + 100,
                                           page + page / 2,
                                           2 * page + 7,
                                           3 * page + page / 2,
                                           whole.size() - 100,
                                           whole.size() - 30,
                                           whole.size() - 3};
    int laterPages = 0;
    for (const std::size_t cut : cuts) {
        SCOPED_TRACE("cut to " + std::to_string(cut) + " of " + std::to_string(whole.size()));
        std::ofstream(folder.file("cut.tif"), std::ios::binary | std::ios::trunc)
            << whole.substr(0, cut);
        const auto refused = runCli(folder, {"orders", "cut.tif"});
        EXPECT_EQ(refused.exitCode, 1) << refused.err;
        EXPECT_NE(refused.err.find("cut.tif"), std::string::npos) << refused.err;
        EXPECT_TRUE(refused.out.empty());
        // The message names a page other than page 0, meaning the first page was read whole before
        // the cut.
        const bool laterPage = refused.err.find("page 0") == std::string::npos &&
                               refused.err.find("page ") != std::string::npos;
        if (cut > 2 * page) {
            EXPECT_TRUE(laterPage) << refused.err; // the value and its description are whole
        }
        const auto allowed = runCli(folder, {"orders", "cut.tif", "--allow-incomplete"});
        // A cut inside the first page leaves nothing usable, so --allow-incomplete must still
        // refuse it.
        if (!laterPage) {
            EXPECT_EQ(allowed.exitCode, 1) << allowed.err;
        } else {
            ++laterPages;
            EXPECT_NE(refused.err.find("--allow-incomplete uses the pages before it"),
                      std::string::npos)
                << refused.err;
            EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
            EXPECT_EQ(allowed.err.rfind("fringel-cli: warning: ", 0), 0u) << allowed.err;
            EXPECT_NE(allowed.err.find("only the pages before it are used"), std::string::npos);
        }
    }
    // At least three of the cuts must fall where the first page is whole, so the allowed path is
    // exercised more than once.
    EXPECT_GE(laterPages, 3);
}

} // namespace
} // namespace fringel
