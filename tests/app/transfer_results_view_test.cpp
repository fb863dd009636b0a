// The results table of a batch: what it does per file stays the same however many rows the batch
// has, and assistive tools are told of a file once, when its result is known.
#include "app/transfer_results_view.h"
#include "app/widgets/k_repaint_clock.h"
#include "app/widgets/k_repaint_pacer.h"
#include "app/widgets/k_status_bar.h"
#include "tests/app/paint_watch.h"
#include "transfer/transfer_results.h"

#include <QApplication>
#include <QProgressBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// The results, noting every row the view reads (to measure a column, to paint, to copy).
class RowsReadResults : public TransferResults {
public:
    mutable std::set<int> rowsRead;
    QVariant data(const QModelIndex& index, int role) const override
    {
        rowsRead.insert(index.row());
        return TransferResults::data(index, role);
    }
};

// The view, counting what it tells assistive tools (which the offscreen platform has none of).
class CountingView : public TransferResultsView {
public:
    int told = 0;
    std::vector<int> rowsTold;

protected:
    void tellAssistiveTools(QAccessibleTableModelChangeEvent& event) override
    {
        ++told;
        for (int row = event.firstRow(); row <= event.lastRow(); ++row)
            rowsTold.push_back(row);
        TransferResultsView::tellAssistiveTools(event);
    }
};

// The table shown, 150 pixels high, with a batch of these files pending.
void showTable(TransferResultsView& view, TransferResults& results, const QStringList& names, int width)
{
    view.setResults(&results);
    view.resize(width, 150);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    results.reset(names);
    QApplication::processEvents();
}

struct FileWork {
    size_t rowsRead = 0;
    int accessibilityUpdates = 0;
};

// One file of 100 bytes as the upload reports it: sending, its block acknowledged, written; then
// the view shows it and paints.
FileWork sendFile(RowsReadResults& results, CountingView& view, int row)
{
    results.rowsRead.clear();
    view.told = 0;
    FileResult r = results.at(row);
    r.size = 100;
    r.outcome = FileResult::Outcome::Sending;
    results.update(row, r);
    r.bytesSent = 100;
    r.seconds = 0.1;
    results.update(row, r);
    r.outcome = FileResult::Outcome::Written;
    results.update(row, r);
    view.showPendingChanges();
    QApplication::processEvents();
    return {results.rowsRead.size(), view.told};
}

TEST(TransferResultsView, WorkPerFileDoesNotGrowWithTheRowsAndAFileIsAnnouncedOnce)
{
    RowsReadResults results;
    QStringList names;
    for (int i = 0; i < 2000; ++i)
        names << QStringLiteral("file%1.bin").arg(i, 5, 10, QLatin1Char('0'));
    CountingView view;
    ASSERT_NO_FATAL_FAILURE(showTable(view, results, names, 600));

    FileWork tenth, thousandth;
    for (int row = 0; row < 1000; ++row) {
        const FileWork work = sendFile(results, view, row);
        if (row == 9)
            tenth = work;
        if (row == 999)
            thousandth = work;
    }
    // The rows in view (the table follows the current file) and the row that changed; never a
    // walk over the batch's rows.
    const size_t inView = static_cast<size_t>(view.viewport()->height() / view.rowHeight(0) + 2);
    EXPECT_LE(tenth.rowsRead, inView);
    EXPECT_EQ(thousandth.rowsRead, tenth.rowsRead);
    EXPECT_TRUE(results.rowsRead.count(999)) << "the current file is in view";
    EXPECT_EQ(tenth.accessibilityUpdates, 1);
    EXPECT_EQ(thousandth.accessibilityUpdates, 1);
    ASSERT_FALSE(view.rowsTold.empty());
    EXPECT_EQ(view.rowsTold.back(), 999) << "the finished file's row is the one told";
}

