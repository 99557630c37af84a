// The DDS record store: two files of up to 2000 records of 1000 bytes each,
// filled in turn; DDS_FileNo names the one being filled and DDSref_temp.xml
// keeps the counters. Every operation runs under the store's lock, so the
// recorder thread, the GUI thread and the loader never see a half-done
// rotation or deletion.

#include "bus/shared_state.h"
#include "bus/shared_tables.h"
#include "platform/bounded_log.h"
#include "platform/guarded.h"
#include "platform/log_areas.h"
#include "platform/regular_file.h"
#include "platform/small_file.h"
#include "platform/xml_reading.h"
#include "recorder/dds_record.h"
#include "recorder/dds_store.h"
#include "recorder/file_thread.h"
#include "recorder/recorder_io.h"
#include "recorder/recorder_state.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <utility>

using namespace recorderio;

namespace {

QString currentPath() { return DDS_Fault_DIR(); }

// What the start-up's read of the bookkeeping found of its count of new
// records, for the check that follows it. The program replaces that
// document whole, so only damaged storage or a removed file loses the
// count; the records held then all count as new, so none stays out of an
// export of new ones. Under the store's lock.
enum class NewCountRead { NotRead, Read, Missing };
NewCountRead newCountRead = NewCountRead::NotRead;

// Opens a DDS file as every file of the unit is opened: never through a
// link, never waiting on a pipe or a device planted at its name, and only a
// regular file (refusals are logged by platform/regular_file.h, at a pace:
// every record, going fault and load meets them). `create`: a missing file
// is made, for the writers.
platform::OpenedFile openDdsFile(QFile &file, const QString &path, QIODevice::OpenMode mode, bool create)
{
    return platform::openRegularFile(file, path, mode, create);
}

bool openedDdsFile(QFile &file, const QString &path, QIODevice::OpenMode mode, bool create)
{
    return openDdsFile(file, path, mode, create) == platform::OpenedFile::Opened;
}

// The write group open on this thread (file_thread::WriteGroup).
struct Group {
    int depth = 0;
    QSet<QString> unsynced;
};
thread_local Group group;

// The counters as the bookkeeping on the disk holds them, once a write of
// it succeeded (guarded by the store's lock). Forgotten as the first write
// group opens (no other is open on any thread), so a drain never trusts a
// file something else may have touched since; while groups are open every
// write of the bookkeeping goes through here. A group opening on another
// thread meanwhile forgets nothing: the open one's end still finds the
// bookkeeping it wrote ahead and writes it as the counters stand.
struct BookkeepingOnDisk {
    bool known = false;
    std::array<int, 3> counts{};
    int openGroups = 0; // outermost write groups open, on all threads
};
BookkeepingOnDisk &onDiskLocked()
{
    static BookkeepingOnDisk disk;
    return disk;
}

// Whether reference number `ref` was given after `other`. The numbers go on
// past the largest int to the smallest; the store holds far fewer records
// than half of them, so the difference tells across the wrap.
bool refAfter(int ref, int other) { return qint32(quint32(ref) - quint32(other)) > 0; }

// Whether the bookkeeping on the disk counts at least what the counters
// count now: every record written since is counted there already.
bool countedOnDiskLocked()
{
    const BookkeepingOnDisk &disk = onDiskLocked();
    if (!disk.known)
        return false;
    for (int i = 0; i < int(dds_info.size()); ++i) {
        // The reference number goes on past the wrap; the counts do not.
        const bool ahead = i == DdsInfo::RefNumber ? refAfter(dds_info[i].load(), disk.counts[i])
                                                   : dds_info[i].load() > disk.counts[i];
        if (ahead)
            return false;
    }
    return true;
}

// The DDS file the last record could not be written to (empty once a
// record was written); guarded by the store's lock.
QString &writeFaultLocked()
{
    static QString path;
    return path;
}

// The store's deletions since start (guarded by the store's lock): the
// numbering starts again after one, so a reference number taken before it
// says nothing of the records written after it.
quint64 &deletionsLocked()
{
    static quint64 deletions = 0;
    return deletions;
}


// A record not written: a report, paced by the log (a folder at the file's
// name fails every record).
void reportWriteFailureLocked(const QString &path)
{
    writeFaultLocked() = path;
    platform::report(logarea::recorder, QtDebugMsg,
                     QStringLiteral("Unable to open DDS Fault file ") + path + QStringLiteral(": record not written"));
}

// Whole records of one DDS file; a missing file counts 0, and so does
// anything at its name that is no regular file (a folder holds no record,
// whatever size it reports).
int recordsIn(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        qCDebug(logarea::recorder).noquote() << "File Not Found" << path;
        return 0;
    }
    if (!S_ISREG(st.st_mode)) {
        qCWarning(logarea::recorder).noquote() << "No DDS file but something else at" << path << "- no records counted";
        return 0;
    }
    return int(st.st_size / Max_DDS_Char);
}

