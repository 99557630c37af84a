#include "screens/maintenance/mvb_variable_browser.h"

#include "screens/maintenance/maintenance_screen.h"
#include "screens/maintenance/mvb_table_look.h"
#include "shell/globals.h"
#include "shell/shell_services.h"
#include "shell/pictures.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"
#include "shell/thread_objects.h"

#include "platform/guarded.h"
#include "platform/log_areas.h"
#include "recorder/load_thread.h"
#include "ui/form.h"

#include <QDebug>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>

using namespace mvbvariables;
using List = MvbVariableList;

namespace {

// The table's scroll track in the touch hit map, and the rows in view.
constexpr int kTouchScrollKind = 3;
constexpr int kRowsInView = 9;

const QString kLoadingStyle = QStringLiteral("font: 35pt Ubuntu;color: rgb(0, 120, 8);");
const QString kNotReadStyle = QStringLiteral("font: 30pt Ubuntu;color: rgb(166, 166, 166);border: none;");

QString tableStyle()
{
    return mvbtable::tickBoxStyle()
           + QStringLiteral("QTableView {border: 2px solid rgb(50,50,50);border-right: rgba(0,0,0,0);gridline-color: "
                            "rgb(75, 75, 75);}QHeaderView::section {height: "
                            "47px;width:670px;background-color:#1d414a;text-align: center;font-family: "
                            "Tahoma;font-size:23px;border-style: none;border-bottom: 1px solid #4b4b4b;border-right: "
                            "2px solid #4b4b4b;border-top: 1px solid #4b4b4b;}");
}

// Puts a view of `model` in the place of the form's item table `form`:
// the same name, parent, place, stacking and settings. The form's table
// is removed, so the name finds the view (the touch hit map, the tools).
QTableView *viewInPlaceOf(QTableWidget *form, QAbstractItemModel *model)
{
    auto *view = new QTableView(form->parentWidget());
    view->setObjectName(form->objectName());
    view->setGeometry(form->geometry());
    view->setFocusPolicy(form->focusPolicy());
    view->setStyleSheet(form->styleSheet());
    view->setAutoScroll(form->hasAutoScroll());
    view->setEditTriggers(form->editTriggers());
    view->setModel(model);
    view->stackUnder(form);
    view->setHidden(form->isHidden());
    delete form;
    return view;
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
    view_ = viewInPlaceOf(ui.t_mvbvar, &filter_);
    // Nothing may reach the removed table through the form.
    ui.t_mvbvar = nullptr;
    QObject::connect(view_, &QAbstractItemView::clicked, &shell.lifetime(),
                     [this](const QModelIndex &index) { viewClicked(index); });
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
    QObject::connect(loader, &Load_Thread::DDU_MVB_Variable_Setup_Ready, &shell.lifetime(),
                     [this](int count, int stage, int load) { variableSetup(count, stage, load); });
    QObject::connect(loader, &Load_Thread::DDU_MVB_Variable_Rows_Ready, &shell.lifetime(), [this](const VariableRowBlock &block) {
        if (loading_ && block.load == awaitedLoad_)
            blocks_->arrived(block);
    });
    QObject::connect(loader, &Load_Thread::Load_Ended, &shell.lifetime(), [this](int load, int) { loadEnded(load); });

    keys_.registerPage(context, keyRing(),
                       {keyrow::MvbVariablesPage, QStringLiteral("MVB variables page"), ui.Gmaint_mvbvariables,
                        ui.mvbvariables, FocusReset::MvbVariablesPage, view_, [] {},
                        [this](int value) { scrolledTo(value); }, [this] { resetLooks(); }});
    // The touch hit map's tick column: the report pairs with the click of
    // the same tap.
    tickTouch_ = new TickColumnTouch(
        view_,
        [this](const QModelIndex &index) {
            const QModelIndex cell = filter_.mapToSource(index);
            return cell.isValid() ? TickColumnTouch::Cell{cell.row(), cell.column()} : TickColumnTouch::Cell{};
        },
        [this](int row) { return isTicked(row); }, [this](int row, bool on) { setTicked(row, on); });
    registry.touchMap().addPlaceCall("t_mvbvar tick column",
                                     [this](int x, int y) { return tickTouch_->touched(x, y); });
    // Its scroll track moves the scroll bar a page; the bar's handler moves
    // the cursor.
    registry.touchMap().addScrollList(kTouchScrollKind, TouchScrollList{"t_mvbvar", [this] { return cursor_; },
                                                                        [this] { return rowCount(); }, [](int) {},
                                                                        kRowsInView});
}

bool MvbVariableBrowser::hidden(int row) const { return !filter_.shown(row); }

bool MvbVariableBrowser::loaded() const { return Total_Table_Row_Variables.load() > 0; }

int MvbVariableBrowser::rowCount() const { return loaded() ? list_.rows() : 0; }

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
    show::geometry(view_, QRect(10, 50, 770, 510));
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

