/*
 * Checks the camera-raw conversion, which runs dcraw with "-c" and the file name, pipes its output
 * into ppmtobmp, and writes the result to temp.bmp in a given folder. StubConverters points PATH
 * at a folder of shell scripts playing both tools and restores PATH when it is destroyed, so each
 * case builds it before converting and lets it go out of scope afterwards. The cases require that
 * any file name reaches the decoder as exactly one argument, that each kind of failure is logged
 * and leaves an older temp.bmp and no partial files behind, and that opening several raw files
 * converts only the first.
 */
#include "core/bmp_fixtures.h"
#include "core/recording_host.h"
#include "io/camera_raw.h"
#include "io/open_series.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace fringel;
using fringel::test::readFileBytes;
using fringel::test::RecordingHost;
using fringel::test::TempFolder;

namespace {

// Stand-ins for the two converters on a PATH of their own, for the life of the test (the
// scripts name the tools they use by their full path, since the PATH holds only them).
class StubConverters {
public:
    // PATH is overwritten to hold only the scripts' folder, so a tool with no script cannot be
    // found at all. The previous value is kept for the destructor; if PATH was unset, it comes
    // back as an empty string rather than unset.
    explicit StubConverters(const TempFolder& folder) : bin_(folder.file("bin")) {
        std::filesystem::create_directories(bin_);
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", bin_.c_str(), 1);
    }
    ~StubConverters() { setenv("PATH", oldPath_.c_str(), 1); }

    // Each script is "#!/bin/sh" plus the body, made executable with mode 0755 so the PATH lookup
    // can run it.
    void script(const std::string& name, const std::string& body) const {
        const std::string path = bin_ + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        chmod(path.c_str(), 0755);
    }
    // A decoder that records its arguments (one per line) and writes a tiny pixmap.
    void goodDecoder(const std::string& record) const {
        // Prints each argument on its own line into `record`, which the cases compare with "-c\n"
        // plus the file name, then writes a 1 x 1 P6 pixmap to standard output.
        script("dcraw", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record +
                            "'\nprintf 'P6\\n1 1\\n255\\n\\001\\002\\003'\n");
    }
    // A converter that checks its input and writes a "BM" file.
    void goodConverter() const {
        // Whatever the grep finds, the final printf always runs, so the file written to temp.bmp
        // is "BMfake", the content the first case expects.
        script(
            "ppmtobmp",
            "/usr/bin/head -c 2 | /usr/bin/grep -q P6 && /usr/bin/cat >/dev/null; printf BMfake\n");
    }

private:
    std::string bin_;
    std::string oldPath_;
};

// Runs the conversion with `folder` as the place of temp.bmp.
std::optional<Refusal> convert(RecordingHost& host, const TempFolder& folder,
                               const std::string& raw) {
    // folder.file("") yields the folder itself, which becomes the place where temp.bmp is written.
    return convertCameraRaw(host, raw, folder.file(""));
}

// Files beside temp.bmp that a conversion made on the way: none may be left.
int partialPictures(const TempFolder& folder) {
    int count = 0;
    // Each entry adds 1 when its name starts with "temp.bmp." and 0 otherwise.
    for (const auto& e : std::filesystem::directory_iterator(folder.file("")))
        count += e.path().filename().string().starts_with("temp.bmp.");
    return count;
}

} // namespace

// The name holds a semicolon, a "touch" command, $(id), backticks and quotes. If any shell read it
// as code, the decoder would receive extra arguments or the file "pwned" would appear, and the
// checks below would fail.
TEST(CameraRaw, AnyFileNameReachesTheDecoderAsOneArgumentAndNothingElseRuns) {
    TempFolder folder;
    StubConverters stubs(folder);
    stubs.goodDecoder(folder.file("args.txt"));
    stubs.goodConverter();
    const std::string raw =
        folder.file("shot 01; touch " + folder.file("pwned") + " $(id) `id` 'q'.cr2");
    RecordingHost host;
    // An empty optional means nothing was refused and the conversion went through.
    EXPECT_FALSE(convert(host, folder, raw).has_value()); // converted: nothing refused
    EXPECT_EQ(host.logLines,
              std::vector<std::string>{"dcraw -c " + raw + " | ppmtobmp > temp.bmp"});
    EXPECT_EQ(readFileBytes(folder.file("args.txt")), "-c\n" + raw + "\n");
    EXPECT_EQ(readFileBytes(folder.file("temp.bmp")), "BMfake");
    EXPECT_FALSE(std::filesystem::exists(folder.file("pwned")));
    EXPECT_EQ(partialPictures(folder), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.file("temp.bmp.log")));
}

