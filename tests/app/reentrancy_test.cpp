// Commands that arrive from the events a long loop lets through: each is refused with a log
// line or waits for the loop, and the loop's own work ends as if nothing had happened. Every
// pairing of a long loop with a command is run (under the sanitizers in CI, where a freed
// document still in use would be caught).
#include "app/main_window_fixture.h"
#include "app/series_fixture.h"
#include "document/image_document.h"
#include "io/open_series.h"
#include "widgets/spin_edit.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <cmath>
#include <functional>

using fringel::PixelFormat;

class Reentrancy;

namespace {

// A long loop: `prepare` leaves the document it works on active, `run` runs it, and `ran`
// checks its result on the window of the document it worked on.
struct LongLoop {
    const char* name;
    std::function<void(Reentrancy&)> prepare;
    std::function<void(Reentrancy&)> run;
    std::function<void(Reentrancy&, const DocumentWindow&)> ran;
};

// What a command that arrives mid-loop must lead to.
enum class Outcome {
    Refused,       // the log line busyRefusal(action)
    DocumentClose, // the document window closes once the loop has ended
    WindowClose,   // the main window closes once the loop has ended
    LayerDeferred, // the layer the bar points at is shown once the loop has ended
};

struct MidCommand {
    const char* name;
    std::function<void(Reentrancy&)> issue;
    Outcome outcome;
    const char* action = "";
};

} // namespace

class Reentrancy : public MainWindowTest,
                   public ::testing::WithParamInterface<std::tuple<int, int>> {
public:
    using MainWindowTest::closeDocument;
    using MainWindowTest::window;

    // Three exposures of a bright spot at (30, 20), 64 x 48, opened in a new document.
    DocumentWindow* openSpotSeries(PixelFormat format = PixelFormat::Gray8) {
        const QStringList files =
            writeSeries(dir, 3, 64, 48, format, [format](int i, int y, int k) {
                const int x = k / (format == PixelFormat::Gray8 ? 1 : 3);
                const double d = std::hypot(x - 30, y - 20);
                return static_cast<std::uint8_t>(std::max(2.0, 80.0 - 8 * d) * (i + 1));
            });
        return window->openInNewDocument(files, fringel::FileKind::Bmp, files[0]);
    }
    // The spot series connected into layer 0, added once more and connected into layer 1.
    DocumentWindow* twoLayerDocument() {
        DocumentWindow* child = openSpotSeries();
        window->onConnect();
        window->addImagesToActive(seriesFiles(), fringel::FileKind::Bmp);
        window->onConnect();
        window->reportFolder = dir.path();
        find<QLineEdit>("ex")->setText("28");
        find<QLineEdit>("ey")->setText("19");
        return child;
    }
    QStringList seriesFiles() const {
        QStringList files;
        for (int i = 0; i < 3; ++i)
            files << dir.filePath(QString("exp%1.bmp").arg(i));
        return files;
    }
    QTemporaryDir dir;
};

