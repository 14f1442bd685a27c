// A project is saved as one unit: whatever fails between the renames of a save, and whatever a
// killed save leaves behind, a reader finds the earlier project or the new one whole.
#include "base/errors.h"
#include "core/bmp_fixtures.h"
#include "core/recording_host.h"
#include "image/bmp_codec.h"
#include "io/project.h"
#include "io/project_save.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

using namespace fringel;
using fringel::test::readFileBytes;
using fringel::test::RecordingHost;
using fringel::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// Every name in a folder with its bytes ("<folder>" for a folder).
using Contents = std::map<std::string, std::string>;

Contents contents(const TempFolder& folder) {
    Contents out;
    for (const auto& e : fs::directory_iterator(folder.file("")))
        out[e.path().filename().string()] =
            e.is_directory() ? "<folder>" : readFileBytes(e.path().string());
    return out;
}

void copyFiles(const TempFolder& from, const TempFolder& to) {
    for (const auto& e : fs::directory_iterator(from.file("")))
        fs::copy_file(e.path(), to.file(e.path().filename().string()));
}

// A document of `layers` layers of 6 x 4 whose values and bitmaps depend on `shade`.
void makeProject(ImageDocument& doc, int layers, int shade) {
    doc.resizePlanes(layers, 1, 6, 4);
    doc.sizeLayerBitmaps(layers);
    for (int l = 0; l < layers; ++l) {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                doc.plane(l, 0).at(x, y) = static_cast<float>(shade * 100 + l * 10 + x + y);
        doc.bitmaps()[l]->reset(6, 4, PixelFormat::Bgr24);
        doc.bitmaps()[l]->row(1)[2] = static_cast<std::uint8_t>(shade * 10 + l);
    }
}

fs::filesystem_error injectedFault(const fs::path& from, const fs::path& to) {
    return fs::filesystem_error("injected fault", from, to,
                                std::make_error_code(std::errc::io_error));
}

// The renames of a three-layer save over a two-layer project: two bitmaps moved aside, three
// put in place, the project file last.
constexpr int kRenames = 6;

} // namespace

TEST(ProjectSave, AFolderNamedLikeTheProjectFileKeepsTheEarlierBitmaps) {
    TempFolder folder;
    RecordingHost host;
    ImageDocument doc(host);
    makeProject(doc, 2, 1);
    fs::create_directory(folder.file("p.mdt"));
    writeBmp(Bitmap(3, 3), folder.file("p_0.bmp"));
    const Contents before = contents(folder);
    try {
        writeProject(host, doc, folder.file("p"));
        FAIL() << "the project file was put in place of a folder";
    } catch (const FileError& e) {
        EXPECT_EQ(e.fileName(), folder.file("p.mdt"));
    }
    EXPECT_EQ(contents(folder), before);
}

TEST(ProjectSave, AFailureAtAnyRenameRestoresTheEarlierProject) {
    RecordingHost host;
    ImageDocument earlier(host);
    makeProject(earlier, 2, 1);
    ImageDocument next(host);
    makeProject(next, 3, 2);
    TempFolder reference;
    writeProject(host, next, reference.file("p"));

    for (int failAt = 0; failAt <= kRenames; ++failAt) {
        TempFolder folder;
        const std::string name = folder.file("p");
        writeProject(host, earlier, name);
        const Contents before = contents(folder);
        int calls = 0;
        ProjectSave save(name, [&](const fs::path& from, const fs::path& to) {
            if (calls++ == failAt) throw injectedFault(from, to);
            fs::rename(from, to);
        });
        writeProjectFiles(host, next, save);
        if (failAt < kRenames) {
            EXPECT_THROW(save.commit(), FileError) << failAt;
            EXPECT_EQ(contents(folder), before) << "failure at rename " << failAt;
        } else {
            save.commit();
            EXPECT_EQ(calls, kRenames);
            EXPECT_EQ(contents(folder), contents(reference));
        }
    }
}

