#pragma once
// Empties the diagnostic store for the two pages that delete it after the
// second access code: the diagnosis database page and Clear DDS on the DDU
// configure page.

#include <QString>

#include <functional>

class ShellServices;

namespace ddsdeletion {

// Counters to 0, bookkeeping written and both DDS files emptied, as one
// step under the recorder's lock, off the GUI thread. Back on the GUI
// thread `then` runs once the store is empty; a store that was not emptied
// is reported as such ("Diagnostic Records Not Deleted!"), never as deleted.
void deleteStore(ShellServices &shell, std::function<void()> then);

// The message box's text for a store that was not emptied.
QString notDeletedText();

} // namespace ddsdeletion
