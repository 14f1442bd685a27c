/*
 * Builds the Connecting tab and keeps its cut-off slider, level boxes, time boxes and trimming
 * boxes in step with each other and with the active document's settings. The slider shows levels
 * upside down, so levelAt turns positions into levels and back. The selection's start holds the
 * top level and its end the low level. Moving the handle changes whichever end the Up/Low choice
 * picks, and typing a level moves that end. The handlers that depend on a document fetch it from
 * services_ each time and do nothing when none is active. settings() gathers the band, the colour
 * order and a trimming region that is read only when the connector needs it.
 */
#include "connecting_panel.h"

#include "base/number_text.h"
#include "base/shutter_text.h"
#include "document_window.h"
#include "widgets/form_helpers.h"
#include "widgets/radio_group.h"
#include "widgets/selection_track_bar.h"
#include "widgets/up_down.h"
#include "window_services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <string>

namespace {

// QLineEdit::setText emits textChanged, so writing a box here also runs that box's own handler
// once it is connected.
void setBox(QLineEdit* box, int value) {
    box->setText(QString::number(value));
}

// The slider runs from 255 at its top down to 0: a level is the position flipped.
int levelAt(int sliderPosition) {
    // Position 0 gives level 255 and position 200 gives level 55. Because the mapping is its own
    // inverse, the same function also turns a typed level into a slider position.
    return 255 - sliderPosition;
}

} // namespace

