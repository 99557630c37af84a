#pragma once
// The bus side of the maintenance views, once per live cycle: the age of
// every listed sink port and of the other display's source ports goes into
// Telegram_Details, and while the telegram page shows a row
// (port_buffer_view 1, Table_updown_Telegram a row in use) that port's 16
// words go into the image's port_buffer, each with its bytes exchanged.
// This display's own source ports are not read: they show an age of 0 and,
// when selected, the words sent earlier in the cycle. A row no cycle
// measures keeps the age of a port never received.
//
// Rows with an F-code outside 0 to 4 are never read: the controller knows no
// such port size and a port holds at most 16 words.

#include "bus/bus_cycle_steps.h"
#include "bus/shared_tables.h"

namespace telegramview {

// Source ports of each display: DDU1 sends 3010, 3510, 3520, 3521 and 3522;
// DDU2 sends 3610, 3620 and 3621.
bool isDdu1Source(int port);
bool isDdu2Source(int port);
// The source ports of the display of the other role than `select` that
// this display measures (none while no cab is chosen): all of DDU2's, and
// DDU1's but 3522, which DDU2 does not read.
bool isOtherDisplaySource(int select, int port);
// The source ports this display sends in the role `select`.
bool isOwnSource(int select, int port);

inline bool validFunCode(int fCode) { return fCode >= 0 && fCode <= 4; }

enum class RowWork {
    Measure,   // a sink, or the other display's source: read its age
    OwnSource, // this display's source: age 0, words as sent
    Nothing,   // any other row
};
RowWork rowWork(const Telegram_Entry &row, int select);

// The step: measures the listed ports and copies the shown one.
void telegramViewStep(BusCycleContext &c);

} // namespace telegramview