namespace {

const LongLoop kLoops[] = {
    {"Connect", [](Reentrancy& t) { t.openSpotSeries(); },
     [](Reentrancy& t) { t.window->onConnect(); },
     [](Reentrancy&, const DocumentWindow& w) {
         EXPECT_EQ(w.document().planes().length(), 1);
         EXPECT_FALSE(w.display().bufferView());
     }},
    {"MedianFilter", [](Reentrancy& t) { t.openSpotSeries(PixelFormat::Bgr24); },
     [](Reentrancy& t) {
         t.find<SpinEdit>("CSpinEdit1")->setValue(2);
         t.window->onApplyMedian();
     },
     [](Reentrancy& t, const DocumentWindow& w) {
         EXPECT_TRUE(w.display().bufferView());
         EXPECT_TRUE(t.find<QAction>("ToolButton12Action")->isEnabled());
     }},
    {"Measure", [](Reentrancy& t) { t.twoLayerDocument(); },
     [](Reentrancy& t) { t.window->onFind(); },
     [](Reentrancy& t, const DocumentWindow& w) {
         EXPECT_NEAR(w.settings().startX, 30, 1);
         EXPECT_TRUE(QFile::exists(t.dir.filePath("energy.txt")));
     }},
    {"SaveProject", [](Reentrancy& t) { t.twoLayerDocument(); },
     [](Reentrancy& t) {
         t.window->saveActiveDocument(t.dir.filePath("p"), fringel::FileKind::Project);
     },
     [](Reentrancy& t, const DocumentWindow&) {
         EXPECT_TRUE(QFile::exists(t.dir.filePath("p.mdt")));
         EXPECT_TRUE(QFile::exists(t.dir.filePath("p_1.bmp")));
     }},
    {"OpenProject",
     [](Reentrancy& t) {
         DocumentWindow* saved = t.twoLayerDocument();
         t.window->saveActiveDocument(t.dir.filePath("p"), fringel::FileKind::Project);
         t.closeDocument(saved);
     },
     [](Reentrancy& t) {
         const QString name = t.dir.filePath("p.mdt");
         t.window->openInNewDocument({name}, fringel::FileKind::Project, name);
     },
     [](Reentrancy&, const DocumentWindow& w) {
         EXPECT_EQ(w.document().planes().length(), 2);
         EXPECT_EQ(w.display().layerCount(), 2);
     }},
    {"AddImages", [](Reentrancy& t) { t.twoLayerDocument(); },
     [](Reentrancy& t) { t.window->addImagesToActive(t.seriesFiles(), fringel::FileKind::Bmp); },
     [](Reentrancy&, const DocumentWindow& w) {
         EXPECT_TRUE(w.display().bufferView());
         EXPECT_EQ(w.document().bufferBitmaps().length(), 3);
     }},
};

const MidCommand kCommands[] = {
    {"CloseDocument", [](Reentrancy& t) { t.window->activeDocument()->close(); },
     Outcome::DocumentClose},
    {"CloseMainWindow", [](Reentrancy& t) { t.window->close(); }, Outcome::WindowClose},
    {"Connect", [](Reentrancy& t) { t.window->onConnect(); }, Outcome::Refused, "connect again"},
    {"MedianFilter", [](Reentrancy& t) { t.window->onApplyMedian(); }, Outcome::Refused,
     "apply the filter"},
    {"Measure", [](Reentrancy& t) { t.window->onFind(); }, Outcome::Refused, "measure again"},
    {"Save",
     [](Reentrancy& t) {
         t.window->saveActiveDocument(t.dir.filePath("mid"), fringel::FileKind::Project);
     },
     Outcome::Refused, "save it"},
    {"DeleteLayer", [](Reentrancy& t) { t.window->onDeleteLastLayer(); }, Outcome::Refused,
     "delete the layer"},
    {"AddImages",
     [](Reentrancy& t) { t.window->addImagesToActive(t.seriesFiles(), fringel::FileKind::Bmp); },
     Outcome::Refused, "add the images"},
    {"ExportFloatTiff",
     [](Reentrancy& t) { t.window->exportActiveLayer(t.dir.filePath("mid.tif")); },
     Outcome::Refused, "export the layer"},
    {"HorizontalLine", [](Reentrancy& t) { t.window->onHorizontalLine(); }, Outcome::Refused,
     "export the line"},
    {"Animate",
     [](Reentrancy& t) {
         t.window->activeDocument()->display().setAnimating(false);
         t.find<NavigationRow>("Panel4")->toggleAnimation();
     },
     Outcome::Refused, "animate it"},
    {"ShowFirstLayer",
     [](Reentrancy& t) {
         t.find<QScrollBar>("SBimages")->setMaximum(1);
         t.find<QScrollBar>("SBimages")
             ->setValue(t.find<QScrollBar>("SBimages")->value() == 0 ? 1 : 0);
     },
     Outcome::LayerDeferred},
};

} // namespace

