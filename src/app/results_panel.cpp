/*
 * Keeps the session's measurement rows twice, as ResultRow values in rows_ and as display cells in
 * the list, appended together so list row r is rows_[r]. Copy and save work from rows_, so their
 * numbers come from the rows rather than from the cell texts.
 */
#include "results_panel.h"

#include "bottom_docks.h"
#include "file_names_ui.h"
#include "widgets/form_helpers.h"
#include "widgets/result_list.h"
#include "window_services.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

ResultsPanel::ResultsPanel(WindowServices& services, QWidget* parent)
    : QDockWidget("Results", parent), services_(services) {
    setObjectName("ResultsPanel");
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    table_ =
        resultList(body, "ResultsTable", fringel::resultColumns(), QHeaderView::ResizeToContents);
    column->addWidget(table_, 1);

    auto* buttons = new QHBoxLayout;
    auto* copy = named(new QPushButton("Copy", body), "CopyResults");
    copy->setToolTip("The selected rows (or all) as tab-separated text, for a spreadsheet");
    auto* save = named(new QPushButton("Save CSV...", body), "SaveResults");
    buttons->addWidget(copy);
    buttons->addWidget(save);
    buttons->addStretch(1);
    column->addLayout(buttons);
    setWidget(body);

    runOnSignal(services_, copy, &QPushButton::clicked, this, &ResultsPanel::copyToClipboard);
    runOnSignal(services_, save, &QPushButton::clicked, this, &ResultsPanel::onSave);
}

// Pushes to rows_ and inserts the list row at the same index, keeping list row r paired with
// rows_[r], which copyText relies on.
void ResultsPanel::append(const fringel::ResultRow& row) {
    rows_.push_back(row);
    const int r = table_->rowCount();
    table_->insertRow(r);
    const std::vector<std::string> cells = fringel::resultCells(row, fringel::ResultForm::Screen);
    for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
        auto* item =
            new QTableWidgetItem(QString::fromStdString(cells[static_cast<std::size_t>(c)]));
        // Every column except the first and the last is right-aligned.
        if (c > 0 && c < static_cast<int>(cells.size()) - 1)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(r, c, item);
    }
    table_->scrollToBottom();
    showBottomDock(this, 140); // a few rows high at first: the documents keep the window
}

// Selected view rows map straight onto rows_ indices. An empty selection copies every row, and the
// output keeps append order.
QString ResultsPanel::copyText() const {
    std::set<int> chosen;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        chosen.insert(index.row());
    std::vector<fringel::ResultRow> rows;
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r)
        if (chosen.empty() || chosen.count(r)) rows.push_back(rows_[static_cast<std::size_t>(r)]);
    return QString::fromStdString(fringel::resultsAsTabText(rows));
}

void ResultsPanel::copyToClipboard() {
    QApplication::clipboard()->setText(copyText());
}

// Writes every row of the session, whatever is selected.
void ResultsPanel::saveCsv(const QString& fileName) {
    fringel::writeResultsCsv(services_.coreHost(), rows_,
                             withSuffix(fileName, "csv").toStdString());
}

void ResultsPanel::onSave() {
    const QString name =
        askSaveFileName(this, "Save Results", "results", "Comma-separated values (*.csv)");
    if (!name.isEmpty()) saveCsv(name);
}
