// The key navigation: the navigation pass over the screen on show, the key
// rings of the pop-ups, the home menu row and the pages that have their
// controls, and the home page's on-screen keys, which send the display's
// key events to the vehicle.

#include "shell/key_navigation.h"
#include "platform/guarded.h"

#include "shell/globals.h"
#include "shell/mainwindow.h"
#include "shell/pictures.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"

#include "bus/process_image.h"
#include "ui/form.h"

#include <QAbstractButton>
#include <QDebug>
#include <QPushButton>

#include <algorithm>
#include <exception>

namespace {

const QString kBezelKeyDownStyle = QStringLiteral(
    "border:1px solid rgb(122, 122, 122);font: 75 19pt DejaVu Sans;color: rgb(122, 122, 122);background-color: "
    "rgb(36, 36, 36);");
const QString kBezelKeyUpStyle = QStringLiteral(
    "border-style:none;font: 75 19pt DejaVu Sans;color: rgb(122, 122, 122);background-color: rgb(36, 36, 36);");

// The fault message the demonstration mode raises with Enter.
constexpr int kDemoFaultMessage = 20101;

bool visible(const QWidget *w) { return w && w->isVisible(); }

} // namespace

// ---- The navigation pass ----

void MainWindow::addKeyScreen(KeyScreen screen) { registry_->addKeyScreen(std::move(screen)); }

void MainWindow::Key_Pressed_Function()
{
    platform::guarded([&] {
        if (!keysBuilt_) {
            keysBuilt_ = true;
            buildKeyScreens();
        }
        if (navigation_.Key_Home_Pressed()) {
            on_home_clicked();
        } else {
            // Copied: a control pressed at once may open another screen.
            const std::vector<KeyScreen> screens = registry_->keyScreens();
            for (const KeyScreen &screen : screens) {
                if (screen.shown && screen.shown()) {
                    if (screen.serve)
                        screen.serve();
                    break;
                }
            }
        }
    });
    // The waiting keys never outlive a pass.
    navigation_.Rest_Key_Pressed();
}

void MainWindow::buildKeyScreens()
{
    // Row 1: the VCU fault pop-up has no cursor; its keys go to the vehicle.
    addKeyScreen({keyrow::FaultPopup, QStringLiteral("fault pop-up"), [this] { return visible(ui->Gfault); },
                  [this] { serveFaultPopup(); }});

    // Row 2: the password pad.
    addKeyScreen({keyrow::PasswordPad, QStringLiteral("password pad"), [this] { return visible(ui->Gpassword); },
                  [this] { servePasswordPad(); }});

    // Row 3, the message box, joins when it first opens (addMessageBoxKeys).

    // Row 6: the start-up cab pop-up.
    addKeyScreen({keyrow::CabPopup, QStringLiteral("cab pop-up"),
                  [this] { return visible(ui->Gselectedcab_active); }, [this] {
                      Navigation &nav = navigation_;
                      nav.key_min = 0;
                      nav.key_max = 3;
                      nav.key_press_count = nav.moveCursor(nav.key_press_count, nav.key_min, nav.key_max);
                      cab_selected_color_reset();
                      QAbstractButton *const cabs[] = {ui->Cab1A, ui->Cab2A, ui->Cab1B, ui->Cab2B};
                      if (nav.key_press_count >= 0 && nav.key_press_count <= 3) {
                          keynav::highlight({cabs[nav.key_press_count], &Key_menu_border_Style});
                          if (nav.Key_Enter_Pressed())
                              keynav::press(cabs[nav.key_press_count]);
                      }
                  }});

    // Row 7: the subsystem fault list.
    {
        KeyLevelPage page;
        page.levels = {
            {{ui->subsys_back, &Key_submenu_border_Style},
             {ui->subsys_top, &Key_submenu_border_Style},
             {ui->subsys_up, &Key_submenu_border_Style},
             {ui->subsys_down, &Key_submenu_border_Style},
             {ui->subsys_bottom, &Key_submenu_border_Style}},
            keynav::menuRowSpots(*ui, ui->home),
        };
        page.restoreLooks = [this] {
            Subsystem_Button_Color_Reset();
            homemenu_default();
            if (navigation_.key_press_count >= 0 && navigation_.key_press_count <= 4)
                show::style(ui->home, key_menu_select_Style);
        };
        KeyScreen screen = keynav::levelPageScreen(navigation_, keyrow::SubsystemFaultList, QStringLiteral("subsystem fault list"),
                                                   ui->Gsub_system, std::move(page));
        screen.shown = [this] { return visible(ui->Gsub_system) && visible(ui->t_browseloco); };
        addKeyScreen(std::move(screen));
    }

    // Row 8: the home menu row.
    addKeyScreen({keyrow::HomeMenuRow, QStringLiteral("home menu row"), [this] { return navigation_.we_are_in_home == 1; },
                  [this] { serveHomeMenuRow(); }});

    // Rows from 9 on are the screen families' pages: each registers its
    // ring when it is constructed (the DDU display page, row 21, in
    // screens/maintenance/ddu_display_page.cpp).
}

