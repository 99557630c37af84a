#pragma once
// The RIOM screens. Each page is an object owned here that
// registers from its constructor, as the maintenance family's DDU display
// page does; none is built yet (docs/design.md, "Not built yet, and where
// it plugs in").

#include "screens/screen.h"

class RiomScreen : public Screen {
public:
    explicit RiomScreen(const ScreenContext &context);
};