int checkFileSizeLocked(int which)
{
    switch (which) {
    case 1: return recordsIn(DDS_File_Path(1));
    case 2: return recordsIn(DDS_File_Path(2));
    case 3: return recordsIn(DDS_File_Path(1)) + recordsIn(DDS_File_Path(2));
    default: return 0;
    }
}

void writeFileNoLocked(int number)
{
    bool openFailed = false;
    if (!replaceFile(DDS_FileNo_DIR(), QByteArray::number(number) + '\n', &openFailed) && openFailed)
        qCDebug(logarea::recorder).noquote() << "Unable to open Write DDS File" << DDS_FileNo_DIR();
}

// Empties one DDS file (created when missing).
bool emptyFileLocked(const QString &path)
{
    QFile file;
    if (!openedDdsFile(file, path, QIODevice::ReadWrite, true)) {
        qCDebug(logarea::recorder).noquote() << "Unable to open DDS Fault file" << path;
        return false;
    }
    return truncateSynced(file, 0);
}

QByteArray infoDocument(const std::array<int, 3> &counts)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("DDS_REFERENCE"));
    xml.writeStartElement(QStringLiteral("RTN"));
    xml.writeTextElement(QStringLiteral("RefNumber"), QString::number(counts[DdsInfo::RefNumber]));
    xml.writeTextElement(QStringLiteral("TotalDDS"), QString::number(counts[DdsInfo::TotalDDS]));
    xml.writeTextElement(QStringLiteral("NewDDS"), QString::number(counts[DdsInfo::NewDDS]));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

// Writes the bookkeeping: the counters, each `ahead` more (records that
// may still follow in the write group, counted before they are written).
bool infoWriteLocked(int ahead = 0)
{
    std::array<int, 3> counts{};
    for (int i = 0; i < int(counts.size()); ++i)
        counts[i] = int(std::min<qint64>(qint64(dds_info[i].load()) + std::max(0, ahead),
                                         std::numeric_limits<int>::max()));
    // The reference number ahead wraps as the numbering does, so that a
    // start after a cut in the group never gives a number twice.
    counts[DdsInfo::RefNumber] = int(quint32(dds_info[DdsInfo::RefNumber].load()) + quint32(std::max(0, ahead)));
    BookkeepingOnDisk &disk = onDiskLocked();
    if (replaceFile(DDS_Reference_Dir(), infoDocument(counts))) {
        disk.known = true;
        disk.counts = counts;
        return true;
    }
    disk.known = false;
    // A full disk fails it for every record: at a pace (store's lock).
    platform::report(logarea::recorder, QtWarningMsg, QStringLiteral("DDS bookkeeping not written: ") + DDS_Reference_Dir());
    return false;
}

// Rotation: the older file is emptied first and only then named current in
// DDS_FileNo, so a power cut between the two steps leaves the full file
// current (it takes one more record and rotates again) instead of a current
// file that still holds the older records and would be emptied next.
// The new records are the newest ones: those the emptied file held are gone,
// every one the full file keeps stays new, so NewDDS is at most the records
// held (lowering it by a file's records would leave records that were never
// exported out of every later export of new ones).
void switchLocked()
{
    const int number = DDS_File_No.load();
    if (number != 1 && number != 2)
        return;
    const int next = number == 1 ? 2 : 1;
    if (group.unsynced.remove(currentPath()))
        syncPath(currentPath()); // the full file is on the disk before it turns older
    emptyFileLocked(DDS_File_Path(next));
    writeFileNoLocked(next);
    DDS_File_No = next;
    dds_info[DdsInfo::TotalDDS] = checkFileSizeLocked(3);
    dds_info[DdsInfo::NewDDS] = std::min(dds_info[DdsInfo::NewDDS].load(), dds_info[DdsInfo::TotalDDS].load());
}

// The reference number of the last whole record of a DDS file; none when
// the file holds none or its last record is damaged (every int is a number
// the recorder may have given, the negative ones past the wrap too).
std::optional<int> lastRefNumberLocked(int number)
{
    QFile file;
    if (!openedDdsFile(file, DDS_File_Path(number), QIODevice::ReadOnly, false))
        return std::nullopt;
    const qint64 n = file.size() / Max_DDS_Char;
    if (n == 0 || !file.seek((n - 1) * Max_DDS_Char))
        return std::nullopt;
    DDS_All_Variable v;
    if (!ddsrecord::parse(file.read(Max_DDS_Char), &v))
        return std::nullopt;
    bool ok = false;
    const int ref = v.RefNumber.toInt(&ok);
    return ok ? std::optional<int>(ref) : std::nullopt;
}

// Whether the newest record of file `a` was numbered after that of file
// `b`, across the wrap; a file without a readable newest record is never
// the newer one.
bool newestAfterLocked(int a, int b)
{
    const std::optional<int> refA = lastRefNumberLocked(a);
    if (!refA)
        return false;
    const std::optional<int> refB = lastRefNumberLocked(b);
    return !refB || refAfter(*refA, *refB);
}

// True when file `other` holds records and its newest is newer than the
// newest of file `named`, which is full: taking `named` as current would
// empty `other` at the next rotation.
bool holdsNewerRecordsLocked(int other, int named)
{
    if (recordsIn(DDS_File_Path(named)) < Max_DDS_NO || recordsIn(DDS_File_Path(other)) == 0)
        return false;
    return newestAfterLocked(other, named);
}

