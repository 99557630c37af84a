#include "screens/maintenance/mvb_variable_browser.h"

#include "screens/maintenance/maintenance_screen.h"
#include "screens/maintenance/mvb_table_look.h"
#include "screens/table_cell_writer.h"
#include "shell/globals.h"
#include "shell/mainwindow.h"
#include "shell/pictures.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"
#include "shell/thread_objects.h"

#include "platform/guarded.h"
#include "platform/paths.h"
#include "recorder/load_thread.h"
#include "ui/form.h"

#include <QDebug>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>

using namespace mvbvariables;

namespace {

// The table's scroll track in the touch hit map, and the rows in view.
constexpr int kTouchScrollKind = 3;
constexpr int kRowsInView = 9;

const QString kLoadingStyle = QStringLiteral("font: 35pt Ubuntu;color: rgb(0, 120, 8);");
const QString kNotReadStyle = QStringLiteral("font: 30pt Ubuntu;color: rgb(166, 166, 166);border: none;");

QString tableStyle()
{
    return QStringLiteral("QAbstractItemView::indicator {width: 27px;height:27px;margin-left:7px;border: 2px solid "
                          "#666666;}QAbstractItemView::indicator:checked {image: url(%1tick.png);}QTableWidget "
                          "{border: 2px solid rgb(50,50,50);border-right: rgba(0,0,0,0);gridline-color: rgb(75, 75, "
                          "75);}QHeaderView::section {height: 47px;width:670px;background-color:#1d414a;text-align: "
                          "center;font-family: Tahoma;font-size:23px;border-style: none;border-bottom: 1px solid "
                          "#4b4b4b;border-right: 2px solid #4b4b4b;border-top: 1px solid #4b4b4b;}")
        .arg(platform::imgDir());
}

QTableWidgetItem *newTickBox()
{
    auto *item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setBackground(QBrush(mvbtable::plainColour()));
    return item;
}

// Raises updown_check while the program itself moves the table.
class ProgramMove {
public:
    ProgramMove() { updown_check = true; }
    ~ProgramMove() { updown_check = false; }
};

} // namespace

MvbVariableBrowser::MvbVariableBrowser(const ScreenContext &context)
    : Screen(context)
{
    loadingLabel_ = new QLabel(ui.centralWidget);
    loadingLabel_->setObjectName(QStringLiteral("mvbvar_loading"));
    loadingLabel_->hide();
    notReadLabel_ = new QLabel(ui.Gmaint_mvbvariables);
    notReadLabel_->setObjectName(QStringLiteral("mvbvar_notread"));
    notReadLabel_->setGeometry(10, 250, 680, 60);
    notReadLabel_->setAlignment(Qt::AlignCenter);
    notReadLabel_->setStyleSheet(kNotReadStyle);
    notReadLabel_->hide();

    blocks_ = std::make_unique<RowBlockQueue<VariableRowBlock>>(
        [this](const VariableRowBlock &block) { variableRows(block); }, [this](int count) { loadFinished(count); });
    Load_Thread *loader = loadThread.get();
    QObject::connect(loader, &Load_Thread::DDU_MVB_Variable_Setup_Ready, &window,
                     [this](int count, int stage, int load) { variableSetup(count, stage, load); });
    QObject::connect(loader, &Load_Thread::DDU_MVB_Variable_Rows_Ready, &window, [this](const VariableRowBlock &block) {
        if (loading_ && block.load == awaitedLoad_)
            blocks_->arrived(block);
    });
    QObject::connect(loader, &Load_Thread::Load_Ended, &window, [this](int load, int) { loadEnded(load); });

    keys_.registerPage(context, keyRing(),
                       {keyrow::MvbVariablesPage, QStringLiteral("MVB variables page"), ui.Gmaint_mvbvariables,
                        ui.mvbvariables, FocusReset::MvbVariablesPage, ui.t_mvbvar, [] {},
                        [this](int value) { scrolledTo(value); }, [this] { resetLooks(); }});
    // The touch hit map's tick column: the next cell click toggles the box.
    registry.touchMap().addCall("t_mvbvar tick column", [](int, int) { Check_Cliked_flag = true; });
    // Its scroll track moves the scroll bar a page; the bar's handler moves
    // the cursor.
    registry.touchMap().addScrollList(kTouchScrollKind, TouchScrollList{"t_mvbvar", [this] { return cursor_; },
                                                                        [this] { return rowCount(); }, [](int) {},
                                                                        kRowsInView});
}

