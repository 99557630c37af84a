// The maintenance area's frame: menu column, footer and the page it opens
// on. The footer's date, time and locomotive numbers are refreshed by the
// tick while the footer is on show (refresh_tick.cpp), which reports the
// area to the vehicle as vcu_page::Unnumbered.

#include "screens/maintenance/maintenance_screen.h"

#include "shell/globals.h"
#include "shell/shell_services.h"
#include "shell/pictures.h"

#include "shell/screen_registry.h"

#include "bus/port_list.h"
#include "platform/guarded.h"
#include "ui/form.h"

namespace {

// The look of a selected maintenance menu entry: each page's own entry and the `system` entry get
// it, so that two entries show as selected at once.
const QString kMenuSelectedStyle =
    QStringLiteral("font: 75 20pt DejaVu Sans;background-color: rgb(40, 90, 102);color: rgb(122, 122, 122);");

} // namespace

// Eight entries in key cursor order; `exporteventrecord` is laid out by openArea but left out
// here, so the key cursor passes over it.
std::vector<QAbstractButton *> maintenanceMenuEntries(const Ui_MainWindow &ui)
{
    return {ui.ddulogging, ui.ddudisplay, ui.mvbtelegram, ui.mvbfreshness, ui.mvbvariables, ui.system, ui.vcu, ui.close};
}

// Members are built in declaration order, which this list follows, so variableBrowser_ and
// variableDisplay_ exist before variableSets_ takes references to them.
MaintenanceScreen::MaintenanceScreen(const ScreenContext &context)
    : Screen(context)
    , dduDisplay_(context)
    , dduLogging_(context)
    , dduServices_(context)
    , freshness_(context)
    , telegram_(context)
    , filters_(context)
    , eventRecord_(context)
    , transfers_(context)
    , variableDisplay_(context)
    , variableBrowser_(context)
    , variableSets_(context, variableBrowser_, variableDisplay_)
{
    // The processor filter's OK puts the browser's cursor on the first row
    // it shows; the filters decide the rows of the browser's list.
    filters_.setBrowserCursorHook([this](int row) { variableBrowser_.setCursor(row); });
    // The filters write the browser's rule through this reference; until it is set,
    // MvbFilterPage::applyToBrowser drops every rule.
    filters_.setBrowser(variableBrowser_);
    // The port list, once: the bus thread walks it from its first cycle.
    portlist::Read_Port_Data_BUFFER();
}

// Wraps the three levels from maintenancePageLevels in a level page screen, which is active while
// `box` is visible, and adds it to the registry under `row` and `name`.
void registerMaintenancePageKeys(const ScreenContext &context, int row, const QString &name, QWidget *box,
                                 std::vector<KeySpot> own, QAbstractButton *entry, std::function<void()> resetLooks)
{
    context.registry.addKeyScreen(
        keynav::levelPageScreen(context.navigation, row, name, box,
                                maintenancePageLevels(context, std::move(own), entry, std::move(resetLooks))));
}

KeyLevelPage maintenancePageLevels(const ScreenContext &context, std::vector<KeySpot> own, QAbstractButton *entry,
                                   std::function<void()> resetLooks)
{
    Ui_MainWindow &ui = context.ui;
    ShellServices &shell = context.shell;
    ScreenRegistry &registry = context.registry;
    KeyLevelPage page;
    // Level 2 is the menu ring entered at `entry`, with `system` kept in its selected look; level
    // 3 is the top menu row around the maintenance button.
    page.levels = {
        std::move(own),
        keynav::subMenuRing(maintenanceMenuEntries(ui), entry, {ui.system}, Key_submenu_select_border_Style,
                            Key_submenu_border_Style),
        keynav::menuRowSpots(ui, ui.maintenance),
    };
    // The lambda holds references to the context's ui, shell and registry, not to the context
    // itself, so those objects must outlive the registered ring.
    page.restoreLooks = [&ui, &shell, &registry, entry, resetLooks = std::move(resetLooks)] {
        // Order matters: the menu focus and the page's controls are reset, and the home menu is
        // put back to its default look, before the maintenance button, the page's entry and
        // `system` are painted selected on top.
        registry.resetFocus(FocusReset::MaintenanceMenu);
        resetLooks();
        shell.homemenu_default();
        show::style(ui.maintenance, key_menu_select_Style);
        show::style(entry, Key_submenu_select_Style);
        show::style(ui.system, Key_submenu_select_Style);
    };
    return page;
}

