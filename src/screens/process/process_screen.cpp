/*
 * Builds the process area's pages in menu order and opens the area on its node page from the
 * footer entry; every page object lives as long as the screen.
 */
#include "screens/process/process_screen.h"

#include "shell/globals.h"
#include "shell/shell_services.h"
#include "shell/pictures.h"
#include "shell/screen_ids.h"

#include "platform/guarded.h"
#include "ui/form.h"

// The accessors in process_screen.h read info_ at indexes 0 to 5, so infoPageLayouts must yield at
// least six layouts in node, energy, simulation, motor temperature, software, inching order.
ProcessScreen::ProcessScreen(const ScreenContext &context)
    : Screen(context)
{
    // Menu order is tick order and key row order.
    for (InfoPageLayout &layout : infoPageLayouts(ui))
        info_.push_back(std::make_unique<InfoPage>(context, std::move(layout)));
    dateTime_ = std::make_unique<DateTimePage>(context);
    condition_ = std::make_unique<ConditionPage>(context);
    motorConverter_ = std::make_unique<MotorConverterPage>(context);
    energyEntry_ = std::make_unique<EnergyEntry>(context);
}

ProcessScreen::~ProcessScreen() = default;

void ProcessScreen::openArea()
{
    // The area state comes first: screen_id and the cleared home flag are set before the home menu
    // is reset, the process footer entry is marked and the node page opens.
    platform::guarded([&] {
        screen_id = screen_no::Node;
        navigation.we_are_in_home = 0;
        shell.homemenu_default();
        show::style(ui.process, key_menu_select_Style);
        node().open();
    });
}
