// The process-variable browser on a started display: the list loaded by the
// loader thread from the sample tree's ProcessVariables.xml, the tick rule
// (twenty at most, free slots reused, Clear Selection reaching hidden rows),
// the arrows stepping over rows a filter hid and keeping the cursor when no
// shown row lies in their way, the bezel keys, and a second visit that
// keeps everything as it was left. A list that cannot be read is said so
// on the page, once a visit.

#include "mvb_variables_fixture.h"

#include "screens/diagnosis/diagnosis_list_page.h"
#include "screens/diagnosis/diagnosis_screen.h"
#include "input/touch_hit_map.h"
#include "screens/maintenance/mvb_table_look.h"
#include "shell/screen_registry.h"
#include "support/item_view_clicks.h"

#include <QLabel>
#include <QScrollBar>

class TestMvbVariableBrowser : public QObject {
    Q_OBJECT

private slots:
    void firstVisitLoadsTheList();
    void tickRule();
    void clearSelectionReachesHiddenRows();
    void arrowsSkipHiddenRows_data();
    void arrowsSkipHiddenRows();
    void laterVisitKeepsTicksAndCursor();
    void unreadableListIsSaidOncePerVisit_data();
    void unreadableListIsSaidOncePerVisit();
    void keysReachTheButtons();
    void touchReachesTheList();
    void eachTapTogglesOnce_data();
    void eachTapTogglesOnce();
    void aTouchedTwentyFirstTickIsRefused();
};

namespace {

bool highlighted(const MvbVariableList &list, int row)
{
    const QVariant background = list.index(row, 1).data(Qt::BackgroundRole);
    return background.isValid() && background.value<QBrush>().color() == mvbtable::cursorColour();
}

int highlightedRow(const MvbVariableList &t)
{
    int found = -1;
    for (int r = 0; r < t.rowCount(); ++r) {
        if (highlighted(t, r)) {
            if (found >= 0)
                return -2; // more than one
            found = r;
        }
    }
    return found;
}

} // namespace

