#pragma once
// The process information screens. Their pages are not built yet (see docs/design.md,
// "Not built yet, and where it plugs in"); each joins as a page object
// owned here, registering from this family's constructor.

#include "screens/screen.h"

class ProcessScreen : public Screen {
public:
    explicit ProcessScreen(const ScreenContext &context);
};
