// The browser's list model and its filter proxy over a small list: the
// loader's blocks written into it (rows beyond the list dropped), the tick
// boxes and the one highlighted row, the look each cell gives the view,
// and the rows the proxy shows for each filter, mapped both ways.

#include "screens/maintenance/mvb_table_look.h"
#include "screens/maintenance/mvb_variable_list.h"

#include <QBrush>
#include <QFont>
#include <QtTest>

using namespace mvbfilter;

namespace {

const QStringList kProcessorNames = {"ALL", "ICP1", "ICP2", "RIOM1A"};

// Telegram, name, type; port and offsets follow from the row.
const QVector<VariableRowCells> kRows = {
    {"ICP1_STATUS-510", "TractionEffort", "WORD", "510", "0", "0"},      // 0
    {"ICP2_STATUS-3510", "BrakePipePressure", "WORD", "3510", "2", "0"}, // 1
    {"RIOM1A_IO-5100", "door_left_closed", "BIT", "5100", "4", "3"},     // 2
    {"ICP1_DIAG-620", "LineVoltage", "WORD", "620", "6", "0"},           // 3
    {"VIU2_DATA-511", "ViuLifeSign", "GANZOHNE", "511", "0", "0"},       // 4
};

// The list written in blocks of two rows, as the loader hands them over.
void fill(MvbVariableList &list)
{
    list.reset(kRows.size());
    for (int first = 0; first < kRows.size(); first += 2)
        list.write(VariableRowBlock{first, kRows.mid(first, 2)});
}

QList<int> shownRows(const MvbVariableFilter &filter)
{
    QList<int> rows;
    for (int r = 0; r < filter.rowCount(); ++r)
        rows << filter.listRow(r);
    return rows;
}

QColor background(const MvbVariableList &list, int row, int column)
{
    return list.index(row, column).data(Qt::BackgroundRole).value<QBrush>().color();
}

} // namespace

class TestMvbVariableList : public QObject {
    Q_OBJECT

private slots:
    void blocksTicksAndHighlight();
    void proxyShowsWhatTheRulePasses_data();
    void proxyShowsWhatTheRulePasses();
};