// The file being filled, judged from the two files: the one that is not
// full; of two partial (or two full) files, the one holding the newest
// record; file 1 when both are empty.
int currentFromFilesLocked()
{
    const int n1 = recordsIn(DDS_File_Path(1));
    const int n2 = recordsIn(DDS_File_Path(2));
    const bool full1 = n1 >= Max_DDS_NO;
    const bool full2 = n2 >= Max_DDS_NO;
    if (full1 != full2)
        return full1 ? 2 : 1;
    if (n1 == 0 || n2 == 0)
        return n1 == 0 && n2 > 0 ? 2 : 1;
    return newestAfterLocked(2, 1) ? 2 : 1;
}

void checkFileDirLocked(qint64 size)
{
    if (size / Max_DDS_Char >= Max_DDS_NO)
        switchLocked();
}

// Queues a row for the diagnosis list. Called under the store's lock, which
// also guards the drop reports: a list that is not read while the vehicle
// sends faults drops a row a record, so each drop is a report, paced by
// the log.
void pushRow(const DDS_Table_Update &row)
{
    if (!dds_table_update.push(row))
        platform::report(logarea::recorder, QtWarningMsg, QStringLiteral("Diagnosis row ring full: a row dropped"));
}

// An open DDS file read as the store reads it (readWithinBound).
struct BoundedRecords {
    QByteArray bytes;       // the records read (and a torn tail of a file within the bound)
    qint64 firstRecord = 0; // the place in the file of the first record read
    qint64 records = 0;     // whole records in the file
    bool failed = false;    // a read error
};

// A file larger than the store writes was read: a report, paced by the
// log (every going fault and every load reads the files).
void reportOversizedLocked(const QString &path, qint64 records, qint64 kept)
{
    platform::report(logarea::recorder, QtWarningMsg,
                     path + QStringLiteral(" holds %1 records, larger than the store writes: only its newest %2 are read")
                                .arg(records)
                                .arg(kept));
}

// Reads the open DDS file `file` (at `path`) up to the largest file the store writes
// (ddsstore::kMaxFileBytes): a larger one (imported, damaged) is read as
// its newest whole records within that bound, so no going fault, load or
// transfer holds a file of any size in memory.
BoundedRecords readWithinBound(QFile &file, const QString &path)
{
    BoundedRecords out;
    const qint64 size = file.size();
    out.records = size / Max_DDS_Char;
    qint64 from = 0;
    if (size > ddsstore::kMaxFileBytes) {
        const qint64 kept = ddsstore::kMaxFileBytes / Max_DDS_Char;
        out.firstRecord = out.records - kept;
        from = out.firstRecord * Max_DDS_Char;
        reportOversizedLocked(path, out.records, kept);
    }
    if (!file.seek(from)) {
        out.failed = true;
        return out;
    }
    out.bytes = file.read(ddsstore::kMaxFileBytes);
    out.failed = file.error() != QFileDevice::NoError;
    return out;
}

// The leading parts of a record line, split on "^", at most `count` of them.
// Returns fewer when the line has fewer.
QList<QByteArray> leadingParts(const QByteArray &data, qint64 start, qint64 end, int count)
{
    QList<QByteArray> parts;
    qint64 from = start;
    while (parts.size() < count) {
        qint64 caret = data.indexOf('^', from);
        if (caret < 0 || caret >= end) {
            parts.append(data.mid(from, end - from));
            break;
        }
        parts.append(data.mid(from, caret - from));
        from = caret + 1;
    }
    return parts;
}

// How the record holds a text given by a caller, so that a comparison sees
// the same characters the writer stored.
QString asStored(const QString &text) { return ddsrecord::decode(ddsrecord::encode(ddsrecord::sanitize(text))); }

// Takes RefNumber from the last record of the current file; keeps the
// document's number when that file holds none or its records are broken.
void refNumberFromCurrentLocked()
{
    QFile file;
    const QString path = currentPath();
    if (!openedDdsFile(file, path, QIODevice::ReadOnly, false)) {
        qCDebug(logarea::recorder).noquote() << "File Not Found" << path;
        return;
    }
    const qint64 n = file.size() / Max_DDS_Char;
    if (n == 0)
        return; // all records are in the older file: keep the document's number
    if (!file.seek(Max_DDS_Char * (n - 1)))
        return;
    // The last record; should it be broken, the lines after it are tried.
    QByteArray buffer;
    while (!file.atEnd()) {
        buffer += file.readLine();
        if (buffer.size() < Max_DDS_Char - 10)
            continue;
        DDS_All_Variable last;
        const bool whole = ddsrecord::parse(buffer, &last);
        buffer.clear();
        if (whole) {
            bool ok = false;
            const int ref = last.RefNumber.toInt(&ok);
            if (ok)
                dds_info[DdsInfo::RefNumber] = ref;
            return;
        }
    }
}

} // namespace