void openMaintenancePage(const ScreenContext &context, int screenNo, QAbstractButton *entry,
                         const std::function<void()> &fill)
{
    platform::guarded([&] {
        // screen_id is set before anything else here, so the page number is already in place when
        // Key_Pressed_Function runs at the end.
        screen_id = screenNo;
        context.shell.maint_change_buttoncolor();
        entry->setStyleSheet(kMenuSelectedStyle);
        context.ui.system->setStyleSheet(kMenuSelectedStyle);
        context.shell.grpbox_setvisible();
        fill();
        // Enter and Return are dropped and the count is set to 0, so the new page's key ring
        // starts at its first control instead of acting on the key that opened it.
        context.navigation.drop(KeypadKey::Enter);
        context.navigation.drop(KeypadKey::Return);
        context.navigation.key_press_count = 0;
        context.shell.Key_Pressed_Function();
    });
}

void MaintenanceScreen::openArea()
{
    platform::guarded([&] {
        shell.maint_change_buttoncolor();
        // Ends with the lock check, before the menu entries are painted selected.
        shell.Check_DDU_Lock_Status();
        ui.ddudisplay->setStyleSheet(kMenuSelectedStyle);
        ui.system->setStyleSheet(kMenuSelectedStyle);
        shell.grpbox_setvisible();

        // The menu, footer and display page are shown and raised over the boxes that
        // grpbox_setvisible left.
        for (QWidget *box : {static_cast<QWidget *>(ui.Gmaint_ddudisp), static_cast<QWidget *>(ui.Gmaint_menu),
                             static_cast<QWidget *>(ui.Gmaint_footer)}) {
            box->show();
            box->raise();
        }
        // The menu ends at y 682 (52 + 630), one pixel below the top of the footer at 681.
        ui.Gmaint_ddudisp->setGeometry(2, 52, 1020, 714);
        ui.Gmaint_menu->setGeometry(795, 52, 227, 630);
        ui.Gmaint_footer->setGeometry(2, 681, 1020, 85);
        // Entries are 53 high on a 58-pixel pitch (5, 63, …, 295); `system` jumps to 456, so the
        // two slots at 353 and 411 stay empty.
        const struct {
            QWidget *widget;
            int y;
        } menu[] = {
            {ui.ddulogging, 5},         {ui.ddudisplay, 63},   {ui.mvbtelegram, 121},
            {ui.mvbfreshness, 179},     {ui.mvbvariables, 237}, {ui.exporteventrecord, 295},
            {ui.system, 456},           {ui.vcu, 514},          {ui.close, 572},
        };
        for (const auto &entry : menu)
            entry.widget->setGeometry(5, entry.y, 217, 53);
        ui.maint_loco_img1->setGeometry(15, 30, 145, 50);
        ui.maint_loco_img2->setGeometry(180, 30, 145, 50);
        ui.maint_locono1->setGeometry(45, 45, 75, 20);
        ui.maint_locono2->setGeometry(212, 45, 75, 20);
        ui.maint_cab1->setGeometry(25, 50, 41, 21);
        ui.maint_cab2->setGeometry(189, 50, 41, 21);
        ui.maint_iso1->setGeometry(104, 45, 40, 20);
        ui.maint_iso2->setGeometry(269, 45, 40, 20);
        ui.maint_date->setGeometry(410, 30, 190, 30);
        ui.maint_time->setGeometry(630, 30, 150, 30);
        ui.maint_ddu->setGeometry(860, 30, 130, 30);

        // The display page fills itself before the key navigation paints the first highlight.
        dduDisplay_.open();

        navigation.drop(KeypadKey::Enter);
        navigation.key_press_count = 0;
        navigation.drop(KeypadKey::Return);
        // The key navigation paints the first highlight.
        shell.Key_Pressed_Function();
    });
}
