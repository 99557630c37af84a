#pragma once
// The areas of the program that write to the log, a logging category each.
// Every line of the program names its area ("ddu.bus: ..."), and the log's
// bound (bounded_log.h) gives each area a share of its own, so a flood in
// one area never takes the lines of another. Qt's and the libraries'
// messages keep their own categories and are shares of their own too.
//
// Each area's debug lines are on unless logging rules switch them off, as
// the program's lines always were.

#include <QByteArrayList>
#include <QLoggingCategory>

namespace logarea {

// The bus and the MVB controller.
Q_DECLARE_LOGGING_CATEGORY(bus)
// The keypad and the touch panel.
Q_DECLARE_LOGGING_CATEGORY(input)
// The diagnostic records and the fault history.
Q_DECLARE_LOGGING_CATEGORY(recorder)
// The parameter log's day files.
Q_DECLARE_LOGGING_CATEGORY(dayLog)
// Imports, exports, copies to and from a stick, software updates.
Q_DECLARE_LOGGING_CATEGORY(transfer)
// The pictures the display shows.
Q_DECLARE_LOGGING_CATEGORY(picture)
// The program's start and stop.
Q_DECLARE_LOGGING_CATEGORY(run)
// The unit's own files read and written: settings, codes, lists.
Q_DECLARE_LOGGING_CATEGORY(files)
// The pages, the form and its fonts.
Q_DECLARE_LOGGING_CATEGORY(screen)
// Commands, the clock, the board's lines and memory, faults caught.
Q_DECLARE_LOGGING_CATEGORY(system)

// The category names of every area above.
QByteArrayList names();

} // namespace logarea