void TestMvbVariableBrowser::firstVisitLoadsTheList()
{
    VariablesFixture v;
    MainWindow &w = v.f.open();
    v.f.window->navigation().we_are_in_home = 0;
    clickNamed(w, "mvbvariables");
    // The overlay and "Loading..." until the loader's last report.
    QCOMPARE(screen_id, int(screen_no::MvbVariables));
    auto *loading = v.ui().centralWidget->findChild<QLabel *>(QStringLiteral("mvbvar_loading"));
    QVERIFY(loading);
    QTRY_VERIFY_WITH_TIMEOUT(v.table()->isVisible(), 10000);
    QVERIFY(!loading->isVisible());
    QVERIFY(!v.ui().Gpassword_blur->isVisible());

    QTableView *t = v.table();
    const MvbVariableList &list = v.list();
    QCOMPARE(list.rowCount(), 27);
    QCOMPARE(Total_Table_Row_Variables.load(), 27);
    QCOMPARE(list.text(0, 1), QStringLiteral("VIU1_LIFE-1000"));
    QCOMPARE(list.text(0, 2), QStringLiteral("VCU1_LifeSign"));
    QCOMPARE(list.text(0, 3), QStringLiteral("GANZOHNE"));
    QCOMPARE(list.text(0, 5), QStringLiteral("2"));
    // The view stands where the form's table stood, its only t_mvbvar.
    QCOMPARE(t->geometry(), QRect(10, 50, 770, 510));
    QCOMPARE(v.ui().Gmaint_mvbvariables->findChildren<QWidget *>(QStringLiteral("t_mvbvar")).size(), 1);
    QVERIFY(!v.ui().t_mvbvar);
    QVERIFY(t->isColumnHidden(4) && t->isColumnHidden(5) && t->isColumnHidden(6));
    QCOMPARE(t->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Process Variable"));
    for (int r = 0; r < list.rowCount(); ++r)
        QCOMPARE(v.box(r), Qt::Unchecked);
    QCOMPARE(highlightedRow(list), 0);
    QCOMPARE(v.selectedText(), QStringLiteral("0"));
    QCOMPARE(v.ui().mvbvar_header->text(), QStringLiteral("MVB PROCESS VARIABLES"));
}

// One scenario a step: what is clicked, then the ticked rows, the count and
// the slot table that must follow.
void TestMvbVariableBrowser::tickRule()
{
    VariablesFixture v;
    QVERIFY(v.openBrowser());
    const MvbVariableList &t = v.list();

    // Twenty ticks are taken, in slots 0 to 19 in the order of ticking.
    for (int r = 0; r < 20; ++r)
        v.clickBox(r + 2);
    QCOMPARE(v.browser().checkedCount(), 20);
    QCOMPARE(v.selectedText(), QStringLiteral("20"));
    QCOMPARE(v.browser().ticks().slotTable()[0], 3);

    const struct {
        const char *what;
        int row, column;
        Qt::CheckState box;
        int count;
        int slot, slotHolds; // one slot checked afterwards
        bool beside = false; // the click lands in the cell, not on the box
    } steps[] = {
        {"21st refused", 0, 0, Qt::Unchecked, 20, 0, 3},
        {"untick frees its slot", 7, 0, Qt::Unchecked, 19, 5, 0},
        {"next tick takes the lowest free slot", 1, 0, Qt::Checked, 20, 5, 2},
        {"again full: refused", 24, 0, Qt::Unchecked, 20, 5, 2},
        {"full: a click in column 0 beside a ticked box unticks it", 3, 0, Qt::Unchecked, 19, 1, 0, true},
        {"a click in column 0 beside the box ticks again into the free slot", 3, 0, Qt::Checked, 20, 1, 4, true},
        {"a click on another column changes nothing", 3, 2, Qt::Checked, 20, 1, 4},
        {"a click on the box unticks", 3, 0, Qt::Unchecked, 19, 1, 0},
        {"a click on the box ticks again into the free slot", 3, 0, Qt::Checked, 20, 1, 4},
    };
    for (const auto &s : steps) {
        if (s.column == 0 && !s.beside)
            v.clickBox(s.row);
        else
            v.click(s.row, s.column);
        QVERIFY2(v.box(s.row) == s.box, s.what);
        QVERIFY2(v.browser().checkedCount() == s.count, s.what);
        QVERIFY2(v.selectedText() == QString::number(s.count), s.what);
        QVERIFY2(v.browser().ticks().slotTable()[size_t(s.slot)] == s.slotHolds, s.what);
        // Any click moves the cursor to the clicked row.
        QVERIFY2(v.browser().cursor() == s.row && highlightedRow(t) == s.row, s.what);
    }
    // The count always matches the boxes.
    int ticked = 0;
    for (int r = 0; r < t.rowCount(); ++r)
        ticked += v.box(r) == Qt::Checked;
    QCOMPARE(ticked, v.browser().checkedCount());
}

void TestMvbVariableBrowser::clearSelectionReachesHiddenRows()
{
    VariablesFixture v;
    QVERIFY(v.openBrowser());
    v.tickRows({1, 4, 6, 9});
    v.hideRows({4, 9}); // as a filter does
    v.browser().setCursor(6);
    clickNamed(*v.f.window, "mvbvar_clearsel");
    for (int r : {1, 4, 6, 9})
        QCOMPARE(v.box(r), Qt::Unchecked);
    QCOMPARE(v.browser().checkedCount(), 0);
    QCOMPARE(v.selectedText(), QStringLiteral("0"));
    // The cursor and the hidden rows stay.
    QCOMPARE(v.browser().cursor(), 6);
    QVERIFY(v.hidden(4) && v.hidden(9));
    // The slots are free again: twenty new ticks are taken.
    for (int r = 0; r < 20; ++r)
        v.clickBox(r);
    QCOMPARE(v.browser().checkedCount(), 20);
}

void TestMvbVariableBrowser::arrowsSkipHiddenRows_data()
{
    QTest::addColumn<QVector<int>>("hidden"); // rows of the 27 a filter hid
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("to");
    const QVector<int> none;
    QVector<int> allButFirstTwo, allButLastTwo, all;
    for (int r = 0; r < 27; ++r) {
        all << r;
        if (r >= 2)
            allButFirstTwo << r;
        if (r < 25)
            allButLastTwo << r;
    }
    QTest::newRow("up at the top stays") << none << 0 << "mvbvar_up" << 0;
    QTest::newRow("down at the bottom stays") << none << 26 << "mvbvar_down" << 26;
    QTest::newRow("down steps over hidden rows") << QVector<int>{3, 4} << 2 << "mvbvar_down" << 5;
    QTest::newRow("up steps over hidden rows") << QVector<int>{3, 4} << 5 << "mvbvar_up" << 2;
    QTest::newRow("top with the first rows hidden") << QVector<int>{0, 1} << 9 << "mvbvar_top" << 2;
    QTest::newRow("bottom with the last row hidden") << QVector<int>{26} << 3 << "mvbvar_bottom" << 25;
    QTest::newRow("down: nothing shown below keeps the cursor") << allButFirstTwo << 1 << "mvbvar_down" << 1;
    QTest::newRow("up: nothing shown above keeps the cursor") << allButLastTwo << 25 << "mvbvar_up" << 25;
    QTest::newRow("up from a hidden first row keeps the cursor") << QVector<int>{0} << 0 << "mvbvar_up" << 0;
    QTest::newRow("top with every row hidden keeps the cursor") << all << 7 << "mvbvar_top" << 7;
    QTest::newRow("bottom with every row hidden keeps the cursor") << all << 7 << "mvbvar_bottom" << 7;
    QTest::newRow("down with every row hidden keeps the cursor") << all << 7 << "mvbvar_down" << 7;
}

void TestMvbVariableBrowser::arrowsSkipHiddenRows()
{
    QFETCH(QVector<int>, hidden);
    QFETCH(int, from);
    QFETCH(QString, button);
    QFETCH(int, to);
    VariablesFixture v;
    QVERIFY(v.openBrowser());
    v.browser().setCursor(from);
    v.hideRows(hidden);
    clickNamed(*v.f.window, button.toLatin1().constData());
    QCOMPARE(v.browser().cursor(), to);
    QVERIFY(!updown_check);
    // The highlight follows the cursor (one row only).
    QCOMPARE(highlightedRow(v.list()), to);
}

void TestMvbVariableBrowser::laterVisitKeepsTicksAndCursor()
{
    VariablesFixture v;
    QVERIFY(v.openBrowser());
    v.tickRows({2, 11});
    v.hideRows({5});
    clickNamed(*v.f.window, "mvbvar_bottom");
    QCOMPARE(v.browser().cursor(), 26);
    clickNamed(*v.f.window, "mvbtelegram");
    QVERIFY(!v.ui().Gmaint_mvbvariables->isVisible());

    clickNamed(*v.f.window, "mvbvariables");
    QVERIFY(v.table()->isVisible()); // no second load
    QCOMPARE(v.list().rowCount(), 27);
    QCOMPARE(v.box(2), Qt::Checked);
    QCOMPARE(v.box(11), Qt::Checked);
    QVERIFY(v.hidden(5));
    QCOMPARE(v.selectedText(), QStringLiteral("2"));
    QCOMPARE(highlightedRow(v.list()), 26);
}

void TestMvbVariableBrowser::unreadableListIsSaidOncePerVisit_data()
{
    QTest::addColumn<QByteArray>("list"); // the file's content; null: no file
    QTest::addColumn<QString>("text");
    QTest::newRow("missing") << QByteArray() << "File Not Found";
    QTest::newRow("over its bound")
        << QByteArray("<List>") + QByteArray(int(variablelist::kMaxBytes), ' ') + "</List>" << "File Not Readable";
    QTest::newRow("a name over its bound")
        << "<List><ProVar><Telegram>T-1</Telegram><Name>" + QByteArray(variablelist::kMaxFieldChars + 1, 'n')
               + "</Name><BitOff>0</BitOff></ProVar></List>"
        << "File Not Readable";
    QTest::newRow("not XML") << QByteArray("<List><ProVar><Name>A</Nam></ProVar></List>") << "File Not Readable";
}

void TestMvbVariableBrowser::unreadableListIsSaidOncePerVisit()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, text);
    VariablesFixture v;
    const QString path = platform::masterDir() + QStringLiteral("ProcessVariables.xml");
    const QByteArray sample = testsupport::RelocatedTree::read(path);
    QVERIFY(QFile::remove(path));
    if (!list.isNull())
        QVERIFY(testsupport::RelocatedTree::write(path, list));
    MainWindow &w = v.f.open();
    QList<int> ended; // the steps of the loads that ended, counted on this thread
    QObject::connect(loadThread.get(), &Load_Thread::Load_Ended, &w, [&ended](int, int step) { ended << step; });
    v.f.window->navigation().we_are_in_home = 0;
    clickNamed(w, "mvbvariables");

    // The page says so, over no table and no dimming.
    auto *notRead = v.ui().Gmaint_mvbvariables->findChild<QLabel *>(QStringLiteral("mvbvar_notread"));
    QVERIFY(notRead);
    QTRY_VERIFY_WITH_TIMEOUT(notRead->isVisible(), 10000);
    QCOMPARE(notRead->text(), text);
    auto *loading = v.ui().centralWidget->findChild<QLabel *>(QStringLiteral("mvbvar_loading"));
    QVERIFY(!loading->isVisible());
    QVERIFY(!v.table()->isVisible());
    QVERIFY(!v.ui().Gpassword_blur->isVisible());
    QCOMPARE(Total_Table_Row_Variables.load(), 0);

    // One load for the visit: the loader's next load is the one the
    // diagnosis list asks for.
    DiagnosisListPage &diagnosis = w.screens().diagnosis().list();
    diagnosis.open();
    QTRY_VERIFY_WITH_TIMEOUT(!diagnosis.loading(), 10000);
    QTRY_COMPARE(ended.size(), 2);
    QCOMPARE(ended, (QList<int>{loadstep::ProcessVariables, loadstep::DiagnosisRecords}));
    QVERIFY(!notRead->isVisible()); // it goes with its page

    // The list arrives; the next visit loads it.
    QVERIFY(testsupport::RelocatedTree::write(path, sample));
    v.f.window->navigation().we_are_in_home = 0;
    clickNamed(w, "mvbvariables");
    QTRY_VERIFY_WITH_TIMEOUT(v.table()->isVisible(), 10000);
    QCOMPARE(v.list().rowCount(), 27);
    QVERIFY(!notRead->isVisible());
}

