/*
 * Builds a tool window that collects merge settings. Five rows pair a source list with a box that
 * is enabled only while the list's last entry, "Typed", is chosen. A channel list, flat field
 * buttons, a dark frames button and an alignment check follow. settings() reads the widgets into
 * MergeSettings. The chosen dark files and flat file persist in members between merges, because
 * Close only hides the window. showReport renders a MergeReport as HTML in a scrolling label, and
 * fitReport sizes and places the window around it.
 */
#include "merge_dialog.h"

#include "base/file_names.h"
#include "base/number_text.h"
#include "base/shutter_text.h"
#include "file_names_ui.h"
#include "radiance/series_alignment.h"
#include "widgets/form_helpers.h"
#include "window_services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <cmath>

namespace {

// The last entry of every source list is "Typed": the box beside it holds the value.
bool typed(const QComboBox* source) {
    // For the three-entry lists "Typed" is index 2; for the two-entry gain and read noise lists it
    // is index 1.
    return source->currentIndex() == source->count() - 1;
}

double typedNumber(const QLineEdit* box) {
    return fringel::parseFloat(box->text().trimmed().toStdString());
}

QString screenText(double value) {
    return QString::fromStdString(fringel::formatGeneral(value, 6));
}

// A sentence written for files, with the screen's decimal comma: a point between two digits.
QString screenDecimals(QString text) {
    // Starting at 1 and stopping before the last character keeps i-1 and i+1 in range. In "ratio
    // 1.25 off." only the first point becomes a comma; the final point has no digit after it, and
    // the point in "a.tif" has no digit before it.
    for (qsizetype i = 1; i + 1 < text.size(); ++i)
        if (text[i] == '.' && text[i - 1].isDigit() && text[i + 1].isDigit()) text[i] = ',';
    return text;
}

} // namespace

