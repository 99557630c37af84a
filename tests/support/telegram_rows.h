#pragma once
// Port lists for the tests of the maintenance views: one row of
// Telegram_Details, and a list put in place as the port list loader would.

#include "bus/shared_tables.h"

inline Telegram_Entry telegramEntry(int port, int type, int fCode)
{
    Telegram_Entry e;
    e.Port_No = port;
    e.Port_Type = type;
    e.Fun_Code = fCode;
    return e;
}

inline void useTelegramList(const QVector<Telegram_Entry> &rows)
{
    port_buffer_count.store(Telegram_Details.setRows(rows));
}
