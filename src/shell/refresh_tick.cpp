// The 100 ms refresh tick: keeps the recorder's power-off stamps armed and
// the worker threads alive, shows the clock, completes the cab choice,
// refreshes the page on show and reports it to the vehicle, relocks the
// maintenance access, serves the vehicle control units' page and clear
// requests and brings the home page up to date.
//
// The page rules are tables of refresh rows in the screen registry: each
// screen family adds its rows when it is constructed, and the tick
// refreshes only the first visible box of a rule. The shell's own VCU page
// openers are registered by buildTickRules.

#include "shell/globals.h"
#include "platform/guarded.h"
#include "shell/mainwindow.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"
#include "shell/shell_state.h"
#include "shell/tap_pairing.h"
#include "shell/thread_objects.h"

#include "bus/process_image.h"
#include "platform/clock.h"
#include "platform/log_areas.h"
#include "ui/form.h"

#include <QDebug>
#include <QScopeGuard>

#include <exception>

namespace {

// Maintenance access relocks after this many ticks away from its pages.
constexpr int kMaintenanceRelockTicks = 2000;

bool anyVisible(std::initializer_list<const QWidget *> widgets)
{
    for (const QWidget *w : widgets)
        if (w && w->isVisible())
            return true;
    return false;
}

} // namespace

void MainWindow::buildTickRules()
{
    // The VCU page requests that open the shell's own pages. The pages of
    // the screen families register theirs (ScreenRegistry::addVcuPageOpener:
    // the process information pages, the fault lists of every subsystem);
    // such an opener leaves the home area (we_are_in_home 0), so that the
    // page is refreshed and reported by its page rule.
    ScreenRegistry &r = *registry_;
    r.addVcuPageOpener(vcu_page::Home, [this] { on_home_clicked(); });
    r.addVcuPageOpener(vcu_page::Diagnosis, [this] { on_diagnosis_clicked(); });
    r.addVcuPageOpener(vcu_page::Loco1, [this] { on_l1_clicked(); });
    r.addVcuPageOpener(vcu_page::Loco2, [this] { on_l2_clicked(); });
}

void MainWindow::guiupdate_fun()
{
    // A tick that builds a page may take seconds on the board: the other
    // half of a tap read after it is still that tap's.
    const qint64 tickStartMs = platform::steadyMs();
    const auto tickEnd = qScopeGuard([&] {
        if (tapPairing_)
            platform::guarded([&] { tapPairing_->busySince(tickStartMs); });
    });
    // The newest complete image of the bus thread for this whole tick.
    refreshGuiImage();

    datetime_counter.fetch_add(1);
    datetime_duplicate_counter.fetch_add(1);

    platform::guarded([&] {
        restartEndedThreads();

        // Keypad frames received since the last tick; in the variant
        // edition the touch packets are parsed here too.
        serial_check();
        touchscreen_check();

        platform::guarded([&] {
            datetimestring = platform::now().toString(QStringLiteral("dd-MMM-yyyy     HH:mm:ss"));
            ui->datetime->setText(datetimestring);
        });

        // The keys posted since the last tick go to one navigation pass;
        // brightness-up alone waits for the next one.
        if (navigation_.keyWaiting())
            Key_Pressed_Function();

        refreshPageOnShow();
        maintenanceAutoLock();
        serveVcuRequests();
        serveClearRequests();

        home_subsystem_update();
        home_values_update();

        // The inching arrows get their resting style once the inching page
        // is gone.
        if (navigation_.home_screen_key_select == 1 && !ui->Ginching->isVisible())
            Inching_Button_Color_Reset();
    });
}

void MainWindow::restartEndedThreads()
{
    // A bus thread is restarted only while the controller is active.
    if (mvbThread->isFinished() && MVB_SW_Enable.load() == 1 && MVB_HW_Enable.load() == 0)
        mvbThread->start(QThread::InheritPriority);
    // fileThread is never started (main runs its own recorder), so it never
    // ends: there is nothing to restart, and starting it would run a second
    // recorder on the same event ring.
    if (locodataupdatethread->isFinished()) {
        qCDebug(logarea::screen) << "inside is finished";
        locodataupdatethread->start(QThread::InheritPriority);
    }
}

void MainWindow::replyScreen(int number)
{
    // A VCU message pop-up or its button keeps the message number in the
    // reply.
    if (anyVisible({ui->fault_button, ui->Gfault, ui->info_button, ui->Ginfo}))
        return;
    DDU_Current_Screen_NO.store(number);
}

bool MainWindow::refreshFirstVisible(const QVector<PageRefresh> &rows)
{
    for (const PageRefresh &row : rows) {
        if (!row.box || !row.box->isVisible())
            continue;
        if (row.replyBeforeRefresh && row.reply >= 0)
            replyScreen(row.reply);
        if (row.refresh)
            row.refresh();
        if (!row.replyBeforeRefresh && row.reply >= 0)
            replyScreen(row.reply);
        return true;
    }
    return false;
}

