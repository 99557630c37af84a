#pragma once
// Where the counts of failed cuts (FailedCuts, day_log_share.h) outlive a
// power-up: DayLog_FailedCuts in the fault folder, the logger's own
// bookkeeping, which no import brings and no export takes.
//
// The record of a failure must last on any file system, also on one that
// can make no new file (its inodes used up, a card that takes writes to
// its files but refuses new ones): the cut that fails there is the one
// whose temporary cannot be made, and a save by a new file and a rename
// would fail with it at every start. So the file is made once, at the
// first save, at its full size, and is then only written over in place,
// in two slots (platform::TwoSlotFile, "day-log failed cuts 2"); it stays
// while no count is kept, holding none. A file of the older form ("day-log
// failed cuts 1", written whole by an older program) is read, and the
// next save writes the new form over it in place (a power cut in it leaves
// the older text readable in the first slot).

#include "bus/day_log_share.h"
#include "platform/two_slot_file.h"

#include <QByteArray>
#include <QString>

#include <optional>

class FailedCutsFile {
public:
    // A slot holds the counts at their most (FailedCuts::kMaxFiles lines),
    // so the file is 96 KiB; the older form was read within as much.
    static constexpr int kSlotBytes = 48 * 1024;
    static constexpr int kMaxBytes = 2 * kSlotBytes;

    explicit FailedCutsFile(const QString &path);

    // The counts saved, read once a run: none kept where the file is
    // missing (a first start), unreadable, or not of either form (damage:
    // logged), so every count starts over, which takes nothing extra.
    FailedCuts load();
    // Saves `counts` when they are not those saved (nothing is written
    // while they stay as they are, none kept or not); the first save makes
    // the file. False with `error` (an errno) when the save failed: a
    // power-up meanwhile starts from the counts last saved.
    bool save(const FailedCuts &counts, int *error);

private:
    platform::TwoSlotFile file_;
    // The counts as the file holds them in the new form; none while it is
    // missing or holds them in no sound new form.
    std::optional<QByteArray> saved_;
};
