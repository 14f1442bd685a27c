// Runs the built fringel-cli on generated files and checks its outputs against the core
// functions the windows use.
#include "base/errors.h"
#include "cli/cli_run.h"
#include "connect/series_connector.h"
#include "core/bmp_fixtures.h"
#include "core/picture_fixtures.h"
#include "core/recording_host.h"
#include "core/small_disk.h"
#include "document/layer_commands.h"
#include "energy/measurement.h"
#include "energy/reports.h"
#include "filters/median.h"
#include "image/bmp_codec.h"
#include "io/open_series.h"
#include "io/project.h"
#include "trapez/trapezium_drawing.h"
#include "trapez/trapezium_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <tiffio.h>

using namespace fringel;
using fringel::test::CliRun;
using fringel::test::readFileBytes;
using fringel::test::RecordingHost;
using fringel::test::runCli;
using fringel::test::TempFolder;

namespace {

// A series of n exposures with a bright spot that saturates in the later ones.
std::vector<std::string> writeSeries(const TempFolder& folder, int n, int w, int h,
                                     PixelFormat format = PixelFormat::Bgr24) {
    // The fixed seed makes the noise, and so every generated file, the same on each run. The
    // byte-for-byte comparisons between the command line and the core rely on this.
    std::mt19937 rng(7);
    std::vector<std::string> files;
    for (int i = 0; i < n; ++i) {
        Bitmap b(w, h, format);
        // Gray8 stores one byte per pixel and the other formats written here three. For Gray8 only
        // channel k = 0 is filled.
        const int bytes = format == PixelFormat::Gray8 ? 1 : 3;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // d2 is the squared distance from the picture's centre. The spot adds 400 there
                // and falls off with 40 as the scale of the squared distance.
                const double d2 = (x - w / 2.0) * (x - w / 2.0) + (y - h / 2.0) * (y - h / 2.0);
                const double radiance = 5 + 400 * std::exp(-d2 / 40.0);
                for (int k = 0; k < bytes; ++k)
                    b.row(y)[x * bytes + k] = static_cast<std::uint8_t>(
                        std::min(255.0, radiance * (1 << i) / (k + 1) + rng() % 3));
            }
        const std::string name = "exp" + std::to_string(i) + ".bmp";
        writeBmp(b, folder.file(name));
        files.push_back(folder.file(name));
    }
    return files;
}

// The same connect and save through the core functions.
void connectThroughCore(const std::vector<std::string>& files, const ConnectSettings& settings,
                        int timeIndex, const std::string& name) {
    // The core's own connect, run in-process with a recording host and no open window. It writes
    // the reference project that the command line's output must equal.
    RecordingHost host;
    ImageDocument doc(host);
    NoOpenWindow window(doc);
    openFiles(doc, window, files, FileKind::Bmp, files.front());
    ConnectSettings fromIndex = settings;
    // The time index goes in on the copy, because the command line takes it as a separate option
    // and the caller's settings are shared between runs.
    fromIndex.timeIndex = timeIndex;
    ASSERT_TRUE(SeriesConnector(host).connect(doc, fromIndex));
    // writeProject writes name.mdt and the layer bitmaps name_0.bmp and so on, which the tests
    // compare file by file.
    writeProject(host, doc, name);
}

