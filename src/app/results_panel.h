// ResultsPanel: the dock that lists every measurement of the session ("Find" and "Auto
// Calculate"), one row each, so that no result is lost whatever happens to energy.txt. It is
// hidden until the first result. The rows can be copied (tab-separated, numbers as on screen)
// and saved as CSV.
#pragma once

#include "energy/result_table.h"

#include <QDockWidget>
#include <vector>

class QTableWidget;
class WindowServices;

class ResultsPanel : public QDockWidget {
    Q_OBJECT
public:
    ResultsPanel(WindowServices& services, QWidget* parent);

    // Appends a row and shows the panel.
    void append(const fringel::ResultRow& row);
    const std::vector<fringel::ResultRow>& rows() const { return rows_; }

    // The selected rows, or all rows when none is selected, as tab-separated text.
    QString copyText() const;
    void copyToClipboard();
    // Writes every row as CSV (".csv" added to a name without an extension).
    void saveCsv(const QString& fileName);

private:
    void onSave();

    WindowServices& services_;
    QTableWidget* table_;
    std::vector<fringel::ResultRow> rows_;
};