QTableWidget *MvbVariableBrowser::table() const { return ui.t_mvbvar; }

bool MvbVariableBrowser::hidden(int row) const { return table()->isRowHidden(row); }

bool MvbVariableBrowser::loaded() const { return Total_Table_Row_Variables.load() > 0; }

int MvbVariableBrowser::rowCount() const { return loaded() ? table()->rowCount() : 0; }

QList<QAbstractButton *> MvbVariableBrowser::keyRing() const
{
    return {ui.mvbvar_top,    ui.mvbvar_up,       ui.mvbvar_down,     ui.mvbvar_bottom, ui.mvbvar_clearsel,
            ui.mvbvar_filter, ui.mvbvar_loadfile, ui.mvbvar_savefile, ui.mvbvar_display};
}

void MvbVariableBrowser::resetLooks() { keys_.restore(); }

void MvbVariableBrowser::layOut()
{
    show::geometry(ui.Gmaint_mvbvariables, QRect(2, 52, 1020, 714));
    show::geometry(ui.mvbvar_header, QRect(10, 5, 360, 40));
    show::geometry(ui.mvbvar_selected, QRect(510, 10, 110, 30));
    show::geometry(ui.mvbvar_selvar, QRect(610, 10, 100, 30));
    show::geometry(ui.t_mvbvar, QRect(10, 50, 770, 510));
    show::geometry(ui.mvbvar_vertline, QRect(688, 50, 7, 510));
    show::geometry(ui.mvbvar_top, QRect(695, 50, 85, 70));
    show::geometry(ui.mvbvar_up, QRect(695, 125, 85, 70));
    show::geometry(ui.mvbvar_down, QRect(695, 415, 85, 70));
    show::geometry(ui.mvbvar_bottom, QRect(695, 490, 85, 70));
    show::geometry(ui.mvbvar_clearsel, QRect(10, 569, 138, 50));
    show::geometry(ui.mvbvar_filter, QRect(168, 569, 138, 50));
    show::geometry(ui.mvbvar_loadfile, QRect(326, 569, 138, 50));
    show::geometry(ui.mvbvar_savefile, QRect(484, 569, 138, 50));
    show::geometry(ui.mvbvar_display, QRect(642, 569, 138, 50));
    ui.mvbvar_header->setText(QStringLiteral("MVB PROCESS VARIABLES"));
    mvbtable::arrowIcon(ui.mvbvar_top, "arrowtop.png", 43, 40);
    mvbtable::arrowIcon(ui.mvbvar_up, "arrowup.png", 37, 37);
    mvbtable::arrowIcon(ui.mvbvar_down, "arrowdown.png", 37, 37);
    mvbtable::arrowIcon(ui.mvbvar_bottom, "arrowbottom.png", 43, 40);

    QTableWidget *t = table();
    mvbtable::setUpList(t);
    // The tick boxes are clicked, never edited.
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    t->setAutoScroll(false);
    // The line and the arrows lie over the table's right edge.
    ui.mvbvar_vertline->raise();
    for (QAbstractButton *b : {ui.mvbvar_top, ui.mvbvar_up, ui.mvbvar_down, ui.mvbvar_bottom})
        b->raise();
    showCount();
}

void MvbVariableBrowser::showCount() { ui.mvbvar_selvar->setText(QString::number(ticks_.count())); }

