#pragma once
// The RIOM family: the I/O and version pages of the four remote I/O
// modules, reached through the maintenance menu's VCU entry and the VCU
// menu beside the pages. The pages are one object (riom_screens.h) that
// registers its key rings, tick rows and focus reset when constructed.

#include "screens/riom/riom_screens.h"
#include "screens/screen.h"

class RiomScreen : public Screen {
public:
    explicit RiomScreen(const ScreenContext &context);

    RiomScreens &pages() { return pages_; }

private:
    RiomScreens pages_;
};