ConnectingPanel::ConnectingPanel(WindowServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
    setObjectName("TabSheet2");
    auto* row = new QHBoxLayout(this);
    compact(row);

    cutoffSlider_ = named(new SelectionTrackBar(Qt::Vertical, this), "Tcutof");
    cutoffSlider_->setRange(0, 255);
    cutoffSlider_->setInvertedAppearance(true); // 0 at the top, 255 at the bottom
    cutoffSlider_->setTickPosition(QSlider::TicksLeft);
    cutoffSlider_->setTickInterval(5);
    // It starts on the default band.
    const fringel::CutoffBand band;
    cutoffSlider_->setValue(levelAt(band.top));
    // The selection is kept in slider positions: the start is the top level's position and the end
    // is the low level's.
    cutoffSlider_->setSelectionStart(levelAt(band.top));
    cutoffSlider_->setSelectionEnd(levelAt(band.low));
    row->addWidget(cutoffSlider_);

    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    row->addLayout(right, 1);

    auto* cut = new QGridLayout;
    // Item 0 ("Up") makes the handle move the top end and item 1 ("Low") the low end;
    // onCutoffSliderMoved switches on this index.
    cutoffEndChoice_ = named(new RadioGroup("CutOf", {"Up", "Low"}, this), "TBcutoff");
    cutoffEndChoice_->setItemIndex(0);
    topLevelBox_ = lineEdit(this, "EcutofTop", QString::number(band.top));
    lowLevelBox_ = lineEdit(this, "EcutofLow", QString::number(band.low));
    cut->addWidget(cutoffEndChoice_, 0, 0, 2, 1);
    cut->addWidget(topLevelBox_, 0, 1);
    cut->addWidget(lowLevelBox_, 1, 1);
    right->addLayout(cut);

    auto* lists = new QHBoxLayout;
    colorOrderList_ = named(new QComboBox(this), "CBColorOrder");
    colorOrderList_->addItems({"Red", "Green", "Blue", "RGB"});
    // The list index is cast straight to and from ColorOrder here and in colorOrder(), so the
    // items must stay in the enum's order.
    colorOrderList_->setCurrentIndex(static_cast<int>(fringel::ColorOrder::Green));
    exposureStepList_ = named(new QComboBox(this), "CBEV");
    exposureStepList_->addItems({"+/- 1", "+/- 2"});
    // Index 0 means a step of 1 and index 1 a step of 2, as showTimes reads it.
    exposureStepList_->setCurrentIndex(0);
    lists->addWidget(colorOrderList_);
    lists->addWidget(exposureStepList_);
    right->addLayout(lists);

    // The boxes show the exposure times of shutter-table entries v (1/v second each).
    right->addWidget(named(new QLabel("First, last exposure", this), "TimesCaption"));
    auto* times = new QHBoxLayout;
    firstTimeBox_ = lineEdit(this, "ETimeDown", "", true);
    timeArrows_ = named(new UpDown(this), "UTimeDown");
    // This is only a starting range; setTimeStepMaximum raises the top for each new series.
    timeArrows_->setRange(0, 2);
    timeArrows_->setPosition(0);
    lastTimeBox_ = lineEdit(this, "ETimeUp", "", true);
    times->addWidget(firstTimeBox_);
    times->addWidget(timeArrows_);
    times->addWidget(lastTimeBox_);
    right->addLayout(times);

    trimmingGroup_ = named(new QGroupBox("Trimming", this), "GroupBox1");
    auto* trim = new QGridLayout(trimmingGroup_);
    compact(trim);
    trimmingCheck_ = named(new QCheckBox("Enable Trimming", trimmingGroup_), "CBTrimming");
    positionCaption_ = named(new QLabel("Starting position [x,y]", trimmingGroup_), "Label8");
    trimXBox_ = lineEdit(trimmingGroup_, "ETrimXpos", "0");
    trimYBox_ = lineEdit(trimmingGroup_, "ETrimYpos", "0");
    sizeCaption_ = named(new QLabel("Dimentiona [X x Y]", trimmingGroup_), "Label9");
    trimWidthBox_ = lineEdit(trimmingGroup_, "ETrimXdim", "");
    trimHeightBox_ = lineEdit(trimmingGroup_, "ETrimYdim", "");
    trim->addWidget(trimmingCheck_, 0, 0, 1, 2);
    trim->addWidget(positionCaption_, 1, 0, 1, 2);
    trim->addWidget(trimXBox_, 2, 0);
    trim->addWidget(trimYBox_, 2, 1);
    trim->addWidget(sizeCaption_, 3, 0, 1, 2);
    trim->addWidget(trimWidthBox_, 4, 0);
    trim->addWidget(trimHeightBox_, 4, 1);
    // The trimming fields stay off until "Enable Trimming" is ticked; onTrimmingClicked switches
    // them together.
    for (QWidget* w : std::initializer_list<QWidget*>{positionCaption_, trimXBox_, trimYBox_,
                                                      sizeCaption_, trimWidthBox_, trimHeightBox_})
        w->setEnabled(false);
    right->addWidget(trimmingGroup_);

    connectButton_ = named(new QPushButton("Connect", this), "BitBtn2");
    // The measurement-grade merge beside the old one; its settings are in their own window.
    mergeButton_ = named(new QPushButton("Merge...", this), "MergeWithErrorBars");
    mergeButton_->setToolTip("Merge with Error Bars: the series at its own depth, with sigma, "
                             "sample counts and flags");
    // Merging stays off until enableMerge turns it on for a document made from series files.
    mergeButton_->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(connectButton_, 1);
    buttons->addWidget(mergeButton_, 1);
    right->addLayout(buttons);
    right->addStretch(1);

    // Start values that follow from the slider's selection.
    setBox(topLevelBox_, levelAt(cutoffSlider_->selectionStart()));
    setBox(lowLevelBox_, levelAt(cutoffSlider_->selectionEnd()));

    // Every control except the two buttons is wired through runOnSignal with services_. The
    // buttons are connected directly and re-emit the panel's own signals.
    const auto on = [this](auto* sender, auto signal, void (ConnectingPanel::*handler)()) {
        runOnSignal(services_, sender, signal, this, handler);
    };
    on(cutoffSlider_, &QSlider::valueChanged, &ConnectingPanel::onCutoffSliderMoved);
    on(topLevelBox_, &QLineEdit::textChanged, &ConnectingPanel::onTopLevelTyped);
    on(lowLevelBox_, &QLineEdit::textChanged, &ConnectingPanel::onLowLevelTyped);
    on(colorOrderList_, &QComboBox::currentIndexChanged, &ConnectingPanel::onColorOrderChosen);
    on(exposureStepList_, &QComboBox::currentIndexChanged, &ConnectingPanel::onExposureStepChosen);
    on(timeArrows_, &UpDown::clicked, &ConnectingPanel::onTimeArrowMoved);
    on(trimmingCheck_, &QCheckBox::clicked, &ConnectingPanel::onTrimmingClicked);
    on(trimXBox_, &QLineEdit::textChanged, &ConnectingPanel::onTrimXTyped);
    on(trimYBox_, &QLineEdit::textChanged, &ConnectingPanel::onTrimYTyped);
    on(trimWidthBox_, &QLineEdit::textChanged, &ConnectingPanel::onTrimWidthTyped);
    on(trimHeightBox_, &QLineEdit::textChanged, &ConnectingPanel::onTrimHeightTyped);
    connect(connectButton_, &QPushButton::clicked, this, &ConnectingPanel::connectClicked);
    connect(mergeButton_, &QPushButton::clicked, this, &ConnectingPanel::mergeClicked);
}