void MvbVariableBrowser::openFromMenu()
{
    openMaintenancePage({window, ui, registry, navigation}, screen_no::MvbVariables, ui.mvbvariables, [this] {
        // Showing and laying out the table moves its scroll bar: not a
        // maintainer's move, so the cursor stays.
        ProgramMove move;
        mvbtable::showWithMenu(ui, ui.Gmaint_mvbvariables);
        layOut();
        if (!loaded()) {
            notReadLabel_->hide();
            checked_reset();
            table()->hide();
            ui.Gpassword_blur->setGeometry(0, 0, 1024, 768);
            ui.Gpassword_blur->show();
            ui.Gpassword_blur->raise();
            blurr_screen_present = true;
            loadingLabel_->setStyleSheet(kLoadingStyle);
            loadingLabel_->setGeometry(300, 300, 200, 40);
            loadingLabel_->setText(QStringLiteral("Loading..."));
            loadingLabel_->show();
            loadingLabel_->raise();
            startLoad();
        } else {
            table()->show();
            highlight();
        }
    });
}

void MvbVariableBrowser::startLoad()
{
    // One load a visit: a load still under way (the page was left during
    // it) is left to finish.
    if (loading_)
        return;
    loading_ = true;
    completionArrived_ = false;
    // The loader serves the diagnosis list too: a load asked for while it
    // runs starts once it has ended.
    awaitedLoad_ = loadThread->request(loadstep::ProcessVariables);
}

void MvbVariableBrowser::variableSetup(int count, int stage, int load)
{
    platform::guarded([&] {
        if (!loading_ || load != awaitedLoad_)
            return;
        switch (stage) {
        case variablesetup::Counted:
            if (!loaded()) {
                if (count > 0) {
                    Total_Table_Row_Variables = count;
                    createTable(count);
                } else {
                    qDebug() << "Error Occoured";
                }
            } else {
                highlight();
                updown_check = false;
            }
            break;
        case variablesetup::Finished:
            completionArrived_ = true;
            blocks_->finished(count);
            break;
        case variablesetup::AlreadyLoaded:
            completionArrived_ = true;
            revealTable();
            break;
        case variablesetup::Missing:
            completionArrived_ = true;
            showNotRead(QStringLiteral("File Not Found"));
            break;
        case variablesetup::Unreadable:
            completionArrived_ = true;
            showNotRead(QStringLiteral("File Not Readable"));
            break;
        default:
            break;
        }
    });
}

void MvbVariableBrowser::createTable(int rows)
{
    table()->setColumnCount(kColumns);
    table()->setRowCount(rows);
}

void mvbvariables::writeVariableRows(Ui_MainWindow &ui, const VariableRowBlock &block)
{
    QTableWidget *t = ui.t_mvbvar;
    const UpdatesOff off(t);
    for (int i = 0; i < block.rows.size(); ++i) {
        const int row = block.firstRow + i;
        if (row < 0 || row >= t->rowCount())
            break;
        const VariableRowCells &cells = block.rows[i];
        for (int column = MvbVariableBrowser::Telegram; column <= MvbVariableBrowser::BitOff; ++column)
            XML_Insert_Data(ui, row, column, column, celltable::Variables,
                            cells[column - MvbVariableBrowser::Telegram]);
        t->setItem(row, MvbVariableBrowser::Tick, newTickBox());
    }
}

void MvbVariableBrowser::variableRows(const VariableRowBlock &block)
{
    platform::guarded([&] { writeVariableRows(ui, block); });
}

void MvbVariableBrowser::loadFinished(int count)
{
    platform::guarded([&] {
        if (count > 0 && loaded())
            designTable(count);
        revealTable();
    });
}

