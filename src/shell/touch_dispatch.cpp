// The window's side of the touch link (variant edition): opening the port,
// moving received bytes into the ring, parsing the packets on the refresh
// tick and acting on each accepted point through the hit map.
//
// A control is found in the form by its object name and acted on only while
// it is visible and enabled: the hit map goes by page number, and a click
// given to a hidden button would still run its slot, reaching protected
// actions without their code.

#include "shell/globals.h"
#include "shell/mainwindow.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"
#include "shell/tap_pairing.h"

#include "input/touch_link.h"
#include "platform/bounded_log.h"
#include "platform/edition.h"
#include "platform/guarded.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "ui/form.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDebug>
#include <QPointer>
#include <QScrollBar>
#include <QSerialPort>

namespace {

// Kind of the subsystem fault list's scroll track (page 44).
constexpr int kFaultListScroll = 5;
constexpr int kFaultListRowsPerPage = 4;

bool usable(const QWidget *widget) { return widget && widget->isVisible() && widget->isEnabled(); }

// What covers the page while a dimmed pop-up is up: the two overlays, the
// keyboard, and the pop-ups that stay over the page once the keyboard on
// them closes.
const char *const kCoveringBoxes[] = {"Gpassword_blur", "Gpassword_blur_2", "keypad_groupbox", "Gsignal_name",
                                      "Gmessage"};

} // namespace

void MainWindow::registerTouchMap()
{
    tapPairing_ = new TapPairing(this);
    TouchHitMap &map = registry_->touchMap();
    map.addBuiltInPages();
    map.addCall("homesub_table", [this](int row, int column) { on_homesub_table_cellClicked(row, column); });
    map.addCall("t_subsystem", [this](int row, int column) { on_t_subsystem_cellClicked(row, column); });
    map.addScrollList(kFaultListScroll, TouchScrollList{"t_browseloco", [] { return Table_updown_Fault; },
                                                        [] { return Total_Table_Row_Fault; },
                                                        [](int position) { Table_updown_Fault = position; },
                                                        kFaultListRowsPerPage});
}

void MainWindow::touch_init()
{
    if (!edition::kHasTouchController)
        return;
    platform::guarded([&] {
        touchLink = new TouchLink(this);
        connect(touchLink->port(), &QSerialPort::readyRead, this, &MainWindow::onReadyReadTouchScreen);
        // A link whose device is missing is tried again until it opens;
        // the bezel keys work meanwhile.
        touchLink->open(platform::touchSerialDevice());
    });
}

void MainWindow::onReadyReadTouchScreen()
{
    platform::guarded([&] {
        if (touchLink)
            touchLink->receive();
    });
}

void MainWindow::touchscreen_check()
{
    if (!touchLink)
        return;
    platform::guarded([&] {
        touchLink->parser().parse([this](int x, int y) { return Touch_Screen_Connect(x, y); });
    });
    touchLink->parser().tick();
}

bool MainWindow::Check_Click(const TouchRect &rect, int x, int y)
{
    if (!rect.holds(x, y))
        return false;
    if (touchLink)
        touchLink->parser().hit(key_pressure_max);
    return true;
}

// Whether the rows behind `gate` are tested now.
bool MainWindow::touchGateOpen(const TouchGate &gate) const
{
    if (!gate.box || !*gate.box)
        return true;
    const QWidget *box = findChild<QWidget *>(QLatin1String(gate.box));
    return (box && box->isVisible()) == gate.shown;
}

// Whether a dimmed pop-up covers the page: the pop-ups say so with
// blurr_screen_present, and something covering must be on show. Whatever
// hid the pop-up and its overlay without clearing the flag (Home, a VCU
// pop-up) then leaves the menu row and the side menus alive.
bool MainWindow::pageCovered() const
{
    if (!blurr_screen_present)
        return false;
    for (const char *name : kCoveringBoxes) {
        const QWidget *box = ui->centralWidget->findChild<QWidget *>(QLatin1String(name));
        if (box && box->isVisible())
            return true;
    }
    return false;
}

// Whether `row` names something to act on: a button for a press or a
// toggle, a registered call, a registered scroll list. A row that cannot
// act lets the search go on to the next.
bool MainWindow::touchRowCanAct(const TouchRow &row, const QWidget *control) const
{
    const TouchHitMap &map = registry_->touchMap();
    switch (row.action) {
    case TouchAction::Press:
    case TouchAction::Toggle:
        return qobject_cast<const QAbstractButton *>(control) != nullptr;
    case TouchAction::Call:
        return map.hasCall(row.handler);
    case TouchAction::Scroll:
        return map.scrollList(row.arg1) != nullptr;
    case TouchAction::Absorb:
        break;
    }
    return false;
}

