/*
 * Runs the Orders dock: a summary label, a sortable list of an order table's rows beside an
 * OrdersChart, and a button row with copy, CSV export and the overlay switch. setTable rebuilds
 * the list and the chart from a shared read-only table. Each list item records its index in that
 * table, so selection, copying and the chart agree however the user sorts. A candle click selects
 * the matching list row, and each list selection change, whatever its source, marks the chart and
 * emits orderSelected. Copy and export read the table itself, not the cells shown.
 */
#include "orders_panel.h"

#include "base/logged_write.h"
#include "base/number_text.h"
#include "bottom_docks.h"
#include "file_names_ui.h"
#include "orders_chart.h"
#include "photometry/order_files.h"
#include "widgets/chart_box.h"
#include "widgets/form_helpers.h"
#include "widgets/result_list.h"
#include "window_services.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

namespace {

// The table row an item belongs to, whatever the sorting, travels in this role.
constexpr int kRowRole = Qt::UserRole;
// The number a NumberItem sorts by, stored next to its display text.
constexpr int kValueRole = Qt::UserRole + 1;

// An item that sorts by its number, not its text.
class NumberItem : public QTableWidgetItem {
public:
    NumberItem(const QString& text, double value) : QTableWidgetItem(text) {
        setData(kValueRole, value);
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Only columns below kOrderNumbers hold NumberItems, and sorting compares items within one
    // column, so both sides here carry a stored value.
    bool operator<(const QTableWidgetItem& other) const override {
        return data(kValueRole).toDouble() < other.data(kValueRole).toDouble();
    }
};

// Renders a vector as "(x; y)", each component with six significant digits.
QString vectorText(fringel::Vector2 v) {
    return "(" + QString::fromStdString(fringel::formatGeneral(v.x, 6)) + "; " +
           QString::fromStdString(fringel::formatGeneral(v.y, 6)) + ")";
}

} // namespace

OrdersPanel::OrdersPanel(WindowServices& services, QWidget* parent)
    : QDockWidget("Orders", parent), services_(services) {
    setObjectName("OrdersPanel");
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    summary_ = named(new QLabel(body), "OrdersSummary");
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->setWordWrap(true);
    column->addWidget(summary_);

    auto* split = new QSplitter(Qt::Horizontal, body);
    list_ = resultList(split, "OrdersTable", fringel::orderColumns(), QHeaderView::Interactive);
    auto* buttons = new QHBoxLayout;
    // The chart is built without a parent and handed to the ChartBox, which places it in the
    // splitter.
    chart_ = new OrdersChart(nullptr);
    chartBox_ = new ChartBox(services_, chart_, "orders chart", split, buttons);
    split->addWidget(list_);
    split->addWidget(chartBox_);
    // Extra width on resize is shared 3:2 between list and chart; setSizes gives the same split at
    // the start.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({600, 400});
    column->addWidget(split, 1);

    auto* copy = named(new QPushButton("Copy", body), "CopyOrders");
    copy->setToolTip("The selected orders (or all) as tab-separated text, for a spreadsheet");
    auto* save = named(new QPushButton("Export CSV...", body), "ExportOrdersCsv");
    showOverlay_ = named(new QCheckBox("Show on picture", body), "ShowLattice");
    showOverlay_->setChecked(true);
    // Inserting at 0 and 1 puts Copy and Export ahead of whatever the ChartBox already placed in
    // the shared row.
    buttons->insertWidget(0, copy);
    buttons->insertWidget(1, save);
    buttons->addWidget(showOverlay_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    setWidget(body);

    runOnSignal(services_, copy, &QPushButton::clicked, this, &OrdersPanel::copyToClipboard);
    runOnSignal(services_, save, &QPushButton::clicked, this, &OrdersPanel::onSave);
    connect(showOverlay_, &QCheckBox::toggled, this, &OrdersPanel::overlayToggled);
    connect(list_, &QTableWidget::itemSelectionChanged, this, &OrdersPanel::onRowChosen);
    // A candle click goes round through the list: selectOrder selects the row,
    // itemSelectionChanged calls onRowChosen, and that marks the chart and emits orderSelected.
    connect(chart_, &OrdersChart::orderClicked, this, &OrdersPanel::selectOrder);
}

void OrdersPanel::setTable(std::shared_ptr<const fringel::OrderTable> table,
                           const QString& source) {
    table_ = std::move(table);
    // Blocking the list's signals keeps clearing the old rows from reaching onRowChosen and
    // emitting a spurious empty selection.
    const QSignalBlocker quiet(list_);
    // With sorting on, each setItem could re-sort the list while it is being filled and put later
    // items in the wrong rows, so sorting stays off until every cell is set.
    list_->setSortingEnabled(false);
    list_->clearContents();
    list_->setRowCount(0);
    // The chart gets the table before the null check, so a null table clears the chart as well as
    // the list.
    chart_->setTable(table_);
    if (!table_) {
        summary_->clear();
        return;
    }
    const fringel::Lattice& l = table_->lattice;
    summary_->setText(
        source +
        QString(": %1 orders; zero order at %2, a = %3, b = %4, fit "
                "residual %5 px over %6 spots; aperture r = %7 px, ring "
                "%8 to %9 px")
            .arg(table_->rows.size())
            .arg(vectorText(l.origin), vectorText(l.a), vectorText(l.b))
            .arg(QString::fromStdString(fringel::formatGeneral(l.rmsResidual, 3)))
            .arg(l.peaksUsed)
            .arg(QString::fromStdString(fringel::formatGeneral(table_->shape.radius, 4)),
                 QString::fromStdString(fringel::formatGeneral(table_->shape.ringInner, 4)),
                 QString::fromStdString(fringel::formatGeneral(table_->shape.ringOuter, 4))));
    list_->setRowCount(static_cast<int>(table_->rows.size()));
    for (std::size_t r = 0; r < table_->rows.size(); ++r) {
        const fringel::OrderRow& row = table_->rows[r];
        // Cells with a comma as the decimal point; the first kOrderNumbers columns also get their
        // numeric value so they sort as numbers.
        const std::vector<std::string> cells = fringel::orderScreenCells(row, ',');
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const QString text = QString::fromStdString(cells[c]);
            QTableWidgetItem* item = c < fringel::kOrderNumbers
                                         ? new NumberItem(text, fringel::orderNumber(row, c))
                                         : new QTableWidgetItem(text);
            // Each item stores its index into table_->rows; after sorting this is the only link
            // from a view row back to the table.
            item->setData(kRowRole, static_cast<qulonglong>(r));
            list_->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    }
    // The table's own order (the zero order first, then outwards) until a caption is clicked.
    list_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    list_->setSortingEnabled(true);
    list_->resizeColumnsToContents();
    // Asks for 300 as the dock's height, more than the results dock's 140.
    showBottomDock(this, 300);
}

// Searches the visible rows for the one whose column-0 item records `row`, since sorting may have
// moved it. When no row matches, the selection is left as it was.
void OrdersPanel::selectOrder(std::size_t row) {
    for (int r = 0; r < list_->rowCount(); ++r) {
        const QTableWidgetItem* item = list_->item(r, 0);
        if (item && item->data(kRowRole).toULongLong() == row) {
            list_->selectRow(r);
            list_->scrollToItem(item);
            return;
        }
    }
}

// Returns the table index of whichever selected item Qt lists first, not a view row number.
std::optional<std::size_t> OrdersPanel::selectedOrder() const {
    const QList<QTableWidgetItem*> items = list_->selectedItems();
    if (items.isEmpty()) return std::nullopt;
    return items.front()->data(kRowRole).toULongLong();
}

bool OrdersPanel::overlayShown() const {
    return showOverlay_->isChecked();
}

void OrdersPanel::onRowChosen() {
    chart_->setSelectedRow(selectedOrder());
    emit orderSelected(selectedOrder());
}

QString OrdersPanel::copyText() const {
    if (!table_) return {};
    // A set removes the duplicate rows a multi-cell selection produces and puts the rows back into
    // the table's own order, whatever the list's sort. With nothing selected, an empty vector is
    // passed.
    std::set<std::size_t> chosen;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        chosen.insert(list_->item(index.row(), 0)->data(kRowRole).toULongLong());
    return QString::fromStdString(fringel::orderRowsTabText(
        *table_, std::vector<std::size_t>(chosen.begin(), chosen.end()), ','));
}

void OrdersPanel::copyToClipboard() {
    QApplication::clipboard()->setText(copyText());
}

void OrdersPanel::saveCsv(const QString& fileName) {
    // With no table nothing is written; otherwise the whole table is written, whatever is selected
    // or sorted.
    if (!table_) return;
    fringel::writeTextFileLogged(services_.coreHost(), withSuffix(fileName, "csv").toStdString(),
                                 fringel::orderTableCsv(*table_));
}

void OrdersPanel::onSave() {
    if (!table_) return;
    const QString name =
        askSaveFileName(this, "Export Orders", "orders", "Comma-separated values (*.csv)");
    // An empty name means the dialog was cancelled.
    if (!name.isEmpty()) saveCsv(name);
}
