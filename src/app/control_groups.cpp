/*
 * Five free functions switch fixed lists of the main window's controls on or off by reaching its
 * members directly. They keep no state of their own, so the caller decides when each group
 * changes. Most members are enabled or disabled, but the &Project and Image &Control menus are
 * shown or hidden through their menu actions instead.
 */
#include "control_groups.h"

#include "document_window.h"
#include "main_window.h"
#include "widgets/radio_group.h"
#include "widgets/selection_track_bar.h"
#include "widgets/spin_edit.h"
#include "widgets/up_down.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

void enableConnecting(MainWindow& w, bool on) {
    for (QWidget* c : std::initializer_list<QWidget*>{
             w.BitBtn2, w.CBTrimming, w.UTimeDown, w.ETimeDown, w.ETimeUp, w.CBEV, w.CBColorOrder,
             w.Tcutof, w.TBcutoff, w.EcutofLow, w.EcutofTop})
        c->setEnabled(on);
}

void enableMeasurement(MainWindow& w, bool on) {
    for (QWidget* c : std::initializer_list<QWidget*>{
             w.BitBtn1, w.RG1, w.scroolCut, w.ScrollBar2, w.editCut, w.Edit3, w.ex, w.ey, w.ERcor,
             w.Ecor, w.SERange, w.EnOut, w.EnNoise, w.autoCalc, w.CBfrad})
        c->setEnabled(on);
    w.GetHorizontalLine1->setEnabled(on);
    // Disabling a menu's menuAction greys its entry in the menu bar, which blocks the whole
    // submenu.
    w.Add1->menuAction()->setEnabled(on);
    w.MFmaxValue00->setEnabled(on);
    w.CSDiodeSize->setEnabled(on);
    w.DiodeOut->setEnabled(on);
    // This menu is hidden rather than greyed while measurement is off.
    w.Project1->menuAction()->setVisible(on);
    // The active document is looked up only when switching on; when switching off, the layer
    // command is off in any case.
    const DocumentWindow* doc = on ? w.activeDocument() : nullptr;
    w.DelateLastLayer1->setEnabled(on && doc && doc->document().layerCount >= 1);
}

void enableFilters(MainWindow& w, bool on) {
    // "Apply" stays off while "Apply in calculations" is ticked.
    w.BMedApply->setEnabled(on && !w.CBMedFiltrerAuto->isChecked());
    w.CBMedFiltrerAuto->setEnabled(on);
    w.CSpinEdit1->setEnabled(on);
}

void enableSaving(MainWindow& w, bool on) {
    w.ToolButton2->setEnabled(on);
    w.ToolButton12->setEnabled(on);
    w.ExportFloatTiff1->setEnabled(on);
    w.FileSaveItem->setEnabled(on);
    w.FileSaveAsItem->setEnabled(on);
}

void enableNavigation(MainWindow& w, bool on) {
    for (QWidget* c : std::initializer_list<QWidget*>{w.AnimBtn, w.FPSUpDown, w.FPSEdit, w.SBimages,
                                                      w.EImages, w.AnimCB})
        c->setEnabled(on);
    w.Left1->setEnabled(on);
    w.ImageRight1->setEnabled(on);
    // Like &Project, this menu is hidden rather than greyed.
    w.ImageControl1->menuAction()->setVisible(on);
}
