/*
 * Lays out a 15 px progress row above a read-only log that takes the rest of the height. The
 * progress calls pass straight through to the bar, and appendLine keeps the newest line in view.
 */
#include "log_panel.h"

#include "widgets/form_helpers.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QVBoxLayout>

LogPanel::LogPanel(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* progressRow = named(new QWidget(this), "Panel2");
    progressRow->setFixedHeight(15);
    progressRow->setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto* progressLayout = new QHBoxLayout(progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressBar_ = named(new QProgressBar(progressRow), "PB");
    // The range is 0..100 until setProgressMaximum changes it; with the text hidden, only the bar
    // shows progress.
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressLayout->addWidget(progressBar_);
    column->addWidget(progressRow);

    log_ = named(new QPlainTextEdit(this), "RE");
    log_->setReadOnly(true);
    // The log takes no focus, so clicking in it leaves keyboard focus where it was.
    log_->setFocusPolicy(Qt::NoFocus);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    log_->setPlainText("Hello ! ;o)");
    // Room for eight lines at least: a step's lines stay readable while it runs.
    log_->setMinimumHeight(
        8 * log_->fontMetrics().lineSpacing() +
        2 * (log_->frameWidth() + static_cast<int>(log_->document()->documentMargin())));
    column->addWidget(log_, 1);
}

void LogPanel::appendLine(const QString& text) {
    log_->appendPlainText(text);
    // Scrolling to the maximum after each append shows the newest line even if the user had
    // scrolled up.
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
    // repaint() draws at once instead of waiting for the event loop; while the log is hidden there
    // is nothing to draw.
    if (log_->isVisible()) log_->viewport()->repaint();
}

QString LogPanel::text() const {
    return log_->toPlainText();
}

void LogPanel::setProgressMaximum(int maximum) {
    progressBar_->setMaximum(maximum);
}

void LogPanel::setProgressPosition(int position) {
    progressBar_->setValue(position);
}

int LogPanel::progressPosition() const {
    return progressBar_->value();
}

int LogPanel::progressBarWidth() const {
    return progressBar_->width();
}