void file_thread::Read_DDS_File()
{
    guarded("Exception", [] {
        QMutexLocker lock(&storeMutex());
        QByteArray content;
        const platform::SmallFile state = platform::readSmallFile(DDS_FileNo_DIR(), &content);
        if (state != platform::SmallFile::Read)
            qCDebug(logarea::recorder).noquote() << "Unable to open Read DDS Fault file" << DDS_FileNo_DIR();
        const QByteArray line = platform::firstLine(content).trimmed();
        bool ok = false;
        const int number = line.toInt(&ok);
        const bool named = ok && (number == 1 || number == 2);
        if (named && !holdsNewerRecordsLocked(number == 1 ? 2 : 1, number)) {
            DDS_File_No = number;
            return;
        }
        // Unreadable, damaged, or naming a full file while the other holds
        // newer records: the files themselves tell which one is being
        // filled, so the next rotation never empties the newest records.
        const int judged = currentFromFilesLocked();
        DDS_File_No = judged;
        if (state == platform::SmallFile::Missing && checkFileSizeLocked(3) == 0)
            return; // a new unit: the first rotation writes the file
        if (state == platform::SmallFile::Read && !line.isEmpty())
            qCWarning(logarea::recorder).noquote() << "DDS_FileNo holds" << line.left(32) << "- taking file" << judged;
        else if (state != platform::SmallFile::Missing || checkFileSizeLocked(3) > 0)
            qCWarning(logarea::recorder).noquote() << "DDS_FileNo cannot be read - taking file" << judged;
        writeFileNoLocked(judged);
    });
}

void file_thread::DDS_File_Check()
{
    guarded("Exception", [] {
        QMutexLocker lock(&storeMutex());
        QFile file;
        if (!openedDdsFile(file, currentPath(), QIODevice::ReadWrite, true)) {
            reportWriteFailureLocked(currentPath());
            return;
        }
        const qint64 size = file.size();
        if (size % Max_DDS_Char != 0) {
            qCDebug(logarea::recorder) << "ALL is not ok" << size;
            truncateSynced(file, size - size % Max_DDS_Char);
        } else {
            qCDebug(logarea::recorder) << "ALL is ok";
        }
    });
}

void file_thread::DDS_INFO_Read()
{
    guarded("Exception", [] {
        QMutexLocker lock(&storeMutex());
        QByteArray content;
        newCountRead = NewCountRead::Missing;
        if (platform::readSmallFile(DDS_Reference_Dir(), &content) != platform::SmallFile::Read) {
            qCDebug(logarea::recorder).noquote() << "unable to open xml file" << DDS_Reference_Dir();
            return;
        }
        // Reads up to the first error: what follows a broken spot, or stray
        // bytes after the root's end, do not disturb what was read before.
        platform::XmlReader reader(content);
        QXmlStreamReader &xml = reader.xml();
        // A read the program's stop cuts keeps none of its values.
        const std::array<int, 3> before{dds_info[0].load(), dds_info[1].load(), dds_info[2].load()};
        int depth = 0;
        bool inRtn = false;
        while (!xml.atEnd()) {
            const auto token = platform::readNextBounded(xml, depth);
            if (token == QXmlStreamReader::StartElement) {
                if (depth == 2) {
                    inRtn = xml.name() == u"RTN";
                } else if (depth == 3 && inRtn) {
                    const QString name = xml.name().toString();
                    const QString text = platform::elementText(xml);
                    --depth;
                    if (xml.hasError())
                        break;
                    bool isNumber = false;
                    const int value = text.trimmed().toInt(&isNumber);
                    if (name == u"RefNumber") {
                        dds_info[DdsInfo::RefNumber] = value;
                    } else if (name == u"TotalDDS") {
                        dds_info[DdsInfo::TotalDDS] = value;
                    } else if (name == u"NewDDS") {
                        dds_info[DdsInfo::NewDDS] = value;
                        // The program never writes a count below none.
                        newCountRead = isNumber && value >= 0 ? NewCountRead::Read : NewCountRead::Missing;
                    }
                }
            }
        }
        if (platform::cutByStop(xml)) {
            for (size_t i = 0; i < before.size(); ++i)
                dds_info[i] = before[i];
            newCountRead = NewCountRead::NotRead;
            return;
        }
        // The check that follows at start-up takes the counters from the
        // DDS files themselves.
        if (xml.hasError())
            platform::logDamagedFile(logarea::recorder, QStringLiteral("DDS reference %1 is damaged (%2): the values "
                                                                         "read before the damage are kept")
                                                              .arg(DDS_Reference_Dir(), xml.errorString()));
    });
}

