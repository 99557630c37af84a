// The table-cell writer on the form's tables: which table and row a call
// lands in, the look of each table and column kind, the rows it shows
// again, and the calls that write nothing.

#include "shell/shell_fixture.h"

#include "screens/table_cell_writer.h"

#include <QMainWindow>
#include <QTableWidget>

class TestTableCellWriter : public QObject {
    Q_OBJECT

private slots:
    void looksAndTargets();
    void writesNothingOutsideItsTables();
};

void TestTableCellWriter::looksAndTargets()
{
    ShellFixture f(1);
    f.open();
    Ui_MainWindow &ui = f.ui();
    // The started display shows the variable list through a view of its
    // own in place of the form's t_mvbvar: the writer's variable cells are
    // checked on a bare form, which has the form's table.
    QMainWindow host;
    Ui_MainWindow bare;
    bare.setupUi(&host);
    for (QTableWidget *t : {ui.t_mvbvarsel1, ui.t_mvbvarsel2, ui.t_diagnosis, bare.t_mvbvar, ui.tmvbtelegram}) {
        t->setRowCount(10);
        t->setColumnCount(12);
    }
    enum Look { Centred, Left, Plain };
    const struct {
        int table, row, kind;
        QTableWidget *target;
        int targetRow;
        Look look;
    } cases[] = {
        {celltable::SelectedSignals, 9, 0, ui.t_mvbvarsel1, 9, Left},
        {celltable::SelectedSignals, 10, 1, ui.t_mvbvarsel2, 0, Centred},
        {celltable::SelectedSignals, 19, 1, ui.t_mvbvarsel2, 9, Centred},
        {celltable::Diagnosis, 2, 4, ui.t_diagnosis, 2, Centred},
        {celltable::Diagnosis, 2, 5, ui.t_diagnosis, 2, Left},
        {celltable::Diagnosis, 2, 11, ui.t_diagnosis, 2, Plain},
        {celltable::Variables, 3, 2, bare.t_mvbvar, 3, Plain},
        {celltable::TelegramPorts, 4, 0, ui.tmvbtelegram, 4, Centred},
    };
    for (const auto &c : cases) {
        XML_Insert_Data(c.table == celltable::Variables ? bare : ui, c.row, c.kind, c.kind, c.table,
                        QStringLiteral("text"));
        const QTableWidgetItem *item = c.target->item(c.targetRow, c.kind);
        QVERIFY2(item, c.target->objectName().toUtf8());
        QCOMPARE(item->text(), QStringLiteral("text"));
        if (c.look == Plain) {
            QCOMPARE(item->background().style(), Qt::NoBrush);
            continue;
        }
        QCOMPARE(item->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(item->font().pointSize(), 18);
        QCOMPARE(item->foreground().color(), QColor("#666666"));
        QCOMPARE(item->background().color(), QColor("#000000"));
        QCOMPARE(item->textAlignment(), c.look == Centred ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter));
    }

    // A rewrite replaces the item: a cursor colour set on the old one goes.
    ui.t_diagnosis->item(2, 4)->setBackground(QColor(29, 65, 74, 135));
    XML_Insert_Data(ui, 2, 4, 4, celltable::Diagnosis, QStringLiteral("again"));
    QCOMPARE(ui.t_diagnosis->item(2, 4)->background().color(), QColor("#000000"));

    // The telegram of a variable shows its row again; its other columns do not.
    bare.t_mvbvar->setRowHidden(5, true);
    XML_Insert_Data(bare, 5, 2, 2, celltable::Variables, QStringLiteral("name"));
    QVERIFY(bare.t_mvbvar->isRowHidden(5));
    XML_Insert_Data(bare, 5, 1, 1, celltable::Variables, QStringLiteral("T-1"));
    QVERIFY(!bare.t_mvbvar->isRowHidden(5));
}

void TestTableCellWriter::writesNothingOutsideItsTables()
{
    ShellFixture f(1);
    f.open();
    Ui_MainWindow &ui = f.ui();
    // The started display has no form table t_mvbvar any more: nothing is
    // written, and nothing breaks.
    QVERIFY(!ui.t_mvbvar);
    XML_Insert_Data(ui, 0, 1, 1, celltable::Variables, QStringLiteral("x"));
    QMainWindow host;
    Ui_MainWindow bare;
    bare.setupUi(&host);
    bare.t_mvbvar->setRowCount(2);
    bare.t_mvbvar->setColumnCount(7);
    ui.t_mvbvarsel2->setRowCount(10);
    ui.t_mvbvarsel2->setColumnCount(2);
    XML_Insert_Data(bare, 0, 0, 0, celltable::Variables, QStringLiteral("x")); // kind 0 of the browser
    QVERIFY(!bare.t_mvbvar->item(0, 0));
    XML_Insert_Data(ui, 0, 0, 0, 7, QStringLiteral("x"));                      // no such table
    XML_Insert_Data(bare, 5, 1, 1, celltable::Variables, QStringLiteral("x")); // no such row
    QCOMPARE(bare.t_mvbvar->rowCount(), 2);
    XML_Insert_Data(ui, 20, 1, 1, celltable::SelectedSignals, QStringLiteral("x")); // logical row 20
    for (int r = 0; r < 10; ++r)
        QVERIFY(!ui.t_mvbvarsel2->item(r, 1));
}

QTEST_MAIN(TestTableCellWriter)
#include "test_table_cell_writer.moc"
