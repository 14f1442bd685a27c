// "Measure All Orders" in the window: the lattice drawn over the picture, the orders panel's
// table (the files' digits, sortable, copied and exported), its chart, and choosing an order.
#include "app/main_window_fixture.h"
#include "app/series_fixture.h"
#include "base/errors.h"
#include "core/bmp_fixtures.h"
#include "image_view.h"
#include "io/open_series.h"
#include "orders_chart.h"
#include "orders_panel.h"
#include "photometry/order_files.h"
#include "results_panel.h"
#include "widgets/chart_box.h"
#include "widgets/ratio_chart.h"

#include <QClipboard>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QValueAxis>

namespace {

class OrdersWindowTest : public MainWindowTest {
protected:
    // A merged layer of a simulated camera's series of a fabric's orders.
    DocumentWindow* mergedDocument(double peak = 0) {
        const QStringList files = writeCameraSeries(dir, 4, 120, 90, peak);
        DocumentWindow* child =
            window->openInNewDocument(files, fringel::FileKind::Pictures, files.first());
        if (!child) return nullptr;
        find<QPushButton>("MergeWithErrorBars")->click();
        find<QPushButton>("MergeButton")->click();
        find<QWidget>("MergeDialog")->close();
        return child;
    }
    OrdersPanel* panel() const { return find<OrdersPanel>("OrdersPanel"); }
    QTableWidget* list() const { return find<QTableWidget>("OrdersTable"); }
    QTemporaryDir dir;
};

TEST_F(OrdersWindowTest, MeasuresEveryOrderDrawsTheLatticeAndListsIt) {
    DocumentWindow* child = mergedDocument();
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(panel()->isVisible());
    find<QPushButton>("MeasureAllOrders")->click();
    ASSERT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    ASSERT_NE(child->orders(), nullptr);
    const fringel::OrderTable& table = *child->orders();
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->table(), child->orders());
    EXPECT_TRUE(child->image()->showsOrders());
    ASSERT_EQ(list()->rowCount(), static_cast<int>(table.rows.size()));
    ASSERT_GT(list()->rowCount(), 20);

    // The screen's captions carry units, the copied and exported ones do not.
    EXPECT_EQ(list()->horizontalHeaderItem(2)->text(), "x [px]");
    EXPECT_EQ(list()->horizontalHeaderItem(4)->text(), "energy");
    // Every cell holds the screen's digits (sigma's two for the energy and the ratio).
    for (int r = 0; r < list()->rowCount(); ++r) {
        const auto row = list()->item(r, 0)->data(Qt::UserRole).toULongLong();
        const std::vector<std::string> cells = fringel::orderScreenCells(table.rows[row], ',');
        for (int c = 0; c < list()->columnCount(); ++c)
            ASSERT_EQ(list()->item(r, c)->text().toStdString(), cells[static_cast<std::size_t>(c)]);
    }
    // Sorting by the ratio orders the rows by its number, not its text.
    list()->sortByColumn(7, Qt::DescendingOrder);
    for (int r = 1; r < list()->rowCount(); ++r) {
        const auto above = list()->item(r - 1, 0)->data(Qt::UserRole).toULongLong();
        const auto below = list()->item(r, 0)->data(Qt::UserRole).toULongLong();
        ASSERT_GE(table.rows[above].ratio, table.rows[below].ratio) << r;
    }