fringel::ConnectSettings ConnectingPanel::settings() const {
    fringel::ConnectSettings settings;
    // The selection's start is the upper level, its end the lower one.
    settings.band = {levelAt(cutoffSlider_->selectionEnd()),
                     levelAt(cutoffSlider_->selectionStart())};
    settings.colorOrder = colorOrder();
    if (trimmingCheck_->isChecked())
        settings.trimming = [texts = std::array<std::string, 4>{
                                 trimXBox_->text().toStdString(), trimYBox_->text().toStdString(),
                                 trimWidthBox_->text().toStdString(),
                                 trimHeightBox_->text().toStdString()}] {
            // The first field comes from the selection's end and the second from its start. For
            // example, positions 55 (start) and 200 (end) give {55, 200}.
            return fringel::Region{fringel::parseInt(texts[0]), fringel::parseInt(texts[1]),
                                   fringel::parseInt(texts[2]), fringel::parseInt(texts[3])};
        };
    return settings;
}

fringel::ColorOrder ConnectingPanel::colorOrder() const {
    return static_cast<fringel::ColorOrder>(colorOrderList_->currentIndex());
}

void ConnectingPanel::setTimeStepMaximum(int maximum) {
    timeArrows_->setMaximum(maximum);
}

void ConnectingPanel::enableControls(bool on) {
    // The trimming fields and "Merge..." are left out of this list: the trimming fields follow the
    // check box, and "Merge..." follows enableMerge.
    for (QWidget* c : std::initializer_list<QWidget*>{
             connectButton_, trimmingCheck_, timeArrows_, firstTimeBox_, lastTimeBox_,
             exposureStepList_, colorOrderList_, cutoffSlider_, cutoffEndChoice_, lowLevelBox_,
             topLevelBox_})
        c->setEnabled(on);
}

void ConnectingPanel::onCutoffSliderMoved() {
    const int position = cutoffSlider_->value();
    // For example, with "Low" chosen and the handle at 200, the selection end becomes 200 and the
    // low box shows 55. The box's handler then sets the same end to levelAt(55), which is 200
    // again, so nothing changes.
    switch (cutoffEndChoice_->itemIndex()) {
    case 0:
        cutoffSlider_->setSelectionStart(position);
        setBox(topLevelBox_, levelAt(position));
        break;
    case 1:
        cutoffSlider_->setSelectionEnd(position);
        setBox(lowLevelBox_, levelAt(position));
        break;
    default:
        break;
    }
}

void ConnectingPanel::onTopLevelTyped() {
    // checkedInt returns nothing for a text that is not an integer, so the slider stays put while
    // the box holds such a text. Typing "200" moves the selection start to position 55.
    if (const auto level = fringel::checkedInt(topLevelBox_->text().toStdString()))
        cutoffSlider_->setSelectionStart(levelAt(*level));
}