void file_thread::DDS_INFO_Check()
{
    guarded("Exception", [] {
        QMutexLocker lock(&storeMutex());
        const int total = checkFileSizeLocked(3);
        dds_info[DdsInfo::TotalDDS] = total;
        // The document's count of new records, within what the files hold:
        // never above them, and never below none (a negative count would
        // keep the next records out of an export of new ones).
        dds_info[DdsInfo::NewDDS] = std::clamp(dds_info[DdsInfo::NewDDS].load(), 0, total);
        // A count lost with the document, or one the program never writes
        // (below none): every record held is new.
        if (std::exchange(newCountRead, NewCountRead::NotRead) == NewCountRead::Missing && total > 0) {
            dds_info[DdsInfo::NewDDS] = total;
            qCWarning(logarea::recorder).noquote()
                << QStringLiteral("DDS reference %1 holds no count of new records: all %2 records held count as new")
                       .arg(DDS_Reference_Dir(), QString::number(total));
        }
        if (total == 0) {
            dds_info[DdsInfo::RefNumber] = 0;
            dds_info[DdsInfo::NewDDS] = 0;
            return;
        }
        refNumberFromCurrentLocked();
        // Numbering never goes back below the older file's newest record
        // (the bookkeeping lost just after a rotation): start-up tells the
        // newer of two full files by their last numbers.
        // The numbers go on past the largest int: compared across the wrap.
        const std::optional<int> olderNewest = lastRefNumberLocked(DDS_File_No.load() == 2 ? 1 : 2);
        if (olderNewest && refAfter(*olderNewest, dds_info[DdsInfo::RefNumber].load()))
            dds_info[DdsInfo::RefNumber] = *olderNewest;
    });
}

void file_thread::DDS_INFO_Write()
{
    guarded("Exception", [] {
        QMutexLocker lock(&storeMutex());
        infoWriteLocked();
    });
}

file_thread::WriteGroup::WriteGroup()
{
    if (group.depth++ > 0)
        return;
    QMutexLocker lock(&storeMutex());
    BookkeepingOnDisk &disk = onDiskLocked();
    if (disk.openGroups++ == 0)
        disk.known = false;
}

file_thread::WriteGroup::~WriteGroup()
{
    if (--group.depth > 0)
        return;
    // One hold of the lock: a group opening on another thread waits for
    // this end's write rather than making it forget the bookkeeping first.
    QMutexLocker lock(&storeMutex());
    guarded("Exception", [] {
        for (const QString &path : std::as_const(group.unsynced))
            syncPath(path);
        group.unsynced.clear();
        // The records are on the disk: the bookkeeping, written ahead for
        // records that did not come, now counts what the files hold.
        const BookkeepingOnDisk &disk = onDiskLocked();
        bool exact = true;
        for (int i = 0; i < int(dds_info.size()); ++i)
            exact = exact && disk.counts[i] == dds_info[i].load();
        if (disk.known && !exact)
            infoWriteLocked();
    });
    --onDiskLocked().openGroups;
}

namespace {

// Appends `record` to the current file (rotating when it is full) and
// queues its diagnosis row; false when the record was not appended.
bool appendRecordLocked(const DDS_All_Variable &record)
{
    const QString path = currentPath();
    QFile file;
    if (!openedDdsFile(file, path, QIODevice::ReadWrite, true)) {
        reportWriteFailureLocked(path);
        return false;
    }
    const QByteArray bytes = ddsrecord::build(record);
    qint64 size = 0;
    if (!appendSynced(file, bytes, &size, group.depth == 0)) {
        reportWriteFailureLocked(path);
        return false;
    }
    writeFaultLocked().clear();
    if (group.depth > 0)
        group.unsynced.insert(path);
    file.close();
    checkFileDirLocked(size);

    // The row shows the record as stored (texts made safe and cut).
    DDS_All_Variable stored;
    DDS_Table_Update row;
    row.state = 1;
    row.row = ddsstore::rowOf(ddsrecord::parse(bytes, &stored) ? stored : record);
    pushRow(row);
    return true;
}

} // namespace

void file_thread::DDS_Data_Write(const DDS_All_Variable &record)
{
    guarded("Exception", [&record] {
        QMutexLocker lock(&storeMutex());
        appendRecordLocked(record);
    });
}

void file_thread::DDS_Record_Write(const DDS_All_Variable &record, int recordsToFollow)
{
    guarded("Exception", [&record, recordsToFollow] {
        QMutexLocker lock(&storeMutex());
        for (auto &counter : dds_info)
            ++counter;
        DDS_All_Variable numbered = record;
        numbered.RefNumber = QString::number(dds_info[DdsInfo::RefNumber].load());
        // The bookkeeping first: after a power cut it never counts fewer
        // records than the files hold. In a write group it counts the
        // records that may follow too, and is not written again while it
        // counts this one: a drain of many records costs two writes of it,
        // not one a record.
        if (group.depth == 0)
            infoWriteLocked();
        else if (!countedOnDiskLocked())
            infoWriteLocked(recordsToFollow);
        if (appendRecordLocked(numbered))
            return;
        // Not in the files: not counted either (its reference number stays
        // used, so no two records ever share one). A group's end writes the
        // bookkeeping as the counters stand.
        --dds_info[DdsInfo::TotalDDS];
        --dds_info[DdsInfo::NewDDS];
        if (group.depth == 0)
            infoWriteLocked();
    });
}

