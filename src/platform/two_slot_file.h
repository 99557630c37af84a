#pragma once
// A small record that lasts where the file system can make no new file
// (its inodes used up, a card that takes writes to its files but refuses
// new ones): its file, once made, is never replaced by another, only
// written over in place, so a save needs neither a new file nor, the file
// being made at its full size, a new block.
//
// The file is made once, whole (replaceFile), at its full size: two slots
// of `slotBytes`, the first holding the record, the second blank. Each
// later save writes the record into the slot that does not hold the
// newest whole one, numbered after it, with a checksum, and syncs the
// file: a power cut during the save leaves the other slot whole, and the
// reader takes the newest whole slot, so it finds the record of the save
// before. Each slot is read on its own, so a block of one that cannot be
// read leaves the other's record; while a slot cannot be read, the other
// takes every save (a power cut during one then leaves no record). Only a
// block its record needs makes a slot unreadable: most of a slot's room
// lies past its record, written once when the file was made and never
// again, the part of the card that ages, and a block there that cannot be
// read has the slot read again as far as its record reaches. A file
// at the name that is not of this form (an older form of the record,
// damage) is written over in place as well, its second slot first, so
// what its head held stays until a save of this form stands whole.
//
// A slot:
//   <form>
//   save <number> <bytes> <checksum>
//   <the record: <bytes> bytes>
// and after it whatever an earlier, longer save or the blank left, never
// read. <number> counts the saves up, from kFirstNumber on, so of two
// whole slots the newer holds the greater: a slot that could not be read
// over any number of saves to the other holds a smaller number than each
// of them when it reads again. (An older program counted its saves round
// 1, 2, 3, 1: while one slot could not be read the other's number came
// back round to it, and the old record won again. Its numbers are read:
// of two slots both so numbered the newer is the one whose number follows
// the other's in that round, and any number from kFirstNumber on is newer
// than each of them.) The count has at most kNumberDigits digits, more
// saves than a card takes; at its top it stays there. <bytes> is a plain
// decimal number (plain_number.h); <checksum> the CRC-32 of the slot from
// its start to the record's end, itself and its line end left out, as
// eight lower-case hexadecimal digits.
//
// A save while a slot cannot be read is numbered two past the newest
// read: the slot that cannot be read may hold the save after it (a block
// most often goes bad under a write), which the start cannot read and so
// reads the one before; its saves then still win once that slot reads
// again. Only where each slot in turn could not be read over saves to the
// other (one at a start, the other at a later one) can the slot that
// reads again hold a greater number than the saves made meanwhile.

#include "platform/small_file.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

class TwoSlotFile {
public:
    // The number of the first save of this program's count; those below
    // are the older round's.
    static constexpr qint64 kFirstNumber = 4;
    static constexpr int kNumberDigits = 18;

    TwoSlotFile(const QString &path, const QByteArray &form, qint64 slotBytes);

    const QString &path() const { return path_; }
    // The file's full size: a read takes at most that.
    qint64 fileBytes() const { return 2 * slotBytes_; }
    // The most bytes a record may hold.
    qint64 recordBytes() const;

    // Reads the file (opened as openBoundedFile opens it: one that cannot
    // be opened is logged; `outcome` tells) slot by slot, at most
    // fileBytes(), `bytes` getting all it holds where all could be read
    // and it is no larger, and returns the record of its newest whole
    // slot; none when it holds none or was not read. A slot that could not
    // be read (logged) holds none; a file larger than its full size is
    // logged, its slots read. A later save goes to the other slot, or,
    // while one could not be read, to the one that could.
    std::optional<QByteArray> read(BoundedRead *outcome, QByteArray *bytes);

    // The text of an older form in `bytes` (all a read() of a file with
    // no whole slot gave) where a first save over it was cut short: the
    // file then runs into its second slot, the older text standing in the
    // first, followed by the zeros of the room up to the second. So the
    // first slot's bytes, their zeros at the end left out.
    QByteArray olderTextIn(const QByteArray &bytes) const;

    // Saves `record` (at most recordBytes()) in place, into the slot that
    // does not hold the newest whole record (the second while none is
    // known), and syncs the file; a file larger than its full size is cut
    // to it first. Where no regular file stands at the name (none, or a
    // link or anything else planted there), the file is made whole
    // instead, at its full size; but a folder, which no file can replace,
    // fails the save at once (EISDIR), nothing written. False with `error`
    // (an errno) when the save failed, the newest whole record then as it
    // was; also when the file was made but its folder could not be synced.
    bool save(const QByteArray &record, int *error);

private:
    // A slot's two lines, as its text begins.
    struct SlotHead {
        qint64 number = 0;
        qint64 recordBytes = 0;
        QByteArray checksum;
        qint64 checksumStart = 0;
        qint64 recordStart = 0;
    };
    // The slot that holds `record` as save `number`, unpadded.
    QByteArray slotText(const QByteArray &record, qint64 number) const;
    // The head `text` begins with, when it is one of a slot whose record
    // fits in it.
    std::optional<SlotHead> headOf(const QByteArray &text) const;
    // The number and record of the slot `text` holds, when it is whole.
    std::optional<std::pair<qint64, QByteArray>> wholeSlot(const QByteArray &text) const;
    // The number and record of slot `slot` of `fd`, read alone (its two
    // lines, then as far as its record ends), when it is whole: for a slot
    // whose room could not be read whole.
    std::optional<std::pair<qint64, QByteArray>> recordPastUnreadable(int fd, int slot) const;
    bool make(const QByteArray &record, int *error);

    QString path_;
    QByteArray form_;
    qint64 slotBytes_;
    // The slot of the newest whole record (-1: none known) and its number;
    // the slot the last read could not read (-1: none).
    int newestSlot_ = -1;
    qint64 newestNumber_ = 0;
    int unreadableSlot_ = -1;
};

} // namespace platform