// The shortest text that reads back as the same float32.
std::string shortestText(float v) {
    char buf[64];
    // std::to_chars without a precision writes the shortest text that reads back as the same
    // float, such as the 53.904026 printed by simulate.
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// A one-layer project "name.mdt" holding f(x, y).
template <typename F>
void writePlaneProject(const TempFolder& folder, const std::string& name, int w, int h, F f) {
    RecordingHost host;
    ImageDocument doc(host);
    doc.resizePlanes(1, 1, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            doc.plane(0, 0).at(x, y) = static_cast<float>(f(x, y));
    // The added layer and its Gray8 bitmap of the same size let the project reopen: readers refuse
    // a project whose layer bitmap is missing.
    doc.growByOneLayer();
    doc.bitmaps()[0]->reset(w, h, PixelFormat::Gray8);
    writeProject(host, doc, folder.file(name));
}

} // namespace

TEST(CliConnect, WritesTheSameProjectAsTheCoreFunctions) {
    TempFolder folder;
    const auto files = writeSeries(folder, 3, 40, 30);
    // The files are passed in the order 2, 0, 1 while the core opens them as 0, 1, 2. The outputs
    // still match byte for byte.
    const CliRun run =
        runCli(folder, {"connect", "--time-index", "5", "--cutoff", "10,200", "--trim", "2,3,30,20",
                        "--channel", "red", "-o", "cli.mdt", files[2], files[0], files[1]});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ConnectSettings s;
    s.band = {10, 200};
    s.colorOrder = ColorOrder::Red;
    // The trimming is a callback returning the region. Its width and height, 30 and 20, are the
    // sizes the project header shows below.
    s.trimming = [] { return Region{2, 3, 30, 20}; };
    connectThroughCore(files, s, 5, folder.file("core"));
    EXPECT_EQ(fringel::test::readFileBytes(folder.file("cli.mdt")),
              fringel::test::readFileBytes(folder.file("core.mdt")));
    EXPECT_EQ(fringel::test::readFileBytes(folder.file("cli_0.bmp")),
              fringel::test::readFileBytes(folder.file("core_0.bmp")));
    // The project starts with the version 1 and a line of layers, channels, width and height. For
    // one layer of one channel trimmed to 30 x 20 that gives 1,1,30,20, the same order as the
    // 2,1,3,2 that info reads as 3 x 2 with two layers.
    EXPECT_EQ(fringel::test::readFileBytes(folder.file("cli.mdt")).substr(0, 12), "1\n1,1,30,20\n");
}

TEST(CliConnect, JsonCountsThePixelsWithoutASampleInTheBand) {
    TempFolder folder;
    const auto files = writeSeries(folder, 3, 60, 40, PixelFormat::Gray8);
    const CliRun run = runCli(folder, {"connect", "--json", "--cutoff", "3,190", "-o", "p",
                                       files[0], files[1], files[2]});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    RecordingHost host;
    ImageDocument doc(host);
    NoOpenWindow window(doc);
    openFiles(doc, window, files, FileKind::Bmp, files.front());
    // An immediately called lambda builds default settings with only the band set to 3..190.
    const auto outcome = SeriesConnector(host).connect(doc, [] {
        ConnectSettings s;
        s.band = {3, 190};
        return s;
    }());
    ASSERT_TRUE(outcome);
    // The spot's core saturates in every exposure.
    EXPECT_GT(outcome->noSampleAbove, 0);
    // The JSON is one line: the project name with .mdt added, the sizes and the two counts the
    // core's connect reports.
    EXPECT_EQ(run.out, "{\"project\": \"p.mdt\", \"width\": 60, \"height\": 40, \"channels\": 1, "
                       "\"noSampleAbove\": " +
                           std::to_string(outcome->noSampleAbove) + ", \"noSampleBelow\": " +
                           std::to_string(outcome->noSampleBelow) + "}\n");
}

// With no options, the command line gives the same project as default ConnectSettings at time
// index 0. --median 2 matches the median used in calculations with radius 2.
TEST(CliConnect, DefaultsAreTheConnectingTabsStartValues) {
    TempFolder folder;
    const auto files = writeSeries(folder, 2, 16, 12);
    ASSERT_EQ(runCli(folder, {"connect", "-o", "p", files[0], files[1]}).exitCode, 0);
    connectThroughCore(files, ConnectSettings{}, 0, folder.file("core"));
    EXPECT_EQ(fringel::test::readFileBytes(folder.file("p.mdt")),
              fringel::test::readFileBytes(folder.file("core.mdt")));

    ASSERT_EQ(runCli(folder, {"connect", "--median", "2", "-o", "m", files[0], files[1]}).exitCode,
              0);
    ConnectSettings filtered;
    filtered.medianInCalculations = true;
    filtered.medianRadius = 2;
    connectThroughCore(files, filtered, 0, folder.file("corem"));
    EXPECT_EQ(fringel::test::readFileBytes(folder.file("m.mdt")),
              fringel::test::readFileBytes(folder.file("corem.mdt")));
}

TEST(CliConnect, FloatTiffHoldsTheLinearLayer) {
    TempFolder folder;
    const auto files = writeSeries(folder, 2, 20, 10);
    // green writes one float sample per pixel, and rgb writes three.
    for (const std::string channel : {"green", "rgb"}) {
        const CliRun run = runCli(folder, {"connect", "--channel", channel, "--float-tiff", "f.tif",
                                           "-o", "p", files[0], files[1]});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        TIFF* t = TIFFOpen(folder.file("f.tif").c_str(), "r");
        ASSERT_NE(t, nullptr);
        std::uint16_t samples = 0, bits = 0;
        TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
        EXPECT_EQ(samples, channel == "rgb" ? 3 : 1);
        EXPECT_EQ(bits, 32);
        std::vector<float> row(20 * samples);
        // Row 5 is the middle row of the 20 x 10 picture, through the spot's centre.
        ASSERT_EQ(TIFFReadScanline(t, row.data(), 5, 0), 1);
        TIFFClose(t);
        // The spot's rim was exposed within the band: its merged values are positive.
        const auto rim = std::find_if(row.begin(), row.end(), [](float v) { return v > 1; });
        ASSERT_NE(rim, row.end());
        if (channel == "green") {
            const std::string mdt = fringel::test::readFileBytes(folder.file("p.mdt"));
            // The same rim value appears in the green project's text, written as projectValueText
            // followed by a comma, so the TIFF and the project carry the same number.
            EXPECT_NE(mdt.find(projectValueText(*rim) + ","), std::string::npos);
        }
    }
}

TEST(CliConnect, FailuresExitWithOneNamingTheCause) {
    TempFolder folder;
    auto files = writeSeries(folder, 2, 10, 10);
    // A 12 x 10 picture among 10 x 10 exposures; the error must give its size.
    writeBmp(Bitmap(12, 10, PixelFormat::Bgr24), folder.file("odd.bmp"));
    struct Case {
        std::vector<std::string> args;
        std::string inError;
    };
    const Case cases[] = {
        {{"connect", "-o", "p", files[0], folder.file("missing.bmp")}, "missing.bmp"},
        {{"connect", "-o", "p", files[0], folder.file("odd.bmp")}, "Exposure 1 is 12 x 10"},
        {{"connect", "--time-index", "18", "-o", "p", files[0], files[1]}, "time index 18"},
        {{"connect", "--trim", "5,5,10,10", "-o", "p", files[0], files[1]}, "Trimming region"},
        // Every output is checked before the work: none is written when one cannot be.
        {{"connect", "--float-tiff", "missing/f.tif", "-o", "p", files[0], files[1]},
         "the folder \"missing\" does not exist"},
        {{"connect", "-o", "nowhere/p", files[0], files[1]},
         "the folder \"nowhere\" does not exist"},
        {{"connect", "--float-tiff", "afolder", "-o", "p", files[0], files[1]},
         "\"afolder\": a folder of that name is in the way"},
    };
    // A folder named afolder stands where the TIFF output would go, so writing it must be refused.
    std::filesystem::create_directory(folder.file("afolder"));
    for (const Case& c : cases) {
        const CliRun run = runCli(folder, c.args);
        EXPECT_EQ(run.exitCode, 1) << c.inError;
        EXPECT_NE(run.err.find(c.inError), std::string::npos) << run.err;
        // Exactly one newline on stderr: each failure is reported in a single line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // No case wrote a project or layer bitmap, including the cases that failed only on an output
    // path.
    EXPECT_FALSE(std::filesystem::exists(folder.file("p.mdt")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("p_0.bmp")));
}

// Saving flushes every new file to the disk before its rename puts it in place, and the
// folder after the last rename: checked on the system calls, as strace records them.
// Two connects of one project started together: the second waits for the first, and the
// project left is one of them whole, with nothing of the other beside it.
TEST(CliSaving, TwoSavesOfOneProjectAtOnceLeaveOneOfThemWhole) {
    TempFolder folder;
    const auto files = writeSeries(folder, 3, 400, 300);
    // Builds the connect arguments for one channel and output name, with the three exposures after
    // them.
    const auto connect = [&](const std::string& channel, const std::string& name) {
        std::vector<std::string> args = {"connect", "--channel", channel, "-o", name};
        args.insert(args.end(), files.begin(), files.end());
        return args;
    };
    // The red and blue references are each written alone, to compare the racing saves against.
    ASSERT_EQ(runCli(folder, connect("red", "red")).exitCode, 0);
    ASSERT_EQ(runCli(folder, connect("blue", "blue")).exitCode, 0);
    const auto commandLine = [&](const std::vector<std::string>& args) {
        std::string line = test::quoted(FRINGEL_CLI);
        for (const std::string& a : args)
            line += " " + test::quoted(a);
        return line;
    };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Both connects are started in the background of one shell, which waits for both. Their
        // stderr is discarded and only the shell's exit status is checked.
        const std::string both = "cd " + test::quoted(folder.file("")) + " && (" +
                                 commandLine(connect("red", "p")) + " & " +
                                 commandLine(connect("blue", "p")) + " & wait) 2>/dev/null";
        ASSERT_EQ(std::system(both.c_str()), 0);
        const std::string project = readFileBytes(folder.file("p.mdt"));
        // p.mdt must equal one reference byte for byte. A file mixing the two saves equals neither
        // and fails here.
        const std::string which = project == readFileBytes(folder.file("red.mdt"))    ? "red"
                                  : project == readFileBytes(folder.file("blue.mdt")) ? "blue"
                                                                                      : "";
        ASSERT_FALSE(which.empty()) << "p.mdt is neither save";
        // The layer bitmap must come from the same save as the project text.
        EXPECT_TRUE(readFileBytes(folder.file("p_0.bmp")) ==
                    readFileBytes(folder.file(which + "_0.bmp")))
            << "p_0.bmp is not the bitmap of the " << which << " save";
        // Names containing .project- are the temporary and set-aside files of a save, as the next
        // test builds by hand. None may be left behind.
        for (const auto& e : std::filesystem::directory_iterator(folder.file("")))
            EXPECT_EQ(e.path().filename().string().find(".project-"), std::string::npos)
                << e.path();
        EXPECT_EQ(runCli(folder, {"info", "p.mdt"}).exitCode, 0);
    }
}

// The state a save killed between the two renames of its bitmap leaves: the old project file,
// no bitmap under its name, the old one kept aside and the new one and the new project file
// under temporary names. info, like every reader, rolls it back and says so; a project whose
// bitmap is missing is refused naming it.
TEST(CliInfo, AProjectAKilledSaveLeftOpensAsTheEarlierOneAndMissingBitmapsAreNamed) {
    TempFolder folder;
    const auto files = writeSeries(folder, 2, 40, 30);
    std::vector<std::string> args = {"connect", "-o", "p"};
    args.insert(args.end(), files.begin(), files.end());
    ASSERT_EQ(runCli(folder, args).exitCode, 0);
    const std::string earlierProject = readFileBytes(folder.file("p.mdt"));
    const std::string earlierBitmap = readFileBytes(folder.file("p_0.bmp"));
    // Builds by hand the state of a save stopped between its bitmap renames. The old bitmap is set
    // aside under .project-old-, and the new bitmap and project sit under .project-tmp-, all with
    // one suffix.
    std::filesystem::rename(folder.file("p_0.bmp"), folder.file("p_0.bmp.project-old-0000ABCD"));
    std::ofstream(folder.file("p_0.bmp.project-tmp-0000ABCD"), std::ios::binary) << "a new bitmap";
    std::ofstream(folder.file("p.mdt.project-tmp-0000ABCD"), std::ios::binary) << "a new project";

    const CliRun info = runCli(folder, {"info", "p.mdt"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    // info reports the earlier project: 40 x 30, float32, one layer and one channel. The rollback
    // sentence goes to stderr while the exit code stays 0.
    EXPECT_EQ(info.out, "project 40 30 float32 1 1\n");
    EXPECT_EQ(info.err, "fringel-cli: An interrupted save of p.mdt was rolled back: the earlier "
                        "project stays, with p_0.bmp as it was\n");
    EXPECT_EQ(readFileBytes(folder.file("p.mdt")), earlierProject);
    EXPECT_EQ(readFileBytes(folder.file("p_0.bmp")), earlierBitmap);
    for (const auto& e : std::filesystem::directory_iterator(folder.file("")))
        EXPECT_EQ(e.path().filename().string().find(".project-"), std::string::npos) << e.path();
    // The rolled-back project is complete enough for measure to use.
    EXPECT_EQ(runCli(folder, {"measure", "p.mdt", "--at", "20,15"}).exitCode, 0);

    std::filesystem::remove(folder.file("p_0.bmp"));
    const CliRun missing = runCli(folder, {"info", "p.mdt"});
    EXPECT_EQ(missing.exitCode, 1);
    // With the bitmap gone, the refusal names the missing file relative to the project.
    EXPECT_EQ(missing.err, "fringel-cli: Cannot use file \"p_0.bmp\": file not found\n");
}

TEST(CliSaving, EveryFileReachesTheDiskBeforeItsRenameAndTheFolderAfter) {
    // command -v exits nonzero when strace is not on the path, and the test is then skipped.
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
    TempFolder folder;
    const std::vector<std::string> files = writeSeries(folder, 2, 30, 50);
    // strace writes its record here. With -f it also traces child processes, and with -y it prints
    // each descriptor's path in angle brackets, which the fsync checks below look for.
    const std::string trace = folder.file("trace.txt");
    // LeakSanitizer cannot work under a tracer: the sanitizer build leaves it off here.
    const std::vector<std::string> strace = {
        "env", "ASAN_OPTIONS=detect_leaks=0",           "strace", "-f", "-y",
        "-e",  "trace=fsync,rename,renameat,renameat2", "-o",     trace};
    struct Run {
        std::vector<std::string> args;
        // How many temporary files the run is expected to rename into place.
        int files; // the new files it puts in place
    };
    const Run runs[] = {
        {{"connect", "-o", "p", files[0], files[1]}, 2},
        {{"connect", "--float-tiff", "f.tif", "-o", "p", files[1], files[0]}, 3}, // over the first
        {{"line", "p.mdt", "--y", "25", "-o", "profile.txt"}, 1},
    };
    // The canonical path, because strace -y prints resolved paths and a path that is not canonical
    // would never match.
    const std::string here = std::filesystem::canonical(folder.file("")).string();
    for (const auto& [args, expected] : runs) {
        const CliRun run = runCli(folder, args, strace);
        // A failed run that left an empty trace means strace itself could not trace, not that the
        // command failed. Such runs are skipped rather than counted as failures.
        if (run.exitCode != 0 && readFileBytes(trace).empty())
            GTEST_SKIP() << "strace cannot trace here: " << run.err;
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> lines;
        std::istringstream in(readFileBytes(trace));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::size_t lastRename = 0;
        int temporaries = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::size_t call = lines[i].find("rename");
            if (call == std::string::npos) continue;
            lastRename = i;
            // The first quoted argument after the rename call is its source path, taken up to the
            // next quote.
            const std::size_t open = lines[i].find('"', call);
            const std::string from =
                lines[i].substr(open + 1, lines[i].find('"', open + 1) - open - 1);
            // Renames of existing files set aside do not need a prior fsync. Only sources
            // containing tmp- are new files and are checked.
            if (from.find("tmp-") == std::string::npos) continue; // an earlier file moved aside
            ++temporaries;
            const std::string synced = "<" + here + "/" + from + ">";
            // Looks only at the lines before this rename for an fsync on the same file's path.
            EXPECT_TRUE(std::any_of(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(i),
                                    [&](const std::string& l) {
                                        return l.find("fsync(") != std::string::npos &&
                                               l.find(synced) != std::string::npos;
                                    }))
                << args[0] << ": " << from << " was renamed before it was flushed";
        }
        EXPECT_EQ(temporaries, expected) << args[0];
        // From the last rename to the end of the trace, one fsync must name the folder itself, so
        // that the renames reach the disk.
        EXPECT_TRUE(std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(lastRename),
                                lines.end(),
                                [&](const std::string& l) {
                                    return l.find("fsync(") != std::string::npos &&
                                           l.find("<" + here + ">") != std::string::npos;
                                }))
            << args[0] << ": the folder was not flushed after the last rename";
    }
}

TEST(CliFullDisk, FailedWritesExitWithOneAndKeepTheEarlierFiles) {
    TempFolder folder;
    const std::vector<std::string> files = writeSeries(folder, 2, 30, 50);
    ASSERT_EQ(runCli(folder, {"connect", "-o", "p", files[0], files[1]}).exitCode, 0);
    fringel::test::SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "a small tmpfs cannot be mounted here (not root)";
    const std::string line = disk.file("line.txt");
    // The line profile and the connect outputs are written to the small disk while it still has
    // room, so the later runs have earlier files to replace.
    ASSERT_EQ(runCli(folder, {"line", "p.mdt", "--y", "25", "-o", line}).exitCode, 0);
    ASSERT_EQ(runCli(folder, {"connect", "--float-tiff", disk.file("f.tif"), "-o", disk.file("q"),
                              files[0], files[1]})
                  .exitCode,
              0);
    std::map<std::string, std::string> before;
    for (const std::string& name : disk.names())
        before[name] = readFileBytes(disk.file(name));
    // fill takes the remaining space. The filler's bytes join the expectation so that the
    // comparison also covers it.
    disk.fill();
    before["filler"] = readFileBytes(disk.file("filler"));

    // Each run would replace a file already on the full disk: the profile, the project with its
    // bitmap and TIFF, and the layer bitmap.
    const std::vector<std::string> runs[] = {
        {"line", "p.mdt", "--y", "26", "-o", line},
        {"connect", "--float-tiff", disk.file("f.tif"), "-o", disk.file("q"), files[1], files[0]},
        {"median", files[0], "--radius", "1", "-o", disk.file("q_0.bmp")},
    };
    for (const auto& args : runs) {
        const CliRun run = runCli(folder, args);
        EXPECT_EQ(run.exitCode, 1) << args[0];
        // The error names a path on the small disk.
        EXPECT_NE(run.err.find(disk.file("")), std::string::npos) << run.err;
        std::map<std::string, std::string> after;
        for (const std::string& name : disk.names())
            after[name] = readFileBytes(disk.file(name));
        // Every file on the disk keeps its bytes and no new name appears, so a failed write leaves
        // the earlier files in place.
        EXPECT_EQ(after, before) << args[0];
    }
}

// A 32-bit series connects as the same pictures in 24 bits (alpha dropped), a 1-bit series with
// a black and white palette as the same pictures in 8-bit grey.
TEST(CliConnect, BmpSeriesOfThirtyTwoAndOneBitConnectAsTheirPictures) {
    TempFolder folder;
    struct Pair {
        PixelFormat stored;
        PixelFormat plain;
    };
    for (const Pair& p : {Pair{PixelFormat::Bgra32, PixelFormat::Bgr24},
                          Pair{PixelFormat::Indexed1, PixelFormat::Gray8}}) {
        std::vector<std::string> stored;
        std::vector<std::string> plain;
        for (int i = 0; i < 2; ++i) {
            Bitmap a(16, 4, p.stored);
            Bitmap b(16, 4, p.plain);
            a.setPalette({0xFF000000u, 0xFFFFFFFFu});
            for (std::int32_t y = 0; y < 4; ++y)
                for (std::int32_t x = 0; x < 16; ++x) {
                    // Pixels where (x + y + i) is a multiple of 3 are lit, so the two exposures
                    // differ.
                    const bool lit = (x + y + i) % 3 == 0;
                    if (p.stored == PixelFormat::Indexed1) {
                        // 1-bit rows pack eight pixels per byte, with the most significant bit
                        // first: pixel x is the bit 0x80 >> (x % 8) of byte x / 8.
                        a.row(y)[x / 8] |= lit ? 0x80 >> (x % 8) : 0;
                        b.row(y)[x] = lit ? 255 : 0;
                    } else {
                        for (int c = 0; c < 3; ++c)
                            a.row(y)[4 * x + c] = b.row(y)[3 * x + c] =
                                static_cast<std::uint8_t>(lit ? 60 * (c + 1) : 10);
                        a.row(y)[4 * x + 3] = 128;
                    }
                }
            // The tag combines the format's enum value and the exposure, so the two format pairs
            // write different file names.
            const std::string tag = std::to_string(static_cast<int>(p.stored)) + std::to_string(i);
            stored.push_back(folder.file("s" + tag + ".bmp"));
            plain.push_back(folder.file("p" + tag + ".bmp"));
            writeBmp(a, stored.back());
            writeBmp(b, plain.back());
        }
        const CliRun run = runCli(folder, {"connect", "-o", "s", stored[0], stored[1]});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_EQ(runCli(folder, {"connect", "-o", "p", plain[0], plain[1]}).exitCode, 0);
        // Both series must give identical project files.
        EXPECT_EQ(readFileBytes(folder.file("s.mdt")), readFileBytes(folder.file("p.mdt")));
    }
}

// Usage errors exit with 2, unlike the failures of the work itself, which exit with 1 in the other
// tests.
TEST(CliConnect, BadUsageExitsWithTwoNamingTheOption) {
    TempFolder folder;
    const auto files = writeSeries(folder, 2, 8, 8);
    struct Case {
        std::vector<std::string> args;
        std::string inError;
    };
    const Case cases[] = {
        {{"connect", files[0]}, "-o NAME"},
        {{"connect", "-o", "p"}, "no exposure files"},
        {{"connect", "--channel", "purple", "-o", "p", files[0]}, "--channel"},
        {{"connect", "--time-index", "19", "-o", "p", files[0]}, "--time-index"},
        {{"connect", "--cutoff", "0,300", "-o", "p", files[0]}, "--cutoff"},
        {{"connect", "--cutoff", "0", "-o", "p", files[0]}, "--cutoff"},
        {{"connect", "--trim", "1,2,3", "-o", "p", files[0]}, "--trim"},
        {{"connect", "--median", "x", "-o", "p", files[0]}, "--median"},
        {{"connect", "--bogus", "-o", "p", files[0]}, "--bogus"},
        {{"connect", "-o"}, "'-o' needs a value"},
        {{"median", files[0], "-o", "out.bmp"}, "--radius"},
        {{"median", files[0], "--radius", "101", "-o", "out.bmp"}, "--radius"},
        {{"median", files[0], "--radius", "1", "--channel", "rgb", "-o", "x.bmp"}, "--channel"},
        {{"frobnicate"}, "frobnicate"},
    };
    for (const Case& c : cases) {
        const CliRun run = runCli(folder, c.args);
        EXPECT_EQ(run.exitCode, 2) << c.inError;
        EXPECT_NE(run.err.find(c.inError), std::string::npos) << run.err;
    }
}

TEST(CliMedian, WritesTheFilteredPictureOfTheFiltersTab) {
    TempFolder folder;
    const auto files = writeSeries(folder, 1, 33, 21);
    // No --channel is compared with colour order 1, blue with 2 and red with 0.
    for (const auto& [channel, order] :
         std::vector<std::pair<std::string, int>>{{"", 1}, {"blue", 2}, {"red", 0}}) {
        std::vector<std::string> args = {"median", files[0], "--radius", "3", "-o", "out.bmp"};
        if (!channel.empty()) args.insert(args.end(), {"--channel", channel});
        const CliRun run = runCli(folder, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        RecordingHost host;
        const Bitmap expected =
            applyMedian(host, readBmp(files[0]), 3, static_cast<ColorOrder>(order));
        EXPECT_EQ(readBmp(folder.file("out.bmp")), expected) << channel;
    }
}

TEST(Cli, EveryCommandHasHelp) {
    TempFolder folder;
    for (const char* command :
         {"connect", "median", "measure", "simulate", "info", "line", "synth"}) {
        const CliRun run = runCli(folder, {command, "--help"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.out.find("Usage: fringel-cli"), std::string::npos);
    }
    EXPECT_NE(runCli(folder, {"--help"}).out.find("connect"), std::string::npos);
}

// The shutter table's entries are named by their times, as the merge reports them: the entry
// 1/30 is a 30 s exposure.
TEST(Cli, TheHelpNamesTheShutterTableByItsTimes) {
    TempFolder folder;
    for (const char* command : {"connect", "merge"}) {
        const CliRun run = runCli(folder, {command, "--help"});
        EXPECT_NE(run.out.find("0: 30 s; 5: 1 s"), std::string::npos) << command;
        EXPECT_EQ(run.out.find("1/30"), std::string::npos) << command;
    }
}

TEST(CliMeasure, PrintsTheSameResultAsTheCoreAndWritesTheReports) {
    TempFolder folder;
    const auto files = writeSeries(folder, 3, 120, 90);
    ASSERT_EQ(
        runCli(folder, {"connect", "--time-index", "5", "-o", "p", files[0], files[1], files[2]})
            .exitCode,
        0);
    const CliRun run = runCli(folder, {"measure", "p.mdt", "--at", "58,43", "--auto"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    RecordingHost host;
    ImageDocument doc(host);
    NoOpenWindow window(doc);
    openFiles(doc, window, {folder.file("p.mdt")}, FileKind::Project, folder.file("p.mdt"));
    // The command line measures with the window's settings for a new document.
    DocumentSettings settings;
    MeasurementInput input = measurementInputFor(settings);
    // measurementInputFor gives the window's input for new document settings, whose cut level is
    // 1.
    EXPECT_EQ(input.cutLevel, 1);
    input.startX = 58;
    input.startY = 43;
    input.reportFolder = folder.file("core");
    std::filesystem::create_directory(input.reportFolder);
    SilentMeasurementView view;
    const auto result = runMeasurement(doc, window.display(), settings, input, view);
    ASSERT_TRUE(result);
    const MeasurementRecord& r = result->record;
    std::istringstream line(run.out);
    int x, y, inner, outer;
    float energy, diode;
    std::string noise;
    // The printed line is read in the order x, y, inner and outer radius, energy, noise and diode
    // reading.
    line >> x >> y >> inner >> outer >> energy >> noise >> diode;
    EXPECT_EQ(x, r.peakX);
    EXPECT_EQ(y, r.peakY);
    EXPECT_EQ(inner, r.innerRadius);
    EXPECT_EQ(outer, r.outerRadius);
    // Exact equality requires the printed energy to read back as the same float the core computed.
    EXPECT_EQ(energy, r.energy);
    EXPECT_EQ(diode, r.diodeReading);
    const std::string peakFile = crossSectionFileName(r.peakX, r.peakY);
    EXPECT_EQ(fringel::test::readFileBytes(folder.file(peakFile)),
              fringel::test::readFileBytes(folder.file("core/" + peakFile)));
    // "Aperture", the default: energy.txt's line ends in the sigma, the noise is 100 sigma / E.
    ASSERT_TRUE(r.aperture);
    // The aperture method's energy.txt line ends in the sigma, as EnergyFile::resultLine builds
    // it.
    EXPECT_EQ(fringel::test::readFileBytes(folder.file("energy.txt")),
              EnergyFile::resultLine(r.peakX, r.peakY, r.energy, r.aperture->sigma));
    EXPECT_NEAR(std::stod(noise), 100 * r.aperture->sigma / r.aperture->energy, 1e-4);
    EXPECT_EQ(runCli(folder, {"measure", "p.mdt", "--at", "58,43", "--method", "aperture"}).out,
              run.out);

    // The JSON run prints its keys, including the unit and flags. Afterwards energy.txt is empty.
    const CliRun json = runCli(folder, {"measure", "p.mdt", "--at", "58,43", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    for (const char* key : {"\"x\": ", "\"R\": ", "\"E\": ", "\"sigma\": ", "\"unit\": \"\"",
                            "\"centreX\": ", "\"radius\": ", "\"ringOuter\": ", "\"flags\": [",
                            "\"noise\": ", "\"peakValue\": ", "\"range\": "})
        EXPECT_NE(json.out.find(key), std::string::npos) << key;
    EXPECT_EQ(json.out.front(), '{');
    EXPECT_EQ(fringel::test::readFileBytes(folder.file("energy.txt")), "");

    // "Fine" as older versions measured: the same numbers, energy.txt without a sigma.
    input.method = kFineMethod;
    // The core measures with the fine method on the same document, and the command line's --method
    // fine must print the same peak, radius and energy.
    const auto fine = runMeasurement(doc, window.display(), settings, input, view);
    ASSERT_TRUE(fine);
    const CliRun fineRun =
        runCli(folder, {"measure", "p.mdt", "--at", "58,43", "--auto", "--method", "fine"});
    ASSERT_EQ(fineRun.exitCode, 0) << fineRun.err;
    std::istringstream fineLine(fineRun.out);
    fineLine >> x >> y >> inner >> outer >> energy;
    EXPECT_EQ(x, fine->record.peakX);
    EXPECT_EQ(inner, fine->record.innerRadius);
    EXPECT_EQ(energy, fine->record.energy);
    // The fine method's energy.txt line has no sigma argument.
    EXPECT_EQ(fringel::test::readFileBytes(folder.file("energy.txt")),
              EnergyFile::resultLine(x, y, fine->record.energy));
    EXPECT_EQ(runCli(folder, {"measure", "p.mdt", "--at", "58,43", "--method", "fine", "--json"})
                  .out.find("sigma"),
              std::string::npos);
}

TEST(CliMeasure, FailuresAndBadUsage) {
    TempFolder folder;
    const auto files = writeSeries(folder, 2, 40, 30);
    ASSERT_EQ(runCli(folder, {"connect", "-o", "p", files[0], files[1]}).exitCode, 0);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string inError;
    };
    // Starts next to the edge or on a missing layer fail with 1. Missing or malformed options exit
    // with 2, and the error names the option.
    const Case cases[] = {
        {{"measure", "p.mdt", "--at", "1,13", "--method", "fine"}, 1, kNothingFoundMessage},
        {{"measure", "p.mdt", "--at", "1,13"}, 1, "within 2 pixels of the picture's edge"},
        {{"measure", "p.mdt", "--at", "18,13", "--layer", "3"}, 1, "layer 3 does not exist"},
        {{"measure", "missing.mdt", "--at", "18,13"}, 1, "missing.mdt"},
        {{"measure", "p.mdt"}, 2, "--at"},
        {{"measure", "p.mdt", "--at", "1"}, 2, "--at"},
        {{"measure", "p.mdt", "--at", "18,13", "--method", "best"}, 2, "--method"},
        {{"measure", "p.mdt", "--at", "18,13", "--range", "500"}, 2, "--range"},
    };
    for (const Case& c : cases) {
        const CliRun run = runCli(folder, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.inError;
        EXPECT_NE(run.err.find(c.inError), std::string::npos) << run.err;
    }
}

// An all-zero layer has no peak: every method says so and exits 1, printing no number.
TEST(CliMeasure, AnAllZeroLayerIsNothingFoundForEveryMethod) {
    TempFolder folder;
    // An 80 x 60 layer of zeros, started at its centre.
    writePlaneProject(folder, "zero", 80, 60, [](int, int) { return 0.0; });
    const std::pair<const char*, std::string> methods[] = {
        {"quick", kNothingFoundMessage},
        {"fine", kNothingFoundMessage},
        {"gauss", kNothingFoundMessage},
        {"aperture", "No spot stands out of the background next to (40, 30)"}};
    for (const auto& [method, sentence] : methods) {
        const CliRun run =
            runCli(folder, {"measure", "zero.mdt", "--at", "40,30", "--method", method, "--json"});
        EXPECT_EQ(run.exitCode, 1) << method;
        EXPECT_NE(run.err.find(sentence), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << method;
    }
}

TEST(CliMeasure, EveryStartAndSettingEndsInAResultOrASentence) {
    // A 64 x 48 layer with a spot at (32, 24), and one that is 0 everywhere
    // (AnAllZeroLayerIsNothingFoundForEveryMethod). No case may show an index error, hang or end
    // without saying why.
    TempFolder folder;
    // A spot of peak 100 at (32, 24), falling off with 8 as the scale of the squared distance.
    writePlaneProject(folder, "spot", 64, 48, [](int x, int y) {
        return 100.0 * std::exp(-((x - 32) * (x - 32) + (y - 24) * (y - 24)) / 8.0);
    });
    writePlaneProject(folder, "zero", 64, 48, [](int, int) { return 0.0; });
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string inError; // "" when stderr stays empty
    };
    const std::string radius = kRadiusTooLargeMessage;
    const std::string edge = "within 2 pixels of the picture's edge";
    // At most 24 px, half of the smaller side, 48.
    const std::string fitsNot = "does not fit the layer of 64 x 48 pixels (at most 24 px)";
    const Case cases[] = {
        {{"spot.mdt", "--at", "32,24"}, 0, ""},
        {{"spot.mdt", "--at", "35,21"}, 0, ""},
        {{"spot.mdt", "--at", "32,24", "--method", "quick"}, 0, ""},
        {{"spot.mdt", "--at", "32,24", "--method", "gauss"}, 0, ""},
        {{"spot.mdt", "--at", "64,48"}, 1, "lies outside the layer of 64 x 48 pixels"},
        {{"spot.mdt", "--at", "63,24"}, 1, edge},
        {{"spot.mdt", "--at", "63,24", "--method", "fine"}, 1, kNothingFoundMessage},
        {{"spot.mdt", "--at", "0,0", "--method", "quick"}, 1, kNothingFoundMessage},
        {{"spot.mdt", "--at", "32,24", "--diode", "200"}, 0, kDiodeClippedMessage},
        {{"spot.mdt", "--at", "32,24", "--freeze-radius", "100000"}, 1, fitsNot},
        {{"spot.mdt", "--at", "32,24", "--freeze-radius", "100000", "--method", "fine"}, 0, radius},
        {{"spot.mdt", "--at", "32,24", "--freeze-radius", "30", "--method", "fine"}, 0, radius},
        {{"spot.mdt", "--at", "32,24", "--freeze-radius", "20"}, 0, ""},
        {{"spot.mdt", "--at", "32,24", "--freeze-radius", "0"}, 0, ""}, // 0: found as always
        {{"zero.mdt", "--at", "0,0"}, 1, edge},                         // every method: below
        {{"zero.mdt", "--at", "30,20"}, 1, "No spot stands out of the background next to"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"measure"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = runCli(folder, args);
        // Names the case in failure output: the file, the start and the first option, if any.
        const std::string what =
            c.args[0] + " " + c.args[2] + (c.args.size() > 3 ? " " + c.args[3] : "");
        EXPECT_EQ(run.exitCode, c.exitCode) << what << ": " << run.err;
        if (c.inError.empty())
            EXPECT_EQ(run.err, "") << what;
        else
            EXPECT_NE(run.err.find(c.inError), std::string::npos) << what << ": " << run.err;
        // No case may report an out of range index, whatever its exit code.
        EXPECT_EQ(run.err.find("out of range"), std::string::npos) << what << ": " << run.err;
    }
    // A value "inf" at the peak: the project names it and measure refuses it; allowed, the
    // value counts as 0 and the measurement ends (it used to plot a profile forever).
    {
        const std::string text = readFileBytes(folder.file("spot.mdt"));
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::string& column = lines.at(3 + 32); // version, sizes, layer number, then columns
        std::size_t at = 0;
        // Skipping 24 commas reaches the value of row 24 in that column.
        for (int row = 0; row < 24; ++row)
            at = column.find(',', at) + 1;
        // Replaces that value, up to its closing comma, with "inf".
        column.replace(at, column.find(',', at) - at, "inf");
        std::ofstream out(folder.file("inf.mdt"), std::ios::binary);
        for (const std::string& line : lines)
            out << line << '\n';
        // The copied project needs its layer bitmap under its own name, inf_0.bmp.
        std::filesystem::copy_file(folder.file("spot_0.bmp"), folder.file("inf_0.bmp"));
    }
    const CliRun refused = runCli(folder, {"measure", "inf.mdt", "--at", "32,24"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("layer 0, column 32, row 24"), std::string::npos) << refused.err;
    const CliRun allowed =
        runCli(folder, {"measure", "inf.mdt", "--at", "32,24", "--allow-incomplete"});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
    // Allowed, the run succeeds and still gives the value's place on stderr.
    EXPECT_NE(allowed.err.find("layer 0, column 32, row 24"), std::string::npos) << allowed.err;

    // A start on the spot's maximum gives the maximum, with the window's cut level (0,1 %).
    const CliRun run = runCli(folder, {"measure", "spot.mdt", "--at", "32,24", "--json"});
    // Started on the maximum, the measurement reports the maximum itself, (32, 24).
    EXPECT_NE(run.out.find("\"x\": 32, \"y\": 24"), std::string::npos) << run.out;
}

TEST(CliSimulate, WritesThePictureReportAndEnvelopeOfTheWindow) {
    TempFolder folder;
    const CliRun run = runCli(folder, {"simulate", "--period", "180", "--diameter", "40,5",
                                       "--angle", "10", "--spacing", "15", "--image", "sim.bmp",
                                       "--report", "r.mts", "--envelope", "1,5,0,5"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    TrapeziumInput input;
    input.period = 180;
    input.diameter = 40.5f;
    input.angleDegrees = 10;
    input.spacing = 15;
    // The same computation in-process: the model from the input, then a 600 x 600 picture drawn
    // with default options.
    const TrapeziumModel model = computeTrapeziumModel(input);
    Bitmap picture(600, 600);
    drawSimulation(picture, model, DrawingOptions{});
    EXPECT_EQ(readBmp(folder.file("sim.bmp")), picture);
    writeSimulationReport(folder.file("expected.mts"), model);
    // --report r.mts writes r.mts.mts: .mts is appended even to a name ending in it, as in the
    // window.
    EXPECT_EQ(readFileBytes(folder.file("r.mts.mts")), readFileBytes(folder.file("expected.mts")));
    writeEnvelope(folder.file("expected_envelope.mts"), model, 1.5f, 0.5f);
    // --envelope 1,5,0,5 is read as factor 1,5 and step 0,5, with decimal commas, and the file is
    // named from them.
    EXPECT_EQ(readFileBytes(folder.file(envelopeFileName(1.5f, 0.5f))),
              readFileBytes(folder.file("expected_envelope.mts")));
    EXPECT_EQ(envelopeFileName(1.5f, 0.5f), "k(1,5)_byStep[0,5].mts");
    const TrapeziumParameters& p = model.parameters;
    char expected[256];
    // The printed line is f, g, the period 180, a0, c and the origin intensity, each float in its
    // shortest text.
    std::snprintf(expected, sizeof expected, "%s %s 180 %s %s %s\n", shortestText(p.f).c_str(),
                  shortestText(p.g).c_str(), shortestText(p.a0).c_str(), shortestText(p.c).c_str(),
                  shortestText(model.originIntensity).c_str());
    EXPECT_EQ(run.out, expected);
}

TEST(CliSimulate, DefaultsAndJson) {
    TempFolder folder;
    const CliRun line = runCli(folder, {"simulate"});
    EXPECT_EQ(line.exitCode, 0);
    // The defaults: period 169 gives b0 169, and with the wire diameter of 51 used by the window
    // tests, g is (169 - 51) / 2 = 59.
    EXPECT_EQ(line.out, "53.904026 59 169 158.80806 0.14782226 40458188\n");
    const CliRun json = runCli(folder, {"simulate", "--json"});
    EXPECT_EQ(json.out, "{\"f\": 53.904026, \"g\": 59, \"b0\": 169, \"a0\": 158.80806, "
                        "\"c\": 0.14782226, \"originIntensity\": 40458188}\n");
}

TEST(CliSimulate, FailuresAndBadUsage) {
    TempFolder folder;
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    for (const Case& c :
         {Case{{"simulate", "--diameter", "169"},
               2,
               "the wire diameter 169 is not below the mesh period 169: the openings would have "
               "no size"},
          Case{{"simulate", "--diameter", "200"}, 2, "the wire diameter 200 is not below"},
          Case{{"simulate", "--diameter", "-1"},
               2,
               "the wire diameter -1 is not a finite number of 0 or more"},
          Case{
              {"simulate", "--period", "0"}, 2, "the mesh period 0 is not a finite number above 0"},
          Case{{"simulate", "--period", "-5"}, 2, "the mesh period -5 is not a finite number"},
          Case{{"simulate", "--period", "1e40"}, 2, "the mesh period INF is not a finite number"},
          Case{{"simulate", "--spacing", "0"}, 2, "--spacing"},
          Case{{"simulate", "--angle", "91"}, 2, "--angle"},
          Case{{"simulate", "--envelope", "1,0"}, 2, "greater than 0"},
          Case{{"simulate", "--envelope", "1,0,1"}, 2, "not two numbers"},
          Case{{"simulate", "--period", "abc"}, 2, "--period"},
          Case{{"simulate", "extra"}, 2, "extra"}}) {
        const CliRun run = runCli(folder, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST(CliInfo, DescribesPicturesAndProjects) {
    TempFolder folder;
    folder.writeBmpFile("grey.bmp", 5, 4, PixelFormat::Gray8);
    test::writeGreyPng(folder.file("shot.png"), 6, 3, [](int x, int) { return x; });
    // The header 2,1,3,2 is read as two layers of one channel, 3 x 2, as the expected info line
    // below shows.
    std::ofstream(folder.file("p.mdt"), std::ios::binary) << "1\n2,1,3,2\n0\n1,2,\n";
    // (Its layers' bitmaps: a project without them does not open.)
    folder.writeBmpFile("p_0.bmp", 3, 2, PixelFormat::Bgr24, 0);
    folder.writeBmpFile("p_1.bmp", 3, 2, PixelFormat::Bgr24, 0);
    // Any-maps in text, and Targa pictures in colour, grey and run-length grey and colour (as
    // image libraries write them), and BMPs of 32 and 1 bits.
    std::ofstream(folder.file("t.PGM")) << "P2\n3 2\n255\n0 10 20\n30 40 50\n";
    std::ofstream(folder.file("t.pbm")) << "P1\n2 2\n1 0\n0 1\n";
    std::string tga{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0x20};
    for (int i = 0; i < 48; ++i)
        tga += static_cast<char>(i * 5); // colours, not greys
    tga += std::string(8, '\0') + "TRUEVISION-XFILE." + '\0';
    std::ofstream(folder.file("t.tga"), std::ios::binary) << tga;
    std::ofstream(folder.file("grey.tga"), std::ios::binary)
        << std::string{0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0} + "\x10\x20";
    std::ofstream(folder.file("rle.tga"), std::ios::binary)
        << std::string{0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 8, 0} + "\x85\x40";
    std::ofstream(folder.file("rlergb.tga"), std::ios::binary)
        << std::string{0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 0, 24, 0} + "\x82\x10\x20\x30";
    folder.writeBmpFile("rgba.bmp", 3, 2, PixelFormat::Bgra32, 0x77);
    // A 1-bit picture 9 pixels wide, so each row needs two bytes. info reports it as gray8.
    Bitmap bits(9, 2, PixelFormat::Indexed1);
    bits.setPalette({0xFF000000u, 0xFFFFFFFFu});
    writeBmp(bits, folder.file("bits.bmp"));
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    for (const Case& c :
         {Case{{"info", "grey.bmp"}, "picture 5 4 gray8\n"},
          Case{{"info", "t.PGM"}, "picture 3 2 gray8\n"},
          Case{{"info", "t.pbm"}, "picture 2 2 gray8\n"},
          Case{{"info", "t.tga"}, "picture 4 4 bgr24\n"},
          Case{{"info", "grey.tga"}, "picture 2 1 gray8\n"},
          Case{{"info", "rle.tga"}, "picture 3 2 gray8\n"},
          Case{{"info", "rlergb.tga"}, "picture 3 1 bgr24\n"},
          Case{{"info", "rgba.bmp"}, "picture 3 2 bgr24\n"},
          Case{{"info", "bits.bmp"}, "picture 9 2 gray8\n"},
          Case{{"info", "shot.png", "--json"},
               "{\"kind\": \"picture\", \"width\": 6, \"height\": 3, \"format\": \"gray8\"}\n"},
          Case{{"info", "p.mdt"}, "project 3 2 float32 2 1\n"},
          Case{{"info", "--json", "p.mdt"},
               "{\"kind\": \"project\", \"width\": 3, \"height\": 2, \"format\": \"float32\", "
               "\"layers\": 2, \"channels\": 1, \"version\": 1}\n"}}) {
        const CliRun run = runCli(folder, c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
}

TEST(CliInfo, UnreadableFilesExitWithOneNamingTheFault) {
    TempFolder folder;
    std::ofstream(folder.file("v7.mdt")) << "7\n";
    std::ofstream(folder.file("x.dat")) << "data";
    std::ofstream(folder.file("bad.png")) << "not a png";
    for (const auto& [file, says] :
         {std::pair{"v7.mdt", "unknown project file version 7"},
          std::pair{"x.dat", "unknown picture format"}, std::pair{"bad.png", "bad.png"},
          std::pair{"missing.bmp", "file not found"}}) {
        const CliRun run = runCli(folder, {"info", file});
        EXPECT_EQ(run.exitCode, 1) << file;
        EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST(CliConnect, ReadsTiffSeriesByTheirExtension) {
    TempFolder folder;
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(folder.file("t" + std::to_string(i) + ".tif"));
        // 16-bit grey: exposure i shifts the values left by i, doubling them each time, and caps
        // them at 65535.
        test::writeGreyTiff(files.back(), 9, 7, 16, [i](int x, int y) {
            return static_cast<std::uint16_t>(std::min(65535, (x * 900 + y * 500 + 300) << i));
        });
    }
    std::vector<std::string> args{"connect", "-o", "cli"};
    args.insert(args.end(), files.begin(), files.end());
    const CliRun run = runCli(folder, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    RecordingHost host;
    ImageDocument doc(host);
    NoOpenWindow window(doc);
    openFiles(doc, window, files, FileKind::Pictures, files[0]);
    ConnectSettings s;
    // For this TIFF series the command line's project matches the core's connect with the band set
    // to 0..190.
    s.band = {0, 190};
    ASSERT_TRUE(SeriesConnector(host).connect(doc, s));
    writeProject(host, doc, folder.file("core"));
    EXPECT_EQ(readFileBytes(folder.file("cli.mdt")), readFileBytes(folder.file("core.mdt")));
}

TEST(CliMeasure, AProjectThatCannotBeReadExitsWithOne) {
    TempFolder folder;
    std::ofstream(folder.file("bad.mdt")) << "1\n0,1,2,3\n";
    const CliRun run = runCli(folder, {"measure", "bad.mdt", "--at", "1,1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("bad.mdt"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the project is not read"), std::string::npos) << run.err;
}

namespace {

// A one-layer 100 x 50 project with a bright spot at (10, 25), written by the core, and the
// same project cut to 40 % of its bytes as "cut.mdt" (the spot's columns lie in the part kept).
void writeSpotProjects(const TempFolder& folder) {
    RecordingHost host;
    ImageDocument doc(host);
    doc.resizePlanes(1, 1, 100, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            doc.plane(0, 0).at(x, y) = static_cast<float>(
                5.1 + 0.01 * x + 0.001 * y +
                400 * std::exp(-((x - 10) * (x - 10) + (y - 25) * (y - 25)) / 20.0));
    doc.sizeLayerBitmaps(1);
    doc.bitmaps()[0]->reset(100, 50, PixelFormat::Bgr24);
    writeProject(host, doc, folder.file("p"));
    // The same project is written under two names so that one can be cut and the other kept whole.
    writeProject(host, doc, folder.file("cut"));
    const std::string text = readFileBytes(folder.file("cut.mdt"));
    std::ofstream(folder.file("cut.mdt"), std::ios::binary | std::ios::trunc)
        << text.substr(0, text.size() * 4 / 10);
}

// The sentence the core gives for the fault of `project` (run in `folder`).
std::string faultSentence(const TempFolder& folder, const std::string& project) {
    RecordingHost host;
    ImageDocument doc(host);
    NoOpenWindow window(doc);
    const auto fault = readProject(doc, window, folder.file(project));
    if (!fault) return "(no fault)";
    ProjectFault named = *fault;
    // The fault names the file as the command line does, without the folder, so the sentences
    // match exactly.
    named.file = project; // as the command line names it
    return describeProjectFault(named);
}

} // namespace

TEST(CliProjectFaults, AnIncompleteProjectFailsUnlessAllowedAndIsAlwaysReported) {
    TempFolder folder;
    writeSpotProjects(folder);
    const std::string sentence = faultSentence(folder, "cut.mdt");
    // 100 x 50 gives 5000 values, and the first missing one is at column 36, row 5, so 3195 are 0.
    ASSERT_EQ(sentence, "cut.mdt: no number at layer 0, column 36, row 5 (the file ends early or "
                        "holds text there); 3195 of 5000 values were not read and are 0");
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"measure", "cut.mdt", "--at", "10,25"},
          std::vector<std::string>{"line", "cut.mdt", "--y", "25"}}) {
        const CliRun refused = runCli(folder, command);
        EXPECT_EQ(refused.exitCode, 1) << command[0];
        EXPECT_EQ(refused.err,
                  "fringel-cli: " + sentence + "; --allow-incomplete uses the project anyway\n");

        std::vector<std::string> allowed = command;
        allowed.push_back("--allow-incomplete");
        const CliRun run = runCli(folder, allowed);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The warning is the first stderr line. The command may print more after it.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
                  "fringel-cli: warning: " + sentence + "\n");

        // A whole project gives no warning.
        std::vector<std::string> whole = command;
        whole[1] = "p.mdt";
        const CliRun good = runCli(folder, whole);
        EXPECT_EQ(good.exitCode, 0) << good.err;
        EXPECT_EQ(good.err.find("warning"), std::string::npos) << good.err;
    }
    // The spot lies in the part that was read: the same result as on the whole project.
    EXPECT_EQ(runCli(folder, {"measure", "cut.mdt", "--at", "10,25", "--allow-incomplete"}).out,
              runCli(folder, {"measure", "p.mdt", "--at", "10,25"}).out);
}

// A value written "+-5.1" once read as -5.1, and measure gave another energy without a word.
TEST(CliProjectFaults, ANumberWithTwoSignsIsAFaultOfTheFile) {
    TempFolder folder;
    writeSpotProjects(folder);
    std::string text = readFileBytes(folder.file("p.mdt"));
    // The second value of column 0 of layer 0 (its line follows the layer's number).
    text.insert(text.find(',', text.find("\n0\n") + 3) + 1, "+-");
    std::ofstream(folder.file("signs.mdt"), std::ios::binary) << text;
    std::filesystem::copy_file(folder.file("p_0.bmp"), folder.file("signs_0.bmp"));
    const CliRun run = runCli(folder, {"measure", "signs.mdt", "--at", "10,25"});
    EXPECT_EQ(run.exitCode, 1);
    // rfind with position 0 returns 0 only when the text begins with the sentence.
    EXPECT_EQ(run.err.rfind("fringel-cli: signs.mdt: no number at layer 0, column 0, row 1", 0), 0u)
        << run.err;
}

TEST(CliInfo, HeadersTheReaderRefusesExitWithOne) {
    TempFolder folder;
    // The three headers declare the largest int sizes, 100000 x 100000 with 1000 channels, and
    // 8000 x 8000 with 16 layers.
    std::ofstream(folder.file("huge.mdt"), std::ios::binary)
        << "1\n2147483647,2147483647,2,2\n0\n1,2,\n";
    std::ofstream(folder.file("wide.mdt"), std::ios::binary) << "1\n1,1000,100000,100000\n0\n1,\n";
    std::ofstream(folder.file("roomless.mdt"), std::ios::binary) << "1\n16,1,8000,8000\n0\n1,2,\n";
    for (const char* file : {"huge.mdt", "wide.mdt", "roomless.mdt"}) {
        const CliRun run = runCli(folder, {"info", file});
        EXPECT_EQ(run.exitCode, 1) << file;
        EXPECT_EQ(run.out, "") << file;
        EXPECT_NE(run.err.find("\"" + std::string(file) + "\": the header declares"),
                  std::string::npos)
            << run.err;
        // The reader refuses the same files with the same reason.
        const CliRun measure = runCli(folder, {"measure", file, "--at", "1,1"});
        EXPECT_EQ(measure.exitCode, 1) << file;
        // measure's stderr equals info's, so both commands refuse these headers with the same
        // sentence.
        EXPECT_EQ(measure.err, run.err);
    }
}

TEST(CliLine, WritesTheProfileOfTheWindowsCommand) {
    TempFolder folder;
    const std::vector<std::string> files = writeSeries(folder, 3, 30, 50);
    std::vector<std::string> args{"connect", "-o", "p"};
    args.insert(args.end(), files.begin(), files.end());
    ASSERT_EQ(runCli(folder, args).exitCode, 0);
    const CliRun run = runCli(folder, {"line", "p.mdt", "--y", "25", "-o", "profile.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    RecordingHost host;
    ImageDocument doc(host);
    NoOpenWindow window(doc);
    openFiles(doc, window, {folder.file("p.mdt")}, FileKind::Project, folder.file("p.mdt"));
    // The core writes the profile of row 25 of layer 0, and the command line's file must equal it.
    writeHorizontalLineTo(host, doc, 0, 25, folder.file("expected.txt"));
    EXPECT_EQ(readFileBytes(folder.file("profile.txt")),
              readFileBytes(folder.file("expected.txt")));
    EXPECT_EQ(runCli(folder, {"line", "p.mdt", "--y", "25"}).exitCode, 0);
    // Without -o the profile goes to line.txt in the working folder.
    EXPECT_TRUE(std::filesystem::exists(folder.file("line.txt")));

    const CliRun edge = runCli(folder, {"line", "p.mdt", "--y", "35"});
    EXPECT_EQ(edge.exitCode, 2);
    EXPECT_NE(edge.err.find("--y"), std::string::npos) << edge.err;
    // Layer 1 does not exist, which is a failure of the work with exit 1. A missing --y is a usage
    // error with exit 2.
    EXPECT_EQ(runCli(folder, {"line", "p.mdt", "--y", "25", "--layer", "1"}).exitCode, 1);
    EXPECT_EQ(runCli(folder, {"line", "p.mdt"}).exitCode, 2);
}

namespace {

// A one-channel 32-bit float TIFF as rows of floats.
std::vector<float> readFloatTiff(const std::string& path, std::uint32_t& w, std::uint32_t& h) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    // EXPECT rather than ASSERT, because ASSERT cannot return a value from this function. The
    // empty vector then fails the callers' size checks.
    EXPECT_NE(t, nullptr) << path;
    if (!t) return {};
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    // std::size_t{w} widens the width before the product, so w * h is computed in size_t.
    std::vector<float> values(std::size_t{w} * h);
    for (std::uint32_t y = 0; y < h; ++y)
        TIFFReadScanline(t, values.data() + std::size_t{y} * w, y, 0);
    TIFFClose(t);
    return values;
}

} // namespace

// Connecting a synthetic series gives back its radiance L. Each exposure holds
// v = L t + d with t = 1 / F and a rounding error |d| <= 0.5, so the merged
// E = sum(F v^2) / sum(v) differs from L by (L sum(d) + sum(d^2 F)) / sum(v): at most
// (0.5 m L + 0.25 sum F) / sum(v) over the m samples in the band. The test holds every
// pixel to that bound (plus float rounding) and checks that pixels without a sample in the
// band stay 0.
TEST(CliSynth, ConnectingTheSeriesRecoversTheTruth) {
    TempFolder folder;
    const CliRun synth =
        runCli(folder, {"synth", "-o", "s", "--size", "96x64", "--exposures", "5"});
    ASSERT_EQ(synth.exitCode, 0) << synth.err;
    std::vector<std::string> args{"connect", "-o", "p", "--float-tiff", "p.tif"};
    // synth names its exposures exp_00 to exp_04 in the folder s.
    for (int i = 0; i < 5; ++i)
        args.push_back("s/exp_0" + std::to_string(i) + ".bmp");
    const CliRun connect = runCli(folder, args);
    ASSERT_EQ(connect.exitCode, 0) << connect.err;

    std::uint32_t w = 0, h = 0, w2 = 0, h2 = 0;
    const std::vector<float> truth = readFloatTiff(folder.file("s/truth.tif"), w, h);
    const std::vector<float> merged = readFloatTiff(folder.file("p.tif"), w2, h2);
    ASSERT_EQ(w, 96u);
    ASSERT_EQ(h, 64u);
    ASSERT_EQ(w2, w);
    ASSERT_EQ(h2, h);
    std::vector<Bitmap> exposures;
    for (int i = 0; i < 5; ++i)
        exposures.push_back(readBmp(folder.file("s/exp_0" + std::to_string(i) + ".bmp")));
    // The factors F of the header's comment. t = 1 / F gives 30, 15, 8, 4 and 2 s for the five
    // exposures.
    const float factors[] = {1.0f / 30, 1.0f / 15, 0.125f, 0.25f, 0.5f};
    int compared = 0;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const double l = truth[y * w + x];
            const double e = merged[y * w + x];
            double sumV = 0, sumF = 0;
            int m = 0;
            for (int i = 0; i < 5; ++i) {
                // The green byte, at offset 1 of the three bytes of pixel x.
                const int v =
                    exposures[static_cast<std::size_t>(i)].row(static_cast<int>(y))[3 * x + 1];
                // Only samples from 1 to 190 count, as in the merge's band.
                if (v >= 1 && v <= 190) {
                    ++m;
                    sumV += v;
                    sumF += factors[i];
                }
            }
            if (m == 0) {
                EXPECT_EQ(e, 0.0) << x << "," << y;
                continue;
            }
            // The bound from the header's comment plus 1e-5 L for float rounding. For m = 2, L =
            // 10, sum F = 0,1 and sum v = 100, it is (10 + 0,025) / 100 + 0,0001, about 0,1003.
            const double bound = (0.5 * m * l + 0.25 * sumF) / sumV + 1e-5 * l;
            ASSERT_NEAR(e, l, bound) << x << "," << y;
            ++compared;
        }
    // More than half of the pixels had a sample in the band, so the bound was checked over most of
    // the picture.
    EXPECT_GT(compared, static_cast<int>(w * h) / 2);
}

TEST(CliSynth, BadUsageExitsWithTwo) {
    TempFolder folder;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"synth"},
          {"synth", "-o", "s", "--size", "10"},
          {"synth", "-o", "s", "--format", "gif"},
          {"synth", "-o", "s", "--exposures", "5", "--time-index", "16"}}) {
        const CliRun run = runCli(folder, args);
        EXPECT_EQ(run.exitCode, 2) << args.back();
        // Each usage error begins with the program's "fringel-cli: " prefix.
        EXPECT_EQ(run.err.rfind("fringel-cli: ", 0), 0u) << run.err;
    }
}
