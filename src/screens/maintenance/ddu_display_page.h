#pragma once
// The DDU display page, first page of the maintenance area: restart and
// exit, the demonstration mode switch with its indicator, and the versions
// of the display program, the operating system and the MVB driver.
//
// The worked example of a page (docs/design.md, "Adding a screen"): it owns
// its widgets' behaviour, registers its key ring and its focus reset when
// constructed, and MainWindow keeps only the slot names that reach it.

#include "screens/screen.h"

class QWidget;

class DduDisplayPage : public Screen {
public:
    // Builds the page's widgets that the form lacks, binds its buttons and
    // registers the page's key ring (row keyrow::DduDisplayPage) and its
    // focus reset (FocusReset::DduDisplayPage).
    explicit DduDisplayPage(const ScreenContext &context);

    // Fills and shows the page (ddu_display).
    void open();
    // The page's buttons.
    void demonstrationOn();
    void demonstrationOff();
    void exitProgram();
    void restartBoard();
    // The page's four buttons back to their resting look (drawn selected).
    void resetLooks();

private:
    void ensureWidgets();
    void registerKeyRing();
    QWidget *child(const char *name) const;
    template <typename T>
    T *widget(const char *name) const;
};