// ---- Pop-ups and the home menu row ----

void MainWindow::serveFaultPopup()
{
    if (navigation_.Key_Enter_Pressed()) {
        DDU_Key_Enter.store(1);
        if (MVB_DDU_Simulation.load() == 1) {
            postImageEdit([](ProcessImage &image) {
                image.MVB_SET_SCREEN = 1;
                image.MVB_CLEAR_SCREEN = 0;
                image.MVB_FAULT_SCREEN = kDemoFaultMessage;
            });
        }
    } else if (navigation_.Key_UP_Pressed()) {
        on_uparr_clicked();
    } else if (navigation_.Key_Down_Pressed()) {
        on_downarr_clicked();
    } else if (navigation_.Key_Retrun_Pressed()) {
        on_home_clicked();
    }
}

void MainWindow::servePasswordPad()
{
    Navigation &nav = navigation_;
    QAbstractButton *const keys[] = {nullptr,     ui->b_key1, ui->b_key2, ui->b_key3, ui->b_key4,
                                     ui->b_key5,  ui->b_key6, ui->b_key7, ui->b_key8, ui->b_key9,
                                     ui->b_key0,  ui->b_keyC, ui->b_keyOK};
    const auto keysToRest = [&keys] {
        for (QAbstractButton *key : keys) {
            if (key)
                show::style(key, Password_Button_Style);
        }
    };
    // 1. Return closes the pad. The key is spent first: closing repaints
    // the page beneath with a pass of its own, where it must not act again.
    if (nav.Key_Retrun_Pressed()) {
        nav.drop(KeypadKey::Return);
        keynav::click(ui->pwd_close_button);
    }
    // 2. Bounds and move; 0 is the pad's resting cursor and names no key.
    nav.key_min = 1;
    nav.key_max = 12;
    nav.key_press_count = nav.moveCursorFromRest(nav.key_press_count, 0, nav.key_min, nav.key_max);
    // 3. Paint.
    keysToRest();
    const int at = nav.key_press_count;
    if (at < 1 || at > 12)
        return;
    show::style(keys[at], Password_Button_Style_Border);
    // 4. Enter: a digit goes back to the resting cursor; C and OK keep it
    // and are drawn plain before they act.
    if (!nav.Key_Enter_Pressed())
        return;
    if (at <= 10) {
        if (keynav::press(keys[at]))
            nav.key_press_count = 0;
    } else {
        keysToRest();
        keynav::press(keys[at]);
    }
}

