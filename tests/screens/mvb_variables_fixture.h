#pragma once
// A started display on the sample tree with the process-variable browser
// open and its list loaded, and the hands of a maintainer on it: ticking a
// row's box as a click does (the box toggles, then the cell click), the
// arrows, and the cells of the display. The list's rows are reached through
// the browser's model; clicks go through its view, as a maintainer's do.

#include "shell/shell_fixture.h"

#include "bus/shared_state.h"
#include "bus/shared_tables.h"
#include "recorder/load_thread.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/screen_list.h"
#include "shell/screen_ids.h"

#include <QTableView>
#include <QTableWidget>

#include <algorithm>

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
        QDeadlineTimer deadline(testsupport::scaledMs(10000));
        while (Total_Table_Row_Variables.load() == 0 || !table()->isVisible()) {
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
    // The page's table t_mvbvar, found by its name as the touch hit map does.
    QTableView *table() { return ui().Gmaint_mvbvariables->findChild<QTableView *>(QStringLiteral("t_mvbvar")); }
    MvbVariableList &list() { return browser().list(); }

    Qt::CheckState box(int row)
    {
        const QVariant state = list().index(row, 0).data(Qt::CheckStateRole);
        return state.isValid() ? Qt::CheckState(state.toInt()) : Qt::PartiallyChecked;
    }
    // The view's cell of list row `row`; invalid when the row is not shown.
    QModelIndex cell(int row, int column) { return browser().filter().mapFromSource(list().index(row, column)); }
    // A click on a cell of list row `row` beside its box.
    void click(int row, int column)
    {
        const QModelIndex at = cell(row, column);
        QVERIFY(at.isValid());
        emit table()->clicked(at);
    }
    // A click on the row's box: the box toggles, then the cell click runs.
    // A row the filter leaves out has no cell in the view: its box and its
    // cell click go to the list and the browser as the view's would.
    void clickBox(int row)
    {
        const QModelIndex at = cell(row, 0);
        if (!at.isValid()) {
            list().setTicked(row, box(row) != Qt::Checked);
            browser().cellClicked(row, 0);
            return;
        }
        QVERIFY(table()->model()->setData(at, box(row) == Qt::Checked ? Qt::Unchecked : Qt::Checked,
                                          Qt::CheckStateRole));
        emit table()->clicked(at);
    }
    // Leaves out the list rows `rows` as a filter does (by a rule over what
    // the filters read of each row).
    void hideRows(const QVector<int> &rows)
    {
        std::vector<mvbfilter::Variable> out;
        for (int r : rows)
            out.push_back(list().variable(r));
        browser().filter().setRule([out](const mvbfilter::Variable &v) {
            return std::none_of(out.begin(), out.end(), [&v](const mvbfilter::Variable &o) {
                return o.telegram == v.telegram && o.name == v.name;
            });
        });
    }
    bool hidden(int row) { return !browser().filter().shown(row); }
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