TEST(CameraRaw, FailuresAreLoggedAndAnOlderTempBmpStays) {
    struct Case {
        const char* decoder;   // script body, or nullptr for no decoder at all
        const char* converter; // likewise
        const char* logged;
    };
    // A null body means no script is written for that tool, so starting it fails. Together the
    // rows cover both tools missing, each tool exiting non-zero, and a converter that copies the
    // pixmap instead of writing a picture.
    const Case cases[] = {
        {nullptr, "/usr/bin/cat\n", "dcraw cannot be started"},
        {"printf 'P6\\n1 1\\n255\\nabc'\n", nullptr, "ppmtobmp cannot be started"},
        {"echo 'Cannot decode file shot.cr2' >&2; exit 1\n", "/usr/bin/cat >/dev/null; printf BM\n",
         "dcraw ended with exit status 1: Cannot decode file shot.cr2"},
        {"printf 'P6\\n1 1\\n255\\nabc'\n", "/usr/bin/cat >/dev/null; exit 3\n",
         "ppmtobmp ended with exit status 3"},
        {"printf 'P6\\n1 1\\n255\\nabc'\n", "/usr/bin/cat\n", "ppmtobmp wrote no BMP picture"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        StubConverters stubs(folder);
        if (c.decoder) stubs.script("dcraw", c.decoder);
        if (c.converter) stubs.script("ppmtobmp", c.converter);
        // This file is written before the conversion and must read "older" afterwards, so a failed
        // conversion leaves the previous temp.bmp untouched.
        std::ofstream(folder.file("temp.bmp")) << "older";
        RecordingHost host;
        const std::optional<Refusal> refusal = convert(host, folder, folder.file("shot.cr2"));
        ASSERT_TRUE(refusal) << c.logged;
        EXPECT_TRUE(refusal->logged);
        // Each failure yields exactly two log lines, and the second is the refusal's own message.
        ASSERT_EQ(host.logLines.size(), 2u);
        EXPECT_EQ(host.logLines[1], refusal->message);
        EXPECT_NE(host.logLines[1].find(c.logged), std::string::npos) << host.logLines[1];
        EXPECT_EQ(readFileBytes(folder.file("temp.bmp")), "older");
        EXPECT_EQ(partialPictures(folder), 0);
    }
}

TEST(CameraRaw, TheOpenEntryConvertsOnlyTheFirstFileAndLeavesAnEmptyDocument) {
    TempFolder folder;
    StubConverters stubs(folder);
    stubs.goodDecoder(folder.file("args.txt"));
    stubs.goodConverter();
    // The working directory is moved into the folder for openFiles and restored right after it. No
    // ASSERT lies between the two calls, so the restore always runs.
    const auto start = std::filesystem::current_path();
    std::filesystem::current_path(folder.file(""));
    RecordingHost host;
    ImageDocument doc(host);
    NoOpenWindow window(doc);
    openFiles(doc, window, {folder.file("a.cr2"), folder.file("b.cr2")}, FileKind::CameraRaw,
              folder.file("a.cr2"));
    std::filesystem::current_path(start);
    // Only a.cr2 reached the decoder; b.cr2 was never converted, and the document stays unloaded
    // with no planes or buffer bitmaps.
    EXPECT_EQ(readFileBytes(folder.file("args.txt")), "-c\n" + folder.file("a.cr2") + "\n");
    EXPECT_TRUE(std::filesystem::exists(folder.file("temp.bmp")));
    EXPECT_EQ(doc.planes().length(), 0);
    EXPECT_EQ(doc.bufferBitmaps().length(), 0);
    EXPECT_FALSE(doc.loaded());
}
