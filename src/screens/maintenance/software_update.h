#pragma once
// The settings page's software update: installs this edition's program
// from the stick (platform/software_update.h) and says in the page's status
// label what happened.

#include "platform/software_update.h"

#include <QString>

class Ui_MainWindow;

namespace softwareupdate {

// The status label's text for an outcome.
QString statusText(platform::swupdate::Outcome outcome);

// Runs the update of this edition's program file and shows the outcome in
// pendrivestatus_label.
void run(Ui_MainWindow &ui);

} // namespace softwareupdate
