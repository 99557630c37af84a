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

// ---- Common rules ----

namespace keynav {

std::vector<KeySpot> menuRowSpots(const Ui_MainWindow &ui, QAbstractButton *areaEntry)
{
    std::vector<KeySpot> row;
    for (QAbstractButton *entry : {static_cast<QAbstractButton *>(ui.home), static_cast<QAbstractButton *>(ui.process),
                                   static_cast<QAbstractButton *>(ui.diagnosis),
                                   static_cast<QAbstractButton *>(ui.maintenance)})
        row.push_back({entry, entry == areaEntry ? &key_menu_border_select_Style : &Key_menu_border_Style, true});
    return row;
}

void restyle(std::initializer_list<QWidget *> controls, const QString &style)
{
    platform::guarded([&] {
        for (QWidget *control : controls) {
            if (control)
                show::style(control, style);
        }
    });
}

void highlight(const KeySpot &spot)
{
    if (spot.button && spot.highlight)
        show::style(spot.button, *spot.highlight);
}

bool actionable(const QAbstractButton *button) { return button && button->isVisible() && button->isEnabled(); }

bool press(QAbstractButton *button)
{
    if (!actionable(button))
        return false;
    button->animateClick();
    return true;
}

bool click(QAbstractButton *button)
{
    if (!actionable(button))
        return false;
    button->click();
    return true;
}

namespace {

struct Bounds {
    int first = 0;
    int last = -1;
};

Bounds levelBounds(const KeyLevelPage &page, int level)
{
    Bounds b;
    for (int l = 1; l <= int(page.levels.size()); ++l) {
        const int size = int(page.levels[size_t(l - 1)].size());
        if (l == level) {
            b.last = b.first + size - 1;
            return b;
        }
        b.first += size;
    }
    return Bounds{0, -1};
}

const KeySpot *spotAt(const KeyLevelPage &page, int position)
{
    if (position < 0)
        return nullptr;
    for (const auto &level : page.levels) {
        if (position < int(level.size()))
            return &level[size_t(position)];
        position -= int(level.size());
    }
    return nullptr;
}

// The level that holds `position`; 1 when none does.
int levelOf(const KeyLevelPage &page, int position)
{
    for (int l = 1; l <= int(page.levels.size()); ++l) {
        const Bounds b = levelBounds(page, l);
        if (position >= b.first && position <= b.last)
            return l;
    }
    return 1;
}

} // namespace

void serveLevelPage(Navigation &nav, const KeyLevelPage &page)
{
    const int levels = int(page.levels.size());
    if (levels < 2)
        return;
    // A level left over from another page is not this page's: take the one
    // the cursor is in.
    if (nav.key_menu_no < 1 || nav.key_menu_no > levels)
        nav.key_menu_no = levelOf(page, nav.key_press_count);

    // 1. Return climbs towards the menu row.
    if (nav.Key_Retrun_Pressed()) {
        if (levels == 2) {
            nav.key_menu_no = 2;
            nav.key_press_count = levelBounds(page, 2).first;
        } else if (nav.key_menu_no < levels) {
            ++nav.key_menu_no;
            nav.key_press_count = levelBounds(page, nav.key_menu_no).first;
        }
    } else if (nav.key_press_count == 0) {
        // 2. The opener's cursor 0 is the page's first level.
        nav.key_menu_no = 1;
    }
    // Level 1 of a role-rule page is the DDU1 display's only.
    if (page.roleRule && nav.key_menu_no == 1 && !isRoleDDU1(DDU_Select.load())) {
        nav.key_menu_no = 2;
        nav.key_press_count = levelBounds(page, 2).first;
    }

    // 3. and 4. Bounds of the level and the move.
    const Bounds bounds = levelBounds(page, nav.key_menu_no);
    nav.key_min = bounds.first;
    nav.key_max = bounds.last;
    nav.key_press_count = nav.moveCursor(nav.key_press_count, nav.key_min, nav.key_max);

    // 5. Paint.
    if (page.restoreLooks)
        page.restoreLooks();
    const KeySpot *spot = spotAt(page, nav.key_press_count);
    if (spot)
        highlight(*spot);
    if (page.onLevel)
        page.onLevel(nav.key_menu_no);

    // 6. Enter.
    if (nav.Key_Enter_Pressed() && spot && spot->press)
        press(spot->button);
}

KeyScreen levelPageScreen(Navigation &nav, int row, const QString &name, QWidget *box, KeyLevelPage page)
{
    KeyScreen screen;
    screen.row = row;
    screen.name = name;
    screen.shown = [box] { return visible(box); };
    screen.serve = [&nav, page = std::move(page)] { serveLevelPage(nav, page); };
    return screen;
}

std::vector<KeySpot> subMenuRing(const std::vector<QAbstractButton *> &menu, QAbstractButton *own,
                                 const std::vector<QAbstractButton *> &selected, const QString &selectedHighlight,
                                 const QString &highlight)
{
    std::vector<KeySpot> ring;
    const auto start = std::find(menu.begin(), menu.end(), own);
    const size_t first = start == menu.end() ? 0 : size_t(start - menu.begin());
    for (size_t i = 0; i < menu.size(); ++i) {
        QAbstractButton *entry = menu[(first + i) % menu.size()];
        const bool isSelected =
            entry && (entry == own || std::find(selected.begin(), selected.end(), entry) != selected.end());
        ring.push_back({entry, isSelected ? &selectedHighlight : &highlight, true});
    }
    return ring;
}

} // namespace keynav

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
    // 1. Return closes the pad.
    if (nav.Key_Retrun_Pressed())
        keynav::click(ui->pwd_close_button);
    // 2. Bounds and move; 0 is the pad's resting cursor and names no key.
    nav.key_min = 1;
    nav.key_max = 12;
    nav.key_press_count = nav.moveCursor(nav.key_press_count, nav.key_min, nav.key_max);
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
