// The right-hand panel of the main window: the median filter's preview (shown once there is
// one), the three tool tabs, the layer navigation row, and the progress bar with the log.
#include "connecting_panel.h"
#include "energy_panel.h"
#include "filters_panel.h"
#include "log_panel.h"
#include "main_window.h"
#include "navigation_row.h"
#include "widgets/form_helpers.h"

#include <QComboBox>
#include <QFrame>
#include <QTabWidget>
#include <QVBoxLayout>

void MainWindow::createRightPanel() {
    rightPanel_ = named(new QWidget(this), "Panel1");
    rightPanel_->setFixedWidth(236);
    // A slightly smaller font, so the three tabs and their captions fit the narrow panel.
    QFont panelFont = rightPanel_->font();
    panelFont.setPointSizeF(panelFont.pointSizeF() * 0.85);
    rightPanel_->setFont(panelFont);
    auto* column = new QVBoxLayout(rightPanel_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    previewPanel_ = named(new QWidget(rightPanel_), "Panel3");
    QWidget* previewPanel = previewPanel_;
    auto* top = new QVBoxLayout(previewPanel);
    top->setContentsMargins(4, 2, 4, 2);
    top->setSpacing(2);
    top->addWidget(named(new QLabel("Median filter preview", previewPanel), "PreviewCaption"));
    auto* previewFrame = named(new QFrame(previewPanel), "Bevel1");
    previewFrame->setFrameShape(QFrame::Panel);
    previewFrame->setFrameShadow(QFrame::Sunken);
    previewFrame->setFixedSize(204, 204);
    auto* frameLayout = new QVBoxLayout(previewFrame);
    frameLayout->setContentsMargins(2, 2, 2, 2);
    previewImage_ = named(new QLabel(previewFrame), "Image2");
    previewImage_->setFixedSize(200, 200);
    frameLayout->addWidget(previewImage_);
    top->addWidget(previewFrame, 0, Qt::AlignHCenter);
    previewMethodList_ = named(new QComboBox(previewPanel), "img2Method");
    previewMethodList_->addItems({"Standard", "2D Plot"});
    top->addWidget(previewMethodList_);
    column->addWidget(previewPanel);
    previewPanel->hide(); // an empty box says nothing: it shows with the first preview

    toolTabs_ = named(new QTabWidget(rightPanel_), "PC1");
    toolTabs_->setFixedHeight(295);
    toolTabs_->setUsesScrollButtons(false);
    toolTabs_->setStyleSheet("QTabBar::tab { padding: 3px 5px; }");
    energyPanel_ = new EnergyPanel(*this, nullptr);
    connectingPanel_ = new ConnectingPanel(*this, nullptr);
    filtersPanel_ = new FiltersPanel(*this, nullptr);
    toolTabs_->addTab(energyPanel_, "Energy Calc.");
    toolTabs_->addTab(connectingPanel_, "Connecting");
    toolTabs_->addTab(filtersPanel_, "Filters");
    column->addWidget(toolTabs_);

    navigationRow_ = new NavigationRow(*this, rightPanel_);
    column->addWidget(navigationRow_);

    logPanel_ = new LogPanel(rightPanel_);
    column->addWidget(logPanel_, 1);

    for (QWidget* w : {rightPanel_, previewPanel})
        w->setAttribute(Qt::WA_OpaquePaintEvent, false);
}
