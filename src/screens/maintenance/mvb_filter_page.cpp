/*
 * Runs the MVB variable browser's filter pop-ups: a filter menu leads to a processor pop-up (tick
 * boxes), a telegram pop-up (a tick table of port numbers) and a name search typed on the keypad.
 * Each of these, on OK, builds an mvbfilter rule and hands it to the browser set with setBrowser.
 * Shared state carries over between openings: acceptedTicks_ keeps the last accepted processor
 * ticks, openedSinceEntry_ is cleared by the event filter each time the browser page is shown, and
 * telegramTicks_ records each telegram tick as it is clicked. Every move between pop-ups sets
 * screen_id, and the processor pop-up's keys are served through a key screen registered with the
 * shell.
 */
#include "screens/maintenance/mvb_filter_page.h"

#include "bus/shared_state.h"
#include "bus/shared_tables.h"
#include "platform/guarded.h"
#include "screens/maintenance/mvb_table_look.h"
#include "screens/maintenance/mvb_variable_browser.h"
#include "shell/globals.h"
#include "shell/shell_services.h"
#include "shell/pictures.h"
#include "shell/popup_state.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"
#include "shell/shell_state.h"
#include "ui/form.h"

#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>

#include <algorithm>

using mvbfilter::ProcessorTicks;
using platform::guarded;

namespace {

// The telegram filter's table: the tick box and the port number.
constexpr int kTickColumn = 0;
// The port column holds the Port_No of the telegram row at the same index.
constexpr int kPortColumn = 1;
// The table is 390 high under a 47-pixel header, which leaves 343 pixels, exactly 7 rows of 49;
// kTouchRowsPerPage matches this.
constexpr int kTelegramRowHeight = 49;
// The key under which the telegram table's scroll list is registered with the touch map.
constexpr int kTouchScrollKind = 6;
constexpr int kTouchRowsPerPage = 7;
// The name of the touch place call that routes touches on the table to tickTouch_.
const char *const kTickColumnTouch = "t_MVBfiltertelegram tick column";

const char kNoProcessorText[] = "Select ALL/atleast one processor";
const char kInvalidSearchText[] = "Invalid Text";

const QString kTelegramTableStyle = QStringLiteral(
    "QTableWidget {border: 2px solid rgb(50,50,50);border-right: rgba(0,0,0,0);gridline-color: rgb(75, 75, "
    "75);}QHeaderView::section {height: 47px;width:670px;background-color:#1d414a;text-align: center;font-family: "
    "Tahoma;font-size:23px;border-style: none;border-bottom: 2px solid #4b4b4b;border-right: 2px solid "
    "#4b4b4b;border-top: 1px solid #4b4b4b;}");

// Null-safe: a missing widget counts as not shown.
bool shownNow(const QWidget *w) { return w && w->isVisible(); }

// A pop-up of the filter menu opens in the menu's place.
void openInPlaceOfMenu(Ui_MainWindow &ui, QWidget *popup, const QRect &place)
{
    // The menu is hidden so the pop-up takes its place; each cancel path shows Gfilter_selection
    // again.
    ui.Gfilter_selection->hide();
    popup->show();
    show::geometry(popup, place);
    popup->raise();
}

} // namespace

MvbFilterPage::MvbFilterPage(const ScreenContext &context)
    : shell_(context.shell)
    , ui_(context.ui)
    , registry_(context.registry)
    , navigation_(context.navigation)
{
    // Registration happens at construction; browser_ is still unset at this point and is supplied
    // later by setBrowser.
    registerWithShell();
}