    // The clipboard text and the CSV file.
    const QStringList lines = panel()->copyText().split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), list()->rowCount() + 1);
    EXPECT_EQ(lines.first(), "m\tn\tx\ty\tenergy\tsigma\tbackground\tratio\tratioSigma\tflags");
    const QString csv = dir.filePath("orders");
    panel()->saveCsv(csv);
    EXPECT_EQ(fringel::test::readFileBytes((csv + ".csv").toStdString()),
              fringel::orderTableCsv(table));

    // The chart: a candle for every order detected at two sigma, the zero order first.
    const auto* chart = find<OrdersChart>("OrdersChart");
    std::size_t detected = 0;
    for (const fringel::OrderRow& row : table.rows)
        detected += row.ratio > 2 * row.ratioSigma;
    EXPECT_EQ(chart->shownRows().size(), detected);
    ASSERT_FALSE(chart->shownRows().empty());
    EXPECT_EQ(chart->shownRows().front(), 0u);

    // The axis ticks stand on round places.
    const auto* x = qobject_cast<QValueAxis*>(chart->chart()->axes(Qt::Horizontal).front());
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->tickType(), QValueAxis::TicksDynamic);
    EXPECT_EQ(x->tickAnchor(), 0);
    EXPECT_EQ(x->tickInterval(), niceStep(static_cast<double>(chart->shownRows().size()) / 6));
    EXPECT_EQ(niceStep(37.0 / 6), 10);
    EXPECT_EQ(niceStep(192.0 / 6), 50);

    // Choosing a row selects its order on the picture and marks it on the chart; the overlay
    // can be hidden.
    list()->selectRow(3);
    const auto chosen = list()->item(3, 0)->data(Qt::UserRole).toULongLong();
    EXPECT_EQ(child->image()->selectedOrder(), chosen);
    const bool charted = std::find(chart->shownRows().begin(), chart->shownRows().end(), chosen) !=
                         chart->shownRows().end();
    EXPECT_EQ(chart->markedRow(), charted ? std::optional<std::size_t>(chosen) : std::nullopt);
    list()->selectRow(0);
    EXPECT_EQ(chart->markedRow(), std::optional<std::size_t>(0));
    list()->selectRow(3);
    find<QCheckBox>("ShowLattice")->setChecked(false);
    EXPECT_FALSE(child->image()->showsOrders());
    find<QCheckBox>("ShowLattice")->setChecked(true);
    EXPECT_TRUE(child->image()->showsOrders());
    EXPECT_EQ(child->image()->selectedOrder(), chosen);
}

TEST_F(OrdersWindowTest, RefusesExposuresAndSaysWhenThereIsNoLattice) {
    const QStringList exposures = writeCameraSeries(dir, 2, 120, 90);
    ASSERT_NE(window->openInNewDocument(exposures, fringel::FileKind::Pictures, exposures.first()),
              nullptr);
    window->onMeasureAllOrders(); // the exposures are shown, no layer yet
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith("Measure All Orders works on a connected or merged"))
        << messages.first().toStdString();

    messages.clear();
    QTemporaryDir flatDir;
    const QStringList flat = writeSeries(flatDir, 3);
    ASSERT_NE(window->openInNewDocument(flat, fringel::FileKind::Bmp, flat.first()), nullptr);
    find<QPushButton>("BitBtn2")->click(); // Connect
    find<QPushButton>("MeasureAllOrders")->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith("No lattice of orders on layer 0: found 0 peaks"))
        << messages.first().toStdString();
    EXPECT_FALSE(panel()->isVisible());
}

} // namespace