TEST_P(Reentrancy, CommandFromInsideTheLoopIsRefusedOrWaits) {
    const LongLoop& loop = kLoops[std::get<0>(GetParam())];
    const MidCommand& command = kCommands[std::get<1>(GetParam())];
    loop.prepare(*this);
    messages.clear();
    const qsizetype closedBefore = logLines().count("Bitmaps deleted from memory...");

    QPointer<DocumentWindow> worked;
    bool firedWhileBusy = false;
    int barValue = -1;
    QTimer::singleShot(0, window.get(), [&] {
        worked = window->activeDocument();
        firedWhileBusy = worked && worked->document().busy();
        command.issue(*this);
        barValue = find<QScrollBar>("SBimages")->value();
    });
    loop.run(*this);
    ASSERT_TRUE(firedWhileBusy) << "the command did not arrive while the loop ran";
    ASSERT_TRUE(worked) << "the document went away under the loop";
    loop.ran(*this, *worked);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

    const auto settled = [&](const std::function<bool()>& done) {
        return QTest::qWaitFor([&] {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        });
    };
    switch (command.outcome) {
    case Outcome::Refused:
        EXPECT_TRUE(
            logLines().contains(QString::fromStdString(fringel::busyRefusal(command.action))))
            << logLines().join('\n').toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("mid.mdt")));
        EXPECT_FALSE(QFile::exists(dir.filePath("mid.tif")));
        break;
    case Outcome::DocumentClose:
        EXPECT_TRUE(settled([&] { return worked.isNull(); }));
        EXPECT_EQ(logLines().count("Bitmaps deleted from memory..."), closedBefore + 1);
        break;
    case Outcome::WindowClose:
        EXPECT_TRUE(settled([&] { return !window->isVisible(); }));
        EXPECT_TRUE(worked.isNull() || !worked->isVisible());
        break;
    case Outcome::LayerDeferred:
        // The loop may set the bar itself when it ends; the layer shown follows the bar.
        EXPECT_TRUE(settled([&] {
            return worked->display().currentLayer() == find<QScrollBar>("SBimages")->value();
        })) << "bar "
            << find<QScrollBar>("SBimages")->value() << " (set to " << barValue << "), layer "
            << worked->display().currentLayer();
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryLoopAndCommand, Reentrancy,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kLoops))),
                       ::testing::Range(0, static_cast<int>(std::size(kCommands)))),
    [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
        return std::string(kLoops[std::get<0>(info.param)].name) + "_" +
               kCommands[std::get<1>(info.param)].name;
    });

TEST_F(Reentrancy, AnimationMeasuresEveryLayerWithAutoCalculate) {
    // The animation holds its document without making it busy, so the measurement that
    // "Auto Calculate" runs on every layer shown is not refused.
    DocumentWindow* child = twoLayerDocument();
    find<QCheckBox>("autoCalc")->setChecked(true);
    find<QCheckBox>("AnimCB")->setChecked(false);
    find<QLineEdit>("FPSEdit")->setText("25");
    child->display().setAnimating(false);
    child->display().setCurrentLayer(0);
    find<NavigationRow>("Panel4")->toggleAnimation(); // returns once the last layer has been shown
    const QStringList log = logLines();
    EXPECT_FALSE(log.contains(QString::fromStdString(fringel::busyRefusal("measure again"))))
        << log.join('\n').toStdString();
    EXPECT_EQ(log.filter(QRegularExpression("^E\\([01]\\) = ")).size(), 2);
    EXPECT_TRUE(QFile::exists(dir.filePath("energy.txt")));
    EXPECT_EQ(find<QPushButton>("AnimBtn")->text(), "Animate");
}

TEST_F(Reentrancy, AnotherDocumentConnectsInsideTheLoop) {
    DocumentWindow* first = openSpotSeries();
    DocumentWindow* second = openSpotSeries();
    bool nestedRan = false;
    QTimer::singleShot(0, window.get(), [&] {
        window->documentArea()->setActiveSubWindow(first);
        window->onConnect();
        nestedRan = true;
    });
    window->onConnect(); // connects the second document, active when it starts
    ASSERT_TRUE(nestedRan);
    EXPECT_EQ(first->document().planes().length(), 1);
    EXPECT_EQ(second->document().planes().length(), 1);
    EXPECT_EQ(first->document().plane(0, 0).at(30, 20), second->document().plane(0, 0).at(30, 20));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}
