// The controls of the trapezium window and the wiring of their events.
#include "image_view.h"
#include "trapezium_window.h"
#include "widgets/form_helpers.h"
#include "widgets/spin_edit.h"
#include "window_services.h"
#include "zoomable_view.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A TM parameter box: shows a result, never takes input.
QLineEdit* resultEdit(const char* name, const QString& text, QWidget* parent) {
    // Read-only and disabled together: the user can neither type into nor focus the box, which
    // shows greyed, while the window's setText still changes it.
    QLineEdit* edit = lineEdit(parent, name, text);
    edit->setReadOnly(true);
    edit->setEnabled(false);
    return edit;
}

QCheckBox* checkBox(const char* name, const QString& caption, bool checked, QWidget* parent) {
    auto* box = named(new QCheckBox(caption, parent), name);
    box->setChecked(checked);
    return box;
}

QPushButton* namedButton(const char* name, const QString& caption, QWidget* parent) {
    return named(new QPushButton(caption, parent), name);
}

// A caption above its box, tightly.
void captioned(QVBoxLayout* column, const QString& caption, QWidget* box) {
    // The caption is parented to the box's parent, so the box must already have its parent before
    // this call; the caption then sits directly above the box in the column.
    column->addWidget(new QLabel(caption, box->parentWidget()));
    column->addWidget(box);
}

// A caption left of its box on one row.
void besides(QGridLayout* grid, int row, QLabel* caption, QWidget* box) {
    grid->addWidget(caption, row, 0);
    grid->addWidget(box, row, 1);
}

} // namespace