void MainWindow::refreshPageOnShow()
{
    // Home: completes a cab answer, otherwise reports the home page. No
    // other rule is tried while the home area is active.
    if (navigation_.we_are_in_home == 1) {
        if (cab_selected_LPC > 4) {
            replyScreen(vcu_page::Home);
        } else if (cab_selected_LPC >= 1) {
            completeCabChoice();
            screen_id = screen_no::Home;
            blurr_screen_present = false;
        }
        return;
    }

    if (ui->Gproinfo_menu->isVisible()) {
        refreshFirstVisible(registry_->pageRefreshes(PageRule::ProcessPages));
        return;
    }

    if (anyVisible({ui->Gdiag_db, ui->Gdiag_details, ui->Gdiagnostics})) {
        replyScreen(vcu_page::Diagnosis);
        refreshFirstVisible(registry_->pageRefreshes(PageRule::DiagnosisPages));
        return;
    }

    if (ui->Gmaint_footer->isVisible()) {
        const QDateTime now = platform::now();
        ui->maint_date->setText(now.toString(QStringLiteral("dd-MMM-yyyy")));
        ui->maint_time->setText(now.toString(QStringLiteral("HH:mm:ss")));
        ui->maint_locono1->setText(guiImage().MVB_Loco1_NO_String);
        ui->maint_locono2->setText(guiImage().MVB_Loco2_NO_String);
        replyScreen(vcu_page::Unnumbered);
        refreshFirstVisible(registry_->pageRefreshes(PageRule::MaintenancePages));
        return;
    }

    if (ui->t_subsystem->isVisible()) {
        refreshFirstVisible(registry_->pageRefreshes(PageRule::SubsystemGrid));
        if (loco_subsys == 1)
            replyScreen(vcu_page::Loco1);
        else if (loco_subsys == 2)
            replyScreen(vcu_page::Loco2);
        return;
    }

    // The fault list of every subsystem is the page the vehicle asks for
    // with 10 or 40; a single subsystem's list has no number of its own and
    // keeps the last reply.
    if (ui->t_browseloco->isVisible() && Subsystem_No == QLatin1String("ALL")) {
        if (loco_subsys == 1)
            replyScreen(vcu_page::SubsystemsLoco1);
        else if (loco_subsys == 2)
            replyScreen(vcu_page::SubsystemsLoco2);
    }
}

void MainWindow::completeCabChoice()
{
    // The keypad's answer (1 "1A", 2 "2A", 3 "1B", 4 "2B") or the saved cab
    // (3 or 4): cab 1 takes the role DDU1, cab 2 the role DDU2.
    const int answer = cab_selected_LPC;
    DDU_Select.store(roleOfCab(answer));
    // The end is kept beside the role, so that every page names it alike.
    cab_end = endOfCab(answer);
    const bool endA = cab_end == CabEnd::A;
    markOwnDisplay(answer);
    ui->nodeslg1->setText(endA ? QStringLiteral("SLG1") : QStringLiteral("VIU1"));
    ui->nodeslg2->setText(endA ? QStringLiteral("SLG2") : QStringLiteral("VIU2"));
    cab_selected_LPC = 10;
    ui->Gselectedcab_active->hide();
    ui->Gpassword_blur->hide();
}

void MainWindow::maintenanceAutoLock()
{
    if (DDU_Maintenance_Password_lock)
        return;
    // Time spent on the maintenance, motor converter and condition pages
    // does not count.
    if (!anyVisible({ui->Gmaint_footer, ui->Gmotorconv, ui->Gcondition}))
        ++timer_increment;
    if (timer_increment > kMaintenanceRelockTicks) {
        DDU_Maintenance_Password_lock = true;
        Check_DDU_Lock_Status();
        timer_increment = 0;
    }
}

void MainWindow::serveVcuRequests()
{
    // Pages, fault, isolation and information messages: the diagnosis
    // family's step (screens/diagnosis/diagnosis_screen.cpp).
    registry_->serveVcuRequests();
}

void MainWindow::serveClearRequests()
{
    const ProcessImage &img = guiImage();
    if (img.MVB_CLEAR_SCREEN == 1) {
        if (ui->Gfault->isVisible()) {
            homemenu_default();
            home_default();
        }
        ui->fault_button->hide();
        ui->Gfault->hide();
        ui->info_button->hide();
        ui->Ginfo->hide();
        MVB_FAULT_SCREEN_old = 0;
        fault_flag = 0;
        info_flag = 0;
    } else if (img.MVB_INFO_CLEAR == 1) {
        if (ui->Ginfo->isVisible()) {
            homemenu_default();
            home_default();
        }
        ui->info_button->hide();
        ui->Ginfo->hide();
        info_flag = 0;
    }
}
