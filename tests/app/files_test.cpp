/*
 * Checks the main window's file handling from open to close. It covers the save dialog's entry,
 * saving and reopening projects, damaged and half-saved projects, and the names given to bitmaps,
 * projects and TIFF exports. It also covers adding images as a layer, how failures are reported,
 * the sample offered on an empty start, failed opens, and the question asked before unsaved work
 * is closed. FilesTest writes series into its own temporary directory, and connectedDocument gives
 * a document holding one connected layer, the state most tests start from. Dialogs are answered by
 * zero-delay timers that run inside the modal dialog's loop, and questions through the fixture's
 * saveAnswer and askedToSave.
 */
#include "app/main_window_fixture.h"
#include "app/series_fixture.h"
#include "file_names_ui.h"
#include "image/bmp_codec.h"
#include "io/open_series.h"
#include "io/save_document.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

class FilesTest : public MainWindowTest {
protected:
    // Opens and connects a series, leaving one layer in a new document.
    DocumentWindow* connectedDocument() {
        const QStringList files = writeSeries(dir, 2);
        DocumentWindow* child = window->openInNewDocument(files, fringel::FileKind::Bmp, files[0]);
        // The click connects the two exposures, which leaves one layer and turns saving on.
        find<QPushButton>("BitBtn2")->click();
        return child;
    }
    QTemporaryDir dir;
};