    QTableView *t = view_;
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
    openMaintenancePage(context, screen_no::MvbVariables, ui.mvbvariables, [this] {
        // Showing and laying out the table moves its scroll bar: not a
        // maintainer's move, so the cursor stays.
        ProgramMove move;
        mvbtable::showWithMenu(ui, ui.Gmaint_mvbvariables);
        layOut();
        if (!loaded()) {
            notReadLabel_->hide();
            checked_reset();
            view_->hide();
            ui.Gpassword_blur->setGeometry(0, 0, 1024, 768);
            ui.Gpassword_blur->show();
            ui.Gpassword_blur->raise();
            blurr_screen_present = true;
            loadingLabel_->setStyleSheet(kLoadingStyle);
            loadingLabel_->setGeometry(300, 300, 200, 40);
            loadingLabel_->setText(QStringLiteral("Loading..."));
            loadingLabel_->show();
            loadingLabel_->raise();
            // Until the page's own load completes, nothing acts on a list.
            setControlsEnabled(false);
            startLoad();
        } else {
            view_->show();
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
                    qCDebug(logarea::screen) << "Error Occoured";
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
    // A fresh list shows every row, whatever a filter left out before.
    filter_.setRule({});
    list_.reset(rows);
}

void MvbVariableBrowser::variableRows(const VariableRowBlock &block)
{
    platform::guarded([&] { list_.write(block); });
}

void MvbVariableBrowser::loadFinished(int count)
{
    platform::guarded([&] {
        if (count > 0 && loaded())
            designTable();
        revealTable();
    });
}

void MvbVariableBrowser::designTable()
{
    // The cells' look, the boxes and the header texts are the list's.
    QTableView *t = view_;
    const int widths[] = {50, 150, 340, 136};
    for (int c = 0; c < 4; ++c)
        t->setColumnWidth(c, widths[c]);
    for (int c = List::Port; c <= List::BitOff; ++c)
        t->setColumnHidden(c, true);
    t->verticalHeader()->setDefaultSectionSize(kRowHeight);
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
    undim();
    loadingLabel_->hide();
    view_->hide();
    notReadLabel_->setText(text);
    notReadLabel_->show();
    notReadLabel_->raise();
    loading_ = false;
    awaitedLoad_ = 0;
}

void MvbVariableBrowser::revealTable()
{
    ProgramMove move;
    view_->show();
    undim();
    loadingLabel_->hide();
    notReadLabel_->hide();
    loading_ = false;
    awaitedLoad_ = 0;
}

void MvbVariableBrowser::undim()
{
    setControlsEnabled(true);
    // The dimming is this page's only while the page is on show: the page
    // left during its load lost it then, and the overlay may now be another
    // page's, still waiting for its own load.
    if (ui.Gmaint_mvbvariables->isVisible()) {
        ui.Gpassword_blur->hide();
        blurr_screen_present = false;
    }
}

void MvbVariableBrowser::setControlsEnabled(bool enabled)
{
    for (QAbstractButton *control : keyRing())
        control->setEnabled(enabled);
}

void MvbVariableBrowser::MVBVar_Table_Reset_Colour() { list_.setHighlighted(-1); }

void MvbVariableBrowser::highlight()
{
    if (cursor_ < 0 || cursor_ >= rowCount())
        return;
    list_.setHighlighted(cursor_);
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
    switch (scroll) {
    case mvbtable::Scroll::ToTop:
        view_->scrollToTop();
        break;
    case mvbtable::Scroll::ToBottom:
        view_->scrollToBottom();
        break;
    case mvbtable::Scroll::ToRow:
        // A row the filter leaves out is not in the view: nothing to show.
        if (const int at = filter_.viewRow(cursor_); at >= 0)
            view_->scrollTo(filter_.index(at, 0));
        break;
    }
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
        if (updown_check || !view_->isVisible())
            return;
        // The scroll bar's value counts shown rows: the row at the top of
        // the view is the value-th shown row.
        const int row = filter_.listRow(value);
        if (row >= 0)
            setCursor(row);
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

void MvbVariableBrowser::viewClicked(const QModelIndex &index)
{
    const QModelIndex cell = filter_.mapToSource(index);
    cellClicked(cell.row(), cell.column());
}

void MvbVariableBrowser::cellClicked(int row, int column)
{
    platform::guarded([&] {
        if (row < 0 || row >= rowCount())
            return;
        // A click anywhere in the tick cell toggles the box once; one on
        // the box itself has the view toggle it, which the book follows.
        if (column == List::Tick && !tickTouch_->clickedTickCell(row, ticks_.holds(row)))
            followBox(row);
        showCount();
        if (!updown_check)
            setCursor(row);
    });
}

void MvbVariableBrowser::followBox(int row)
{
    if (list_.ticked(row)) {
        if (!ticks_.tick(row))
            list_.setTicked(row, false); // the twenty-first tick is refused
    } else {
        ticks_.untick(row);
    }
}

void MvbVariableBrowser::setTicked(int row, bool on)
{
    platform::guarded([&] {
        if (row < 0 || row >= rowCount())
            return;
        list_.setTicked(row, on);
        followBox(row);
        showCount();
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
            list_.setTicked(r, false);
    });
}

bool MvbVariableBrowser::isTicked(int row) const { return row >= 0 && row < rowCount() && list_.ticked(row); }

QVector<signalset::Signal> MvbVariableBrowser::tickedSignals() const
{
    QVector<signalset::Signal> ticked;
    const auto text = [this](int r, int c) { return list_.text(r, c); };
    for (int r = 0; r < rowCount(); ++r)
        if (isTicked(r))
            ticked.append({text(r, List::Telegram), text(r, List::Name), text(r, List::Type), text(r, List::Port),
                           text(r, List::ByteOff), text(r, List::BitOff)});
    return ticked;
}