// Lays out the window by fixed geometry: a sunken bevel holding the 600-pixel zoomable picture,
// and a 142-pixel control column at x 610 whose widgets are stacked by layouts. It only creates
// the widgets and stores their pointers. connectHandlers must run after it, since it connects the
// signals of exactly these pointers, which are null before.
void TrapeziumWindow::createControls() {
    auto* bevel = named(new QFrame(this), "Bevel1");
    bevel->setFrameShape(QFrame::Panel);
    bevel->setFrameShadow(QFrame::Sunken);
    // 603 pixels leave room around the 600-pixel view placed at (1, 2), which ends at x 601 and y
    // 602, inside the frame.
    bevel->setGeometry(0, 0, 603, 603);
    // The picture zooms and pans within its 600 x 600 place.
    auto* view = named(new ZoomableView(visibleImage_, this), "TrapezView");
    view->setFrameShape(QFrame::NoFrame);
    view->setGeometry(1, 2, kPictureSize, kPictureSize);
    // picture_ is the view's inner image widget; connectHandlers hangs the pointer read-out on its
    // mouseMoved signal.
    picture_ = view->image();
    picture_->setObjectName("TrapezShow");

    auto* panel = named(new QWidget(this), "ControlColumn");
    panel->setGeometry(610, 0, 142, 604);
    // The column is narrow: a slightly smaller font keeps every caption whole.
    QFont small = panel->font();
    // For example, a 10-point font becomes 8 points, and every widget of the column inherits it.
    small.setPointSizeF(small.pointSizeF() * 0.8);
    panel->setFont(small);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(1);

    meshCaption_ = named(new QLabel("Mesh parameters", panel), "Label4");
    // Copied from small, so the heading is bold at the reduced size, not the full one.
    QFont bold = small;
    bold.setBold(true);
    meshCaption_->setFont(bold);
    column->addWidget(meshCaption_);
    // The mesh boxes start with the core's defaults formatted as text, the same values period_ and
    // diameter_ start with.
    const auto number = [](float v) { return QString::fromStdString(fringel::formatGeneral(v)); };
    periodBox_ = lineEdit(panel, "TrES_b", number(fringel::kDefaultPeriod));
    captioned(column, "a0 [\u00b5m]", periodBox_);
    diameterBox_ = lineEdit(panel, "TrES_2r", number(fringel::kDefaultDiameter));
    captioned(column, "Diameter 2r [\u00b5m]", diameterBox_);
    auto* angleRow = new QGridLayout;
    angleBox_ = spinEditOf(fringel::kAngleParameter, panel, "TrSe_c");
    besides(angleRow, 0, named(new QLabel("Incl. angle", panel), "Label5"), angleBox_);
    column->addLayout(angleRow);

    parametersGroup_ = named(new QGroupBox("TM Parameters", panel), "GroupBox2");
    auto* tm = new QGridLayout(parametersGroup_);
    tm->setContentsMargins(4, 2, 4, 2);
    tm->setVerticalSpacing(1);
    // These texts stand until the window writes results into the boxes; the c text uses a decimal
    // comma.
    fBox_ = resultEdit("TrEd_f", "54", parametersGroup_);
    gBox_ = resultEdit("TrEd_g", "59", parametersGroup_);
    a0Box_ = resultEdit("TrEd_a0", "159", parametersGroup_);
    b0Box_ = resultEdit("TrEd_b0", "169", parametersGroup_);
    cBox_ = resultEdit("TrEd_om", "0,15", parametersGroup_);
    // The five boxes fill rows 0 to 4 in the listed order, caption left and box right.
    int row = 0;
    for (const auto& [caption, edit] :
         {std::pair{"f", fBox_}, std::pair{"g", gBox_}, std::pair{"a0", a0Box_},
          std::pair{"b0", b0Box_}, std::pair{"c", cBox_}})
        besides(tm, row++, new QLabel(caption, parametersGroup_), edit);
    column->addWidget(parametersGroup_);

    auto* sizes = new QGridLayout;
    // Peak size spans 0 to 100 and starts at 5; the spacing box takes its range and start from the
    // core's parameter.
    peakSizeBox_ = named(new SpinEdit(0, 100, 5, panel), "TrUDPeakSize");
    besides(sizes, 0, named(new QLabel("Peak Size", panel), "Label2"), peakSizeBox_);
    spacingBox_ = spinEditOf(fringel::kSpacingParameter, panel, "CSpinEdit1");
    besides(sizes, 1, named(new QLabel("Spacing", panel), "Label3"), spacingBox_);
    column->addLayout(sizes);
    autoCalculationCheck_ = checkBox("TrCBAutoC", "Auto Calculation", true, panel);
    column->addWidget(autoCalculationCheck_);

    auto* buttons = new QGridLayout;
    buttons->setSpacing(1);
    // Go! is marked as the default button and also gets the focus at the end of this method.
    goButton_ = namedButton("BBLicz", "Go!", panel);
    goButton_->setDefault(true);
    cancelButton_ = namedButton("BBAnuluj", "Cancel", panel);
    saveButton_ = namedButton("BitBtn1", "Save", panel);
    saveImageButton_ = namedButton("BSaveImage", "Save Image", panel);
    buttons->addWidget(goButton_, 0, 0);
    buttons->addWidget(cancelButton_, 0, 1);
    buttons->addWidget(saveButton_, 1, 0);
    buttons->addWidget(saveImageButton_, 1, 1);
    column->addLayout(buttons);

    drawingGroup_ = named(new QGroupBox("Drawing", panel), "GroupBox1");
    auto* drawing = new QVBoxLayout(drawingGroup_);
    drawing->setContentsMargins(4, 2, 4, 2);
    drawing->setSpacing(0);
    showTrapeziumCheck_ = checkBox("TrCB_ShowT", "Show Trapezium", false, drawingGroup_);
    showMainAxisCheck_ = checkBox("TrCBMainAxis", "Show Main Axis", true, drawingGroup_);
    showGridCheck_ = checkBox("TrCBMinorThicks", "Show grid", false, drawingGroup_);
    peakRadiusCheck_ = checkBox("TrCb_peakr", "Peak r(I)", false, drawingGroup_);
    oldDrawCheck_ = checkBox("TrCb_newDraw", "Old Draw", false, drawingGroup_);
    gammaCaption_ = named(new QLabel("Gamma = x^0.25", drawingGroup_), "Label1");
    gammaBar_ = named(new QScrollBar(Qt::Horizontal, drawingGroup_), "Tr_Gamma");
    // The bar starts at 25, matching the starting caption x^0.25.
    gammaBar_->setRange(10, 100);
    gammaBar_->setValue(25);
    // An explicit initializer_list of QWidget*: the pointers are of different widget types, so a
    // bare braced list could not deduce one element type.
    for (QWidget* w :
         std::initializer_list<QWidget*>{showTrapeziumCheck_, showMainAxisCheck_, showGridCheck_,
                                         peakRadiusCheck_, oldDrawCheck_, gammaCaption_, gammaBar_})
        drawing->addWidget(w);
    column->addWidget(drawingGroup_);

    auto* envelope = new QGridLayout;
    // The envelope texts match the starting envelopeK_ = 1 and envelopeStep_ = 0.1, the step again
    // written with a decimal comma.
    envelopeKBox_ = lineEdit(panel, "TrEd_nullK", "1");
    besides(envelope, 0, new QLabel("k", panel), envelopeKBox_);
    envelopeStepBox_ = lineEdit(panel, "TrEd_nullStep", "0,1");
    besides(envelope, 1, new QLabel("Step", panel), envelopeStepBox_);
    column->addLayout(envelope);
    envelopeButton_ = namedButton("TrBB_nullGet", "Get Evelope @ k", panel);
    column->addWidget(envelopeButton_);
    fitButton_ = namedButton("FitToOrders", "Fit to Measured Orders", panel);
    fitButton_->setToolTip("Fit the mesh to the orders \"Measure All Orders\" found on the active "
                           "document, and simulate the fitted mesh");
    column->addWidget(fitButton_);
    infoLabel_ = named(new QLabel("Info Label", panel), "tl");
    column->addWidget(infoLabel_);
    // The stretch takes the spare height, so the controls stay packed at the top of the 604-pixel
    // column.
    column->addStretch();
    goButton_->setFocus();
}

