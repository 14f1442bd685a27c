// LogPanel: the bottom of the right panel, the progress bar of long work above the log, where
// every log line is appended and shown at once.
#pragma once

#include <QWidget>

class QPlainTextEdit;
class QProgressBar;

class LogPanel : public QWidget {
    Q_OBJECT
public:
    explicit LogPanel(QWidget* parent);

    // Appends a line, scrolls to it and repaints, so a line written during a long operation is
    // seen while it runs.
    void appendLine(const QString& text);
    QString text() const;

    void setProgressMaximum(int maximum);
    void setProgressPosition(int position);
    int progressPosition() const;
    int progressBarWidth() const;

private:
    QProgressBar* progressBar_;
    QPlainTextEdit* log_;
};
