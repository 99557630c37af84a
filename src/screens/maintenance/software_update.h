#pragma once
// The settings page's software update: installs this edition's program
// from the stick (platform/software_update.h) and says in the page's status
// label what happened.

#include "platform/software_update.h"
#include "screens/result_texts.h"

#include <QString>

class QObject;
class Ui_MainWindow;

namespace softwareupdate {

// The status label's text for an outcome.
QString statusText(platform::swupdate::Outcome outcome);

// Every text the update shows in the settings page's status label
// (resulttexts::all()).
QList<resulttexts::Shown> resultTexts();

// Runs the update of the running release on a worker thread and
// shows the outcome in pendrivestatus_label when it is back (not at all
// when `context`, the window, is gone first).
void run(QObject *context, Ui_MainWindow &ui);

} // namespace softwareupdate
