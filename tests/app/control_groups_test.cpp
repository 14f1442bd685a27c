/*
 * Checks which controls of the main window are on for each state of the active document. A table
 * of five groups pairs each MainWindow switch with the object names of the widgets and actions it
 * has to turn on or off. The fixture looks up each name as a widget first and as an action
 * otherwise, and it can put a new document into an unconnected-series or a layer state before
 * running that document's activation. The tests switch groups directly or through activation,
 * change or close the active document, and read the tooltips that say why a control is off.
 */
#include "app/main_window_fixture.h"
#include "energy/measurement_record.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

namespace {

// name only labels failures. enable is called on the window through the member pointer, and
// widgets and actions hold object names that are looked up each time a check runs.
struct Group {
    const char* name;
    void (MainWindow::*enable)(bool);
    std::vector<const char*> widgets;
    std::vector<const char*> actions;
};

// The table is built once and returned by reference, so every call hands back the same Group
// objects; the address comparison in EachGroupSwitchesExactlyItsMembers depends on this.
const std::vector<Group>& groups() {
    static const std::vector<Group> all = {
        {"connecting",
         &MainWindow::enableConnecting,
         {"BitBtn2", "CBTrimming", "UTimeDown", "ETimeDown", "ETimeUp", "CBEV", "CBColorOrder",
          "Tcutof", "TBcutoff", "EcutofLow", "EcutofTop"},
         {}},
        {"measurement",
         &MainWindow::enableMeasurement,
         {"BitBtn1", "RG1", "scroolCut", "ScrollBar2", "editCut", "Edit3", "ex", "ey", "ERcor",
          "Ecor", "SERange", "EnOut", "EnNoise", "autoCalc", "CBfrad", "CSDiodeSize", "DiodeOut"},
         {"GetHorizontalLine1", "MFmaxValue00Action"}},
        {"filters",
         &MainWindow::enableFilters,
         {"BMedApply", "CBMedFiltrerAuto", "CSpinEdit1"},
         {}},
        {"saving",
         &MainWindow::enableSaving,
         {},
         {"ToolButton2Action", "ToolButton12Action", "FileSave1", "FileSaveAs1"}},
        {"navigation",
         &MainWindow::enableNavigation,
         {"AnimBtn", "FPSUpDown", "FPSEdit", "SBimages", "EImages", "AnimCB"},
         {"Left1", "ImageRight1"}},
    };
    return all;
}

} // namespace

class ControlGroupsTest : public MainWindowTest {
protected:
    // Widget names are tried first, and a name that matches no widget is read as an action.
    bool enabled(const char* name) const {
        if (QWidget* w = find(name)) return w->isEnabled();
        return find<QAction>(name)->isEnabled();
    }
    // Each failure names both the group and the control.
    void expectGroup(const Group& g, bool on) const {
        for (const char* n : g.widgets)
            EXPECT_EQ(enabled(n), on) << g.name << ": " << n;
        for (const char* n : g.actions)
            EXPECT_EQ(enabled(n), on) << g.name << ": " << n;
    }
    // Puts the document into a state and runs its activation, as the openers will.
    void activateWith(DocumentWindow* child, bool bufferView, bool canSave, bool animating,
                      int layers) {
        auto& d = child->document();
        // A buffer view means an unconnected series: the exposures are buffered and shown.
        // Otherwise the document gets that many layer bitmaps.
        if (bufferView) {
            d.createBuffer(layers);
            child->display().showExposures();
        } else {
            d.sizeLayerBitmaps(layers);
        }
        if (canSave) d.resizePlanes(1, 1, 1, 1); // a float layer that Save can write
        child->display().setAnimating(animating);
        // The activation is what sets the groups, so the document's state has to be complete
        // before this call.
        window->documentActivated(*child);
    }
};

TEST_F(ControlGroupsTest, EverythingIsOffAfterStartUp) {
    for (const Group& g : groups())
        expectGroup(g, false);
    EXPECT_FALSE(find<QMenu>("Project1")->menuAction()->isVisible());
    EXPECT_FALSE(find<QMenu>("ImageControl1")->menuAction()->isVisible());
    EXPECT_FALSE(find<QAction>("DelateLastLayer1")->isEnabled());
    EXPECT_FALSE(find<QMenu>("Add1")->menuAction()->isEnabled());
}