void MvbFilterPage::registerWithShell()
{
    // The key screen is active only while the processor pop-up is visible, and its keys go to
    // serveProcessorKeys.
    registry_.addKeyScreen({keyrow::MvbVariableFilter, QStringLiteral("processor filter pop-up"),
                            [this] { return shownNow(ui_.Gmvbvar_filter); }, [this] { serveProcessorKeys(); }});
    registry_.addFocusReset(FocusReset::MvbProcessorFilter, [this] { resetProcessorLooks(); });

    TouchHitMap &touch = registry_.touchMap();
    // tickTouch_ gets the telegram table, a mapper from index to cell (an invalid index gives an
    // empty Cell), and a reader and writer of the row ticks; the writer ignores rows outside the
    // table and then updates telegramTicks_ through followTelegramBox.
    tickTouch_ = new TickColumnTouch(
        ui_.t_MVBfiltertelegram,
        [](const QModelIndex &index) {
            return index.isValid() ? TickColumnTouch::Cell{index.row(), index.column()} : TickColumnTouch::Cell{};
        },
        [this](int row) { return telegramRowTicked(row); },
        [this](int row, bool on) {
            guarded([&] {
                if (row < 0 || row >= telegramRows_)
                    return;
                setTelegramRowTicked(row, on);
                followTelegramBox(row);
            });
        });
    touch.addPlaceCall(kTickColumnTouch, [this](int x, int y) { return tickTouch_->touched(x, y); });
    // Touch scrolling reads and writes telegramCursor_ against telegramRows_, with 7 rows to a
    // page.
    touch.addScrollList(kTouchScrollKind,
                        TouchScrollList{"t_MVBfiltertelegram", [this] { return telegramCursor_; },
                                        [this] { return telegramRows_; },
                                        [this](int row) { telegramCursor_ = row; }, kTouchRowsPerPage});

    // Each showing of the browser page reaches eventFilter, which starts a new entry for the
    // processor pop-up.
    ui_.Gmaint_mvbvariables->installEventFilter(this);
}

bool MvbFilterPage::eventFilter(QObject *watched, QEvent *event)
{
    // Only the Show event is looked at; the event is still passed on and is not consumed.
    if (watched == ui_.Gmaint_mvbvariables && event->type() == QEvent::Show)
        openedSinceEntry_ = false;
    return QObject::eventFilter(watched, event);
}

// ---- The browser's list ----

void MvbFilterPage::applyToBrowser(mvbfilter::Rule rule)
{
    // Without a browser the rule is dropped.
    if (browser_)
        browser_->filter().setRule(std::move(rule));
}

void MvbFilterPage::moveBrowserCursorToFirstShown()
{
    if (!browser_)
        return;
    // The first shown row, painted alone; none with every row left out.
    const int first = browser_->filter().listRow(0);
    // Only the first shown row is highlighted, and the list is scrolled back to its top.
    browser_->list().setHighlighted(first);
    browser_->view()->scrollToTop();
    // With every row left out the cursor stays on row 0, a row the list has.
    if (browserCursor_)
        browserCursor_(first >= 0 ? first : 0);
}

// ---- The filter menu ----

void MvbFilterPage::openMenu()
{
    guarded([&] {
        QWidget *menu = ui_.Gfilter_selection;
        menu->show();
        // The close button at x 510, 50 wide, ends at the menu's right edge (560); the three
        // filter buttons sit at x 15, 199 and 380.
        show::geometry(menu, QRect(100, 200, 560, 250));
        menu->raise();
        show::geometry(ui_.filterclose_button_5, QRect(510, 0, 50, 40));
        // The search panel shares the menu's place and is hidden here; openSearch shows it again.
        ui_.Gsignal_name->hide();
        show::geometry(ui_.proc_filter, QRect(15, 110, 165, 60));
        ui_.proc_filter->setText(QStringLiteral("Processor Filter"));
        show::geometry(ui_.header_3, QRect(1, 1, 570, 40));
        ui_.header_3->setText(QStringLiteral("Filter"));
        show::geometry(ui_.tele_filter, QRect(199, 110, 165, 60));
        ui_.tele_filter->setText(QStringLiteral("Telegram Filter"));
        show::geometry(ui_.signalname_filter_5, QRect(380, 110, 165, 60));
        // Keys are dispatched to the filter menu from this point on.
        screen_id = screen_no::FilterMenu;
    });
}

void MvbFilterPage::closeMenu()
{
    guarded([&] {
        ui_.Gfilter_selection->hide();
        // Closing returns the key dispatch to the browser page; the rule already applied stays in
        // force.
        screen_id = screen_no::MvbVariables;
    });
}