// Must follow createControls. The on helper is a generic lambda, so each sender's own signal type
// passes through, while the handler must be a member function taking no arguments.
void TrapeziumWindow::connectHandlers() {
    // Every handler runs through the services' runGuarded, which shows any error.
    const auto on = [this](auto* sender, auto signal, void (TrapeziumWindow::*handler)()) {
        runOnSignal(services_, sender, signal, this, handler);
    };
    on(goButton_, &QPushButton::clicked, &TrapeziumWindow::onGo);
    on(cancelButton_, &QPushButton::clicked, &TrapeziumWindow::onCancel);
    on(saveButton_, &QPushButton::clicked, &TrapeziumWindow::onSaveReport);
    on(saveImageButton_, &QPushButton::clicked, &TrapeziumWindow::onSaveImage);
    on(envelopeButton_, &QPushButton::clicked, &TrapeziumWindow::onEnvelope);
    on(fitButton_, &QPushButton::clicked, &TrapeziumWindow::fitToMeasuredOrders);
    on(spacingBox_, &SpinEdit::changed, &TrapeziumWindow::onSpacingChanged);
    on(angleBox_, &SpinEdit::changed, &TrapeziumWindow::onAngleChanged);
    // textChanged fires on every keystroke and also when code sets the text, so these handlers
    // also see half-typed numbers.
    on(periodBox_, &QLineEdit::textChanged, &TrapeziumWindow::onPeriodTyped);
    on(diameterBox_, &QLineEdit::textChanged, &TrapeziumWindow::onDiameterTyped);
    on(peakSizeBox_, &SpinEdit::changed, &TrapeziumWindow::onPeakSizeChanged);
    // clicked, unlike toggled, is not sent by setChecked, so only the user's click (or click())
    // runs these handlers.
    on(showTrapeziumCheck_, &QCheckBox::clicked, &TrapeziumWindow::onShowTrapeziumClicked);
    on(showMainAxisCheck_, &QCheckBox::clicked, &TrapeziumWindow::onShowMainAxisClicked);
    on(showGridCheck_, &QCheckBox::clicked, &TrapeziumWindow::onShowGridClicked);
    on(peakRadiusCheck_, &QCheckBox::clicked, &TrapeziumWindow::onPeakRadiusClicked);
    on(oldDrawCheck_, &QCheckBox::clicked, &TrapeziumWindow::onOldDrawClicked);
    on(gammaBar_, &QScrollBar::valueChanged, &TrapeziumWindow::onGammaMoved);
    // The read-out cannot use the on helper, whose handlers take no arguments. A plain connect
    // passes the pointer's x and y and still wraps the call in runGuarded.
    connect(picture_, &ImageView::mouseMoved, this,
            [this](int x, int y) { services_.runGuarded([this, x, y] { showReadoutAt(x, y); }); });
}