TEST_F(ControlGroupsTest, EachGroupSwitchesExactlyItsMembers) {
    // One layer bitmap is created so that the controls that depend on layers can come on.
    window->createDocument()->document().sizeLayerBitmaps(1);
    // A method that uses every control of the group (see the next test for "Aperture").
    find<QComboBox>("RG1")->setCurrentIndex(fringel::kFineMethod);
    for (const Group& g : groups()) {
        // All groups are switched off first, so that any control found on afterwards can only have
        // been switched on by group g.
        for (const Group& other : groups())
            (window.get()->*other.enable)(false);
        (window.get()->*g.enable)(true);
        for (const Group& other : groups())
            expectGroup(other, &other == &g);
        (window.get()->*g.enable)(false);
        // Switching the group off again must leave all of its members off.
        expectGroup(g, false);
    }
}

// "Aperture" finds its own centre and radius: the peak search's two levels are off, and on
// again with the group once another method is chosen.
TEST_F(ControlGroupsTest, TheLevelsAreOffWhileApertureIsTheMethod) {
    // With the method the window starts with, the four level controls stay off when measuring is
    // switched on, while the group's button does come on.
    window->createDocument()->document().sizeLayerBitmaps(1);
    window->enableMeasurement(true);
    const char* levels[] = {"scroolCut", "ScrollBar2", "editCut", "Edit3"};
    for (const char* n : levels)
        EXPECT_FALSE(enabled(n)) << n;
    EXPECT_TRUE(enabled("BitBtn1"));
    // Choosing Gauss while the group is on brings the levels back at once.
    find<QComboBox>("RG1")->setCurrentIndex(fringel::kGaussMethod);
    for (const char* n : levels)
        EXPECT_TRUE(enabled(n)) << n;
    window->enableMeasurement(false);
    // A method chosen while the group is off still counts: enabling the group afterwards keeps the
    // levels off.
    find<QComboBox>("RG1")->setCurrentIndex(fringel::kApertureMethod);
    window->enableMeasurement(true);
    for (const char* n : levels)
        EXPECT_FALSE(enabled(n)) << n;
}

TEST_F(ControlGroupsTest, MeasurementShowsProjectMenuAndGuardsDeleteLastLayer) {
    DocumentWindow* child = window->createDocument();
    // With zero layer bitmaps, the Project menu shows but deleting the last layer stays off.
    child->document().sizeLayerBitmaps(0);
    window->enableMeasurement(true);
    EXPECT_TRUE(find<QMenu>("Project1")->menuAction()->isVisible());
    EXPECT_TRUE(find<QPushButton>("BitBtn1")->isEnabled());
    EXPECT_FALSE(find<QAction>("DelateLastLayer1")->isEnabled());

    child->document().sizeLayerBitmaps(1);
    // The deletion action picks up the new layer count only when the group is switched again.
    window->enableMeasurement(true);
    EXPECT_TRUE(find<QAction>("DelateLastLayer1")->isEnabled());
    window->enableMeasurement(false);
    EXPECT_FALSE(find<QAction>("DelateLastLayer1")->isEnabled());
    EXPECT_FALSE(find<QMenu>("Project1")->menuAction()->isVisible());
}

TEST_F(ControlGroupsTest, UnconnectedSeriesEnablesConnectingFiltersAndNavigation) {
    // Three buffered exposures, unconnected and animating, with nothing to save.
    activateWith(window->createDocument(), /*bufferView*/ true, /*canSave*/ false,
                 /*animating*/ true, 3);
    EXPECT_TRUE(find<QPushButton>("BitBtn2")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("BMedApply")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("AnimBtn")->isEnabled());
    EXPECT_TRUE(find<QMenu>("ImageControl1")->menuAction()->isVisible());
    EXPECT_FALSE(find<QPushButton>("BitBtn1")->isEnabled());
    EXPECT_FALSE(find<QAction>("ToolButton2Action")->isEnabled());
    EXPECT_FALSE(find<QMenu>("Project1")->menuAction()->isVisible());
}

