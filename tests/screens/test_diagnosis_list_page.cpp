// The diagnosis list and details pages on a started window: the first load
// through the loader thread, positions and row heights, live rows from the
// recorder's ring (+N labels, faults that went), the movers and their
// bounds, no duplicate rows for rows queued before the load, and the
// details of the cursor row.

#include "shell/shell_fixture.h"
#include "shell/touch_rig.h"

#include "screens/diagnosis/diagnosis_details_page.h"
#include "screens/diagnosis/diagnosis_list_page.h"
#include "screens/diagnosis/diagnosis_screen.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/maintenance/mvb_variable_browser.h"
#include "shell/key_navigation.h"
#include "shell/screen_registry.h"
#include "input/touch_hit_map.h"
#include "screens/screen_list.h"
#include "recorder/dds_store.h"
#include "recorder/file_thread.h"
#include "recorder/load_thread.h"
#include "recorder/recorder_io.h"
#include "recorder/recorder_state.h"
#include "support/dds_record_maker.h"

#include <QLabel>
#include <QSemaphore>
#include <QTableView>
#include <QTableWidget>

#include <atomic>

namespace {

DDS_Table_Update liveRow(int i)
{
    const DDS_All_Variable v = testsupport::ddsRecord(i);
    DDS_Table_Update row;
    row.state = 1;
    row.row.timeOn = v.DateTimeOn;
    row.row.timeOff = QStringLiteral("---");
    row.row.proc = v.PROC;
    row.row.processorName = v.ProcessorName;
    row.row.sub = v.SUB;
    row.row.fault = ddsrecord::padFault(v.FaultNumber);
    row.row.faultText = row.row.fault + QStringLiteral(": ") + v.FaultMessage;
    row.row.signalName = v.SIGNALNAME;
    row.row.symptom = v.SYMPTOME;
    row.row.cause = v.URSACHEN;
    row.row.advice = v.BEMERKUNG;
    row.row.disturbance = v.DisturbanceCounter;
    return row;
}

DDS_Table_Update goneRow(int i)
{
    const DDS_All_Variable v = testsupport::ddsRecord(i);
    DDS_Table_Update row;
    row.state = 2;
    row.row.timeOff = QStringLiteral("06/03/2019 10:00:00");
    row.row.processorName = v.ProcessorName;
    row.row.disturbance = v.DisturbanceCounter;
    row.row.fault = ddsrecord::padFault(v.FaultNumber);
    return row;
}

} // namespace

class TestDiagnosisListPage : public QObject {
    Q_OBJECT

private slots:
    void firstLoadPositionsAndHeights();
    void loadBlocksFillTheTableInOrder();
    void completionWaitsForItsBlocks();
    void rowsQueuedBeforeTheLoadShowOnce();
    void liveRowsAndTheirLabels();
    void goneFaultGetsItsTimeOff();
    void goneFaultFindsItsOwnNumber();
    void moversStopAtTheEnds();
    void emptyStoreShowsNoDdsFound();
    void detailsShowTheCursorRow();
    void recorderRecordsReachTheList();
    void openedDuringAVariableLoad();
    void loadEndingWithoutCompletionLoadsAgain();
    void lateReportsOfAnEarlierLoadAreIgnored();
    void otherLoadsReportsWhileWaiting_data();
    void otherLoadsReportsWhileWaiting();
    void oneLoadsEndLeavesTheOtherPageDimmed_data();
    void oneLoadsEndLeavesTheOtherPageDimmed();

private:
    // Writes `records` records into file 1, opens the list and waits for
    // the load.
    DiagnosisListPage &loaded(ShellFixture &f, int records)
    {
        DDS_File_No = 1;
        f.writeFault("DDS_fault1", testsupport::ddsRecords(0, records));
        f.writeFault("DDS_fault2", {});
        MainWindow &w = f.open();
        DiagnosisListPage &list = w.screens().diagnosis().list();
        list.open();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(list.loaded() || !list.loading(), 20000); }();
        return list;
    }
    static QString cell(ShellFixture &f, int row, int column)
    {
        const QTableWidgetItem *item = f.ui().t_diagnosis->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    static bool highlighted(ShellFixture &f, int row)
    {
        const QTableWidgetItem *item = f.ui().t_diagnosis->item(row, 1);
        return item && item->background().color() == QColor(29, 65, 74, 135);
    }
    static QList<int> highlightedRows(ShellFixture &f)
    {
        QList<int> rows;
        for (int r = 0; r < f.ui().t_diagnosis->rowCount(); ++r)
            if (highlighted(f, r))
                rows << r;
        return rows;
    }
};