void file_thread::DDS_Data_Update(const DdsGoingFault &going)
{
    platform::guarded("Exception DDS_Data_Update", [&] {
        QMutexLocker lock(&storeMutex());
        const QString path = currentPath();
        QFile file;
        if (!openedDdsFile(file, path, QIODevice::ReadWrite, false)) {
            // Every going fault meets it while the file is missing: a
            // report, paced by the log.
            platform::report(logarea::recorder, QtDebugMsg, QStringLiteral("Unable to open DDS Fault file ") + path);
            return;
        }
        const BoundedRecords read = readWithinBound(file, path);
        const QByteArray &data = read.bytes;
        const qint64 base = read.firstRecord * Max_DDS_Char; // where `data` starts in the file
        const QByteArray wantFault = ddsrecord::encode(asStored(going.fault));
        const QByteArray wantProcessor = ddsrecord::encode(asStored(going.processor));
        const QByteArray wantDisturbance = ddsrecord::encode(asStored(going.disturbance));
        const qint64 n = data.size() / Max_DDS_Char;
        for (qint64 i = n - 1; i >= 0; --i) {
            const qint64 start = i * Max_DDS_Char;
            qint64 end = data.indexOf('\n', start);
            if (end < 0)
                end = data.size();
            const QList<QByteArray> parts = leadingParts(data, start, end, 9);
            if (parts.size() < 9 || parts.at(0) != "$")
                continue;
            if (parts.at(5) != wantFault || parts.at(4) != wantDisturbance || parts.at(6) != wantProcessor)
                continue;

            // Both placeholders are written at their full width, so a second
            // patch of the same record leaves no digits of the first behind.
            const QByteArray timeOff = ddsrecord::timeOffBytes(going.timeOff);
            const QByteArray ticksOff = ddsrecord::ticksOffBytes(going.ticksOff);
            if (!file.seek(base + start + kTimeOffOffset) || file.write(timeOff) != timeOff.size()
                || !file.seek(base + start + kTicksOffOffset) || file.write(ticksOff) != ticksOff.size()) {
                qCWarning(logarea::recorder).noquote() << "Cannot patch record" << read.firstRecord + i << "of" << path
                                                       << file.errorString();
                return;
            }
            if (group.depth > 0) {
                if (!file.flush())
                    return;
                group.unsynced.insert(path);
            } else if (!syncFile(file)) {
                return;
            }

            DDS_Table_Update row;
            row.state = 2;
            row.row.timeOff = ddsrecord::decode(timeOff);
            // The texts as the record holds them, as the list shows them.
            row.row.processorName = ddsrecord::decode(parts.at(6));
            row.row.disturbance = ddsrecord::decode(parts.at(4));
            row.row.fault = ddsrecord::padFault(ddsrecord::decode(parts.at(5)));
            pushRow(row);
            return;
        }
    });
}

void file_thread::Check_File_Dir(qint64 size)
{
    guarded("Exception", [size] {
        QMutexLocker lock(&storeMutex());
        checkFileDirLocked(size);
    });
}

void file_thread::Switch_DDS_File()
{
    guarded("Exception", [] {
        QMutexLocker lock(&storeMutex());
        switchLocked();
    });
}

int file_thread::Check_File_Size(int which)
{
    int result = 0;
    guarded("Exception", [&] {
        QMutexLocker lock(&storeMutex());
        result = checkFileSizeLocked(which);
    });
    return result;
}

void file_thread::Set_DDS_File(int number)
{
    guarded("Exception Set DDS", [number] {
        if (number == 1 || number == 2)
            DDS_File_No = number;
    });
}

void file_thread::Write_DDS_File(int number)
{
    guarded("Exception", [number] {
        QMutexLocker lock(&storeMutex());
        writeFileNoLocked(number);
    });
}

void file_thread::DDS_File_Reset()
{
    guarded("Exception DDS Reset", [] {
        QMutexLocker lock(&storeMutex());
        emptyFileLocked(currentPath());
    });
}

void file_thread::Delete_DDS_File(int number)
{
    guarded("Exception", [number] {
        if (number != 1 && number != 2)
            return;
        QMutexLocker lock(&storeMutex());
        emptyFileLocked(DDS_File_Path(number));
    });
}

bool file_thread::DDS_Delete_All()
{
    bool ok = false;
    guarded("Exception", [&ok] {
        QMutexLocker lock(&storeMutex());
        ++deletionsLocked();
        for (auto &counter : dds_info)
            counter = 0;
        const bool info = infoWriteLocked();
        const bool first = emptyFileLocked(DDS_File_Path(1));
        const bool second = emptyFileLocked(DDS_File_Path(2));
        ok = info && first && second;
    });
    return ok;
}