// At 1024 x 640 with results and orders: the two tables are tabs of one bottom dock as wide as
// the document area, Find and Measure All Orders stay in view, and the documents keep most of
// the window's height.
TEST_F(OrdersWindowTest, ResultsAndOrdersShareTheBottomAsTabsAndTheCommandsStayInView) {
    window->resize(1024, 640 - 40); // the screen, less the window manager's frame
    DocumentWindow* child = mergedDocument();
    ASSERT_NE(child, nullptr);
    window->reportFolder = dir.path();
    child->pickStartPoint(60, 45);
    window->onFind();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    find<QPushButton>("MeasureAllOrders")->click();
    QApplication::processEvents();

    auto* results = find<QDockWidget>("ResultsPanel");
    EXPECT_FALSE(results->isHidden());
    EXPECT_TRUE(window->tabifiedDockWidgets(results).contains(panel()));
    EXPECT_TRUE(panel()->isVisible()); // the newest table is the tab in front
    EXPECT_GE(panel()->width(), window->documentArea()->width());
    EXPECT_GE(window->documentArea()->height(), window->height() * 45 / 100);

    auto* scroll =
        qobject_cast<QScrollArea*>(find<QWidget>("Panel1")->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    const QRect inView = scroll->viewport()->rect();
    for (const char* name : {"BitBtn1", "MeasureAllOrders"}) {
        const auto* button = find<QWidget>(name);
        const QRect place(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(inView.contains(place)) << name;
    }
}

// "Aperture", a new document's method: Find on a merged layer shows E ± sigma in adu/s, the
// Results row carries the sigma, and once the zero order has been measured on the layer every
// later order on it shows its ratio to the zero order with that ratio's sigma. The row agrees
// with the order's row of Measure All Orders within their sigmas.
TEST_F(OrdersWindowTest, FindMeasuresTheClickedOrderWithItsSigmaAndRatio) {
    DocumentWindow* child = mergedDocument(12000); // no exposure saturates the whole zero order
    ASSERT_NE(child, nullptr);
    window->reportFolder = dir.path();
    auto* results = find<ResultsPanel>("ResultsPanel");
    const auto findAt = [&](int x, int y) {
        child->pickStartPoint(x, y);
        window->onFind();
        EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
        return results->rows().back();
    };
    const fringel::ResultRow zero = findAt(62, 43);
    EXPECT_TRUE(find<QLineEdit>("EnOut")->text().endsWith(" adu/s"))
        << find<QLineEdit>("EnOut")->text().toStdString();
    EXPECT_TRUE(find<QLineEdit>("EnOut")->text().contains(" ± "));
    ASSERT_TRUE(zero.sigma);
    // The boxes give the aperture and the ring's outer radius, rounded.
    EXPECT_EQ(find<QLineEdit>("Ecor")->text().toLong(), std::lround(zero.r));
    EXPECT_EQ(find<QLineEdit>("ERcor")->text().toLong(), std::lround(zero.R));
    EXPECT_NEAR(zero.x, 60, 0.2);
    EXPECT_NEAR(zero.y, 45, 0.2);
    ASSERT_TRUE(zero.ratioToZero);
    EXPECT_EQ(zero.ratioToZero->ratio, 1);

    const fringel::ResultRow first = findAt(83, 47);
    ASSERT_TRUE(first.ratioToZero);
    EXPECT_GT(first.ratioToZero->sigma, 0);
    EXPECT_NEAR(first.ratioToZero->ratio, 0.3, 3 * first.ratioToZero->sigma);
    auto* table = find<QTableWidget>("ResultsTable");
    EXPECT_EQ(table->item(1, 11)->text().toStdString(),
              fringel::resultCells(first, fringel::ResultForm::Screen)[11]);

    // The same order among every order of the layer: equal within the two sigmas.
    find<QPushButton>("MeasureAllOrders")->click();
    ASSERT_NE(child->orders(), nullptr);
    bool seen = false;
    for (const fringel::OrderRow& row : child->orders()->rows)
        if (std::hypot(row.x - first.x, row.y - first.y) < 1) {
            seen = true;
            EXPECT_LE(std::fabs(row.energy.energy - first.energy),
                      std::hypot(row.energy.sigma, *first.sigma));
        }
    EXPECT_TRUE(seen);

    // Another document and back: the box shows this one's energy with its sigma again.
    const QString shown = find<QLineEdit>("EnOut")->text();
    window->createDocument();
    window->documentArea()->setActiveSubWindow(child);
    EXPECT_EQ(find<QLineEdit>("EnOut")->text(), shown);
    EXPECT_EQ(find<QLineEdit>("ERcor")->text().toLong(), std::lround(first.R));
}

// Each chart is kept as a PNG picture or an SVG drawing, whole or not at all, or copied.
TEST_F(OrdersWindowTest, AChartIsSavedAsPngOrSvgAndCopied) {
    ASSERT_NE(mergedDocument(), nullptr);
    find<QPushButton>("MeasureAllOrders")->click();
    auto* box = qobject_cast<ChartBox*>(find<OrdersChart>("OrdersChart")->parentWidget());
    ASSERT_NE(box, nullptr);

    box->askFileName = [this] { return dir.filePath("orders"); };
    panel()->findChild<QPushButton*>("SaveChart")->click();
    const QImage png(dir.filePath("orders.png"));
    EXPECT_EQ(png.size(), box->view()->size());
    box->saveTo(dir.filePath("orders.svg"));
    const std::string svg = fringel::test::readFileBytes(dir.filePath("orders.svg").toStdString());
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);

    EXPECT_THROW(box->saveTo(dir.filePath("missing/orders.png")), fringel::FileError);
    EXPECT_FALSE(QFile::exists(dir.filePath("missing")));

    panel()->findChild<QPushButton*>("CopyChart")->click();
    EXPECT_EQ(QApplication::clipboard()->pixmap().size(), box->view()->grab().size());
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}