void ConnectingPanel::onLowLevelTyped() {
    if (const auto level = fringel::checkedInt(lowLevelBox_->text().toStdString()))
        cutoffSlider_->setSelectionEnd(levelAt(*level));
}

void ConnectingPanel::onColorOrderChosen() {
    // Only the "RGB" item turns the active document's photo mode on; every other order turns it
    // off. Without an active document nothing changes.
    if (DocumentWindow* window = services_.activeDocumentWindow())
        window->document().setPhotoMode(colorOrder() == fringel::ColorOrder::Rgb);
}

void ConnectingPanel::onExposureStepChosen() {
    onColorOrderChosen(); // as the colour order does: the photo mode follows the lists
    if (const DocumentWindow* window = services_.activeDocumentWindow()) showTimes(*window);
}

void ConnectingPanel::onTimeArrowMoved() {
    DocumentWindow* window = services_.activeDocumentWindow();
    if (!window) return;
    // The arrows' position is stored per document, so each document keeps its own first exposure;
    // showDocument puts it back on the arrows.
    window->settings().timeIndex = timeArrows_->position();
    showTimes(*window);
}

void ConnectingPanel::enableMerge(bool on) {
    mergeButton_->setEnabled(on);
}

void ConnectingPanel::showDocument(const DocumentWindow& window) {
    timeArrows_->setPosition(window.settings().timeIndex);
    showTimes(window);
}

void ConnectingPanel::showTimes(const DocumentWindow& window) {
    const fringel::ImageDocument& doc = window.document();
    // A document whose series holds no bitmaps gets two empty boxes, whatever its time index.
    const std::int64_t count = doc.bufferBitmaps().length();
    const std::int64_t first = window.settings().timeIndex;
    const std::int64_t step = exposureStepList_->currentIndex() == 1 ? 2 : 1;
    // An index outside the exposure-time table gives an empty text. Otherwise an entry of 250 is
    // passed on as 1/250 = 0.004 seconds.
    const auto entry = [&doc](std::int64_t index) {
        if (index < 0 || index >= doc.exposureTimes().length()) return QString();
        return QString::fromStdString(fringel::shutterTimeText(1.0 / doc.exposureTimes()[index]));
    };
    firstTimeBox_->setText(count > 0 ? entry(first) : QString());
    lastTimeBox_->setText(count > 0 ? entry(fringel::lastShutterIndex(first, count, step))
                                    : QString());
    for (QLineEdit* box : {firstTimeBox_, lastTimeBox_})
        box->setCursorPosition(0); // the text's start, should it be longer than the box
}

QSize ConnectingPanel::trimmingReference() const {
    // The first layer bitmap; a document that holds only its series uses its first exposure,
    // the region connecting takes as the whole picture.
    const DocumentWindow* window = services_.activeDocumentWindow();
    if (!window) return {0, 0};
    const fringel::ImageDocument* doc = &window->document();
    const fringel::DynamicArray<fringel::BitmapRef>& source =
        doc->bitmaps().length() > 0 ? doc->bitmaps() : doc->bufferBitmaps();
    // A 0 by 0 size makes the position handlers reset any typed position to 0. It also makes the
    // size handlers accept only 0.
    if (source.length() == 0 || !source[0]) return {0, 0};
    return {source[0]->width(), source[0]->height()};
}