void MvbVariableBrowser::designTable(int rows)
{
    QTableWidget *t = table();
    const int widths[] = {50, 150, 340, 136};
    for (int c = 0; c < 4; ++c)
        t->setColumnWidth(c, widths[c]);
    for (int c = Port; c <= BitOff; ++c)
        t->setColumnHidden(c, true);
    t->verticalHeader()->setDefaultSectionSize(kRowHeight);
    const QFont font(QStringLiteral("Tahoma"), 18);
    const QBrush foreground{QColor(QStringLiteral("#666666"))};
    const QBrush background{mvbtable::plainColour()};
    for (int r = 0; r < rows && r < t->rowCount(); ++r) {
        // Every row gets its tick box, also one whose list entry had no
        // Telegram: the tick rule and the highlight expect one.
        if (!t->item(r, Tick))
            t->setItem(r, Tick, newTickBox());
        for (int c = Telegram; c <= Port; ++c) {
            QTableWidgetItem *item = t->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                t->setItem(r, c, item);
            }
            item->setFont(font);
            item->setForeground(foreground);
            item->setTextAlignment(Qt::AlignCenter);
            item->setBackground(background);
            item->setFlags(Qt::ItemIsEnabled);
        }
    }
    t->setHorizontalHeaderLabels({QStringLiteral("Sel"), QStringLiteral("Telegram"), QStringLiteral("Process Variable"),
                                  QStringLiteral("Type"), QString(), QString(), QString()});
    show::style(t, tableStyle());
    show::style(t->verticalScrollBar(), mvbtable::scrollBarStyle(85, 147, 147));
    highlight();
    updown_check = false;
}

void MvbVariableBrowser::loadEnded(int load)
{
    platform::guarded([&] {
        // A load that ended without a last report read no list.
        if (loading_ && load == awaitedLoad_ && !completionArrived_) {
            blocks_->clear();
            showNotRead(QStringLiteral("File Not Readable"));
        }
    });
}

void MvbVariableBrowser::showNotRead(const QString &text)
{
    // The page stays without its table and says why, in its own box so
    // that it goes with the page; the next visit tries again.
    ui.Gpassword_blur->hide();
    blurr_screen_present = false;
    loadingLabel_->hide();
    table()->hide();
    notReadLabel_->setText(text);
    notReadLabel_->show();
    notReadLabel_->raise();
    loading_ = false;
    awaitedLoad_ = 0;
}

void MvbVariableBrowser::revealTable()
{
    ProgramMove move;
    table()->show();
    ui.Gpassword_blur->hide();
    loadingLabel_->hide();
    notReadLabel_->hide();
    blurr_screen_present = false;
    loading_ = false;
    awaitedLoad_ = 0;
}

void MvbVariableBrowser::MVBVar_Table_Reset_Colour()
{
    QTableWidget *t = table();
    for (int r = 0; r < rowCount(); ++r)
        for (int c = Tick; c <= Type; ++c)
            mvbtable::setCellBackground(t, r, c, mvbtable::plainColour());
}

void MvbVariableBrowser::highlight()
{
    if (cursor_ < 0 || cursor_ >= rowCount())
        return;
    for (int c = Tick; c <= Type; ++c)
        mvbtable::setCellBackground(table(), cursor_, c, mvbtable::cursorColour());
}

void MvbVariableBrowser::setCursor(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    cursor_ = row;
    MVBVar_Table_Reset_Colour();
    highlight();
}

int MvbVariableBrowser::check_row_visible_down(int row) const
{
    return visibleDown(row, rowCount(), [this](int r) { return hidden(r); });
}

int MvbVariableBrowser::check_row_visible_up(int row) const
{
    return visibleUp(row, rowCount(), [this](int r) { return hidden(r); });
}

void MvbVariableBrowser::moveTo(int row, mvbtable::Scroll scroll)
{
    if (rowCount() < 1)
        return;
    ProgramMove move;
    setCursor(row);
    mvbtable::scrollList(table(), cursor_, scroll);
}