MergeDialog::MergeDialog(WindowServices& services, QWidget* parent)
    : QWidget(parent, Qt::Tool), services_(services) {
    setObjectName("MergeDialog");
    setWindowTitle("Merge with Error Bars");
    auto* grid = new QGridLayout(this);
    int row = 0;
    // The lambda captures row by reference. Each call fills one row with a label, a list and a
    // disabled box, then advances row for the widgets that follow.
    const auto addRow = [&](const char* caption, QComboBox*& source, const char* sourceName,
                            const QStringList& sources, QLineEdit*& box, const char* boxName) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        source = named(new QComboBox(this), sourceName);
        source->addItems(sources);
        grid->addWidget(source, row, 1);
        box = lineEdit(this, boxName, "");
        box->setEnabled(false);
        grid->addWidget(box, row, 2);
        ++row;
    };
    addRow("Exposure times [s]", timesSource_, "TimesSource",
           {"From files, else the shutter table", "Fitted to the data", "Typed"}, timesBox_,
           "TimesBox");
    timesSource_->setToolTip("Times the files do not name come from the shutter table, in the "
                             "series' order, from the Connecting tab's first exposure");
    timesBox_->setPlaceholderText("30; 15; 8");
    addRow("Black level", blackSource_, "BlackSource", {"From files", "Dark frames", "Typed"},
           blackBox_, "BlackBox");
    // The button sits in its own row under the black level box. It is enabled only when "Dark
    // frames", index 1 of the black list, is chosen.
    darkButton_ = named(new QPushButton("Dark Frames...", this), "DarkFramesButton");
    darkButton_->setEnabled(false);
    grid->addWidget(darkButton_, row++, 2);
    addRow("Saturation level", saturationSource_, "SaturationSource",
           {"From files", "From the data", "Typed"}, saturationBox_, "SaturationBox");
    addRow("Gain [e-/unit]", gainSource_, "GainSource", {"Estimated", "Typed"}, gainBox_,
           "GainBox");
    addRow("Read noise [units]", readNoiseSource_, "ReadNoiseSource", {"Estimated", "Typed"},
           readNoiseBox_, "ReadNoiseBox");
    grid->addWidget(new QLabel("Channel", this), row, 0);
    channelList_ = named(new QComboBox(this), "ChannelList");
    // The index is cast straight to SampleChannel in settings(), so this order must match that
    // enumeration.
    channelList_->addItems({"Gray", "Red", "Green", "Blue", "CFA sum"});
    grid->addWidget(channelList_, row++, 1);
    grid->addWidget(new QLabel("Flat field", this), row, 0);
    flatButton_ = named(new QPushButton("Flat Field...", this), "FlatFieldButton");
    flatButton_->setToolTip("A picture of evenly lit white through the same lens: every "
                            "exposure is divided by it, normalised to its centre");
    grid->addWidget(flatButton_, row, 1);
    // Stays disabled until onFlatField stores a file.
    noFlatButton_ = named(new QPushButton("None", this), "NoFlatFieldButton");
    noFlatButton_->setEnabled(false);
    noFlatButton_->setToolTip("No flat field has been chosen");
    grid->addWidget(noFlatButton_, row++, 2);
    alignBox_ = named(new QCheckBox("Align the exposures (undo camera shake)", this), "AlignBox");
    alignBox_->setChecked(true);
    alignBox_->setToolTip("Measure each exposure's shift against the reference exposure and "
                          "resample it onto the reference's grid before merging");
    grid->addWidget(alignBox_, row++, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    mergeButton_ = named(new QPushButton("Merge", this), "MergeButton");
    mergeButton_->setDefault(true);
    auto* closeButton = named(new QPushButton("Close", this), "CloseButton");
    buttons->addWidget(mergeButton_);
    buttons->addWidget(closeButton);
    grid->addLayout(buttons, row++, 0, 1, 3);

    reportLabel_ = named(new QLabel(this), "MergeReport");
    reportLabel_->setWordWrap(true);
    reportLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    reportLabel_->setMinimumWidth(380);
    reportLabel_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The report scrolls when it is taller than the screen leaves room for.
    reportScroll_ = named(new QScrollArea(this), "MergeReportScroll");
    reportScroll_->setWidget(reportLabel_);
    reportScroll_->setWidgetResizable(true);
    reportScroll_->setFrameShape(QFrame::NoFrame);
    reportScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->addWidget(reportScroll_, row++, 0, 1, 3);
    reportScroll_->hide(); // until there is a report
    // Stretching the row after the last one puts any extra height below the report.
    grid->setRowStretch(row, 1);

    // askDarkFrames and askFlatField are members assigned here. The buttons call them rather than
    // the file dialogs directly, and each remembers the folder of what was chosen.
    askDarkFrames = [this] {
        const QStringList names = QFileDialog::getOpenFileNames(
            this, "Dark Frames", lastFolder("dark"),
            "Pictures (*.tif *.tiff *.png *.pgm *.ppm *.pnm *.bmp *.cr2 *.nef *.arw *.dng);;All "
            "files (*)");
        if (!names.isEmpty()) rememberFolder("dark", names.front());
        return names;
    };
    askFlatField = [this] {
        const QString name = QFileDialog::getOpenFileName(
            this, "Flat Field", lastFolder("flat"),
            "Pictures (*.tif *.tiff *.png *.pgm *.ppm *.pnm *.bmp *.cr2 *.nef *.arw *.dng);;All "
            "files (*)");
        if (!name.isEmpty()) rememberFolder("flat", name);
        return name;
    };
    runOnSignal(services_, flatButton_, &QPushButton::clicked, this, &MergeDialog::onFlatField);
    connect(noFlatButton_, &QPushButton::clicked, this, &MergeDialog::onNoFlatField);
    // Any change of source re-runs onSourceChosen, which resets every box's enabled state at once.
    for (QComboBox* source :
         {timesSource_, blackSource_, saturationSource_, gainSource_, readNoiseSource_})
        connect(source, &QComboBox::currentIndexChanged, this, &MergeDialog::onSourceChosen);
    runOnSignal(services_, darkButton_, &QPushButton::clicked, this, &MergeDialog::onDarkFrames);
    connect(mergeButton_, &QPushButton::clicked, this, &MergeDialog::mergeClicked);
    // Close only hides the window, so the settings and chosen files survive until it is shown
    // again.
    connect(closeButton, &QPushButton::clicked, this, &QWidget::hide);
}

void MergeDialog::onSourceChosen() {
    timesBox_->setEnabled(typed(timesSource_));
    blackBox_->setEnabled(typed(blackSource_));
    darkButton_->setEnabled(blackSource_->currentIndex() == 1);
    saturationBox_->setEnabled(typed(saturationSource_));
    gainBox_->setEnabled(typed(gainSource_));
    readNoiseBox_->setEnabled(typed(readNoiseSource_));
}