void TestMvbVariableBrowser::keysReachTheButtons()
{
    VariablesFixture v;
    QVERIFY(v.openBrowser());
    // The first position is the top arrow; Down moves to Up, Enter presses.
    v.browser().setCursor(6);
    v.f.window->navigation().post(KeypadKey::Down);
    v.f.window->Key_Pressed_Function();
    QCOMPARE(v.f.window->navigation().key_press_count, 1);
    v.f.window->navigation().post(KeypadKey::Enter);
    v.f.window->Key_Pressed_Function();
    QTRY_COMPARE(v.browser().cursor(), 5);
}

// The touch hit map finds the list by its name: a touch in the tick column
// readies the next cell click to toggle the box, and a touch low in the
// scroll track moves the list a page down, the cursor with it.
void TestMvbVariableBrowser::touchReachesTheList()
{
    VariablesFixture v;
    QVERIFY(v.openBrowser());
    MainWindow &w = *v.f.window;
    const TouchHitMap &map = w.registry().touchMap();
    const TouchRow *track = nullptr;
    const TouchRow *tickColumn = nullptr;
    for (const TouchRow &row : map.page(screen_no::MvbVariables)) {
        if (row.action == TouchAction::Scroll)
            track = &row;
        if (row.action == TouchAction::Call && QLatin1String(row.control) == QLatin1String("t_mvbvar"))
            tickColumn = &row;
    }
    QVERIFY(track && tickColumn);

    // The tick column is a hit: the taps on it are tried in
    // eachTapTogglesOnce.
    QVERIFY(w.Touch_Screen_Connect(tickColumn->rect.centreX(), tickColumn->rect.centreY()));

    v.browser().setCursor(0);
    v.table()->scrollToTop();
    const TouchScrollList *list = map.scrollList(track->arg1);
    QVERIFY(list && list->rows() >= 3 * list->perPage);
    const int pageLength = (track->rect.y1 - track->rect.y2) / (list->rows() / list->perPage);
    QVERIFY(w.Touch_Screen_Connect(track->rect.centreX(), track->rect.y1 - pageLength * 3 / 2));
    QCOMPARE(v.table()->verticalScrollBar()->value(), list->perPage);
    QCOMPARE(v.browser().cursor(), list->perPage);
}