// ---- Processor filter ----

std::vector<QCheckBox *> MvbFilterPage::processorBoxes() const
{
    // Nineteen boxes; a box's position in this list is its index in ProcessorTicks and in the
    // names given to processorRule, with index 0 being the box the first opening ticks alone.
    return {ui_.fcheck1,  ui_.fcheck2,  ui_.fcheck3,  ui_.fcheck4,  ui_.fcheck5,  ui_.fcheck6,  ui_.fcheck7,
            ui_.fcheck8,  ui_.fcheck9,  ui_.fcheck10, ui_.fcheck11, ui_.fcheck12, ui_.fcheck13, ui_.fcheck14,
            ui_.fcheck15, ui_.fcheck16, ui_.fcheck17, ui_.fcheck18, ui_.fcheck19};
}

// Reads the boxes by position, so ProcessorTicks must have a slot for each of the 19 boxes.
ProcessorTicks MvbFilterPage::processorTicksShown() const
{
    ProcessorTicks ticks{};
    const auto boxes = processorBoxes();
    for (size_t i = 0; i < boxes.size(); ++i)
        ticks[i] = boxes[i]->isChecked();
    return ticks;
}

void MvbFilterPage::openProcessor()
{
    guarded([&] {
        openInPlaceOfMenu(ui_, ui_.Gmvbvar_filter, QRect(30, 139, 730, 350));
        show::geometry(ui_.filter_header, QRect(235, 0, 260, 40));
        show::geometry(ui_.filter_ok, QRect(205, 300, 130, 40));
        show::geometry(ui_.filter_cancel, QRect(395, 300, 130, 40));
        show::geometry(ui_.Gmvbvar_checkbox, QRect(20, 62, 690, 220));
        const auto boxes = processorBoxes();
        for (size_t i = 0; i < boxes.size(); ++i)
            show::geometry(boxes[i], QRect(10 + 138 * int(i % 5), 56 * int(i / 5), 138, 43));

        // The first opening since the browser page was entered offers "ALL"
        // alone; later ones the ticks of the last accepted OK.
        if (!openedSinceEntry_) {
            openedSinceEntry_ = true;
            acceptedTicks_[0] = true;
            for (size_t i = 0; i < boxes.size(); ++i)
                boxes[i]->setChecked(i == 0);
        } else {
            for (size_t i = 0; i < boxes.size(); ++i)
                boxes[i]->setChecked(acceptedTicks_[i]);
        }

        // Pending keys are dropped and the count is set to 0, so the cursor starts on OK (count 0
        // in serveProcessorKeys).
        navigation_.drop(KeypadKey::Enter);
        screen_id = screen_no::ProcessorFilter;
        navigation_.drop(KeypadKey::Return);
        navigation_.key_press_count = 0;
        shell_.Key_Pressed_Function();
    });
}

// `box` is 1-based: box 1 is index 0, and a number outside 1..kProcessorBoxes does nothing.
// afterProcessorClick decides all the ticks after the click, and every box is repainted from its
// result.
void MvbFilterPage::processorBoxClicked(int box)
{
    guarded([&] {
        const int index = box - 1;
        if (index < 0 || index >= mvbfilter::kProcessorBoxes)
            return;
        const ProcessorTicks ticks = mvbfilter::afterProcessorClick(processorTicksShown(), index);
        const auto boxes = processorBoxes();
        for (size_t i = 0; i < boxes.size(); ++i)
            boxes[i]->setChecked(ticks[i]);
    });
}

