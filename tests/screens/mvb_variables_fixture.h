#pragma once
// A started display on the sample tree with the process-variable browser
// open and its list loaded, and the hands of a maintainer on it: ticking a
// row's box as a click does (the box toggles, then the cell click), the
// arrows, and the cells of the display.

#include "shell/shell_fixture.h"

#include "bus/shared_state.h"
#include "bus/shared_tables.h"
#include "recorder/load_thread.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/screen_list.h"
#include "shell/screen_ids.h"

#include <QTableWidget>

struct VariablesFixture {
    explicit VariablesFixture(int cab = 1) : f(cab) {}

    // Opens the display, then the browser from the maintenance menu, and
    // waits for the loader's rows.
    bool openBrowser()
    {
        if (!f.window)
            f.open();
        f.window->navigation().we_are_in_home = 0;
        clickNamed(*f.window, "mvbvariables");
        QDeadlineTimer deadline(10000);
        while (Total_Table_Row_Variables.load() == 0 || !ui().t_mvbvar->isVisible()) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(5);
        }
        return true;
    }

    Ui_MainWindow &ui() { return f.ui(); }
    MvbVariableBrowser &browser() { return f.window->screens().maintenance().variableBrowser(); }
    MvbVariableSets &sets() { return f.window->screens().maintenance().variableSets(); }
    MvbVariableDisplay &display() { return f.window->screens().maintenance().variableDisplay(); }
    QTableWidget *table() { return ui().t_mvbvar; }

    Qt::CheckState box(int row)
    {
        const QTableWidgetItem *item = table()->item(row, 0);
        return item ? item->checkState() : Qt::PartiallyChecked;
    }
    // A click on the row's box: the box toggles, then the cell click runs.
    void clickBox(int row)
    {
        QTableWidgetItem *item = table()->item(row, 0);
        QVERIFY(item);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        emit table()->cellClicked(row, 0); // as the form binds it
    }
    void tickRows(std::initializer_list<int> rows)
    {
        for (int r : rows)
            clickBox(r);
    }
    QString selectedText() { return ui().mvbvar_selvar->text(); }

    // Logical row `row` of the display (0 to 9 left table, 10 to 19 right).
    QString displayCell(int row, int column)
    {
        QTableWidget *t = row < 10 ? ui().t_mvbvarsel1 : ui().t_mvbvarsel2;
        const QTableWidgetItem *item = t->item(row % 10, column);
        return item ? item->text() : QString();
    }

    ShellFixture f;
};
