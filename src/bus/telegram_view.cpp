/*
 * Sorts each telegram table row by how its port relates to this display's role, then once per
 * cycle records an age for every row it can handle and copies the words of the row on show.
 * rowWork picks the handling: sinks and the other display's sources are measured, and this
 * display's own sources get age 0. telegramViewStep reads a port through the bank only for the row
 * on show; other measured rows only ask the source for freshness.
 */
#include "bus/telegram_view.h"

#include "bus/own_ports.h"
#include "bus/shared_state.h"
#include "bus/shared_tables.h"

namespace telegramview {

namespace {

// DDU1's source ports that DDU2 reads.
bool isDdu1SourceReadByDdu2(int port)
{
    // These DDU1 ports are the ones DDU2 reads; isDdu1Source adds the loco number port, which DDU2
    // does not read.
    return port == ownport::kTime || port == ownport::kDdu1Keys || port == ownport::kDdu1Condition
        || port == ownport::kDdu1Version;
}

} // namespace

bool isDdu1Source(int port) { return isDdu1SourceReadByDdu2(port) || port == ownport::kDdu1LocoNumber; }

bool isDdu2Source(int port)
{
    return port == ownport::kDdu2Keys || port == ownport::kDdu2Command || port == ownport::kDdu2Version;
}

bool isOtherDisplaySource(int select, int port)
{
    // With neither role selected this is false for every port, so Port_Type 1 rows can only become
    // OwnSource or Nothing.
    return isRoleDDU1(select) ? isDdu2Source(port) : isRoleDDU2(select) && isDdu1SourceReadByDdu2(port);
}

bool isOwnSource(int select, int port)
{
    return isRoleDDU1(select) ? isDdu1Source(port) : isRoleDDU2(select) && isDdu2Source(port);
}

RowWork rowWork(const Telegram_Entry &row, int select)
{
    // The F-code is checked first, so a row with an invalid F-code is never read, whatever its
    // port type.
    if (!validFunCode(row.Fun_Code))
        return RowWork::Nothing;
    if (row.Port_Type == 0 || (row.Port_Type == 1 && isOtherDisplaySource(select, row.Port_No)))
        return RowWork::Measure;
    if (row.Port_Type == 1 && isOwnSource(select, row.Port_No))
        return RowWork::OwnSource;
    return RowWork::Nothing;
}

namespace {

void copySwapped(const PortBank::Words &words, std::array<quint16, 16> &out)
{
    // Copies kMaxPortWords words with their bytes exchanged.
    for (int k = 0; k < kMaxPortWords; ++k)
        out[k] = ownport::Byte_Swap(words[k]);
}

} // namespace

void telegramViewStep(BusCycleContext &c)
{
    const int count = boundedRowCount(port_buffer_count.load(), TelegramTable::kRows);
    const QVector<Telegram_Entry> rows = Telegram_Details.rows(count);
    // -1 matches no row index, so nothing is copied into port_buffer while the telegram page is
    // not showing.
    const int shown = port_buffer_view.load() == 1 ? Table_updown_Telegram.load() : -1;

    for (int i = 0; i < rows.size(); ++i) {
        const Telegram_Entry &row = rows[i];
        const quint16 port = quint16(row.Port_No);
        const quint16 fCode = quint16(row.Fun_Code);
        switch (rowWork(row, c.select)) {
        case RowWork::Measure:
            if (i == shown) {
                // Only the row on show goes through the bank read, because only its words are
                // needed; the other rows just ask for their age.
                const PortBank::Read r = c.read(port, fCode);
                Telegram_Details.recordFreshness(i, r.freshness);
                copySwapped(*r.words, c.image.port_buffer);
            } else {
                Telegram_Details.recordFreshness(i, c.source.freshness(port, fCode));
            }
            break;
        case RowWork::OwnSource:
            // Sent this cycle: age 0, whether shown or not.
            Telegram_Details.recordFreshness(i, 0);
            if (i == shown)
                copySwapped(c.bank.bufferOf(port), c.image.port_buffer);
            break;
        case RowWork::Nothing:
            break;
        }
    }
}

} // namespace telegramview