void TestMvbVariableList::blocksTicksAndHighlight()
{
    MvbVariableList list;
    fill(list);
    QCOMPARE(list.rowCount(), 5);
    QCOMPARE(list.text(2, MvbVariableList::Telegram), QStringLiteral("RIOM1A_IO-5100"));
    QCOMPARE(list.text(2, MvbVariableList::BitOff), QStringLiteral("3"));
    QCOMPARE(list.variable(3).name, QStringLiteral("LineVoltage"));

    // A block reaching past the list writes the rows it has and drops the
    // rest; a block past the end writes nothing.
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    list.write(VariableRowBlock{4, {{"A-1", "a"}, {"B-2", "b"}}});
    list.write(VariableRowBlock{7, {{"C-3", "c"}}});
    QCOMPARE(list.rowCount(), 5);
    QCOMPARE(list.text(4, MvbVariableList::Name), QStringLiteral("a"));
    QCOMPARE(changed.size(), 1);

    // The box is the only cell a click sets, and only its check state.
    const QModelIndex box = list.index(1, MvbVariableList::Tick);
    QVERIFY(list.flags(box) & Qt::ItemIsUserCheckable);
    QVERIFY(!(list.flags(list.index(1, MvbVariableList::Name)) & (Qt::ItemIsUserCheckable | Qt::ItemIsEditable)));
    QVERIFY(!(list.flags(box) & (Qt::ItemIsSelectable | Qt::ItemIsEditable)));
    QVERIFY(!list.setData(list.index(1, MvbVariableList::Name), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(!list.setData(box, QStringLiteral("x"), Qt::EditRole));
    QVERIFY(list.setData(box, Qt::Checked, Qt::CheckStateRole));
    QVERIFY(list.ticked(1));
    QCOMPARE(box.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(!list.ticked(0));
    QVERIFY(!list.index(1, MvbVariableList::Name).data(Qt::CheckStateRole).isValid());

    // One highlighted row, over the box, telegram, name and type.
    list.setHighlighted(3);
    for (int column = MvbVariableList::Tick; column <= MvbVariableList::Type; ++column) {
        QCOMPARE(background(list, 3, column), mvbtable::cursorColour());
        QCOMPARE(background(list, 2, column), mvbtable::plainColour());
    }
    QCOMPARE(background(list, 3, MvbVariableList::Port), mvbtable::plainColour());
    list.setHighlighted(0);
    QCOMPARE(background(list, 3, MvbVariableList::Name), mvbtable::plainColour());
    QCOMPARE(background(list, 0, MvbVariableList::Name), mvbtable::cursorColour());
    list.setHighlighted(99); // no such row: none
    QCOMPARE(list.highlighted(), -1);
    QCOMPARE(background(list, 0, MvbVariableList::Name), mvbtable::plainColour());

    // The cells' look is the table's: Tahoma 18, grey, centred; the box
    // has no text.
    const QModelIndex name = list.index(0, MvbVariableList::Name);
    QCOMPARE(name.data(Qt::FontRole).value<QFont>().family(), QStringLiteral("Tahoma"));
    QCOMPARE(name.data(Qt::FontRole).value<QFont>().pointSize(), 18);
    QCOMPARE(name.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(QStringLiteral("#666666")));
    QCOMPARE(name.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QVERIFY(!list.index(0, MvbVariableList::Tick).data(Qt::DisplayRole).isValid());
    QCOMPARE(list.headerData(MvbVariableList::Name, Qt::Horizontal).toString(), QStringLiteral("Process Variable"));

    // A new list starts unticked, with nothing highlighted.
    list.setHighlighted(2);
    fill(list);
    QVERIFY(!list.ticked(1));
    QCOMPARE(list.highlighted(), -1);
}

void TestMvbVariableList::proxyShowsWhatTheRulePasses_data()
{
    QTest::addColumn<int>("filter"); // 0 none, 1 processor, 2 telegram, 3 name
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("no rule: every row") << 0 << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("processor ICP1") << 1 << QList<int>{0, 3};
    QTest::newRow("telegram 510 and 620") << 2 << QList<int>{0, 3};
    QTest::newRow("name contains 'volt'") << 3 << QList<int>{3};
}

void TestMvbVariableList::proxyShowsWhatTheRulePasses()
{
    QFETCH(int, filter);
    QFETCH(QList<int>, shown);
    MvbVariableList list;
    fill(list);
    MvbVariableFilter proxy(list);
    ProcessorTicks icp1{};
    icp1[1] = true;
    const Rule rules[] = {Rule(), processorRule(icp1, kProcessorNames), telegramRule(false, {510, 620}),
                          nameRule(QStringLiteral("volt"))};
    // A rule first that leaves out other rows: the last one decides alone.
    proxy.setRule(nameRule(QStringLiteral("door")));
    QCOMPARE(shownRows(proxy), QList<int>{2});
    proxy.setRule(rules[filter]);
    QCOMPARE(shownRows(proxy), shown);

    // Both ways between list rows and view rows.
    for (int r = 0; r < list.rowCount(); ++r) {
        QCOMPARE(proxy.shown(r), shown.contains(r));
        QCOMPARE(proxy.viewRow(r), int(shown.indexOf(r)));
    }
    QCOMPARE(proxy.listRow(int(shown.size())), -1);
    QCOMPARE(proxy.listRow(-1), -1);
    QCOMPARE(proxy.viewRow(list.rowCount()), -1);

    // A tick or the highlight does not decide rows again; a click through
    // the view reaches the list row it shows.
    const QModelIndex last = proxy.index(int(shown.size()) - 1, MvbVariableList::Tick);
    QVERIFY(proxy.setData(last, Qt::Checked, Qt::CheckStateRole));
    QVERIFY(list.ticked(shown.last()));
    list.setHighlighted(shown.first());
    QCOMPARE(shownRows(proxy), shown);
    QCOMPARE(proxy.index(0, MvbVariableList::Name).data(Qt::BackgroundRole).value<QBrush>().color(),
             mvbtable::cursorColour());
}

QTEST_MAIN(TestMvbVariableList)
#include "test_mvb_variable_list.moc"
