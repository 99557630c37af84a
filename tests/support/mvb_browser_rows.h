#pragma once
// The process-variable browser's list filled as a load fills it (the
// loader's blocks of rows through the browser's row writer), and the
// browser page shown with the maintenance frame as its opener lays it out,
// for the tests, benchmarks and pictures of the filters over it.

#include "recorder/load_thread.h"
#include "screens/maintenance/mvb_variable_browser.h"
#include "ui/form.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTableView>
#include <QVector>

struct BrowserRow {
    QString telegram;
    QString name;
    QString type = QStringLiteral("BIT");
    int port = 0;
};

inline void fillBrowser(MvbVariableBrowser &browser, const QVector<BrowserRow> &rows)
{
    browser.filter().setRule({});
    browser.list().reset(rows.size());
    for (int first = 0; first < rows.size(); first += Load_Thread::kRowsPerBlock) {
        VariableRowBlock block{first, {}};
        for (int r = first; r < rows.size() && r < first + Load_Thread::kRowsPerBlock; ++r) {
            const BrowserRow &row = rows[r];
            block.rows.append({row.telegram, row.name, row.type, QString::number(row.port), QStringLiteral("0"),
                               QStringLiteral("0")});
        }
        browser.variableRows(block);
    }
    // The browser's design step: the port and offsets out of sight.
    for (int c = 4; c <= 6; ++c)
        browser.view()->setColumnHidden(c, true);
}

// A list of `count` variables over a few processors and many ports.
inline QVector<BrowserRow> syntheticBrowserRows(int count)
{
    static const char *const processors[] = {"ICP1", "ICP2", "RIOM1A", "RIOM2B", "VIU1", "ACI2", "IGW", "DDU1"};
    QVector<BrowserRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int port = 100 + (i / 10) * 10;
        rows.push_back({QStringLiteral("%1_T%2-%3").arg(QLatin1String(processors[i % 8])).arg(i / 40).arg(port),
                        QStringLiteral("Signal_%1_Value").arg(i), QStringLiteral("WORD"), port});
    }
    return rows;
}

inline void showBrowserPage(Ui_MainWindow &ui, QTableView *list)
{
    for (QWidget *box : {static_cast<QWidget *>(ui.Gmaint_mvbvariables), static_cast<QWidget *>(ui.Gmaint_menu),
                         static_cast<QWidget *>(ui.Gmaint_footer)}) {
        box->show();
        box->raise();
    }
    ui.Gmaint_mvbvariables->setGeometry(2, 52, 1020, 714);
    ui.Gmaint_menu->setGeometry(795, 52, 227, 630);
    ui.Gmaint_footer->setGeometry(2, 681, 1020, 85);
    list->setGeometry(10, 50, 770, 510);
    list->setColumnWidth(0, 50);
    list->setColumnWidth(1, 150);
    list->setColumnWidth(2, 340);
    list->setColumnWidth(3, 136);
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(51);
    list->show();
    ui.mvbvar_header->setText(QStringLiteral("MVB PROCESS VARIABLES"));
    const struct {
        QWidget *widget;
        QRect place;
    } places[] = {{ui.mvbvar_header, {10, 5, 360, 40}},      {ui.mvbvar_selected, {510, 10, 110, 30}},
                  {ui.mvbvar_selvar, {610, 10, 100, 30}},    {ui.mvbvar_top, {695, 50, 85, 70}},
                  {ui.mvbvar_up, {695, 125, 85, 70}},        {ui.mvbvar_down, {695, 415, 85, 70}},
                  {ui.mvbvar_bottom, {695, 490, 85, 70}},    {ui.mvbvar_clearsel, {10, 569, 138, 50}},
                  {ui.mvbvar_filter, {168, 569, 138, 50}},   {ui.mvbvar_loadfile, {326, 569, 138, 50}},
                  {ui.mvbvar_savefile, {484, 569, 138, 50}}, {ui.mvbvar_display, {642, 569, 138, 50}}};
    for (const auto &p : places)
        p.widget->setGeometry(p.place);
}
