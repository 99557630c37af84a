/*
 * Defines the shared rings and view tables, and the locked operations of TelegramTable and
 * MicviewTable. Each table method holds its mutex for the whole copy in or out, so a reader never
 * sees rows from two different stores. copyRows and storeRows clamp every count to the array size.
 * TelegramTable keeps a measured_ flag per row beside the ages, so that the first age recorded
 * after setRows or resetMaxFreshness becomes the row's maximum. MicviewTable counts stored sets so
 * that a reader can tell a new set from the one it already has.
 */
#include "bus/shared_tables.h"

#include <QMutexLocker>

#include <algorithm>

// The rings and tables live on the heap and are never destroyed: the bus
// thread and the recorder run until the process ends and must not meet a
// destroyed object while static destructors run at exit.
DdsEventRing &File_Details = *new DdsEventRing;
DdsRowRing &dds_table_update = *new DdsRowRing;
std::array<std::atomic<int>, 3> dds_info{};
TelegramTable &Telegram_Details = *new TelegramTable;
std::atomic<int> port_buffer_count{0};
MicviewTable &Micview_Details = *new MicviewTable;

namespace {

// The count comes from a shared counter that can be anything. Clamping it means -3 copies nothing
// and 250 on a 200-row table copies 200, so the copy never reads past the array.
template <typename Entry, std::size_t N>
QVector<Entry> copyRows(const std::array<Entry, N> &rows, int count)
{
    const int n = boundedRowCount(count, int(N));
    return QVector<Entry>(rows.begin(), rows.begin() + n);
}

template <typename Entry, std::size_t N>
int storeRows(std::array<Entry, N> &rows, const QVector<Entry> &list)
{
    const int n = boundedRowCount(int(list.size()), int(N));
    // Zeroing first means rows past the end of list never keep entries from an earlier, longer
    // list.
    rows = {};
    std::copy(list.begin(), list.begin() + n, rows.begin());
    return n;
}

bool inTable(int index, int rows) { return index >= 0 && index < rows; }

} // namespace

Telegram_Entry TelegramTable::row(int index) const
{
    QMutexLocker lock(&mutex_);
    return inTable(index, kRows) ? rows_[index] : Telegram_Entry{};
}

QVector<Telegram_Entry> TelegramTable::rows(int count) const
{
    QMutexLocker lock(&mutex_);
    return copyRows(rows_, count);
}

int TelegramTable::setRows(const QVector<Telegram_Entry> &list)
{
    QMutexLocker lock(&mutex_);
    const int n = storeRows(rows_, list);
    // Any ages carried in list are overwritten here, so the GUI cannot preset a freshness.
    for (Telegram_Entry &entry : rows_)
        entry.Freshness = entry.Max_Freshness = kNeverReceived;
    measured_.fill(false);
    return n;
}

void TelegramTable::recordFreshness(int index, int freshness)
{
    QMutexLocker lock(&mutex_);
    if (!inTable(index, kRows))
        return;
    Telegram_Entry &entry = rows_[index];
    entry.Freshness = freshness;
    // The !measured_ test lets a row's first age become its maximum even when that age is below
    // the never-received value held since the reset.
    if (freshness > entry.Max_Freshness || !measured_[index])
        entry.Max_Freshness = freshness;
    measured_[index] = true;
}

void TelegramTable::markNeverReceived()
{
    QMutexLocker lock(&mutex_);
    // measured_ is left as it is, so afterwards a measured row's maximum stays at the
    // never-received value unless a later age exceeds it.
    for (Telegram_Entry &entry : rows_)
        entry.Freshness = entry.Max_Freshness = kNeverReceived;
}

void TelegramTable::resetMaxFreshness()
{
    QMutexLocker lock(&mutex_);
    // No age has been measured since the reset: until one is, the maximum
    // is that of a port never received (0 would claim nothing was late).
    for (Telegram_Entry &entry : rows_)
        entry.Max_Freshness = kNeverReceived;
    measured_.fill(false);
}

void TelegramTable::clear()
{
    QMutexLocker lock(&mutex_);
    rows_ = {};
    // Rows go to all zeros here, not to the never-received age that setRows stores.
    measured_.fill(false);
}

Micview_Entry MicviewTable::row(int index) const
{
    QMutexLocker lock(&mutex_);
    return inTable(index, kRows) ? rows_[index] : Micview_Entry{};
}

QVector<Micview_Entry> MicviewTable::rows(int count, int *set) const
{
    QMutexLocker lock(&mutex_);
    // The set number is read under the same lock as the rows, so it always names the set those
    // rows came from.
    if (set)
        *set = set_;
    return copyRows(rows_, count);
}

int MicviewTable::setRows(const QVector<Micview_Entry> &list)
{
    QMutexLocker lock(&mutex_);
    // The counter rises even when list is empty, so clearing the rows also counts as a new set.
    ++set_;
    return storeRows(rows_, list);
}

int MicviewTable::set() const
{
    QMutexLocker lock(&mutex_);
    return set_;
}

void MicviewTable::clear()
{
    QMutexLocker lock(&mutex_);
    rows_ = {};
    set_ = 0;
}

void resetSharedTables()
{
    // reset and clear give no protection against a running pusher or popper, so this holds only
    // while no other thread runs.
    File_Details.reset();
    dds_table_update.reset();
    for (std::atomic<int> &counter : dds_info)
        counter.store(0);
    Telegram_Details.clear();
    port_buffer_count.store(0);
    Micview_Details.clear();
}
