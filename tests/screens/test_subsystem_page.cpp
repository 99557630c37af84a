// The subsystem page against the real form: the grid's texts and colours
// for each status (and a cell that keeps its look for an unknown one), the
// fault list of a cell from the history, the empty list's message box and
// the highlight at the ends of the list.

#include "diagnosis_form_fixture.h"

#include "screens/diagnosis/fault_history.h"
#include "screens/diagnosis/subsystem_page.h"

#include <QTableWidget>

namespace {

struct Cell {
    QString text;
    QString background;
    QString foreground;
};

Cell cellAt(const QTableWidget *t, int row, int column)
{
    const QTableWidgetItem *item = t->item(row, column);
    if (!item)
        return {"<none>", "", ""};
    return {item->text(), item->background().color().name(), item->foreground().color().name()};
}

QColor rowColour(const QTableWidget *t, int row) { return t->item(row, 0)->background().color(); }

const QColor kHighlight(29, 65, 74, 135);

// Watches a table's model for changes reported outside its cells.
struct StrayWrites {
    QStringList cells; // "row,column" of each change outside the table
    int inside = 0;

    explicit StrayWrites(const QTableWidget *table)
    {
        QObject::connect(table->model(), &QAbstractItemModel::dataChanged, table,
                         [this, table](const QModelIndex &from, const QModelIndex &to) {
                             for (const QModelIndex &at : {from, to}) {
                                 if (at.isValid() && at.row() < table->rowCount()
                                     && at.column() < table->columnCount())
                                     ++inside;
                                 else
                                     cells << QStringLiteral("%1,%2").arg(at.row()).arg(at.column());
                             }
                         });
    }
};

} // namespace

class TestSubsystemPage : public QObject {
    Q_OBJECT

private slots:
    void codes()
    {
        QCOMPARE(subsystems::code(0, 0), QString("SS01"));
        QCOMPARE(subsystems::code(1, 3), QString("SS09"));
        QCOMPARE(subsystems::code(1, 4), QString("SS10"));
        QCOMPARE(subsystems::code(3, 3), QString("SS19"));
        QCOMPARE(subsystems::code(3, 4), QString("ALL"));
        QCOMPARE(subsystems::code(4, 0), QString());
        QCOMPARE(subsystems::code(0, 5), QString());
        QCOMPARE(subsystems::code(-1, 0), QString());
    }

