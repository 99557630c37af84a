#pragma once
// Where the record of the day files' write order (DayLogWriteOrder,
// day_log_write_order.h) outlives a power-up: DayLog_WriteOrder in the
// fault folder, the logger's own bookkeeping, which no import brings and
// no export takes.
//
// The record is saved all through a run, also on a card that can make no
// new file (its inodes used up, a card that takes writes to its files but
// refuses new ones): saved through a new temporary renamed over it, it
// was never saved there, and the order it keeps went at the next power
// cut. So it is kept as the counts of failed cuts are (failed_cuts_file.h):
// made once, whole, at its full size, by the first save that finds it
// missing (or finds no regular file at its name), then only written over
// in place, in two slots (platform::TwoSlotFile, "day-log write order
// slots 1"), each holding the record's text as DayLogWriteOrder writes
// it. A save cut short at any byte leaves the record before. A file of
// the older form (the record's text alone, written whole by an older
// program) is read, and the next save writes the new form over it in
// place, its second slot first: a power cut in that save leaves the older
// text in the first slot, read as it was.

#include "bus/day_log_write_order.h"
#include "platform/two_slot_file.h"

#include <QByteArray>
#include <QString>

#include <optional>

class WriteOrderFile {
public:
    // A slot holds the record at its largest and the slot's two lines
    // before it; the older form, at most the record, fits in the first.
    static constexpr int kSlotBytes = DayLogWriteOrder::kMaxBytes + 1024;
    static constexpr int kMaxBytes = 2 * kSlotBytes;

    explicit WriteOrderFile(const QString &path);

    const QString &path() const { return file_.path(); }
    // The record saved, read once a run (at most kMaxBytes); none where the
    // file is missing (a first start), cannot be read or is too large
    // (logged by the read), or holds no record of either form (damage:
    // logged).
    std::optional<DayLogWriteOrder> load();
    // Saves `record` (DayLogWriteOrder::toBytes, at most kMaxBytes of it)
    // in place; the first save makes the file. False with `error` (an
    // errno) when the save failed: the record before then stands.
    bool save(const QByteArray &record, int *error);

private:
    platform::TwoSlotFile file_;
};