namespace ddsstore {
namespace {

// DDS file 1 or 2 as the store reads it; `present` tells whether it exists.
BoundedRecords recordsOfLocked(int number, bool *present = nullptr)
{
    const QString path = DDS_File_Path(number);
    QFile file;
    const platform::OpenedFile opened = openDdsFile(file, path, QIODevice::ReadOnly, false);
    // Anything at the name is present: what is no regular file there (a
    // link, a pipe, a folder) is a file that cannot be read, not a missing one.
    if (present)
        *present = opened != platform::OpenedFile::Missing;
    if (opened != platform::OpenedFile::Opened) {
        qCDebug(logarea::recorder).noquote() << "File Not Found" << path;
        BoundedRecords none;
        none.failed = opened != platform::OpenedFile::Missing;
        return none;
    }
    return readWithinBound(file, path);
}

QByteArray bytesOfLocked(int number) { return recordsOfLocked(number).bytes; }

// Parses the whole records of `bytes` in order and hands each to `take`
// until it returns false; returns false when it did. `place`, when given,
// counts the records from its value on and holds the taken one's place
// while `take` runs.
bool parseEach(const QByteArray &bytes, const std::function<bool(const DDS_All_Variable &)> &take, int &bad,
               int *place = nullptr)
{
    const qsizetype whole = bytes.size() / Max_DDS_Char;
    const int first = place ? *place : 0;
    for (qsizetype i = 0; i < whole; ++i) {
        if (place)
            *place = first + int(i);
        DDS_All_Variable v;
        if (!ddsrecord::parse(QByteArray::fromRawData(bytes.constData() + i * Max_DDS_Char, Max_DDS_Char), &v))
            ++bad;
        else if (!take(v))
            return false;
    }
    return true;
}

// The reference number of the stored record at `record` (its field 20),
// found by its separators without decoding the record: false when the
// bytes do not start as a record or the number is none.
bool storedRefNumber(const char *record, qsizetype size, int *ref)
{
    constexpr int kRefNumberField = 20;
    if (size < 2 || record[0] != '$' || record[1] != '^')
        return false;
    qsizetype from = 2; // field 1
    for (int field = 1; field < kRefNumberField; ++field) {
        const void *caret = std::memchr(record + from, '^', size_t(size - from));
        if (!caret)
            return false;
        from = static_cast<const char *>(caret) - record + 1;
    }
    const void *caret = std::memchr(record + from, '^', size_t(size - from));
    if (!caret)
        return false;
    const qsizetype to = static_cast<const char *>(caret) - record;
    bool ok = false;
    *ref = QByteArray::fromRawData(record + from, to - from).toInt(&ok);
    return ok;
}

// The whole records the store holds after the newest one numbered `ref` or
// before it, found from the newest record back: the files only grow at
// their end and rotate whole, so every record after it in the files' order
// was written after it. A record whose number cannot be read there counts
// as after it, and so does every record when none numbered up to `ref` is
// held (rotated out, or in the part of an oversized file not read): an
// export never leaves out a record not exported, at worst it repeats one.
// Reads at most the records the store writes, from the end in pieces of
// 64 records: usually one piece. None when a file stands at its name but
// cannot be opened (a link, a pipe, a failing disk): the records it holds
// are not known, so none of them may be taken for exported.
std::optional<int> recordsAfterLocked(int ref)
{
    constexpr qint64 kPieceRecords = 64;
    const int current = DDS_File_No.load() == 2 ? 2 : 1;
    int after = 0;
    for (const int number : {current, current == 1 ? 2 : 1}) {
        QFile file;
        const platform::OpenedFile opened =
            openDdsFile(file, DDS_File_Path(number), QIODevice::ReadOnly | QIODevice::Unbuffered, false);
        if (opened == platform::OpenedFile::Missing)
            continue;
        if (opened != platform::OpenedFile::Opened)
            return std::nullopt;
        const qint64 records = file.size() / Max_DDS_Char;
        const qint64 first = records - std::min(records, kMaxFileBytes / Max_DDS_Char);
        for (qint64 end = records; end > first;) {
            const qint64 begin = std::max(first, end - kPieceRecords);
            QByteArray piece;
            if (file.seek(begin * Max_DDS_Char))
                piece = file.read((end - begin) * Max_DDS_Char);
            for (qint64 i = end - 1; i >= begin; --i) {
                const qsizetype at = qsizetype(i - begin) * Max_DDS_Char;
                int storedRef = 0;
                // A piece cut short by a read error leaves its records unnumbered.
                if (at + Max_DDS_Char <= piece.size()
                    && storedRefNumber(piece.constData() + at, Max_DDS_Char, &storedRef)
                    && !refAfter(storedRef, ref))
                    return after;
                ++after;
            }
            end = begin;
        }
        after += int(first);
    }
    return after;
}

void parseInto(const QByteArray &bytes, QVector<DDS_All_Variable> &out, int &bad)
{
    out.reserve(out.size() + bytes.size() / Max_DDS_Char);
    parseEach(bytes, [&out](const DDS_All_Variable &v) {
        out.append(v);
        return true;
    }, bad);
}

} // namespace

QVector<DDS_All_Variable> readRecords(int number, int *skipped)
{
    QVector<DDS_All_Variable> out;
    int bad = 0;
    guarded("Exception", [&] {
        if (number != 1 && number != 2)
            return;
        QByteArray bytes;
        {
            QMutexLocker lock(&storeMutex());
            bytes = bytesOfLocked(number);
        }
        parseInto(bytes, out, bad);
    });
    if (skipped)
        *skipped = bad;
    return out;
}

FileCopies fileBytes()
{
    FileCopies copies;
    guarded("Exception", [&] {
        QMutexLocker lock(&storeMutex());
        for (int i = 0; i < 2; ++i) {
            const BoundedRecords read = recordsOfLocked(i + 1, &copies.present[i]);
            copies.bytes[i] = read.bytes;
            if (read.failed)
                copies.readFailed = true;
        }
    });
    return copies;
}

DiagnosisRow rowOf(const DDS_All_Variable &r)
{
    DiagnosisRow row;
    row.timeOn = r.DateTimeOn;
    // The off time's placeholder, blank while the fault is on.
    row.timeOff = r.DateTimeOff.contains(QString(kTimeOffWidth, QLatin1Char(' '))) ? QStringLiteral("---")
                                                                                 : r.DateTimeOff;
    row.proc = r.PROC;
    row.sub = r.SUB;
    row.fault = ddsrecord::padFault(r.FaultNumber);
    row.faultText = row.fault + QStringLiteral(": ") + r.FaultMessage;
    row.signalName = r.SIGNALNAME;
    row.symptom = r.SYMPTOME;
    row.cause = r.URSACHEN;
    row.advice = r.BEMERKUNG;
    row.processorName = r.ProcessorName;
    row.disturbance = r.DisturbanceCounter;
    return row;
}

void readAllRows(const std::function<bool(const DiagnosisRow &)> &take, int *skipped, int *ringHead)
{
    readAll([&take](const DDS_All_Variable &r) { return take(rowOf(r)); }, skipped, ringHead);
}

QVector<DDS_All_Variable> readAll(int *skipped, int *ringHead)
{
    QVector<DDS_All_Variable> out;
    readAll([&out](const DDS_All_Variable &v) {
        out.append(v);
        return true;
    }, skipped, ringHead);
    return out;
}

void readAll(const std::function<bool(const DDS_All_Variable &)> &take, int *skipped, int *ringHead)
{
    int bad = 0;
    guarded("Exception", [&] {
        QByteArray older, current;
        {
            QMutexLocker lock(&storeMutex());
            const int number = DDS_File_No.load() == 2 ? 2 : 1;
            older = bytesOfLocked(number == 1 ? 2 : 1);
            current = bytesOfLocked(number);
            if (ringHead)
                *ringHead = dds_table_update.head();
        }
        if (parseEach(older, take, bad))
            parseEach(current, take, bad);
    });
    if (skipped)
        *skipped = bad;
}

Snapshot snapshot()
{
    Snapshot out;
    guarded("Exception", [&] {
        BoundedRecords older, current;
        {
            QMutexLocker lock(&storeMutex());
            const int number = DDS_File_No.load() == 2 ? 2 : 1;
            older = recordsOfLocked(number == 1 ? 2 : 1);
            current = recordsOfLocked(number);
            out.total = dds_info[DdsInfo::TotalDDS].load();
            out.newCount = dds_info[DdsInfo::NewDDS].load();
            out.upTo.deletions = deletionsLocked();
        }
        out.readFailed = older.failed || current.failed;
        int bad = 0;
        int fileStart = 0; // the place of the file's first record
        for (const BoundedRecords *file : {&older, &current}) {
            // Places count the whole file, read or not: TotalDDS does too.
            int place = fileStart + int(file->firstRecord);
            parseEach(file->bytes, [&](const DDS_All_Variable &v) {
                out.records.append(v);
                out.positions.append(place);
                return true;
            }, bad, &place);
            fileStart += int(file->records);
        }
        for (auto it = out.records.crbegin(); it != out.records.crend() && !out.upTo.anyRecord; ++it)
            out.upTo.refNumber = it->RefNumber.toInt(&out.upTo.anyRecord);
    });
    return out;
}

QString writeFault()
{
    QString path;
    guarded("Exception", [&] {
        QMutexLocker lock(&storeMutex());
        path = writeFaultLocked();
    });
    return path;
}

void resetWriteFault()
{
    QMutexLocker lock(&storeMutex());
    writeFaultLocked().clear();
}

bool markExported(const ExportedUpTo &upTo)
{
    bool ok = false;
    guarded("Exception", [&] {
        QMutexLocker lock(&storeMutex());
        // After a deletion every record held came after the export.
        if (upTo.deletions != deletionsLocked()) {
            ok = true;
            return;
        }
        const int now = dds_info[DdsInfo::NewDDS].load();
        const std::optional<int> after = upTo.anyRecord ? recordsAfterLocked(upTo.refNumber) : now;
        // A file that cannot be read may hold records written since the
        // read: nothing is marked, the next export offers them again.
        if (!after)
            return;
        // Only down: NewDDS counts every record written since the read
        // that the store still holds.
        const int marked = std::clamp(*after, 0, std::max(now, 0));
        if (marked == now) {
            ok = true;
            return;
        }
        dds_info[DdsInfo::NewDDS] = marked;
        ok = infoWriteLocked();
    });
    return ok;
}

} // namespace ddsstore