TEST_F(ControlGroupsTest, FloatLayersWithoutLayerCountKeepDeleteLastLayerOff) {
    // Float planes but zero layer bitmaps: measuring and saving are on and deleting a layer is
    // off. With no buffer, connecting and animation stay off as well.
    activateWith(window->createDocument(), false, true, false, 0);
    EXPECT_TRUE(find<QPushButton>("BitBtn1")->isEnabled());
    EXPECT_FALSE(find<QAction>("DelateLastLayer1")->isEnabled());
    EXPECT_TRUE(find<QAction>("ToolButton2Action")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("BitBtn2")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("AnimBtn")->isEnabled());
}

TEST_F(ControlGroupsTest, GroupsFollowTheActiveDocument) {
    DocumentWindow* series = window->createDocument();
    // Each activation resets every group from the newly active document.
    activateWith(series, true, false, true, 3);
    DocumentWindow* layers = window->createDocument();
    activateWith(layers, false, true, false, 2);
    EXPECT_TRUE(find<QPushButton>("BitBtn1")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("BitBtn2")->isEnabled());

    window->documentArea()->setActiveSubWindow(series);
    EXPECT_TRUE(find<QPushButton>("BitBtn2")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("BitBtn1")->isEnabled());
    // The scroll bar's maximum is the count minus one: 2 for three exposures here, and 1 for two
    // layers below.
    EXPECT_EQ(find<QScrollBar>("SBimages")->maximum(), 2);

    window->documentArea()->setActiveSubWindow(layers);
    EXPECT_TRUE(find<QAction>("DelateLastLayer1")->isEnabled());
    EXPECT_EQ(find<QScrollBar>("SBimages")->maximum(), 1);
}

TEST_F(ControlGroupsTest, ClosingTheLastDocumentSwitchesEverythingOff) {
    DocumentWindow* child = window->createDocument();
    activateWith(child, false, true, true, 1);
    EXPECT_TRUE(find<QPushButton>("BitBtn1")->isEnabled());
    // Closing the only document returns the window to its start-up state.
    closeDocument(child);
    EXPECT_TRUE(window->documents().isEmpty());
    for (const Group& g : groups())
        expectGroup(g, false);
    EXPECT_FALSE(find<QMenu>("Project1")->menuAction()->isVisible());
    EXPECT_FALSE(find<QMenu>("ImageControl1")->menuAction()->isVisible());
}

// A control that is off says why, in its tab's and its own tooltip; on, it shows its own again.
TEST_F(ControlGroupsTest, WhatIsOffSaysWhy) {
    auto* tabs = find<QTabWidget>("PC1");
    // An empty expected text means the tab is on and shows no reason.
    const auto expectReasons = [&](const QString& measuring, const QString& connecting) {
        EXPECT_EQ(tabs->tabToolTip(0), measuring);
        EXPECT_EQ(find<QWidget>("TabSheet1")->toolTip(), measuring); // Find has no tip of its own
        EXPECT_EQ(tabs->tabToolTip(1), connecting);
    };
    const QString noDocument = "Open a series or a project first (File > Open)";
    const QString unconnected = "Connect the series first (Connecting tab): measuring and saving "
                                "work on a connected layer";
    expectReasons(noDocument, "Open a series first (File > Open) to connect it");
    EXPECT_EQ(find<QPushButton>("MeasureAllOrders")->toolTip(), noDocument);
    EXPECT_EQ(find<QAction>("ToolButton2Action")->toolTip(), "Save: " + noDocument);

    DocumentWindow* series = window->createDocument();
    // For an unconnected series, the Connecting tab is on with no tip, while measuring and saving
    // point to the connect.
    activateWith(series, true, false, true, 3);
    expectReasons(unconnected, "");
    EXPECT_EQ(find<QAction>("ToolButton2Action")->toolTip(), "Save: " + unconnected);

    DocumentWindow* layers = window->createDocument();
    // For a document of float layers, measuring is on and Find shows its own tip. The Save
    // action's tip is plain "Save", and only Connecting gives a reason.
    activateWith(layers, false, true, false, 2);
    expectReasons("", "This document holds no exposures waiting to be connected: open a series, "
                      "or add one (File > Add > Images As Layer), to connect it");
    EXPECT_TRUE(find<QPushButton>("MeasureAllOrders")->toolTip().startsWith("Find the lattice"));
    EXPECT_EQ(find<QAction>("ToolButton2Action")->toolTip(), "Save");
}
