// A record rewritten in place in two slots (see two_slot_file.h).

#include "platform/two_slot_file.h"

#include "platform/durable_file.h"
#include "platform/log_areas.h"
#include "platform/plain_number.h"
#include "platform/regular_file.h"

#include <QDebug>
#include <QFile>
#include <QList>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace platform {

namespace {

constexpr char kSaveTag[] = "save";
// The older program's round of save numbers: 1, 2, 3, then 1 again.
constexpr qint64 kOlderRound = TwoSlotFile::kFirstNumber - 1;
constexpr qint64 kTopNumber = 999'999'999'999'999'999;
static_assert(TwoSlotFile::kNumberDigits == 18, "the top number has that many digits");
constexpr int kChecksumDigits = 8;
// What fills the room a record leaves in the file made whole.
constexpr char kBlank = '\n';

QByteArray checksumOf(const QByteArray &bytes)
{
    const quint32 crc = quint32(::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                                        uInt(bytes.size())));
    return QByteArray::number(crc, 16).rightJustified(kChecksumDigits, '0');
}

// Whether the slot numbered `later` was saved after the one numbered
// `earlier`: by the older round where both are of it (the number that
// follows the other's), else the greater.
bool savedAfter(qint64 later, qint64 earlier)
{
    if (later <= kOlderRound && earlier <= kOlderRound)
        return later == earlier % kOlderRound + 1;
    return later > earlier;
}

// The number of the save after the one numbered `newest`.
qint64 numberAfter(qint64 newest) { return std::clamp(newest + 1, TwoSlotFile::kFirstNumber, kTopNumber); }

// Appends to `out` at most `most` bytes read at `offset` of `fd`, fewer at
// the file's end; false, `out` as it was, when a read fails.
bool appendReadAt(int fd, qint64 offset, qint64 most, QByteArray *out)
{
    const qsizetype start = out->size();
    out->resize(start + most);
    qint64 done = 0;
    while (done < most) {
        const ssize_t n = ::pread(fd, out->data() + start + done, size_t(most - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            out->resize(start);
            errno = error;
            return false;
        }
        if (n == 0)
            break;
        done += n;
    }
    out->resize(start + done);
    return true;
}

// Writes all of `bytes` at `offset` of `fd`.
bool writeAllAt(int fd, const QByteArray &bytes, qint64 offset)
{
    return ::lseek(fd, off_t(offset), SEEK_SET) == off_t(offset) && writeAll(fd, bytes);
}

} // namespace

TwoSlotFile::TwoSlotFile(const QString &path, const QByteArray &form, qint64 slotBytes)
    : path_(path)
    , form_(form)
    , slotBytes_(slotBytes)
{
}

qint64 TwoSlotFile::recordBytes() const
{
    // The form's line, then "save <number> <bytes> <checksum>" at its
    // longest.
    const qint64 header = form_.size() + 1 + qstrlen(kSaveTag) + 1 + kNumberDigits + 1
        + QByteArray::number(slotBytes_).size() + 1 + kChecksumDigits + 1;
    return slotBytes_ - header;
}

QByteArray TwoSlotFile::slotText(const QByteArray &record, qint64 number) const
{
    const QByteArray checked =
        form_ + '\n' + kSaveTag + ' ' + QByteArray::number(number) + ' ' + QByteArray::number(record.size()) + ' ';
    return checked + checksumOf(checked + record) + '\n' + record;
}