void MainWindow::touchRowAct(const TouchRow &row, QWidget *control, int x, int y)
{
    const TouchHitMap &map = registry_->touchMap();
    switch (row.action) {
    case TouchAction::Press:
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            button->animateClick();
        break;
    case TouchAction::Toggle:
        if (auto *box = qobject_cast<QAbstractButton *>(control))
            box->click();
        break;
    case TouchAction::Call:
        map.runCall(row.handler, row.arg1, row.arg2, x, y);
        break;
    case TouchAction::Scroll:
        if (const TouchScrollList *list = map.scrollList(row.arg1)) {
            const int step = touchScrollStep(row.rect.y1, row.rect.y1 - row.rect.y2, list->perPage,
                                             list->position(), list->rows(), y);
            if (step != 0)
                scroll_Table_logic(row.arg1, step);
        }
        break;
    case TouchAction::Absorb:
        break;
    }
}

// Tests `rows` in order, skipping rows whose gate is closed. Every row whose
// rectangle holds the point is a hit (`hit` is set); the first hit whose
// condition holds and whose control is usable acts (given to the pairing:
// `reported` is set), and ends the search; so does an absorbing row.
// Returns whether the search ended.
bool MainWindow::touchRowsAct(const TouchRows &rows, int x, int y, bool *hit, bool *reported)
{
    const TouchContext context{screen_id, pageCovered(), ui->Gdiag_blur->isVisible()};
    const TouchHitMap &map = registry_->touchMap();
    for (const TouchRow &row : rows) {
        if (!touchGateOpen(row.gate) || !Check_Click(row.rect, x, y))
            continue;
        *hit = true;
        if (!touchConditionHolds(row.condition, context))
            continue;
        if (row.action == TouchAction::Absorb)
            return true;
        QWidget *control = ui->centralWidget->findChild<QWidget *>(QLatin1String(row.control));
        if (!control)
            control = findChild<QWidget *>(QLatin1String(row.control));
        if (!usable(control) || !touchRowCanAct(row, control))
            continue;
        // The report's act; the window pairs it with the pointer half of
        // the same tap, so the tap acts once.
        const QPointer<QWidget> target(control);
        if (row.action == TouchAction::Call && map.placeCall(row.handler)) {
            // Its place is found as it comes: the list may scroll while it
            // waits for the pointer.
            const auto placed = map.placeAct(row.handler, x, y);
            if (!placed)
                return true; // no cell there: nothing acts
            *reported = true;
            tapPairing_->reported(control, TapPairing::Timing::AfterPointer, [target, placed] {
                if (usable(target))
                    placed();
            });
            return true;
        }
        const TouchRow acting = row;
        *reported = true;
        tapPairing_->reported(control, TapPairing::Timing::AtOnce, [this, target, acting, x, y] {
            if (usable(target))
                touchRowAct(acting, target, x, y);
        });
        return true;
    }
    return false;
}

bool MainWindow::Touch_Screen_Connect(int x, int y)
{
    bool hit = false;
    bool reported = false;
    platform::guarded([&] {
        // The pad on show, not its page number: a VCU pop-up that hid the
        // pad leaves the number behind, and its touches must reach it.
        const bool padOpen = ui->Gpassword->isVisible();
        // On the pad the point tells which digit was typed: nothing is logged.
        if (!padOpen) {
            // A noisy panel sends hundreds a second: one report, whatever
            // the points, its lines carrying the latest.
            platform::report(logarea::input, QtDebugMsg, QStringLiteral("x- %1 y-%2 screenid-%3"),
                             {QString::number(x), QString::number(y), QString::number(screen_id)});
        }
        const TouchHitMap &map = registry_->touchMap();
        auto run = [&](const TouchRows &rows) { return touchRowsAct(rows, x, y, &hit, &reported); };
        if (padOpen) {
            run(touchmap::passwordPad());
            return;
        }
        if (ui->Gmessage->isVisible()) {
            if (!ui->ok->isVisible())
                return;
            run(ui->no->isVisible() ? touchmap::messageYesNo() : touchmap::messageOk());
            return;
        }
        if (run(touchmap::shared()))
            return;
        if (ui->Gfaultdriveradvice->isVisible()) {
            run(touchmap::driverAdvice());
            return;
        }
        if (ui->Gfault->isVisible()) {
            run(touchmap::faultMessage());
            return;
        }
        if (run(touchmap::statusButtons()))
            return;
        run(map.page(screen_id));
    });
    // A report on nothing that acts is still its tap's half: the pointer's
    // half then acts, and takes no later tap's report.
    if (!reported)
        platform::guarded([&] { tapPairing_->missed(); });
    return hit;
}

void MainWindow::scroll_Table_logic(int kind, int step)
{
    platform::guarded([&] {
        const TouchScrollList *list = registry_->touchMap().scrollList(kind);
        if (!list)
            return;
        const int rows = list->rows();
        if (rows <= 0)
            return;
        int position = list->position() + step;
        if (position < 0)
            position = 0;
        if (position >= rows)
            position = rows - 1;
        list->setPosition(position);
        // A list is an item table or a view of a model: both scroll the same.
        if (auto *table = ui->centralWidget->findChild<QAbstractScrollArea *>(QLatin1String(list->table)))
            table->verticalScrollBar()->setValue(position);
    });
}