TEST(ProjectSave, TheNextSaveTidiesUpAfterAKilledSave) {
    RecordingHost host;
    ImageDocument earlier(host);
    makeProject(earlier, 2, 1);
    ImageDocument killed(host);
    makeProject(killed, 3, 2);
    ImageDocument next(host);
    makeProject(next, 3, 3);
    TempFolder earlierFolder, killedFolder, nextFolder;
    writeProject(host, earlier, earlierFolder.file("p"));
    writeProject(host, killed, killedFolder.file("p"));
    writeProject(host, next, nextFolder.file("p"));
    // Names of other saves, which this project's saves leave alone.
    const std::vector<std::string> others = {"q.mdt.project-tmp-0000ABCD",
                                             "p_1_0.bmp.project-old-0000ABCD",
                                             "p_0.bmp.tmp-0000ABCD", "p.mdt.project-tmp-XYZ"};

    // Killed before rename k, or (k = kRenames) after the last rename, before the backups of
    // the earlier bitmaps were removed.
    for (int killAt = 0; killAt <= kRenames; ++killAt) {
        TempFolder folder;
        const std::string name = folder.file("p");
        writeProject(host, earlier, name);
        TempFolder state; // the folder as the kill left it
        {
            int calls = 0;
            ProjectSave save(name, [&](const fs::path& from, const fs::path& to) {
                const int call = calls++;
                if (call == kRenames - 1 && killAt == kRenames) fs::rename(from, to);
                if (call == std::min(killAt, kRenames - 1)) {
                    copyFiles(folder, state);
                    throw injectedFault(from, to);
                }
                fs::rename(from, to);
            });
            writeProjectFiles(host, killed, save);
            EXPECT_THROW(save.commit(), FileError);
        }
        for (const std::string& other : others)
            std::ofstream(state.file(other)) << "other";

        // A next save that fails at once still finds the project the kill left whole: the
        // earlier one, or the killed save's once its project file was in place.
        Contents whole = contents(killAt == kRenames ? killedFolder : earlierFolder);
        // (A bitmap beyond the earlier project's layers, once in place, goes too: its empty
        // backup says there was none.)
        for (const std::string& other : others)
            whole[other] = "other";
        {
            ProjectSave save(state.file("p"), [](const fs::path& from, const fs::path& to) {
                throw injectedFault(from, to);
            });
            writeProjectFiles(host, next, save);
            EXPECT_THROW(save.commit(), FileError);
        }
        EXPECT_EQ(contents(state), whole) << "killed at rename " << killAt;

        writeProject(host, next, state.file("p"));
        Contents saved = contents(nextFolder);
        for (const std::string& other : others)
            saved[other] = "other";
        EXPECT_EQ(contents(state), saved) << "killed at rename " << killAt;
    }
}

namespace {

// Gives layer 0 of the document the sigma, count and flags of a merge, so its save writes a
// planes file beside the project.
void addPixelErrors(ImageDocument& doc, int shade) {
    Plane sigma(6, 4), count(6, 4), flags(6, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            sigma.at(x, y) = static_cast<float>(shade + 0.25 * x);
            count.at(x, y) = 3;
        }
    MergeFacts facts;
    facts.times = {1, 0.5};
    facts.fittedTimes = {1, 0.5};
    facts.saturation = 255;
    facts.gain = 1;
    facts.readNoise = 1;
    facts.packing = "8bit";
    doc.setPixelErrors(0, std::make_shared<const PixelErrors>(PixelErrors{
                              std::move(sigma), std::move(count), std::move(flags), facts}));
}

// What a reader finds of the project `name`: every layer's values and bitmap bytes, and the
// first sigma of layer 0 when it has one.
std::string projectAsRead(const std::string& name, std::vector<std::string>* log = nullptr) {
    RecordingHost host;
    ImageDocument doc(host);
    NoOpenWindow window(doc);
    const auto fault = readProject(doc, window, name + ".mdt");
    if (log) *log = host.logLines;
    std::string out = fault ? "fault: " + describeProjectFault(*fault) + "\n" : "";
    for (std::int64_t l = 0; l < doc.planes().length(); ++l) {
        out += "layer " + std::to_string(l) + ":";
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                out += " " + std::to_string(doc.plane(l, 0).at(x, y));
        out += " bitmap " + std::to_string(doc.bitmaps()[l]->row(1)[2]);
        if (const PixelErrors* e = doc.pixelErrorsOf(l))
            out += " sigma " + std::to_string(e->sigma.at(1, 0));
        out += "\n";
    }
    return out;
}

bool holdsLeftovers(const TempFolder& folder) {
    for (const auto& e : fs::directory_iterator(folder.file("")))
        if (e.path().filename().string().find(".project-") != std::string::npos) return true;
    return false;
}

} // namespace

