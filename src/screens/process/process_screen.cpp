#include "screens/process/process_screen.h"

ProcessScreen::ProcessScreen(const ScreenContext &context)
    : Screen(context)
{
}