TEST_F(FilesTest, SaveOffersTheProjectEntryAndSavedProjectsOpenAgain) {
    DocumentWindow* child = connectedDocument();
    QString offered;
    // This timer runs inside the modal save dialog that the trigger below opens. It records the
    // offered entry and then cancels.
    QTimer::singleShot(0, [&] {
        auto* dialog = window->findChild<QFileDialog*>("SaveDialog");
        ASSERT_NE(dialog, nullptr);
        offered = dialog->selectedNameFilter();
        dialog->reject();
    });
    find<QAction>("ToolButton2Action")->trigger();
    EXPECT_EQ(offered, "Data *.mdt (*.mdt)");
    EXPECT_FALSE(logLines().contains("Saving done...")); // cancelled: nothing was saved

    // A bare name gets the project's .mdt suffix.
    window->saveActiveDocument(dir.filePath("p"), fringel::FileKind::Project);
    EXPECT_TRUE(QFile::exists(dir.filePath("p.mdt")));
    DocumentWindow* reopened = window->openInNewDocument(
        {dir.filePath("p.mdt")}, fringel::FileKind::Project, dir.filePath("p.mdt"));
    EXPECT_EQ(reopened->document().planes().length(), 1);
    // The reopened project holds the same value at (3, 4) as the layer that was saved.
    EXPECT_EQ(reopened->document().plane(0, 0).at(3, 4), child->document().plane(0, 0).at(3, 4));
    EXPECT_EQ(find<QTabWidget>("PC1")->currentIndex(), 0); // "Energy Calc."
    EXPECT_TRUE(find<QAction>("ToolButton2Action")->isEnabled());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(FilesTest, AnIncompleteProjectOpensWithItsFaultInTheLogAndAMessageBox) {
    // One layer of 2 x 3 values whose file ends after the fourth.
    const QString path = dir.filePath("p.mdt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1\n1,1,2,3\n0\n1,2.5,7,\n4,");
    file.close();
    // The project's bitmap is written beside it as p_0.bmp; the last case of
    // AFailedOpenLeavesNoWindowAndTheActiveDocumentAsItWas shows an open refused without it.
    fringel::writeBmp(fringel::Bitmap(2, 3, fringel::PixelFormat::Bgr24),
                      dir.filePath("p_0.bmp").toStdString());

    DocumentWindow* child = window->openInNewDocument({path}, fringel::FileKind::Project, path);
    const QString sentence = path +
                             ": no number at layer 0, column 1, row 1 (the file ends early or "
                             "holds text there); 2 of 6 values were not read and are 0";
    // The fault is shown once as a message and also written to the log.
    EXPECT_EQ(messages, QStringList{sentence});
    EXPECT_TRUE(logLines().contains(sentence)) << logLines().join('|').toStdString();
    // The values read are kept and the project opens for measuring.
    EXPECT_EQ(child->document().plane(0, 0).at(0, 1), 2.5f);
    EXPECT_EQ(child->document().plane(0, 0).at(1, 0), 4.0f);
    EXPECT_EQ(find<QTabWidget>("PC1")->currentIndex(), 0);
}

// A save killed between the two renames of its bitmap: the old project file, its bitmap kept
// aside, the new files under temporary names. The window opens the earlier project whole and
// says in its log what it put right.
TEST_F(FilesTest, AProjectAKilledSaveLeftOpensAsTheEarlierOne) {
    DocumentWindow* child = connectedDocument();
    window->saveActiveDocument(dir.filePath("p"), fringel::FileKind::Project);
    // The value saved first, which the reopened project has to show.
    const float earlier = child->document().plane(0, 0).at(3, 4);
    // The old bitmap is moved aside and two files are written under temporary names, as a save
    // stopped between its renames leaves them.
    ASSERT_TRUE(
        QFile::rename(dir.filePath("p_0.bmp"), dir.filePath("p_0.bmp.project-old-0000ABCD")));
    for (const char* name : {"p_0.bmp.project-tmp-0000ABCD", "p.mdt.project-tmp-0000ABCD"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the killed save's");
    }
    const QString path = dir.filePath("p.mdt");
    DocumentWindow* reopened = window->openInNewDocument({path}, fringel::FileKind::Project, path);
    ASSERT_NE(reopened, nullptr) << messages.join('|').toStdString();
    EXPECT_EQ(reopened->document().plane(0, 0).at(3, 4), earlier);
    EXPECT_TRUE(logLines().contains("An interrupted save of p.mdt was rolled back: the earlier "
                                    "project stays, with p_0.bmp as it was"))
        << logLines().join('|').toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    // No file with ".project-" in its name is left after the open.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.project-*"}, QDir::Files), QStringList{});
}

TEST_F(FilesTest, SaveActiveBmpAppendsTheExtensionOnce) {
    DocumentWindow* child = connectedDocument();
    struct Case {
        const char* typed;
        const char* written;
    };
    // Another suffix such as .png is kept and .bmp is added after it. An existing .bmp, in either
    // case, is not doubled, and "upper.BMP" is expected to be written as "upper.bmp".
    for (const Case c : {Case{"shot.png", "shot.png.bmp"}, Case{"plain", "plain.bmp"},
                         Case{"named.bmp", "named.bmp"}, Case{"upper.BMP", "upper.bmp"}}) {
        window->saveActivePicture(dir.filePath(c.typed));
        EXPECT_EQ(fringel::readBmp(dir.filePath(c.written).toStdString()),
                  *child->document().bitmaps()[0])
            << c.typed;
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("named.bmp.bmp")));
}

TEST_F(FilesTest, SaveGivesTheProjectOneExtension) {
    connectedDocument();
    // A name that already ends in .mdt is written as it stands.
    window->saveActiveDocument(dir.filePath("twice.mdt"), fringel::FileKind::Project);
    EXPECT_TRUE(QFile::exists(dir.filePath("twice.mdt")));
    EXPECT_FALSE(QFile::exists(dir.filePath("twice.mdt.mdt")));
    window->saveActiveDocument(dir.filePath("layer"), fringel::FileKind::Bmp);
    EXPECT_TRUE(QFile::exists(dir.filePath("layer.bmp")));
}

// withSuffix leaves a name ending in .tif, .TIF or .tiff unchanged, while withoutSuffix removes
// only the given suffix in any case, so ".tiff" stays. A dot in a directory name is not a suffix,
// a name that is only the suffix loses it, leaving "/d/", and an empty name stays empty.
TEST(FileNameRules, SuffixesAreAddedOrTakenOffOnlyWhereNeeded) {
    struct Case {
        QString name, suffix, added, taken;
    };
    const Case cases[] = {
        {"/d/layer2", "tif", "/d/layer2.tif", "/d/layer2"},
        {"/d/layer2.tiff", "tif", "/d/layer2.tiff", "/d/layer2.tiff"},
        {"/d/a.TIF", "tif", "/d/a.TIF", "/d/a"},
        {"/d.x/plain", "bmp", "/d.x/plain.bmp", "/d.x/plain"},
        {"/d/.bmp", "bmp", "/d/.bmp", "/d/"},
        {"", "bmp", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withSuffix(c.name, c.suffix), c.added) << c.name.toStdString();
        EXPECT_EQ(withoutSuffix(c.name, c.suffix), c.taken) << c.name.toStdString();
    }
}

TEST_F(FilesTest, ImagesAsLayerLoadsASeriesThatConnectsIntoTheNextLayer) {
    DocumentWindow* child = connectedDocument();
    QTemporaryDir more;
    const QStringList files = writeSeries(more, 3);
    // Adding three images to a connected document buffers them and turns connecting back on, on
    // tab 1. The next connect then adds a second layer.
    window->addImagesToActive(files, fringel::FileKind::Bmp);
    EXPECT_TRUE(find<QPushButton>("BitBtn2")->isEnabled()); // connecting is on again
    EXPECT_EQ(find<QTabWidget>("PC1")->currentIndex(), 1);
    EXPECT_EQ(find<QScrollBar>("SBimages")->maximum(), 2);
    find<QPushButton>("BitBtn2")->click();
    EXPECT_EQ(child->document().planes().length(), 2);

    // Camera raw files are refused as a layer with one message, and no layer is added.
    window->addImagesToActive(files, fringel::FileKind::CameraRaw);
    EXPECT_EQ(messages, QStringList{"A co to za rodzaj pliku ??"});
    EXPECT_EQ(child->document().planes().length(), 2);
}

TEST_F(FilesTest, ExportFloatTiffComesOnWithSavingAndWritesTheLayer) {
    EXPECT_FALSE(find<QAction>("ExportFloatTiff1")->isEnabled());
    connectedDocument();
    EXPECT_TRUE(find<QAction>("ExportFloatTiff1")->isEnabled());
    window->exportActiveLayer(dir.filePath("layer.tif"));
    QFile tiff(dir.filePath("layer.tif"));
    ASSERT_TRUE(tiff.open(QIODevice::ReadOnly));
    // The file starts with the little-endian TIFF signature.
    EXPECT_EQ(tiff.read(4), QByteArray("II*\0", 4)); // a little-endian TIFF
    EXPECT_EQ(logLines().last(), "Exported " + dir.filePath("layer.tif"));
    // A name without an extension gets ".tif", so that the file opens again as a picture.
    window->exportActiveLayer(dir.filePath("layer2"));
    EXPECT_TRUE(QFile::exists(dir.filePath("layer2.tif")));
    EXPECT_FALSE(QFile::exists(dir.filePath("layer2")));
    EXPECT_EQ(logLines().last(), "Exported " + dir.filePath("layer2.tif"));
}

TEST_F(FilesTest, AFailedSaveOrExportIsLoggedAndShownAndNotReportedAsDone) {
    connectedDocument();
    // A folder that does not exist, so every write fails. The trailing slash puts the names below
    // inside it.
    const QString missing = dir.filePath("missing/");
    window->runCommand(
        [&] { window->saveActiveDocument(missing + "p", fringel::FileKind::Project); });
    window->runCommand([&] { window->saveActiveDocument(missing + "b", fringel::FileKind::Bmp); });
    window->runCommand([&] { window->saveActivePicture(missing + "s"); });
    window->runCommand([&] { window->exportActiveLayer(missing + "l.tif"); });
    // Messages arrive in command order, and each one holds the full name with the suffix its
    // command added.
    const QStringList files = {"p.mdt", "b.bmp", "s.bmp", "l.tif"};
    ASSERT_EQ(messages.size(), files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        EXPECT_TRUE(messages[i].contains(missing + files[i])) << messages[i].toStdString();
        EXPECT_TRUE(logLines().contains(messages[i])) << messages[i].toStdString();
    }
    // A failed write never reports itself as done, either as a save or as an export.
    EXPECT_FALSE(logLines().contains("Saving done..."));
    EXPECT_FALSE(logLines().last().startsWith("Exported"));
}

// An empty start offers the sample: the hint's button opens it, and the hint comes back when
// the last window closes.
TEST_F(FilesTest, TheEmptyAreaOffersTheSampleSeriesReadyToConnect) {
    auto* hint = find<QWidget>("StartHint");
    // The hint is visible only while the area holds no document.
    EXPECT_TRUE(hint->isVisible());
    find<QPushButton>("OpenSampleButton")->click();
    EXPECT_FALSE(hint->isVisible());
    DocumentWindow* child = window->activeDocument();
    ASSERT_NE(child, nullptr);
    // The sample holds five exposures waiting to be connected.
    EXPECT_EQ(child->document().bufferBitmaps().length(), 5);
    find<QPushButton>("BitBtn2")->click();
    EXPECT_EQ(child->document().planes().length(), 1);
    closeDocument(child);
    EXPECT_TRUE(hint->isVisible());
}

// A failed open leaves no empty window behind: the document active before stays active with
// its controls, and the error is shown as always.
TEST_F(FilesTest, AFailedOpenLeavesNoWindowAndTheActiveDocumentAsItWas) {
    const QStringList series = writeSeries(dir, 3);
    DocumentWindow* before = window->openInNewDocument(series, fringel::FileKind::Bmp, "");
    ASSERT_NE(before, nullptr);
    const auto writeFile = [this](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.filePath(name);
    };
    struct Case {
        const char* name;
        QString file;
        fringel::FileKind kind;
        int messages; // the garbage project is refused by a log line only, as always
    };
    const Case cases[] = {
        {"fake bmp", writeFile("fake.bmp", "BM this is no picture at all"), fringel::FileKind::Bmp,
         1},
        {"garbage project", writeFile("garbage.mdt", "\x01\x02 no project \xff"),
         fringel::FileKind::Project, 0},
        {"project without its bitmap", writeFile("lonely.mdt", "1\n1,1,2,2\n0\n1,2\n3,4\n"),
         fringel::FileKind::Project, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        window->runCommand(
            [&] { EXPECT_EQ(window->openInNewDocument({c.file}, c.kind, c.file), nullptr); });
        // Windows from failed opens are deleted later. Flushing the deferred deletes first lets
        // documents() show that none remains.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(messages.size(), c.messages);
        EXPECT_EQ(window->documents(), QList<DocumentWindow*>{before});
        EXPECT_EQ(window->activeDocument(), before);
        // The series' controls: connecting on, measuring off.
        EXPECT_TRUE(find<QPushButton>("BitBtn2")->isEnabled());
        EXPECT_FALSE(find<QPushButton>("BitBtn1")->isEnabled());
        EXPECT_EQ(find<QScrollBar>("SBimages")->maximum(), 2);
    }
}

// Closing a document with unsaved layers or results asks first; nothing else does.
TEST_F(FilesTest, ClosingUnsavedWorkAsksToSaveDiscardOrCancel) {
    const QStringList series = writeSeries(dir, 3);
    DocumentWindow* plain = window->openInNewDocument(series, fringel::FileKind::Bmp, "");
    closeDocument(plain); // a series as it lies on disk: nothing to lose
    EXPECT_TRUE(askedToSave.isEmpty());

    DocumentWindow* child = connectedDocument();
    const QString title = child->windowTitle();
    QPointer<DocumentWindow> alive(child);
    // Cancel in the question keeps the document open, and the question names the window's title.
    saveAnswer = QMessageBox::Cancel;
    closeDocument(child);
    ASSERT_TRUE(alive);
    EXPECT_EQ(askedToSave, QStringList{title});

    // Exit asks too, and Cancel keeps the program open.
    window->close();
    // Closing the main window asks the same question, and since saveAnswer is still Cancel the
    // window stays visible.
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(alive);

    // Save, then Cancel in the save dialog: nothing is written, nothing says it was, and the
    // document stays open.
    saveAnswer = QMessageBox::Save;
    // The timer rejects the save dialog that the Save answer opens.
    QTimer::singleShot(0, [&] { window->findChild<QFileDialog*>("SaveDialog")->reject(); });
    closeDocument(child);
    ASSERT_TRUE(alive);
    EXPECT_FALSE(logLines().contains("Saving done..."));
    // Neither the log nor the status bar reports a save.
    EXPECT_NE(window->statusBar()->currentMessage(), "Saving done...");

    // Save: the save dialog, then the document closes once its project is written.
    QTimer::singleShot(0, [&] {
        auto* dialog = window->findChild<QFileDialog*>("SaveDialog");
        ASSERT_NE(dialog, nullptr);
        // Accepting this name writes kept.mdt, and only then does the document close.
        dialog->selectFile(dir.filePath("kept.mdt"));
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
    });
    closeDocument(child);
    EXPECT_FALSE(alive);
    EXPECT_TRUE(QFile::exists(dir.filePath("kept.mdt")));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(FilesTest, DiscardClosesAndASavedOrReopenedProjectDoesNotAsk) {
    DocumentWindow* child = connectedDocument();
    // A document saved since its last change closes without a question.
    window->saveActiveDocument(dir.filePath("p"), fringel::FileKind::Project);
    closeDocument(child);
    EXPECT_TRUE(askedToSave.isEmpty());

    DocumentWindow* reopened =
        window->openInNewDocument({dir.filePath("p.mdt")}, fringel::FileKind::Project, "");
    QPointer<DocumentWindow> alive(reopened);
    closeDocument(reopened);
    EXPECT_FALSE(alive);
    // A reopened project that has not been changed closes without a question as well.
    EXPECT_TRUE(askedToSave.isEmpty());

    DocumentWindow* measured = connectedDocument();
    // Find leaves a result that was never saved, so this close asks once, and Discard closes the
    // document.
    window->onFind(); // a result nobody saved
    alive = measured;
    saveAnswer = QMessageBox::Discard;
    closeDocument(measured);
    EXPECT_FALSE(alive);
    EXPECT_EQ(askedToSave.size(), 1);
}

// The sample connected, measured and saved, then its project opened beside it: the new window
// is titled by the project's file, and closing it unchanged asks nothing.
TEST_F(FilesTest, AReopenedProjectIsTitledByItsFileAndClosesWithoutAsking) {
    ASSERT_TRUE(window->openSample());
    DocumentWindow* child = window->activeDocument();
    find<QPushButton>("BitBtn2")->click();
    // A start point is picked before Find, so the saved project carries a measured result.
    child->pickStartPoint(160, 96);
    window->onFind();
    window->saveActiveDocument(dir.filePath("p"), fringel::FileKind::Project);
    const QString project = dir.filePath("p.mdt");
    DocumentWindow* reopened =
        window->openInNewDocument({project}, fringel::FileKind::Project, project);
    // Pending events are processed before the title is read, so any title change that was posted
    // has already arrived.
    QApplication::processEvents();
    EXPECT_EQ(reopened->windowTitle(), project);
    QPointer<DocumentWindow> alive(reopened);
    closeDocument(reopened);
    EXPECT_FALSE(alive);
    EXPECT_TRUE(askedToSave.isEmpty()) << askedToSave.join("|").toStdString();
}