void TestDiagnosisListPage::firstLoadPositionsAndHeights()
{
    ShellFixture f(1);
    DiagnosisListPage &list = loaded(f, 30);
    QTableWidget *t = f.ui().t_diagnosis;
    QVERIFY(list.loaded());
    QCOMPARE(t->rowCount(), 30);
    QCOMPARE(list.cursor(), 29);
    QCOMPARE(screen_id, 11);
    QVERIFY(t->isVisible());
    QVERIFY(!f.ui().Gpassword_blur->isVisible());
    // The newest row shows 0, the three above it -1 to -3, the others "1".
    QCOMPARE(cell(f, 29, 0), QStringLiteral("0"));
    QCOMPARE(cell(f, 28, 0), QStringLiteral("-1"));
    QCOMPARE(cell(f, 26, 0), QStringLiteral("-3"));
    QCOMPARE(cell(f, 25, 0), QStringLiteral("1"));
    QCOMPARE(cell(f, 0, 10), QStringLiteral("P0"));
    QCOMPARE(cell(f, 29, 5), QStringLiteral("0030: Fault text 29"));
    QVERIFY(highlighted(f, 29));
    // Only the newest 21 rows are 99 pixels high.
    QCOMPARE(t->rowHeight(9), 99);
    QVERIFY(t->rowHeight(8) != 99);
    // Cells: centred columns 0 to 4, column 5 left, hidden 6 to 11 plain.
    QCOMPARE(t->item(0, 1)->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(t->item(0, 5)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(t->item(0, 1)->font().family(), QStringLiteral("Tahoma"));
    QVERIFY(t->isColumnHidden(6) && !t->isColumnHidden(5));
}

void TestDiagnosisListPage::rowsQueuedBeforeTheLoadShowOnce()
{
    ShellFixture f(1);
    // The recorder queued rows for records that are already in the file.
    QVERIFY(dds_table_update.push(liveRow(3)));
    QVERIFY(dds_table_update.push(liveRow(4)));
    DiagnosisListPage &list = loaded(f, 5);
    list.Insert_DDS_Table(false);
    QCOMPARE(f.ui().t_diagnosis->rowCount(), 5);
    QVERIFY(dds_table_update.empty());
}

void TestDiagnosisListPage::liveRowsAndTheirLabels()
{
    ShellFixture f(1);
    DiagnosisListPage &list = loaded(f, 3);
    // 102 live rows without a cursor move: +1 .. +101, then +1.
    for (int i = 0; i < 102; ++i) {
        QVERIFY(dds_table_update.push(liveRow(100 + i)));
        list.Insert_DDS_Table(true);
    }
    QCOMPARE(list.rowCount(), 105);
    QCOMPARE(cell(f, 3, 0), QStringLiteral("+1"));
    QCOMPARE(cell(f, 103, 0), QStringLiteral("+101"));
    QCOMPARE(cell(f, 104, 0), QStringLiteral("+1"));
    QCOMPARE(list.cursor(), 104);
    QVERIFY(highlighted(f, 104));
    QVERIFY(!highlighted(f, 103));
    QCOMPARE(cell(f, 104, 6), QStringLiteral("SIG_201"));
    QCOMPARE(cell(f, 104, 10), QStringLiteral("P201"));

    // Up renumbers the window around the new cursor; the next live row is +1.
    list.up();
    QCOMPARE(list.cursor(), 103);
    QCOMPARE(cell(f, 104, 0), QStringLiteral("0"));
    QCOMPARE(cell(f, 100, 0), QStringLiteral("-4"));
    QVERIFY(dds_table_update.push(liveRow(300)));
    list.Insert_DDS_Table(true);
    QCOMPARE(cell(f, 105, 0), QStringLiteral("+1"));
}

void TestDiagnosisListPage::goneFaultGetsItsTimeOff()
{
    ShellFixture f(1);
    DiagnosisListPage &list = loaded(f, 150);
    // The cursor row (the newest) keeps its highlight on the new cell.
    QVERIFY(dds_table_update.push(goneRow(149)));
    // The second newest.
    QVERIFY(dds_table_update.push(goneRow(148)));
    // More than 101 rows above the bottom: not searched.
    QVERIFY(dds_table_update.push(goneRow(20)));
    // A state that means nothing.
    DDS_Table_Update odd = liveRow(1);
    odd.state = 7;
    QVERIFY(dds_table_update.push(odd));
    list.Insert_DDS_Table(false);
    QCOMPARE(cell(f, 149, 2), QStringLiteral("06/03/2019 10:00:00"));
    QCOMPARE(f.ui().t_diagnosis->item(149, 2)->background().color(), QColor(29, 65, 74, 135));
    QCOMPARE(cell(f, 148, 2), QStringLiteral("06/03/2019 10:00:00"));
    QCOMPARE(cell(f, 20, 2), QStringLiteral("---"));
    QCOMPARE(list.rowCount(), 150);
}

void TestDiagnosisListPage::goneFaultFindsItsOwnNumber()
{
    // Newer rows of the same processor and disturbance count whose number
    // or message holds the going fault's number are not its row.
    ShellFixture f(1);
    DiagnosisListPage &list = loaded(f, 3);
    const auto live = [](const QString &fault, const QString &message) {
        DDS_Table_Update row = liveRow(1);
        row.row.fault = fault;
        row.row.faultText = fault + QStringLiteral(": ") + message;
        return row;
    };
    QVERIFY(dds_table_update.push(live(QStringLiteral("0005"), QStringLiteral("Its own"))));
    QVERIFY(dds_table_update.push(live(QStringLiteral("10005"), QStringLiteral("Longer number"))));
    QVERIFY(dds_table_update.push(live(QStringLiteral("0007"), QStringLiteral("Follows fault 0005"))));
    DDS_Table_Update gone = goneRow(1);
    gone.row.fault = QStringLiteral("0005");
    QVERIFY(dds_table_update.push(gone));
    list.Insert_DDS_Table(false);
    QCOMPARE(list.rowCount(), 6);
    QCOMPARE(cell(f, 3, 2), QStringLiteral("06/03/2019 10:00:00"));
    QCOMPARE(cell(f, 4, 2), QStringLiteral("---"));
    QCOMPARE(cell(f, 5, 2), QStringLiteral("---"));
}

void TestDiagnosisListPage::moversStopAtTheEnds()
{
    ShellFixture f(1);
    DiagnosisListPage &list = loaded(f, 10);
    list.down();
    QCOMPARE(list.cursor(), 9);
    list.top();
    QCOMPARE(list.cursor(), 0);
    QCOMPARE(cell(f, 0, 0), QStringLiteral("-9"));
    QCOMPARE(cell(f, 3, 0), QStringLiteral("-6"));
    // One row highlighted, the cursor's, however far the cursor jumped.
    QCOMPARE(highlightedRows(f), QList<int>{0});
    list.up();
    QCOMPARE(list.cursor(), 0);
    list.bottom();
    QCOMPARE(list.cursor(), 9);
    QCOMPARE(highlightedRows(f), QList<int>{9});
    list.cellClicked(4);
    QCOMPARE(list.cursor(), 4);
    QCOMPARE(highlightedRows(f), QList<int>{4});
    list.cellClicked(40); // no such row
    QCOMPARE(list.cursor(), 4);
    list.top();
    list.scrolled(8);
    QCOMPARE(highlightedRows(f), QList<int>{8});
}

void TestDiagnosisListPage::emptyStoreShowsNoDdsFound()
{
    ShellFixture f(1);
    DiagnosisListPage &list = loaded(f, 0);
    QTRY_VERIFY(list.loaded());
    QVERIFY(f.ui().Gdiag_blur->isVisible());
    QCOMPARE(f.ui().err_txt->text(), QStringLiteral("No DDS Found"));
    // Live rows still arrive in the (covered) table; the next opening shows them.
    QVERIFY(dds_table_update.push(liveRow(7)));
    list.Insert_DDS_Table(true);
    list.open();
    QVERIFY(!f.ui().Gdiag_blur->isVisible());
    QCOMPARE(list.rowCount(), 1);
}

void TestDiagnosisListPage::detailsShowTheCursorRow()
{
    ShellFixture f(1);
    DiagnosisListPage &list = loaded(f, 5);
    list.cellClicked(2);
    MainWindow &w = *f.window;
    DiagnosisDetailsPage &details = w.screens().diagnosis().details();
    clickNamed(w, "diag_details");
    QVERIFY(f.ui().Gdiag_details->isVisible());
    QVERIFY(!f.ui().Gdiagnostics->isVisible());
    QCOMPARE(screen_id, 13);
    QTableWidget *t = f.ui().t_diagdetails;
    QCOMPARE(t->item(0, 4)->text(), QStringLiteral("Fault Message"));
    QCOMPARE(t->item(1, 0)->text(), QStringLiteral("05/03/2019 14:00:02"));
    QCOMPARE(t->item(1, 1)->text(), QStringLiteral("---"));
    QCOMPARE(t->item(1, 4)->text(), QStringLiteral("0003: Fault text 2"));
    QCOMPARE(f.ui().diag_sigval->text(), QStringLiteral("SIG_2"));
    QCOMPARE(f.ui().diag_detailmess->text(), QStringLiteral("Symptom 2"));
    QCOMPARE(details.selectedTab(), 1);

    const struct {
        const char *tab;
        const char *text;
        int selected;
    } tabs[] = {{"diag_detailcause", "Cause 2", 2}, {"diag_detailadvice", "Advice 2", 3}, {"diag_detailsymp", "Symptom 2", 1}};
    for (const auto &tab : tabs) {
        clickNamed(w, tab.tab);
        QCOMPARE(f.ui().diag_detailmess->text(), QLatin1String(tab.text));
        QCOMPARE(details.selectedTab(), tab.selected);
    }
    // Keys: Down on Back wraps to the symptom tab, Up wraps back, Return goes back.
    w.navigation().key_press_count = 3;
    w.navigation().post(KeypadKey::Down);
    w.Key_Pressed_Function();
    QCOMPARE(w.navigation().key_press_count, 0);
    w.navigation().drop(KeypadKey::Down);
    w.navigation().post(KeypadKey::Up);
    w.Key_Pressed_Function();
    QCOMPARE(w.navigation().key_press_count, 3);
    w.navigation().drop(KeypadKey::Up);
    w.navigation().post(KeypadKey::Return);
    w.Key_Pressed_Function();
    QVERIFY(f.ui().Gdiagnostics->isVisible());
    QCOMPARE(w.navigation().key_press_count, 1);
    clickNamed(w, "diag_details");
    clickNamed(w, "diag_detailsback");
    QVERIFY(f.ui().Gdiagnostics->isVisible());
    QVERIFY(!f.ui().Gdiag_details->isVisible());
    QCOMPARE(list.cursor(), 2);
    QCOMPARE(screen_id, 11);
}

void TestDiagnosisListPage::loadBlocksFillTheTableInOrder()
{
    // Rows beyond one block: every row in its place, none lost or doubled
    // at a block's edge, and the table repaints again afterwards.
    ShellFixture f(1);
    const int records = 2 * Load_Thread::kRowsPerBlock + 7;
    DiagnosisListPage &list = loaded(f, records);
    QTableWidget *t = f.ui().t_diagnosis;
    QCOMPARE(list.rowCount(), records);
    QCOMPARE(t->rowCount(), records);
    for (int r : {0, Load_Thread::kRowsPerBlock - 1, Load_Thread::kRowsPerBlock, 2 * Load_Thread::kRowsPerBlock,
                  records - 1}) {
        QCOMPARE(cell(f, r, 10), QStringLiteral("P%1").arg(r));
        QCOMPARE(cell(f, r, 6), QStringLiteral("SIG_%1").arg(r));
    }
    QVERIFY(t->updatesEnabled());
    QVERIFY(t->isVisible());
}

void TestDiagnosisListPage::completionWaitsForItsBlocks()
{
    // Blocks and the completion arrive together (the loader is quicker than
    // the GUI): the blocks are written on later passes of the event loop,
    // in order, and the list completes only after the last one.
    ShellFixture f(1);
    // A list waiting for its load, the loader held back by the store's lock.
    DDS_File_No = 1;
    f.writeFault("DDS_fault1", {});
    f.writeFault("DDS_fault2", {});
    MainWindow &w = f.open();
    DiagnosisListPage &list = w.screens().diagnosis().list();
    QMutexLocker store(&recorderio::storeMutex());
    list.open();
    const int load = list.awaitedLoad();
    QVERIFY(load != 0);
    const auto block = [load](int first, int count) {
        DiagnosisRowBlock b{first, {}, load};
        for (int i = first; i < first + count; ++i)
            b.rows.append(ddsstore::rowOf(testsupport::ddsRecord(i)));
        return b;
    };
    emit loadThread->DDS_Rows_Ready(block(0, 2));
    emit loadThread->DDS_Rows_Ready(block(2, 1));
    emit loadThread->DDS_Setup_Finished(3, load);
    QCOMPARE(f.ui().t_diagnosis->rowCount(), 0);
    // Completed before its rows were in, the list would count none.
    QTRY_COMPARE(list.rowCount(), 3);
    QVERIFY(list.loaded());
    for (int r = 0; r < 3; ++r)
        QCOMPARE(cell(f, r, 10), QStringLiteral("P%1").arg(r));
    QCOMPARE(list.cursor(), 2);
    store.unlock();
    // The loader's own reports of that load, late, change nothing.
    QTRY_VERIFY(loadThread->isFinished());
    QTRY_COMPARE(list.rowCount(), 3);
}

void TestDiagnosisListPage::recorderRecordsReachTheList()
{
    ShellFixture f(1);
    DiagnosisListPage &list = loaded(f, 4);
    // The recorder appends a record and queues its row; the page's own
    // 100 ms feed takes it, whatever page is on show.
    f.window->goHome();
    file_thread::DDS_Data_Write(testsupport::ddsRecord(60));
    QTRY_COMPARE(list.rowCount(), 5);
    QCOMPARE(cell(f, 4, 0), QStringLiteral("+1"));
    QCOMPARE(cell(f, 4, 6), QStringLiteral("SIG_60"));
    QCOMPARE(list.cursor(), 4);
    // The fault goes: the recorder patches the record and the row gets its time off.
    file_thread::DDS_Data_Update({QStringLiteral("61"), QStringLiteral("P60"), QStringLiteral("11"),
                                  QStringLiteral("07/03/2019 08:09:10"), QStringLiteral("5")});
    QTRY_COMPARE(cell(f, 4, 2), QStringLiteral("07/03/2019 08:09:10"));
    // Both stay one row each at the next loading of the list.
    list.storeDeleted();
    list.open();
    QTRY_VERIFY_WITH_TIMEOUT(list.loaded(), 20000);
    QCOMPARE(list.rowCount(), 5);
    QCOMPARE(cell(f, 4, 2), QStringLiteral("07/03/2019 08:09:10"));
}

void TestDiagnosisListPage::openedDuringAVariableLoad()
{
    // The loader is busy when Diagnosis is opened: a records load of no page
    // held at the store's lock, and the browser's load waiting behind it.
    // The list's load waits for the browser's and runs once the loader is
    // free, and the browser gets its list too.
    ShellFixture f(1);
    DDS_File_No = 1;
    f.writeFault("DDS_fault1", testsupport::ddsRecords(0, 12));
    f.writeFault("DDS_fault2", {});
    MainWindow &w = f.open();
    QList<int> ended; // the steps of the loads that ended, in order
    QObject::connect(loadThread.get(), &Load_Thread::Load_Ended, &w, [&ended](int, int step) { ended << step; });
    QMutexLocker hold(&recorderio::storeMutex());
    loadThread->request(loadstep::DiagnosisRecords);
    w.navigation().we_are_in_home = 0;
    clickNamed(w, "mvbvariables");
    DiagnosisListPage &list = w.screens().diagnosis().list();
    list.open();
    QVERIFY(list.loading());
    hold.unlock();
    QTRY_VERIFY_WITH_TIMEOUT(list.loaded(), 20000);
    QCOMPARE(list.rowCount(), 12);
    QCOMPARE(ended, (QList<int>{loadstep::DiagnosisRecords, loadstep::ProcessVariables, loadstep::DiagnosisRecords}));
    QVERIFY(Total_Table_Row_Variables.load() > 0);
    MvbVariableBrowser &browser = w.screens().maintenance().variableBrowser();
    QVERIFY(!browser.view()->isVisible()); // its page is not on show
    w.navigation().we_are_in_home = 0;
    clickNamed(w, "mvbvariables");
    QTRY_VERIFY(browser.view()->isVisible());
    QCOMPARE(browser.list().rows(), Total_Table_Row_Variables.load());
}

void TestDiagnosisListPage::loadEndingWithoutCompletionLoadsAgain()
{
    // A load stopped after its first block ends without its completion: the
    // page does not stay on "Loading...", does not take the part it got as
    // the list, and the next opening loads the whole store. The store's
    // lock holds the load at its read while its first block arrives and the
    // stop is asked for.
    ShellFixture f(1);
    const int records = Load_Thread::kRowsPerBlock * 2 + 50;
    DDS_File_No = 1;
    f.writeFault("DDS_fault1", testsupport::ddsRecords(0, records));
    f.writeFault("DDS_fault2", {});
    MainWindow &w = f.open();
    DiagnosisListPage &list = w.screens().diagnosis().list();
    QMutexLocker hold(&recorderio::storeMutex());
    list.open();
    DiagnosisRowBlock first{0, {}, list.awaitedLoad()};
    for (int r = 0; r < Load_Thread::kRowsPerBlock; ++r)
        first.rows.append(ddsstore::rowOf(testsupport::ddsRecord(r)));
    emit loadThread->DDS_Rows_Ready(first);
    loadThread->requestInterruption();
    hold.unlock();
    QTRY_VERIFY_WITH_TIMEOUT(!list.loading(), 20000);
    QVERIFY(!list.loaded());
    QCOMPARE(f.ui().t_diagnosis->rowCount(), 0);
    auto *loading = f.ui().centralWidget->findChild<QLabel *>(QStringLiteral("diag_loading"));
    QVERIFY(loading && !loading->isVisible());
    QVERIFY(!f.ui().Gpassword_blur->isVisible() || f.ui().Gmessage->isVisible());

    list.open();
    QTRY_VERIFY_WITH_TIMEOUT(list.loaded(), 20000);
    QCOMPARE(list.rowCount(), records);
    QCOMPARE(cell(f, records - 1, 10), QStringLiteral("P%1").arg(records - 1));
}

void TestDiagnosisListPage::lateReportsOfAnEarlierLoadAreIgnored()
{
    // Reports that carry another load's number (an earlier load of the
    // list's, or the browser's) never reach the table.
    ShellFixture f(1);
    DiagnosisListPage &list = loaded(f, 3);
    QVERIFY(list.loaded());
    DiagnosisRowBlock stale{0, {ddsstore::rowOf(testsupport::ddsRecord(40))}, list.awaitedLoad() + 1000};
    emit loadThread->DDS_Rows_Ready(stale);
    emit loadThread->DDS_Setup_Finished(1, stale.load);
    emit loadThread->Load_Ended(stale.load, loadstep::DiagnosisRecords);
    QCoreApplication::processEvents();
    QCOMPARE(list.rowCount(), 3);
    QCOMPARE(cell(f, 0, 10), QStringLiteral("P0"));
    QVERIFY(list.loaded());
}

namespace {

DiagnosisRowBlock recordsBlock(int first, int count, int load)
{
    DiagnosisRowBlock b{first, {}, load};
    for (int i = first; i < first + count; ++i)
        b.rows.append(ddsstore::rowOf(testsupport::ddsRecord(i)));
    return b;
}

VariableRowBlock variablesBlock(const QString &name, int count, int load)
{
    VariableRowBlock b{0, {}, load};
    for (int i = 0; i < count; ++i)
        b.rows.append({QStringLiteral("T%1").arg(i), name + QString::number(i), QStringLiteral("BOOLEAN1"),
                       QStringLiteral("100"), QStringLiteral("0"), QStringLiteral("0")});
    return b;
}

// Lets the queued blocks be written (one per pass of the event loop).
void settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

} // namespace

void TestDiagnosisListPage::otherLoadsReportsWhileWaiting_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("other");
    for (const char *page : {"list", "browser"})
        for (const char *other : {"earlier", "later"})
            QTest::addRow("%s, %s load", page, other) << QString::fromLatin1(page) << QString::fromLatin1(other);
}

void TestDiagnosisListPage::otherLoadsReportsWhileWaiting()
{
    // A page waits for its load behind a load of no page's, held at the
    // store's lock. Another load's block and completion arrive first: the
    // page takes neither, stays dimmed and loading; then its own fill it.
    QFETCH(QString, page);
    QFETCH(QString, other);
    ShellFixture f(1);
    DDS_File_No = 1;
    f.writeFault("DDS_fault1", {});
    f.writeFault("DDS_fault2", {});
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    QMutexLocker hold(&recorderio::storeMutex());
    const int first = loadThread->request(loadstep::DiagnosisRecords);
    DiagnosisListPage &list = w.screens().diagnosis().list();
    MvbVariableBrowser &browser = w.screens().maintenance().variableBrowser();
    const bool isList = page == QLatin1String("list");
    if (isList) {
        list.open();
    } else {
        w.navigation().we_are_in_home = 0;
        clickNamed(w, "mvbvariables");
    }
    const int own = isList ? list.awaitedLoad() : browser.awaitedLoad();
    QVERIFY(own > first);
    const int another = other == QLatin1String("earlier") ? first : own + 1;
    QVERIFY(ui.Gpassword_blur->isVisible());

    if (isList) {
        emit loadThread->DDS_Rows_Ready(recordsBlock(40, 2, another));
        emit loadThread->DDS_Setup_Finished(2, another);
        settle();
        QCOMPARE(ui.t_diagnosis->rowCount(), 0);
        QVERIFY(list.loading());
        QVERIFY(!list.loaded());
        QVERIFY(ui.Gpassword_blur->isVisible());
        emit loadThread->DDS_Rows_Ready(recordsBlock(0, 3, own));
        emit loadThread->DDS_Setup_Finished(3, own);
        QTRY_VERIFY(list.loaded());
        QCOMPARE(list.rowCount(), 3);
        QCOMPARE(cell(f, 0, 10), QStringLiteral("P0"));
    } else {
        // The page's own count first: a block of another load would have
        // rows to land in.
        emit loadThread->DDU_MVB_Variable_Setup_Ready(3, variablesetup::Counted, own);
        emit loadThread->DDU_MVB_Variable_Rows_Ready(variablesBlock(QStringLiteral("OTHER_"), 3, another));
        emit loadThread->DDU_MVB_Variable_Setup_Ready(3, variablesetup::Finished, another);
        settle();
        QVERIFY(browser.loading());
        QVERIFY(ui.Gpassword_blur->isVisible());
        QVERIFY(!browser.view()->isVisible());
        for (int r = 0; r < browser.list().rows(); ++r)
            QVERIFY(!browser.list().index(r, MvbVariableList::Name).data().toString().startsWith("OTHER_"));
        emit loadThread->DDU_MVB_Variable_Rows_Ready(variablesBlock(QStringLiteral("OWN_"), 3, own));
        emit loadThread->DDU_MVB_Variable_Setup_Ready(3, variablesetup::Finished, own);
        QTRY_VERIFY(!browser.loading());
        QVERIFY(browser.view()->isVisible());
        QCOMPARE(browser.list().index(2, MvbVariableList::Name).data().toString(), QStringLiteral("OWN_2"));
    }
    QVERIFY(!ui.Gpassword_blur->isVisible());
}

void TestDiagnosisListPage::oneLoadsEndLeavesTheOtherPageDimmed_data()
{
    QTest::addColumn<QString>("waiting");
    QTest::newRow("list waits, browser's load ends") << QStringLiteral("list");
    QTest::newRow("browser waits, list's load ends") << QStringLiteral("browser");
}

void TestDiagnosisListPage::oneLoadsEndLeavesTheOtherPageDimmed()
{
    // Both pages asked for their loads; the maintainer is on the one still
    // waiting when the other's load ends. Its dimming stays, and no key,
    // touch or pointer reaches its controls until its own load completes.
    QFETCH(QString, waiting);
    const bool listWaits = waiting == QLatin1String("list");
    ShellFixture f(1);
    DDS_File_No = 1;
    f.writeFault("DDS_fault1", {});
    f.writeFault("DDS_fault2", {});
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    QMutexLocker hold(&recorderio::storeMutex());
    loadThread->request(loadstep::DiagnosisRecords); // holds the loader
    DiagnosisListPage &list = w.screens().diagnosis().list();
    MvbVariableBrowser &browser = w.screens().maintenance().variableBrowser();
    const auto openBrowser = [&] {
        w.navigation().we_are_in_home = 0;
        clickNamed(w, "mvbvariables");
    };
    if (listWaits) {
        openBrowser();
        w.goHome();
        list.open();
    } else {
        list.open();
        w.goHome();
        openBrowser();
    }
    const int listLoad = list.awaitedLoad();
    const int browserLoad = browser.awaitedLoad();
    QVERIFY(listLoad != 0 && browserLoad != 0 && listLoad != browserLoad);
    QVERIFY(ui.Gpassword_blur->isVisible());

    // The other page's load completes.
    if (listWaits) {
        emit loadThread->DDU_MVB_Variable_Setup_Ready(2, variablesetup::Counted, browserLoad);
        emit loadThread->DDU_MVB_Variable_Rows_Ready(variablesBlock(QStringLiteral("V_"), 2, browserLoad));
        emit loadThread->DDU_MVB_Variable_Setup_Ready(2, variablesetup::Finished, browserLoad);
        emit loadThread->Load_Ended(browserLoad, loadstep::ProcessVariables);
        QTRY_VERIFY(!browser.loading());
    } else {
        emit loadThread->DDS_Rows_Ready(recordsBlock(0, 3, listLoad));
        emit loadThread->DDS_Setup_Finished(3, listLoad);
        emit loadThread->Load_Ended(listLoad, loadstep::DiagnosisRecords);
        QTRY_VERIFY(list.loaded());
    }
    settle();
    QWidget *const page = listWaits ? ui.Gdiagnostics : ui.Gmaint_mvbvariables;
    QVERIFY(page->isVisible());
    QVERIFY2(ui.Gpassword_blur->isVisible(), "the page still loading lost its dimming");
    QVERIFY(blurr_screen_present);

    // Its controls are out of reach: keys over each of them, touches on
    // them, a pointer's click.
    const QList<QAbstractButton *> controls =
        listWaits ? QList<QAbstractButton *>{ui.diag_db, ui.diag_details, ui.diag_top, ui.diag_up, ui.diag_down,
                                             ui.diag_bottom}
                  : QList<QAbstractButton *>{ui.mvbvar_top, ui.mvbvar_up, ui.mvbvar_down, ui.mvbvar_bottom,
                                             ui.mvbvar_clearsel, ui.mvbvar_filter, ui.mvbvar_loadfile,
                                             ui.mvbvar_savefile, ui.mvbvar_display};
    PressRecorder presses(w);
    for (int at = 0; at < controls.size(); ++at) {
        w.navigation().key_press_count = at;
        w.navigation().key_menu_no = 1;
        w.navigation().post(KeypadKey::Enter);
        w.Key_Pressed_Function();
    }
    for (const TouchRow &row : w.registry().touchMap().page(screen_id))
        w.Touch_Screen_Connect(row.rect.centreX(), row.rect.centreY());
    for (QAbstractButton *control : controls)
        QTest::mouseClick(control, Qt::LeftButton);
    QCOMPARE(presses.take(), QStringList());
    QVERIFY(page->isVisible());

    // Its own load completes: the dimming goes and the controls answer.
    if (listWaits) {
        emit loadThread->DDS_Rows_Ready(recordsBlock(0, 3, listLoad));
        emit loadThread->DDS_Setup_Finished(3, listLoad);
        QTRY_VERIFY(list.loaded());
    } else {
        emit loadThread->DDU_MVB_Variable_Setup_Ready(2, variablesetup::Counted, browserLoad);
        emit loadThread->DDU_MVB_Variable_Rows_Ready(variablesBlock(QStringLiteral("V_"), 2, browserLoad));
        emit loadThread->DDU_MVB_Variable_Setup_Ready(2, variablesetup::Finished, browserLoad);
        QTRY_VERIFY(!browser.loading());
    }
    QVERIFY(!ui.Gpassword_blur->isVisible());
    for (QAbstractButton *control : controls)
        QVERIFY2(keynav::actionable(control), qPrintable(control->objectName()));
}

QTEST_MAIN(TestDiagnosisListPage)
#include "test_diagnosis_list_page.moc"
