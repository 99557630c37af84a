/*
 * Constructs the RIOM family screen, whose only work is building its pages object from the same
 * context.
 */
#include "screens/riom/riom_screen.h"

RiomScreen::RiomScreen(const ScreenContext &context)
    : Screen(context)
    , pages_(context)
{
}