// A cancelled choice keeps the previous dark files, while a new one replaces them all. Three files
// label the button "Dark Frames (3)...".
void MergeDialog::onDarkFrames() {
    const QStringList names = askDarkFrames();
    if (names.isEmpty()) return;
    darkFiles_.clear();
    for (const QString& name : names)
        darkFiles_.push_back(name.toStdString());
    darkButton_->setText(QString("Dark Frames (%1)...").arg(names.size()));
}

void MergeDialog::onFlatField() {
    const QString name = askFlatField();
    if (name.isEmpty()) return;
    flatFile_ = name.toStdString();
    flatButton_->setText(QString::fromStdString(fringel::baseName(flatFile_)) + "...");
    flatButton_->setToolTip(name);
    noFlatButton_->setEnabled(true);
    noFlatButton_->setToolTip("Merge without a flat field");
}

// Restores the texts and enabled states the constructor set, and empties flatFile_, which
// settings() copies as is.
void MergeDialog::onNoFlatField() {
    flatFile_.clear();
    flatButton_->setText("Flat Field...");
    flatButton_->setToolTip("A picture of evenly lit white through the same lens: every "
                            "exposure is divided by it, normalised to its centre");
    noFlatButton_->setEnabled(false);
    noFlatButton_->setToolTip("No flat field has been chosen");
}

// A value is filled only from a typed box; otherwise it is left to the merge. Typed times split on
// ';' and skip empty parts, so "30; 15; 8" gives 30, 15, 8 and "30;;8" gives 30, 8. Dark files are
// passed only with the dark frames source. The flat file is always copied, empty when none is
// chosen.
fringel::MergeSettings MergeDialog::settings() const {
    fringel::MergeSettings s;
    s.channel = static_cast<fringel::SampleChannel>(channelList_->currentIndex());
    if (typed(timesSource_)) {
        std::vector<double> times;
        for (const QString& part : timesBox_->text().split(';', Qt::SkipEmptyParts))
            times.push_back(fringel::parseFloat(part.trimmed().toStdString()));
        s.times = times;
    }
    s.fitTimes = timesSource_->currentIndex() == 1;
    if (typed(blackSource_)) s.black = typedNumber(blackBox_);
    if (blackSource_->currentIndex() == 1) s.darkFiles = darkFiles_;
    if (typed(saturationSource_)) s.saturation = typedNumber(saturationBox_);
    s.saturationFromData = saturationSource_->currentIndex() == 1;
    if (typed(gainSource_)) s.gain = typedNumber(gainBox_);
    if (typed(readNoiseSource_)) s.readNoise = typedNumber(readNoiseBox_);
    s.flatFile = flatFile_;
    s.align = alignBox_->isChecked();
    return s;
}