void ConnectingPanel::onTrimmingClicked() {
    // Unticking only disables the fields; their texts and the document's stored trimming stay as
    // they were.
    const bool on = trimmingCheck_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{positionCaption_, sizeCaption_, trimXBox_,
                                                      trimYBox_, trimWidthBox_, trimHeightBox_})
        w->setEnabled(on);
    const DocumentWindow* window = services_.activeDocumentWindow();
    if (!on || !window) return;
    const fringel::DocumentSettings& settings = window->settings();
    const QSize size = trimmingReference();
    const int w = size.width();
    const int h = size.height();
    // Each step sees the settings as the previous step's handlers left them.
    setBox(trimXBox_, settings.trimX > 0 && settings.trimX < w ? settings.trimX : 0);
    setBox(trimYBox_, settings.trimY > 0 && settings.trimY < h ? settings.trimY : 0);
    // The sum is widened to 64 bits so it cannot overflow. For example, with w = 640, trimX = 100
    // and trimWidth = 600, the sum 700 does not fit, so the box gets 540. The width handler then
    // finds 100 + 540 ≤ 640 and stores 540.
    setBox(trimWidthBox_,
           settings.trimWidth > 0 && std::int64_t{settings.trimWidth} + settings.trimX < w
               ? settings.trimWidth
               : w - settings.trimX);
    setBox(trimHeightBox_,
           settings.trimHeight > 0 && std::int64_t{settings.trimHeight} + settings.trimY < h
               ? settings.trimHeight
               : h - settings.trimY);
}

namespace {

// A position box: 0 when outside 1..size; otherwise the size box shrinks to fit.
template <typename Store>
void positionChanged(QLineEdit* positionBox, QLineEdit* sizeBox, int size, Store store) {
    const int position = checkedIntOrZero(positionBox);
    const int extent = checkedIntOrZero(sizeBox);
    // A position outside 1..size becomes "0". A position that fits but leaves too little room cuts
    // the size box instead: with size 640, position 600 and extent 100, the size box becomes 40.
    if (position <= 0 || size < position)
        positionBox->setText("0");
    else if (size < std::int64_t{position} + extent)
        setBox(sizeBox, size - position);
    // The value stored is read back from the box, so it is the corrected one: 0 after a reset.
    store(fringel::parseInt(positionBox->text().toStdString()));
}

// A size box: kept when it fits from the position on, else reset to 0.
template <typename Store>
void sizeChanged(QLineEdit* positionBox, QLineEdit* sizeBox, int size, Store store) {
    const int position = checkedIntOrZero(positionBox);
    const int extent = checkedIntOrZero(sizeBox);
    // An extent that is negative, or that runs past the edge, resets the box to "0" and stores
    // nothing in this call. With size 640 and position 100, an extent of 540 is stored, but 541
    // resets the box.
    if (extent >= 0 && std::int64_t{position} + extent <= size)
        store(extent);
    else
        sizeBox->setText("0");
}

} // namespace

void ConnectingPanel::onTrimXTyped() {
    DocumentWindow* window = services_.activeDocumentWindow();
    if (!window) return;
    fringel::DocumentSettings* settings = &window->settings();
    // X is checked against the reference width and Y against its height, each paired with its own
    // size box.
    positionChanged(trimXBox_, trimWidthBox_, trimmingReference().width(),
                    [settings](int v) { settings->trimX = v; });
}

void ConnectingPanel::onTrimYTyped() {
    DocumentWindow* window = services_.activeDocumentWindow();
    if (!window) return;
    fringel::DocumentSettings* settings = &window->settings();
    positionChanged(trimYBox_, trimHeightBox_, trimmingReference().height(),
                    [settings](int v) { settings->trimY = v; });
}

void ConnectingPanel::onTrimWidthTyped() {
    DocumentWindow* window = services_.activeDocumentWindow();
    if (!window) return;
    fringel::DocumentSettings* settings = &window->settings();
    // This uses the same pair of boxes as onTrimXTyped, but checks the size box against the room
    // left from the position.
    sizeChanged(trimXBox_, trimWidthBox_, trimmingReference().width(),
                [settings](int v) { settings->trimWidth = v; });
}

void ConnectingPanel::onTrimHeightTyped() {
    DocumentWindow* window = services_.activeDocumentWindow();
    if (!window) return;
    fringel::DocumentSettings* settings = &window->settings();
    sizeChanged(trimYBox_, trimHeightBox_, trimmingReference().height(),
                [settings](int v) { settings->trimHeight = v; });
}