std::optional<TwoSlotFile::SlotHead> TwoSlotFile::headOf(const QByteArray &text) const
{
    if (!text.startsWith(form_ + '\n'))
        return std::nullopt;
    const qint64 lineStart = form_.size() + 1;
    const qint64 lineEnd = text.indexOf('\n', lineStart);
    if (lineEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(lineStart, lineEnd - lineStart).split(' ');
    if (fields.size() != 4 || fields[0] != kSaveTag)
        return std::nullopt;
    const std::optional<qint64> number = plainNumber(fields[1], kNumberDigits);
    const std::optional<qint64> bytes = plainNumber(fields[2], 18);
    if (!number || *number < 1 || !bytes || *bytes > slotBytes_ - lineEnd - 1)
        return std::nullopt;
    return SlotHead{*number, *bytes, fields[3], lineEnd - fields[3].size(), lineEnd + 1};
}

std::optional<std::pair<qint64, QByteArray>> TwoSlotFile::wholeSlot(const QByteArray &text) const
{
    const std::optional<SlotHead> head = headOf(text);
    if (!head || head->recordBytes > text.size() - head->recordStart)
        return std::nullopt;
    const QByteArray record = text.mid(head->recordStart, head->recordBytes);
    if (head->checksum != checksumOf(text.left(head->checksumStart) + record))
        return std::nullopt;
    return std::make_pair(head->number, record);
}

std::optional<std::pair<qint64, QByteArray>> TwoSlotFile::recordPastUnreadable(int fd, int slot) const
{
    QByteArray text;
    if (!appendReadAt(fd, slot * slotBytes_, slotBytes_ - recordBytes(), &text))
        return std::nullopt;
    const std::optional<SlotHead> head = headOf(text);
    if (!head)
        return std::nullopt;
    text.clear();
    if (!appendReadAt(fd, slot * slotBytes_, head->recordStart + head->recordBytes, &text))
        return std::nullopt;
    return wholeSlot(text);
}

std::optional<QByteArray> TwoSlotFile::read(BoundedRead *outcome, QByteArray *bytes)
{
    newestSlot_ = -1;
    unreadableSlot_ = -1;
    bytes->clear();
    // A file grown past its full size (by other hands) still has its slots
    // at their places: they are read, so the next save goes to the slot
    // that does not hold its newest record; the save cuts it back.
    QFile file;
    qint64 size = 0;
    *outcome = openBoundedFile(path_, std::numeric_limits<qint64>::max(), &file, &size);
    if (*outcome != BoundedRead::Read)
        return std::nullopt;
    if (size > fileBytes())
        qCWarning(logarea::files).noquote() << "Damaged file (larger than" << fileBytes() << "bytes):" << path_
                                            << "its slots read";
    // Each slot is read on its own: a block of one that cannot be read (a
    // sector gone bad) leaves the record of the other.
    bytes->reserve(fileBytes());
    std::optional<std::pair<qint64, QByteArray>> whole[2];
    int unreadable = 0;
    bool unreadableRoom = false;
    for (int slot = 0; slot < 2; ++slot) {
        const qsizetype from = bytes->size();
        if (appendReadAt(file.handle(), slot * slotBytes_, slotBytes_, bytes)) {
            whole[slot] = wholeSlot(QByteArray::fromRawData(bytes->constData() + from, bytes->size() - from));
            continue;
        }
        const int error = errno;
        // A block of the slot's room past its record (the blank after it,
        // which no save writes again, so the part of the card that ages)
        // takes nothing from the record.
        if ((whole[slot] = recordPastUnreadable(file.handle(), slot))) {
            qCWarning(logarea::files).noquote() << "Cannot read" << path_ << "past the record from byte"
                                                << slot * slotBytes_ << std::strerror(error);
            unreadableRoom = true;
            continue;
        }
        qCWarning(logarea::files).noquote() << "Cannot read" << path_ << "from byte" << slot * slotBytes_
                                            << std::strerror(error);
        unreadableSlot_ = slot;
        ++unreadable;
    }
    if (unreadable == 2) {
        unreadableSlot_ = -1;
        *outcome = BoundedRead::Unreadable;
        return std::nullopt;
    }
    if (unreadable != 0 || unreadableRoom || size > fileBytes())
        bytes->clear();
    // Of two whole slots the second is the newer only when it was saved
    // after the first (equal numbers, which no save writes: the first).
    int newest = -1;
    if (whole[1] && (!whole[0] || savedAfter(whole[1]->first, whole[0]->first)))
        newest = 1;
    else if (whole[0])
        newest = 0;
    if (newest < 0)
        return std::nullopt;
    newestSlot_ = newest;
    newestNumber_ = whole[newest]->first;
    return whole[newest]->second;
}

QByteArray TwoSlotFile::olderTextIn(const QByteArray &bytes) const
{
    QByteArray head = bytes.left(slotBytes_);
    while (head.endsWith('\0'))
        head.chop(1);
    return head;
}

bool TwoSlotFile::make(const QByteArray &record, int *error)
{
    QByteArray whole = slotText(record, kFirstNumber);
    whole.append(fileBytes() - whole.size(), kBlank);
    const bool replaced = replaceFileQuietly(path_, whole, error);
    if (replaced) {
        newestSlot_ = 0;
        newestNumber_ = kFirstNumber;
    }
    return replaced && *error == 0;
}

bool TwoSlotFile::save(const QByteArray &record, int *error)
{
    *error = 0;
    if (record.size() > recordBytes()) {
        *error = EFBIG;
        return false;
    }
    int fd = -1;
    struct stat status {};
    const char *what = nullptr;
    switch (openRegularDescriptor(path_, O_WRONLY, &fd, &status, &what)) {
    case OpenedFile::Opened:
        break;
    case OpenedFile::Refused:
        // No file can be put in a folder's place: making one would write it
        // whole only to throw it away, at every save.
        if (qstrcmp(what, "a folder") == 0) {
            *error = EISDIR;
            return false;
        }
        return make(record, error);
    case OpenedFile::Missing:
        return make(record, error);
    case OpenedFile::Failed:
        *error = errno;
        return false;
    }
    int slot = newestSlot_ == 1 ? 0 : 1;
    // A slot that cannot be read holds no record the next read finds:
    // while one cannot, the other takes every save.
    if (slot == unreadableSlot_)
        slot = 1 - slot;
    // A slot that could not be read was most likely written last (a block
    // goes bad under a write), one save after the newest read: the save
    // is numbered past it, so it wins once that slot reads again.
    qint64 number = newestSlot_ < 0 ? kFirstNumber : numberAfter(newestNumber_);
    if (unreadableSlot_ >= 0)
        number = numberAfter(number);
    bool done = (status.st_size <= fileBytes() || ::ftruncate(fd, off_t(fileBytes())) == 0)
        && writeAllAt(fd, slotText(record, number), slot * slotBytes_) && syncDescriptor(fd);
    int failure = done ? 0 : errno;
    if (::close(fd) != 0 && done) {
        done = false;
        failure = errno;
    }
    if (!done) {
        *error = failure;
        return false;
    }
    newestSlot_ = slot;
    newestNumber_ = number;
    return true;
}

} // namespace platform