void MvbFilterPage::processorOk()
{
    guarded([&] {
        const ProcessorTicks ticks = processorTicksShown();
        // With nothing ticked, the message is shown, the pop-up stays open and acceptedTicks_
        // keeps its old value.
        if (!mvbfilter::anyTicked(ticks)) {
            shell_.error_show(QLatin1String(kNoProcessorText), message_kind::Information);
            return;
        }
        // The names pair with the ticks by box position.
        QStringList names;
        for (const QCheckBox *box : processorBoxes())
            names << box->text();
        // The rule is applied before the cursor moves, so listRow(0) sees the rows the new rule
        // shows.
        applyToBrowser(mvbfilter::processorRule(ticks, names));

        ui_.Gmvbvar_filter->hide();
        screen_id = screen_no::MvbVariables;
        moveBrowserCursorToFirstShown();
        navigation_.drop(KeypadKey::Enter);
        navigation_.drop(KeypadKey::Return);
        navigation_.key_press_count = 0;
        shell_.Key_Pressed_Function();
        // Stored last, only after an OK that was accepted; the next opening shows these ticks.
        acceptedTicks_ = ticks;
    });
}

void MvbFilterPage::processorCancel()
{
    guarded([&] {
        // The ticks made since opening are dropped: the next opening shows
        // those of the last accepted OK.
        ui_.Gmvbvar_filter->hide();
        ui_.Gfilter_selection->show();
        navigation_.drop(KeypadKey::Enter);
        screen_id = screen_no::FilterMenu;
        navigation_.drop(KeypadKey::Return);
        navigation_.key_press_count = 0;
        shell_.Key_Pressed_Function();
    });
}

void MvbFilterPage::resetProcessorLooks()
{
    // Both buttons get their plain look before serveProcessorKeys paints the highlight.
    keynav::restyle({ui_.filter_ok, ui_.filter_cancel}, Key_submenu_Style);
}

// OK and Cancel, wrapping; Return cancels at once.
void MvbFilterPage::serveProcessorKeys()
{
    // Return is checked first, so it cancels without moving the cursor.
    if (navigation_.Key_Retrun_Pressed()) {
        processorCancel();
        return;
    }
    // A ring of two spots, 0 = OK and 1 = Cancel; moveCursor keeps the count in 0..1.
    navigation_.key_min = 0;
    navigation_.key_max = 1;
    navigation_.key_press_count =
        navigation_.moveCursor(navigation_.key_press_count, navigation_.key_min, navigation_.key_max);
    registry_.resetFocus(FocusReset::MvbProcessorFilter);
    QAbstractButton *const ring[] = {ui_.filter_ok, ui_.filter_cancel};
    QAbstractButton *const at = ring[navigation_.key_press_count == 1 ? 1 : 0];
    keynav::highlight({at, &Key_submenu_border_Style});
    // Enter presses whichever button is highlighted after the move.
    if (navigation_.Key_Enter_Pressed())
        keynav::press(at);
}

// ---- Telegram filter ----

void MvbFilterPage::openTelegram()
{
    guarded([&] {
        // The header text is set before the pop-up is shown.
        ui_.tele_header->setText(QStringLiteral("FILTER TELEGRAM"));
        openInPlaceOfMenu(ui_, ui_.Gtelegram, QRect(30, 104, 650, 507));
        show::geometry(ui_.tele_header, QRect(230, 0, 260, 40));
        const struct {
            QPushButton *button;
            QRect place;
            const char *text;
        } buttons[] = {{ui_.clearselec, QRect(40, 449, 138, 50), "Clear\nSelection"},
                       {ui_.ok_btn, QRect(250, 449, 138, 50), "Ok"},
                       {ui_.cancel_btn, QRect(460, 449, 138, 50), "Cancel"}};
        for (const auto &b : buttons) {
            b.button->show();
            show::geometry(b.button, b.place);
            b.button->setText(QLatin1String(b.text));
        }
        QTableWidget *t = ui_.t_MVBfiltertelegram;
        t->show();
        // The table spans x 80 to 565 in the pop-up; the paging buttons at x 480 sit over its
        // right edge.
        show::geometry(t, QRect(80, 40, 485, 390));
        mvbtable::setUpList(t);
        // Qt's auto-scroll during drags is turned off, so the table moves only by the paging
        // buttons, the cursor and touch scrolling.
        t->setAutoScroll(false);
        show::geometry(ui_.tele_top, QRect(480, 40, 85, 50));
        show::geometry(ui_.tele_up, QRect(480, 94, 85, 50));
        show::geometry(ui_.tele_down, QRect(480, 326, 85, 50));
        // The buttons sit at y 40, 94, 326 and 380; the bottom one ends at 430, level with the
        // table's bottom edge (40 + 390).
        show::geometry(ui_.tele_bottom, QRect(480, 380, 85, 50));
        mvbtable::pagingArrowIcons(ui_.tele_top, ui_.tele_up, ui_.tele_down, ui_.tele_bottom);
        ui_.filtertelegram_all->show();
        show::geometry(ui_.filtertelegram_all, QRect(90, 4, 90, 33));

        // The table is rebuilt on every opening, then the strip and the buttons are raised over
        // it.
        buildTelegramTable();
        // The strip and the paging buttons lie over the table's scroll bar.
        for (QWidget *w : {static_cast<QWidget *>(ui_.label), static_cast<QWidget *>(ui_.telegram_line)})
            w->raise();
        for (QAbstractButton *b : {ui_.tele_top, ui_.tele_up, ui_.tele_down, ui_.tele_bottom})
            b->raise();

        // Keys are dispatched to the telegram filter from this point on.
        screen_id = screen_no::TelegramFilter;
        shell_.Key_Pressed_Function();
    });
}