void MvbVariableBrowser::moveUp()
{
    platform::guarded([&] {
        moveTo(stepUp(cursor_, rowCount(), [this](int r) { return hidden(r); }), mvbtable::Scroll::ToRow);
    });
}

void MvbVariableBrowser::moveDown()
{
    platform::guarded([&] {
        moveTo(stepDown(cursor_, rowCount(), [this](int r) { return hidden(r); }), mvbtable::Scroll::ToRow);
    });
}

void MvbVariableBrowser::moveTop()
{
    platform::guarded([&] {
        moveTo(firstShown(cursor_, rowCount(), [this](int r) { return hidden(r); }), mvbtable::Scroll::ToTop);
    });
}

void MvbVariableBrowser::moveBottom()
{
    platform::guarded([&] {
        moveTo(lastShown(cursor_, rowCount(), [this](int r) { return hidden(r); }), mvbtable::Scroll::ToBottom);
    });
}

void MvbVariableBrowser::scrolledTo(int value)
{
    platform::guarded([&] {
        // A table that is not on show moves only by the program (hiding the
        // page resizes its view), never by a maintainer.
        if (updown_check || !table()->isVisible())
            return;
        // The scroll bar's value counts shown rows: the row at the top of
        // the view is the value-th shown row.
        int seen = -1;
        for (int r = 0; r < rowCount(); ++r) {
            if (!hidden(r) && ++seen == value) {
                setCursor(r);
                return;
            }
        }
    });
}

void MvbVariableBrowser::showCursorAfterFilter()
{
    platform::guarded([&] {
        int row = check_row_visible_down(cursor_);
        if (row < 0)
            row = check_row_visible_up(cursor_);
        if (row >= 0)
            moveTo(row, mvbtable::Scroll::ToRow);
        else
            MVBVar_Table_Reset_Colour();
    });
}

void MvbVariableBrowser::cellClicked(int row, int column)
{
    platform::guarded([&] {
        QTableWidgetItem *box = row >= 0 && row < rowCount() ? table()->item(row, Tick) : nullptr;
        if (!box) {
            Check_Cliked_flag = false;
            return;
        }
        // A touch in the tick column reaches the cell, not the box: the
        // click toggles the box itself.
        if (Check_Cliked_flag)
            box->setCheckState(box->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        Check_Cliked_flag = false;
        if (column == Tick) {
            if (box->checkState() == Qt::Checked) {
                if (!ticks_.tick(row))
                    box->setCheckState(Qt::Unchecked); // the twenty-first tick is refused
            } else if (box->checkState() == Qt::Unchecked) {
                ticks_.untick(row);
            }
        }
        showCount();
        if (!updown_check)
            setCursor(row);
    });
}

void MvbVariableBrowser::checked_reset()
{
    ticks_.clear();
    showCount();
}

void MvbVariableBrowser::clearSelection()
{
    platform::guarded([&] {
        checked_reset();
        for (int r = 0; r < rowCount(); ++r)
            if (QTableWidgetItem *box = table()->item(r, Tick); box && box->checkState() == Qt::Checked)
                box->setCheckState(Qt::Unchecked);
    });
}

bool MvbVariableBrowser::isTicked(int row) const
{
    const QTableWidgetItem *box = row >= 0 && row < rowCount() ? table()->item(row, Tick) : nullptr;
    return box && box->checkState() == Qt::Checked;
}

QVector<signalset::Signal> MvbVariableBrowser::tickedSignals() const
{
    QVector<signalset::Signal> list;
    const auto text = [this](int r, int c) {
        const QTableWidgetItem *item = table()->item(r, c);
        return item ? item->text() : QString();
    };
    for (int r = 0; r < rowCount(); ++r)
        if (isTicked(r))
            list.append({text(r, Telegram), text(r, Name), text(r, Type), text(r, Port), text(r, ByteOff),
                         text(r, BitOff)});
    return list;
}
