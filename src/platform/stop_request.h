#pragma once
// The program's stop as its long work sees it. Once the stop is requested
// (its event loop has ended: the Exit button or a stop signal), a copy ends
// at its next chunk, removing what it had begun, and an external command's
// wait ends by the stop's deadline: the work of a background command ends
// within the stop's budget rather than holding the program past it.
//
// The request lasts as long as the process: only the program makes it, as
// its stop begins (tests that make it withdraw it).

#include <QtGlobal>

namespace platform {

// Asks every piece of long work to end; its external commands may still
// run for `budgetMs` from now. A second request keeps the first deadline.
void requestStop(int budgetMs);
// True once the stop has been requested.
bool stopRequested();
// What is left of the stop's budget in milliseconds (0 once it is spent);
// -1 while no stop has been requested.
qint64 stopTimeLeftMs();
// Takes the request back (tests only, once their stop has been checked).
void withdrawStop();

} // namespace platform