void MvbFilterPage::buildTelegramTable()
{
    QTableWidget *t = ui_.t_MVBfiltertelegram;
    // The row count is read from the atomic port count and bounded by TelegramTable::kRows;
    // telegramRows_ takes the size rows() actually returns, which governs every later bounds
    // check.
    const int count = boundedRowCount(port_buffer_count.load(), TelegramTable::kRows);
    const QVector<Telegram_Entry> ports = Telegram_Details.rows(count);
    telegramRows_ = int(ports.size());
    // clearContents drops the old items, and each row gets new ones below.
    t->clearContents();
    t->setColumnCount(2);
    t->setRowCount(telegramRows_);
    show::geometry(ui_.label, QRect(470, 40, 10, 390));
    show::geometry(ui_.telegram_line, QRect(470, 40, 2, 390));
    // A black strip only: the form's placeholder text is no caption.
    ui_.label->clear();
    ui_.label->show();
    ui_.telegram_line->show();
    t->verticalHeader()->setDefaultSectionSize(kTelegramRowHeight);
    for (int r = 0; r < telegramRows_; ++r) {
        auto *tick = new QTableWidgetItem();
        // The tick item can be checked but not selected, so a click changes its box and not the
        // selection.
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(Qt::Unchecked);
        tick->setBackground(QBrush(mvbtable::plainColour()));
        t->setItem(r, kTickColumn, tick);
        // The port cell is built from the port number as decimal text.
        t->setItem(r, kPortColumn, mvbtable::makeCell(QString::number(ports[r].Port_No)));
        t->setRowHeight(r, kTelegramRowHeight);
    }
    t->setColumnWidth(kTickColumn, 195);
    t->setColumnWidth(kPortColumn, 195);
    t->setHorizontalHeaderItem(kTickColumn, new QTableWidgetItem(QStringLiteral("Selection")));
    t->setHorizontalHeaderItem(kPortColumn, new QTableWidgetItem(QStringLiteral("Telegram")));
    // The tick box style comes first and the table style follows it in the same sheet.
    show::style(t, mvbtable::tickBoxStyle() + kTelegramTableStyle);
    show::style(t->verticalScrollBar(), mvbtable::scrollBarStyle(85, 105, 105));

    // Each rebuild puts the cursor back on row 0.
    telegramCursor_ = 0;
    paintTelegramCursor();

    // The ticks come back from the tick list; an empty list means "ALL".
    if (telegramTicks_.count() < 1)
        ui_.filtertelegram_all->setChecked(true);
    else
        for (int row : telegramTicks_.rows())
            setTelegramRowTicked(row, true);
}

bool MvbFilterPage::telegramRowTicked(int row) const
{
    // A row with no item reads as unticked.
    const QTableWidgetItem *item = ui_.t_MVBfiltertelegram->item(row, kTickColumn);
    return item && item->checkState() == Qt::Checked;
}