void MergeDialog::showReport(const fringel::MergeReport& report,
                             const std::vector<std::string>& files) {
    const fringel::SensorModel& m = report.model;
    QString text = QString("<b>Used:</b> black %1, saturation %2, gain %3 e-/unit, read noise %4 "
                           "units, packing %5.")
                       .arg(screenText(m.black), screenText(m.saturation), screenText(m.gain),
                            screenText(m.readNoise), fringel::packingName(report.packing));
    text +=
        QString("<br><b>Exposure times</b> %1:").arg(QString::fromStdString(report.timesSource));
    // Lists only as many times as there are both times and files.
    for (std::size_t i = 0; i < report.times.size() && i < files.size(); ++i)
        text += QString("%1 %2 %3")
                    .arg(i ? "," : "",
                         QString::fromStdString(fringel::baseName(files[i])).toHtmlEscaped(),
                         QString::fromStdString(fringel::shutterTimeText(report.times[i])));
    text += ".<br><b>Exposure ratios</b> (data, times):";
    for (const fringel::RatioFit& fit : report.ratios) {
        const QString pair = QString::fromStdString(fringel::baseName(files[fit.longer]) + " / " +
                                                    fringel::baseName(files[fit.shorter]));
        // A ratio is red when the fitted value is more than 2% from the assumed one. For example,
        // fitted 2.05 against assumed 2 gives 0.025, which is red. A fitted value of 0 or less
        // shows "too few pixels" and is never red.
        const bool off = fit.fitted > 0 && std::abs(fit.fitted / fit.assumed - 1) > 0.02;
        const QString data = fit.fitted > 0 ? screenText(fit.fitted) : QString("too few pixels");
        text += QString("<br>%1%2: %3, %4%5")
                    .arg(off ? "<span style='color:#b00000'>" : "", pair.toHtmlEscaped(), data,
                         screenText(fit.assumed), off ? "</span>" : "");
    }
    if (!report.shifts.empty() && report.reference >= 0 &&
        static_cast<std::size_t>(report.reference) < files.size()) {
        // Only the exposures that moved: a steady series says so in a few words.
        QString moved;
        // Shifts are interleaved per exposure: dx at 2i and dy at 2i+1.
        for (std::size_t i = 0; 2 * i + 1 < report.shifts.size() && i < files.size(); ++i) {
            const double dx = report.shifts[2 * i], dy = report.shifts[2 * i + 1];
            // An exposure beyond the end of shiftMeasured counts as measured.
            if (i < report.shiftMeasured.size() && !report.shiftMeasured[i]) {
                moved +=
                    QString("%1 %2 not measured")
                        .arg(moved.isEmpty() ? "" : ";",
                             QString::fromStdString(fringel::baseName(files[i])).toHtmlEscaped());
                continue;
            }
            if (std::fabs(dx) < fringel::kNoShift && std::fabs(dy) < fringel::kNoShift) continue;
            // Both components below kNoShift are skipped. Beyond that, only a total above 0.5 px
            // is red: dx 0.3 with dy 0.4 gives exactly 0.5 and is not red, while 0.4 with 0.4
            // gives about 0.57 and is.
            const bool far = std::hypot(dx, dy) > 0.5;
            moved += QString("%1 %2%3 %4, %5%6")
                         .arg(moved.isEmpty() ? "" : ";", far ? "<span style='color:#b00000'>" : "",
                              QString::fromStdString(fringel::baseName(files[i])).toHtmlEscaped(),
                              screenText(std::round(dx * 1000) / 1000),
                              screenText(std::round(dy * 1000) / 1000), far ? "</span>" : "");
        }
        const QString reference =
            QString::fromStdString(
                fringel::baseName(files[static_cast<std::size_t>(report.reference)]))
                .toHtmlEscaped();
        text += moved.isEmpty()
                    ? QString("<br><b>Shifts</b> against %1: none (all within %2 px).")
                          .arg(reference, screenText(fringel::kNoShift))
                    : QString("<br><b>Shifts</b> against %1 [px]:%2.").arg(reference, moved);
    }
    text += QString("<br>Saturated everywhere: %1 pixels; below the noise floor everywhere: %2; "
                    "hot (left out): %3; outlying samples left out: %4.")
                .arg(report.saturatedPixels)
                .arg(report.noSignalPixels)
                .arg(report.defectivePixels)
                .arg(report.rejectedSamples);
    // Commas are applied before escaping, so the span markup added here is not altered.
    for (const std::string& warning : report.warnings)
        text += "<br><span style='color:#b00000'>" +
                screenDecimals(QString::fromStdString(warning)).toHtmlEscaped() + "</span>";
    reportLabel_->setText(text);
    reportScroll_->show();
    fitReport();
}

void MergeDialog::fitReport() {
    // As tall as the report, up to what the screen leaves beside the settings, and moved up
    // when it would reach past the screen's bottom.
    const QScreen* shown = screen();
    // Without a screen, a 1024 by 640 area is assumed.
    const QRect room = shown ? shown->availableGeometry() : QRect(0, 0, 1024, 640);
    // The viewport may not be laid out yet, so the label's 380 px minimum is the floor for the
    // width.
    const int width = std::max(reportScroll_->viewport()->width(), reportLabel_->minimumWidth());
    const int wanted = reportLabel_->heightForWidth(width) + 4;
    // others is the height of everything in the layout except the report.
    const int others = layout()->sizeHint().height() - reportScroll_->sizeHint().height();
    // Before the window is shown, frame and client heights can match, so at least 30 px is assumed
    // for the title bar.
    const int titleBar = std::max(frameGeometry().height() - geometry().height(), 30);
    // With room 1000, others 300 and title bar 30, the cap is 670. A wanted height of 900 becomes
    // 670 and scrolls, and a wanted height of 20 becomes 40.
    reportScroll_->setMinimumHeight(
        std::clamp(wanted, 40, std::max(room.height() - others - titleBar, 40)));
    adjustSize();
    // Moved only while visible, and never above the top of the available area.
    if (isVisible() && frameGeometry().bottom() > room.bottom())
        move(x(), std::max(room.top(), room.bottom() - frameGeometry().height()));
}

void MergeDialog::enableMerge(bool on) {
    mergeButton_->setEnabled(on);
}
