#pragma once
// The diagnosis screens. Each page is an object owned here that
// registers from its constructor, as the maintenance family's DDU display
// page does; none is built yet (docs/design.md, "Not built yet, and where
// it plugs in").

#include "screens/screen.h"

class DiagnosisScreen : public Screen {
public:
    explicit DiagnosisScreen(const ScreenContext &context);
};