// The file column fits the names in view, also those of rows that changed while out of view and
// come into view later, by the table following the batch or by the user scrolling.
TEST(TransferResultsView, ANameComingIntoViewShowsWhole)
{
    TransferResults results;
    QStringList names;
    for (int i = 0; i < 200; ++i)
        names << QStringLiteral("f%1.bin").arg(i, 3, 10, QLatin1Char('0'));
    const QString longName = QStringLiteral("a rather long name of a picture file.bin");
    names[150] = longName;
    names[40] = longName + QStringLiteral("x");
    TransferResultsView view;
    ASSERT_NO_FATAL_FAILURE(showTable(view, results, names, 900));
    const auto fits = [&](const QString& name) {
        return view.columnWidth(TransferResults::kFile) > view.fontMetrics().horizontalAdvance(name);
    };
    ASSERT_FALSE(fits(longName)) << "the long names are out of view at first";

    // Row 150 changes out of view (a stopped batch marks it not sent: the table does not follow
    // it there); the user scrolls to it.
    FileResult r = results.at(150);
    r.outcome = FileResult::Outcome::NotSent;
    results.update(150, r);
    view.showPendingChanges();
    ASSERT_FALSE(fits(longName));
    view.scrollTo(results.index(150, TransferResults::kFile), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    EXPECT_TRUE(fits(longName)) << "scrolled into view by the user";

    // The batch's current file, which the table follows, has the longer name.
    view.scrollToTop();
    r = results.at(40);
    r.outcome = FileResult::Outcome::Sending;
    results.update(40, r);
    view.showPendingChanges();
    QApplication::processEvents();
    EXPECT_TRUE(fits(longName + QStringLiteral("x"))) << "followed into view by the table";
}

// A batch changes the table, the progress bar and the status panels at every look. On the
// window's one clock they show together, at its tick: one repaint of the window, not one per
// widget at three moments.
TEST(TransferResultsView, OnTheWindowsClockTheTableTheBarAndThePanelsShowAtTheSameTick)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new CountingView;
    auto* bar = new QProgressBar;
    bar->setRange(0, 100);
    auto* panels = new KStatusBar;
    panels->addPanel(120);
    layout->addWidget(view);
    layout->addWidget(bar);
    layout->addWidget(panels);
    KRepaintClock clock(300);
    view->setRepaintClock(&clock);
    panels->setRepaintClock(&clock);
    KRepaintPacer pacer(bar, &clock);
    TransferResults results;
    QStringList names;
    for (int i = 0; i < 50; ++i)
        names << QStringLiteral("f%1.bin").arg(i);
    view->setResults(&results);
    window.resize(500, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    results.reset(names);
    QApplication::processEvents();

    PaintWatch barPaints(bar);

    int value = 0;
    const auto look = [&](int row) {
        FileResult r = results.at(row);
        r.outcome = FileResult::Outcome::Written;
        results.update(row, r);
        pacer.change([&] { bar->setValue(++value); });
        panels->setPanelText(0, QStringLiteral("File f%1.bin written").arg(row));
    };
    look(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->told > 0; }, 2000));
    for (int round = 1; round <= 3; ++round) {
        // Files end between two ticks (the last tick was a moment ago) ...
        QTest::qWait(50);  // what the last tick asked for is painted
        view->told = 0;
        barPaints.paints = 0;
        const QString last = QStringLiteral("File f%1.bin written").arg(round * 10 + 7);
        for (int row = round * 10; row < round * 10 + 8; ++row) {
            look(row);
            QApplication::processEvents();
        }
        EXPECT_EQ(view->told, 0) << "round " << round;
        EXPECT_NE(panels->panelShownText(0), last) << "round " << round;
        EXPECT_EQ(barPaints.paints, 0) << "round " << round;
        // ... and at the tick the table and the panel show them in one pass of the events, and
        // the bar repaints.
        int tableAt = -1, panelAt = -1;
        for (int pass = 0; pass < 3000 && (tableAt < 0 || panelAt < 0); ++pass) {
            QApplication::processEvents();
            if (tableAt < 0 && view->told > 0)
                tableAt = pass;
            if (panelAt < 0 && panels->panelShownText(0) == last)
                panelAt = pass;
            QTest::qSleep(1);
        }
        ASSERT_GE(tableAt, 0) << "round " << round;
        EXPECT_EQ(panelAt, tableAt) << "round " << round;
        EXPECT_TRUE(QTest::qWaitFor([&] { return barPaints.paints > 0; }, 1000)) << "round " << round;
    }
}

}  // namespace