// Each tap on a box, its touch report and its click in either order,
// toggles it once, two taps twice; a drag, a tap below the last row and a
// report that finds no click of its own toggle nothing and leave nothing
// for a later tap. "Selected" counts the boxes.
void TestMvbVariableBrowser::eachTapTogglesOnce_data()
{
    itemviewclicks::addTapCaseRows();
}

void TestMvbVariableBrowser::eachTapTogglesOnce()
{
    using namespace itemviewclicks;
    VariablesFixture v;
    QVERIFY(v.openBrowser());
    MainWindow &w = *v.f.window;
    // Four rows shown, so that the view has room below the last.
    QVector<int> out;
    for (int r = 4; r < v.list().rowCount(); ++r)
        out << r;
    v.hideRows(out);
    TickList list;
    list.window = &w;
    list.view = v.table();
    list.tickColumn = MvbVariableList::Tick;
    list.nameColumn = MvbVariableList::Name;
    list.index = [&v](int row, int column) { return v.cell(row, column); };
    list.ticked = [&v](int row) { return v.box(row) == Qt::Checked; };
    list.booked = [&v](int row) { return v.browser().ticks().holds(row); };
    list.bookCount = [&v] { return v.selectedText() == QString::number(v.browser().checkedCount())
                                       ? v.browser().checkedCount()
                                       : -1; };
    list.clear = [&w] { clickNamed(w, "mvbvar_clearsel"); };
    list.reopen = [&w] {
        clickNamed(w, "mvbtelegram");
        clickNamed(w, "mvbvariables");
    };
    QFETCH(int, tapCase);
    runTapCase(list, tapCases().at(size_t(tapCase)));
}