    void gridColours_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("foreground");
        QTest::newRow("healthy") << 0 << "" << "#005006" << "#000000";
        QTest::newRow("priority 1") << 1 << "[Pri 1 Fault]" << "#540404" << "#000000";
        QTest::newRow("priority 2") << 2 << "[Pri 2 Fault]" << "#3e2214" << "#000000";
        QTest::newRow("no data") << 10 << "" << "#3f3f3f" << "#000000";
        QTest::newRow("isolated") << 90 << "[Isolated]" << "#000000" << "#7a7a7a";
    }

    void gridColours()
    {
        QFETCH(int, status);
        QFETCH(QString, line);
        QFETCH(QString, background);
        QFETCH(QString, foreground);
        FormFixture f;
        ProcessImage &img = guiImage();
        img.MVB_LOCO1_SUB_System.fill(0);
        img.MVB_LOCO1_SUB_System[4] = status; // SS05, row 0 column 4
        loco_subsys = 1;
        SubsystemPage page(f.ui, f.shell, f.navigation);
        page.openGrid(img);
        const Cell cell = cellAt(f.ui.t_subsystem, 0, 4);
        QCOMPARE(cell.text, "SS05\nHotel Load\n" + line);
        QCOMPARE(cell.background, background);
        QCOMPARE(cell.foreground, foreground);
        QCOMPARE(cellAt(f.ui.t_subsystem, 3, 4).text, QString("ALL"));
        QCOMPARE(f.ui.sub_locono->text(), QString("LOCO 1"));
        QCOMPARE(screen_id, subsystems::kGridScreen);
        QCOMPARE(f.navigation.we_are_in_home, 0);
        if (status == 2)
            f.shot("subsystem_grid");
    }

    void unknownStatusKeepsTheCellAndOtherLocoIsOwnArray()
    {
        FormFixture f;
        ProcessImage &img = guiImage();
        img.MVB_LOCO1_SUB_System.fill(0);
        img.MVB_LOCO2_SUB_System.fill(90);
        loco_subsys = 1;
        SubsystemPage page(f.ui, f.shell, f.navigation);
        page.openGrid(img);
        img.MVB_LOCO1_SUB_System[9] = 1;
        page.refreshGrid(img);
        QCOMPARE(cellAt(f.ui.t_subsystem, 1, 4).background, QString("#540404"));
        img.MVB_LOCO1_SUB_System[9] = 77; // no such status: the cell stays
        page.refreshGrid(img);
        QCOMPARE(cellAt(f.ui.t_subsystem, 1, 4).text, QString("SS10\nBrake System\n[Pri 1 Fault]"));
        QCOMPARE(cellAt(f.ui.t_subsystem, 1, 4).background, QString("#540404"));

        loco_subsys = 2;
        page.refreshGrid(img);
        QCOMPARE(cellAt(f.ui.t_subsystem, 0, 0).text, QString("SS01\nMain Power\n[Isolated]"));
        QCOMPARE(f.ui.sub_locono->text(), QString("LOCO 2"));
    }

    void gridWriterStaysInsideItsTable()
    {
        FormFixture f;
        ProcessImage &img = guiImage();
        img.MVB_LOCO1_SUB_System.fill(1);
        loco_subsys = 1;
        SubsystemPage page(f.ui, f.shell, f.navigation);
        QTableWidget *t = f.ui.t_subsystem;
        // An item written for a cell the table lacks is refused by the table
        // and never freed, yet it still tells the model of every change made
        // to it: the model then reports a change at no valid cell.
        StrayWrites stray(t);
        // A grid never laid out has no cells: nothing may be written.
        QCOMPARE(t->rowCount(), 0);
        page.refreshGrid(img);
        QCOMPARE(t->rowCount(), 0);
        QCOMPARE(stray.cells, QStringList());
        // Only the cells the table has are written.
        t->setRowCount(2);
        t->setColumnCount(3);
        page.refreshGrid(img);
        QCOMPARE(cellAt(t, 1, 2).background, QString("#540404"));
        QCOMPARE(t->rowCount(), 2);
        QCOMPARE(t->columnCount(), 3);
        QCOMPARE(stray.cells, QStringList());
        QVERIFY(stray.inside > 0);
    }

    void faultListOfACell()
    {
        FormFixture f;
        QVERIFY(faulthistory::reset());
        for (int i = 0; i < 3; ++i)
            QVERIFY(faulthistory::append({"1", "SS01", QString("05/03/2024 13:0%1:00").arg(i),
                                          QString("F010%1P2").arg(i), QString("message %1").arg(i)}));
        QVERIFY(faulthistory::append({"2", "SS01", "t", "F9999P1", "other loco"}));
        loco_subsys = 1;
        SubsystemPage page(f.ui, f.shell, f.navigation);
        page.openGrid(guiImage());

        // A subsystem without records: the message box, the grid stays.
        QVERIFY(!page.openFaultList(0, 1));
        QCOMPARE(f.shell.messages, QStringList{"No Details Found"});
        QVERIFY(f.ui.t_subsystem->isVisible());
        QCOMPARE(screen_id, subsystems::kGridScreen);

        QVERIFY(page.openFaultList(0, 0));
        QTableWidget *t = f.ui.t_browseloco;
        QVERIFY(t->isVisible());
        QVERIFY(!f.ui.t_subsystem->isVisible());
        QCOMPARE(screen_id, subsystems::kListScreen);
        QCOMPARE(f.ui.sub_message->text(), QString("MESSAGES - SS01"));
        QCOMPARE(t->rowCount(), 3);
        QCOMPARE(t->item(2, 0)->text(), QString("05/03/2024 13:02:00"));
        QCOMPARE(t->item(2, 1)->text(), QString("SS01"));
        QCOMPARE(t->item(2, 2)->text(), QString("F0102P2"));
        QCOMPARE(t->item(2, 3)->text(), QString("message 2"));
        QCOMPARE(f.shell.count("startKeys"), 1);
        // The newest record is highlighted.
        QCOMPARE(Table_updown_Fault, 2);
        QCOMPARE(rowColour(t, 2), kHighlight);
        f.shot("fault_list");

        page.down(); // at the end: stays
        QCOMPARE(Table_updown_Fault, 2);
        page.top();
        QCOMPARE(Table_updown_Fault, 0);
        QCOMPARE(rowColour(t, 0), kHighlight);
        QCOMPARE(rowColour(t, 2), QColor("#000000"));
        page.up(); // at the start: stays
        QCOMPARE(Table_updown_Fault, 0);
        page.rowClicked(1);
        QCOMPARE(Table_updown_Fault, 1);
        updown_check = true; // the program is moving the list: a scroll is no touch
        page.scrolledTo(0);
        QCOMPARE(Table_updown_Fault, 1);
        updown_check = false;
        page.bottom();
        QCOMPARE(Table_updown_Fault, 2);

        page.backToGrid(guiImage());
        QVERIFY(f.ui.t_subsystem->isVisible());
        QVERIFY(!t->isVisible());
        QCOMPARE(screen_id, subsystems::kGridScreen);

        QVERIFY(page.openFaultList(3, 4)); // ALL: every record of loco 1
        QCOMPARE(t->rowCount(), 3);
    }
};

QTEST_MAIN(TestSubsystemPage)
#include "test_subsystem_page.moc"