// A save killed at each of its renames, or after the last one: the reader finds the earlier
// project or the new one whole (values, bitmaps and the merge's planes), says which, and
// leaves no name of the killed save behind.
TEST(ProjectSave, AReaderFindsAProjectKilledAtAnyRenameWhole) {
    for (const bool merged : {false, true}) {
        SCOPED_TRACE(merged ? "with a merged layer" : "without planes files");
        RecordingHost host;
        ImageDocument earlier(host), next(host);
        makeProject(earlier, 2, 1);
        makeProject(next, 3, 2);
        if (merged) {
            addPixelErrors(earlier, 1);
            addPixelErrors(next, 2);
        }
        TempFolder earlierFolder, nextFolder;
        writeProject(host, earlier, earlierFolder.file("p"));
        writeProject(host, next, nextFolder.file("p"));
        const std::string earlierRead = projectAsRead(earlierFolder.file("p"));
        const std::string nextRead = projectAsRead(nextFolder.file("p"));
        ASSERT_NE(earlierRead, nextRead);
        if (merged) {
            ASSERT_NE(nextRead.find("sigma 2.25"), std::string::npos) << nextRead;
        }

        int renames = 0;
        for (int killAt = 0;; ++killAt) {
            SCOPED_TRACE("killed at rename " + std::to_string(killAt));
            TempFolder folder, state;
            const std::string name = folder.file("p");
            writeProject(host, earlier, name);
            bool killed = false;
            int calls = 0;
            {
                ProjectSave save(name, [&](const fs::path& from, const fs::path& to) {
                    if (calls++ == killAt) {
                        copyFiles(folder, state); // the folder as a kill here leaves it
                        killed = true;
                        throw injectedFault(from, to);
                    }
                    fs::rename(from, to);
                });
                writeProjectFiles(host, next, save);
                try {
                    save.commit();
                } catch (const FileError&) {
                    EXPECT_TRUE(killed);
                }
            }
            if (!killed) {
                // No rename left to kill at: the kill comes after the last one, before the
                // earlier files kept aside are removed.
                renames = calls;
                TempFolder last;
                writeProject(host, earlier, last.file("p"));
                int n = 0;
                ProjectSave save(last.file("p"), [&](const fs::path& from, const fs::path& to) {
                    fs::rename(from, to);
                    if (++n == renames) copyFiles(last, state);
                });
                writeProjectFiles(host, next, save);
                save.commit();
            }
            ASSERT_TRUE(holdsLeftovers(state));
            std::vector<std::string> log;
            const std::string read = projectAsRead(state.file("p"), &log);
            const bool isNext = !killed;
            EXPECT_EQ(read, isNext ? nextRead : earlierRead);
            const std::string said = std::string("An interrupted save of p.mdt was ") +
                                     (isNext ? "finished: the new project stays"
                                             : "rolled back: the earlier project stays");
            EXPECT_EQ(log.front().rfind(said, 0), 0u) << log.front();
            EXPECT_FALSE(holdsLeftovers(state));
            EXPECT_EQ(projectAsRead(state.file("p")), read); // and it stays so
            if (!killed) break;
        }
        EXPECT_GE(renames, merged ? 7 : 6);
    }
}

// A save of another project in the folder waits for the one under way (kProjectLockWait), and
// is refused with a sentence when that one does not end.
TEST(ProjectSave, OneSaveOfAFolderAtATime) {
    TempFolder folder;
    RecordingHost host;
    ImageDocument doc(host);
    makeProject(doc, 1, 1);
    ProjectSave first(folder.file("p"));
    try {
        ProjectSave second(folder.file("q"));
        FAIL() << "two saves at once";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("another save in its folder is under way"),
                  std::string::npos)
            << e.what();
    }
    writeProjectFiles(host, doc, first);
    first.commit();
}