// With twenty ticked, a tap on another row's tick cell, its report and its
// click in either order, on the box or beside it, is refused: the box stays
// clear, no other tick moves, and the count stays at twenty.
void TestMvbVariableBrowser::aTouchedTwentyFirstTickIsRefused()
{
    using namespace itemviewclicks;
    VariablesFixture v;
    QVERIFY(v.openBrowser());
    MainWindow &w = *v.f.window;
    QVERIFY(v.list().rowCount() >= 24);
    QVector<int> out;
    for (int r = 4; r < v.list().rowCount(); ++r)
        out << r;
    v.hideRows(out);
    for (int r = 4; r < 24; ++r)
        v.clickBox(r);
    QCOMPARE(v.browser().checkedCount(), 20);
    TickList list;
    list.window = &w;
    list.view = v.table();
    list.tickColumn = MvbVariableList::Tick;
    list.index = [&v](int row, int column) { return v.cell(row, column); };

    const struct {
        const char *what;
        bool reportFirst;
        Spot spot;
    } orders[] = {{"report, click on the box", true, Spot::Box},
                  {"report, click beside the box", true, Spot::BesideBox},
                  {"click on the box, report", false, Spot::Box},
                  {"click beside the box, report", false, Spot::BesideBox}};
    for (const auto &o : orders) {
        platform::advanceFixedNow(60000);
        const QPoint box = spotPoint(list, 1, Spot::Box);
        if (o.reportFirst)
            report(list, box);
        tap(list, spotPoint(list, 1, o.spot), 2 * doubleClickMs());
        if (!o.reportFirst)
            report(list, box);
        QVERIFY2(v.box(1) == Qt::Unchecked, o.what);
        QVERIFY2(!v.browser().ticks().holds(1), o.what);
        QVERIFY2(v.browser().checkedCount() == 20, o.what);
        QVERIFY2(v.selectedText() == QStringLiteral("20"), o.what);
        for (int r = 4; r < 24; ++r)
            QVERIFY2(v.box(r) == Qt::Checked && v.browser().ticks().holds(r), o.what);
    }
}

QTEST_MAIN(TestMvbVariableBrowser)
#include "test_mvb_variable_browser.moc"