void MvbFilterPage::setTelegramRowTicked(int row, bool on)
{
    // A row with no item is left as it is.
    if (QTableWidgetItem *item = ui_.t_MVBfiltertelegram->item(row, kTickColumn))
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void MvbFilterPage::paintTelegramCursor()
{
    QTableWidget *t = ui_.t_MVBfiltertelegram;
    // Every cell of both columns is repainted, so only the cursor row keeps the cursor colour.
    for (int r = 0; r < telegramRows_; ++r)
        for (int c : {kTickColumn, kPortColumn})
            mvbtable::setCellBackground(t, r, c,
                                        r == telegramCursor_ ? mvbtable::cursorColour() : mvbtable::plainColour());
}

// The click has already toggled a tick box it hit.
void MvbFilterPage::telegramCellClicked(int row, int column)
{
    guarded([&] {
        // Clicks outside the rows are ignored; a valid click moves the cursor to its row in either
        // column.
        if (row < 0 || row >= telegramRows_)
            return;
        // A click anywhere in the tick cell toggles the box once; one on
        // the box itself has the table toggle it, which the list follows.
        if (column == kTickColumn && !tickTouch_->clickedTickCell(row, telegramTicks_.listed(row)))
            followTelegramBox(row);
        telegramCursor_ = row;
        paintTelegramCursor();
    });
}

void MvbFilterPage::followTelegramBox(int row)
{
    // Any row tick takes ALL off; telegramTicks_.tick returns false when the list refuses the row,
    // and the box is then cleared to match.
    if (telegramRowTicked(row)) {
        ui_.filtertelegram_all->setChecked(false);
        // A new tick beyond the twentieth is taken off again.
        if (!telegramTicks_.tick(row))
            setTelegramRowTicked(row, false);
    } else {
        // Unticking a row removes it from the list, and ALL is not touched.
        telegramTicks_.untick(row);
    }
}

void MvbFilterPage::telegramAllClicked()
{
    guarded([&] {
        // Only acts when ALL has just been ticked; unticking ALL leaves the rows unchanged.
        if (!ui_.filtertelegram_all->isChecked())
            return;
        // Ticking ALL clears every row box and empties the list, so the rule will carry no ports.
        for (int r = 0; r < telegramRows_; ++r)
            setTelegramRowTicked(r, false);
        telegramTicks_.clear();
    });
}

void MvbFilterPage::telegramClear()
{
    guarded([&] {
        for (int r = 0; r < telegramRows_; ++r)
            setTelegramRowTicked(r, false);
        // The reverse of telegramAllClicked: the rows are cleared and ALL is ticked.
        ui_.filtertelegram_all->setChecked(true);
        telegramTicks_.clear();
    });
}

void MvbFilterPage::telegramOk()
{
    guarded([&] {
        std::vector<int> ports;
        // The rows are read again for telegramRows_ entries, and a recorded row that falls beyond
        // the list returned is skipped. For example, ticks on rows 0 and 3 give the Port_No of
        // list entries 0 and 3.
        const QVector<Telegram_Entry> list = Telegram_Details.rows(telegramRows_);
        for (int row : telegramTicks_.rows())
            if (row < list.size())
                ports.push_back(list[row].Port_No);
        // The rule takes the ALL flag together with the ports.
        applyToBrowser(mvbfilter::telegramRule(ui_.filtertelegram_all->isChecked(), ports));
        ui_.Gtelegram->hide();
        screen_id = screen_no::MvbVariables;
    });
}

void MvbFilterPage::telegramCancel()
{
    guarded([&] {
        // Each tick was recorded when it was clicked: the list keeps them.
        ui_.Gtelegram->hide();
        ui_.Gfilter_selection->show();
        screen_id = screen_no::FilterMenu;
    });
}

void MvbFilterPage::moveTelegramCursor(int row)
{
    // An empty table is left alone; this guard also keeps std::clamp from receiving an upper bound
    // of -1, below its lower bound of 0.
    if (telegramRows_ < 1)
        return;
    // With 10 rows, a move to -1 gives 0 and a move to 12 gives 9.
    telegramCursor_ = std::clamp(row, 0, telegramRows_ - 1);
    paintTelegramCursor();
}

void MvbFilterPage::telegramTop()
{
    guarded([&] {
        moveTelegramCursor(0);
        ui_.t_MVBfiltertelegram->scrollToTop();
    });
}

void MvbFilterPage::telegramBottom()
{
    guarded([&] {
        // For an empty table this asks for row -1, which moveTelegramCursor ignores.
        moveTelegramCursor(telegramRows_ - 1);
        ui_.t_MVBfiltertelegram->scrollToBottom();
    });
}

void MvbFilterPage::telegramUp()
{
    guarded([&] {
        // The cursor moves first, and then the table scrolls to its row.
        moveTelegramCursor(telegramCursor_ - 1);
        mvbtable::scrollList(ui_.t_MVBfiltertelegram, telegramCursor_, mvbtable::Scroll::ToRow);
    });
}

void MvbFilterPage::telegramDown()
{
    guarded([&] {
        // At the last row the clamp keeps the cursor there, and the scroll still runs.
        moveTelegramCursor(telegramCursor_ + 1);
        mvbtable::scrollList(ui_.t_MVBfiltertelegram, telegramCursor_, mvbtable::Scroll::ToRow);
    });
}

// ---- Name search ----

void MvbFilterPage::openSearch()
{
    guarded([&] {
        openInPlaceOfMenu(ui_, ui_.Gsignal_name, QRect(90, 100, 570, 270));
        show::geometry(ui_.signal_header_5, QRect(1, 1, 557, 200));
        show::geometry(ui_.signal_textlabel_5, QRect(6, 80, 557, 50));
        show::geometry(ui_.rewrite_button_5, QRect(45, 200, 110, 50));
        show::geometry(ui_.Search_button_5, QRect(225, 200, 110, 50));
        show::geometry(ui_.Cancel_button_5, QRect(410, 200, 110, 50));
        // The label keeps the text of the last search.
        Keypad_Stage = keypad_stage::SignalSearch;
        shell_.keypad_open(false);
        // Keys are dispatched to the signal search from this point on.
        screen_id = screen_no::SignalSearch;
    });
}

void MvbFilterPage::searchRewrite()
{
    guarded([&] {
        // Typing goes on from the current text.
        shell_.keypad_open(false);
        // The keypad text starts from the label, so typing goes on from it.
        Keypad_Text = ui_.signal_textlabel_5->text();
        ui_.keypad_textlabel->setText(Keypad_Text);
        // The screen behind the keypad is marked as blurred while the keypad is open.
        blurr_screen_present = true;
    });
}

void MvbFilterPage::hideKeyboard()
{
    // Shared by a successful search and by a cancel; both hide the search panel and the keypad.
    ui_.Gsignal_name->hide();
    ui_.keypad_groupbox->hide();
    // The keyboard is closed with its box: the bezel keys no longer go to it.
    keyboard_isopen = 0;
    blurr_screen_present = false;
    blurr_screen_required = 0;
}

void MvbFilterPage::search()
{
    guarded([&] {
        const QString text = ui_.signal_textlabel_5->text();
        // An empty text applies no rule.
        if (text.isEmpty()) {
            // The panel stays open beneath the message for a new text.
            blurr_screen_required = 1;
            shell_.error_show(QLatin1String(kInvalidSearchText), message_kind::Error);
            return;
        }
        // A non-empty text becomes the name rule, and the panel is closed.
        applyToBrowser(mvbfilter::nameRule(text));
        hideKeyboard();
        screen_id = screen_no::MvbVariables;
    });
}

void MvbFilterPage::searchCancel()
{
    guarded([&] {
        // The menu comes back, and the browser's rule is left unchanged.
        ui_.Gfilter_selection->show();
        hideKeyboard();
        screen_id = screen_no::FilterMenu;
    });
}