void MainWindow::serveHomeMenuRow()
{
    Navigation &nav = navigation_;
    QAbstractButton *const entries[] = {ui->home, ui->process, ui->diagnosis, ui->maintenance};
    nav.key_press_count = nav.moveCursor(nav.key_press_count, 0, 3);
    homemenu_default();
    const int at = nav.key_press_count;
    if (at < 0 || at > 3)
        return;
    if (at == 0) {
        show::style(ui->home, key_menu_border_select_Style);
    } else {
        show::style(entries[at], Key_menu_border_Style);
        show::style(ui->home, key_menu_select_Style);
    }
    if (nav.Key_Enter_Pressed())
        keynav::press(entries[at]);
}

// ---- The home page's on-screen keys ----

void MainWindow::goHome() { on_home_clicked(); }

void MainWindow::on_home_clicked()
{
    platform::guarded([&] {
        screen_id = screen_no::Home;
        DDU_Key_Home.store(1);
        grpbox_setvisible();
        homemenu_default();
        home_default();
    });
}

void MainWindow::on_enter_clicked()
{
    platform::guarded([&] {
        DDU_Key_Enter.store(1);
        if (MVB_DDU_Simulation.load() == 1) {
            postImageEdit([](ProcessImage &image) {
                image.MVB_SET_SCREEN = 1;
                image.MVB_CLEAR_SCREEN = 0;
                image.MVB_FAULT_SCREEN = kDemoFaultMessage;
            });
        }
    });
}

void MainWindow::on_clear_clicked()
{
    platform::guarded([&] {
        DDU_Key_Clear.store(1);
        if (!(visible(ui->Gfault) && visible(ui->Ginfo)))
            on_home_clicked();
        if (MVB_DDU_Simulation.load() == 1) {
            postImageEdit([](ProcessImage &image) {
                image.MVB_CLEAR_SCREEN = 1;
                image.MVB_FAULT_SCREEN = 0;
            });
        }
    });
}

void MainWindow::on_uparr_clicked()
{
    platform::guarded([&] {
        DDU_Key_UP.store(1);
        if (visible(ui->Ginching)) {
            // The inching page's arrows also move its highlight.
            navigation_.key_press_count = 0;
            navigation_.drop(KeypadKey::Enter);
            Key_Pressed_Function();
        } else if (MVB_DDU_Simulation.load() == 1) {
            postImageEdit([](ProcessImage &image) { image.MVB_INFO_CLEAR = 1; });
        }
    });
}

void MainWindow::on_downarr_clicked()
{
    platform::guarded([&] {
        DDU_Key_Down.store(1);
        if (visible(ui->Ginching)) {
            navigation_.key_press_count = 1;
            navigation_.drop(KeypadKey::Enter);
            Key_Pressed_Function();
        } else if (MVB_DDU_Simulation.load() == 1) {
            postImageEdit([](ProcessImage &image) { image.MVB_INFO1 = 1; });
        }
    });
}

void MainWindow::on_close_clicked()
{
    platform::guarded([&] {
        screen_id = screen_no::MaintenanceClosed;
        grpbox_setvisible();
        navigation_.drop(KeypadKey::Enter);
        navigation_.we_are_in_home = 1;
        navigation_.key_press_count = 0;
        navigation_.drop(KeypadKey::Return);
        Key_Pressed_Function();
    });
}

void MainWindow::on_clear_pressed() { show::style(ui->clear, kBezelKeyDownStyle); }
void MainWindow::on_clear_released() { show::style(ui->clear, kBezelKeyUpStyle); }
void MainWindow::on_enter_pressed() { show::style(ui->enter, kBezelKeyDownStyle); }
void MainWindow::on_enter_released() { show::style(ui->enter, kBezelKeyUpStyle); }
void MainWindow::on_uparr_pressed() { show::style(ui->uparr, kBezelKeyDownStyle); }
void MainWindow::on_uparr_released() { show::style(ui->uparr, kBezelKeyUpStyle); }
void MainWindow::on_downarr_pressed() { show::style(ui->downarr, kBezelKeyDownStyle); }
void MainWindow::on_downarr_released() { show::style(ui->downarr, kBezelKeyUpStyle); }
