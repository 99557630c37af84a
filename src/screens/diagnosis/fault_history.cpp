#include "screens/diagnosis/fault_history.h"

#include "platform/bounded_log.h"
#include "platform/durable_file.h"
#include "platform/file_stamp.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/small_file.h"
#include "platform/unit_files.h"
#include "platform/xml_reading.h"

#include <QDebug>
#include <QPair>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstring>
#include <deque>

namespace faulthistory {
namespace {

const QString kRoot = QStringLiteral("SUBSYSTEM");
const QString kMessage = QStringLiteral("Message");

const char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SUBSYSTEM>\n";
const char kTail[] = "</SUBSYSTEM>\n";

// One Message as the file holds it: its child elements' names and texts in
// file order.
using Element = QPair<QString, QString>;
using Message = QVector<Element>;

enum class Read {
    Read,
    Unusable,  // missing, unreadable or damaged: `why` says which
    CutByStop, // the program's stop ended the read: nothing is known of the file
};

// Reads the history's Message elements.
Read readMessages(const QString &path, QVector<Message> *messages, QString *why)
{
    QByteArray bytes;
    switch (platform::readBoundedFile(path, kMaxFileBytes, &bytes)) {
    case platform::BoundedRead::Read:
        break;
    case platform::BoundedRead::Missing:
        *why = QStringLiteral("missing");
        return Read::Unusable;
    case platform::BoundedRead::TooLarge:
        *why = QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes);
        return Read::Unusable;
    case platform::BoundedRead::Unreadable:
        *why = QStringLiteral("unreadable");
        return Read::Unusable;
    }
    platform::XmlReader reader(bytes);
    QXmlStreamReader &xml = reader.xml();
    int depth = 0;
    bool inMessage = false;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        if (platform::readNextBounded(xml, depth) != QXmlStreamReader::StartElement)
            continue;
        if (depth == 1) {
            if (xml.name() != kRoot) {
                *why = QStringLiteral("no SUBSYSTEM root");
                return Read::Unusable;
            }
            sawRoot = true;
        } else if (depth == 2) {
            inMessage = xml.name() == kMessage;
            if (inMessage && messages->size() >= kMaxFileMessages)
                xml.raiseError(QStringLiteral("more than %1 messages").arg(kMaxFileMessages));
            else if (inMessage)
                messages->append(Message());
        } else if (depth == 3 && inMessage) {
            if (messages->last().size() >= kMaxMessageFields) {
                xml.raiseError(QStringLiteral("a message of more than %1 fields").arg(kMaxMessageFields));
                continue;
            }
            const QString name = xml.name().toString();
            const QString text = platform::elementText(xml, kMaxFieldChars);
            --depth; // elementText consumed the end element
            messages->last().append({name, text});
        }
    }
    if (platform::cutByStop(xml)) {
        messages->clear();
        return Read::CutByStop;
    }
    if (xml.hasError()) {
        *why = QStringLiteral("not well-formed: ") + xml.errorString();
        return Read::Unusable;
    }
    if (!sawRoot) {
        *why = QStringLiteral("no SUBSYSTEM root");
        return Read::Unusable;
    }
    return Read::Read;
}

// A field's text as the file keeps it: cut to the bound and without the
// control characters that XML cannot carry.
QString storable(const QString &text)
{
    QString out = text.left(kMaxFieldChars);
    out.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\n' && c != u'\t' && c != u'\r'; });
    return out;
}

void writeField(QByteArray &out, const char *name, const QString &text)
{
    out += "        <";
    out += name;
    out += '>';
    out += storable(text).toHtmlEscaped().toUtf8();
    out += "</";
    out += name;
    out += ">\n";
}

// One record as the file's second and third levels hold it.
QByteArray serialised(const Record &r)
{
    QByteArray out = "    <Message>\n";
    writeField(out, "LocoType", r.locoType);
    writeField(out, "SubsystemNo", r.subsystem);
    writeField(out, "Time", r.time);
    writeField(out, "FaultCode", r.faultCode);
    writeField(out, "FaultMessage", r.faultMessage);
    out += "    </Message>\n";
    return out;
}

Record recordOf(const Message &message)
{
    Record r;
    for (const Element &e : message) {
        if (e.first == QLatin1String("LocoType")) r.locoType = e.second;
        else if (e.first == QLatin1String("SubsystemNo")) r.subsystem = e.second;
        else if (e.first == QLatin1String("Time")) r.time = e.second;
        else if (e.first == QLatin1String("FaultCode")) r.faultCode = e.second;
        else if (e.first == QLatin1String("FaultMessage")) r.faultMessage = e.second;
    }
    return r;
}

// The file's stamp, or the stamp of no file (size -1) when there is none.
platform::FileStamp stampOf(const QString &path)
{
    platform::FileStamp stamp;
    if (!platform::fileStamp(path, &stamp))
        stamp = platform::FileStamp();
    return stamp;
}

// The records the file keeps, serialised, oldest first, and the stamp of
// the file as this writer last read or wrote it. GUI thread only, like the
// file.
struct Kept {
    QString path;
    platform::FileStamp seen;
    bool looked = false; // `seen` is the file's as last read or written
    std::deque<QByteArray> records;
    qint64 bytes = 0;

    void clear(const QString &forPath)
    {
        path = forPath;
        looked = false;
        records.clear();
        bytes = 0;
    }
    void add(QByteArray record)
    {
        bytes += record.size();
        records.push_back(std::move(record));
        // The newest record stays even alone; its fields are bounded.
        while (bytes > kMaxRecordBytes && records.size() > 1) {
            bytes -= records.front().size();
            records.pop_front();
        }
    }
    QByteArray document() const
    {
        QByteArray out;
        out.reserve(int(bytes) + int(sizeof kHead + sizeof kTail));
        out += kHead;
        for (const QByteArray &r : records)
            out += r;
        out += kTail;
        return out;
    }
};

Kept &kept()
{
    static Kept instance;
    return instance;
}

// Whether the file is still as this writer last read or wrote it. After a
// failed write it is: the records in memory are then the file's and those
// not written yet, which the next write that succeeds carries.
bool unchangedSinceSeen(const Kept &k, const QString &path)
{
    return k.looked && k.path == path && stampOf(path) == k.seen;
}

// Takes the file's records into `k` (someone else wrote it, or it is the
// first append of the run); a file that cannot be used starts afresh. False
// when the program's stop cut the read: `k` then knows nothing of the file,
// which must not be written from it (its records would be lost).
bool reload(Kept &k, const QString &path)
{
    k.clear(path);
    QVector<Message> messages;
    QString why;
    const platform::FileStamp seen = stampOf(path);
    switch (readMessages(path, &messages, &why)) {
    case Read::CutByStop:
        return false;
    case Read::Unusable:
        platform::logDamagedFile(logarea::recorder, QStringLiteral("fault history %1 unusable (%2): started afresh").arg(path, why));
        break;
    case Read::Read:
        for (const Message &m : messages)
            k.add(serialised(recordOf(m)));
        break;
    }
    k.seen = seen;
    k.looked = true;
    return true;
}

bool write(Kept &k, const QString &path, const QByteArray &bytes)
{
    int error = 0;
    if (platform::replaceFileQuietly(path, bytes, &error)) {
        k.seen = stampOf(path);
        k.looked = true;
        return true;
    }
    // Messages may come at every tick while the storage is full or
    // something blocks the name: the log paces the report.
    platform::report(logarea::recorder, QtWarningMsg,
                     QStringLiteral("Fault history %1 not written (%2)")
                         .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    return false;
}

} // namespace

QString historyPath() { return platform::unitfiles::faultFile(platform::unitfiles::kFaultHistory); }

QByteArray emptyDocument()
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeEmptyElement(kRoot);
    xml.writeEndDocument();
    return bytes;
}

bool reset(const QString &path)
{
    Kept &k = kept();
    k.clear(path);
    return write(k, path, emptyDocument());
}

bool append(const Record &record, const QString &path)
{
    Kept &k = kept();
    if (!unchangedSinceSeen(k, path) && !reload(k, path))
        return false; // the stop cut the read: the file stays as it is
    k.add(serialised(record));
    return write(k, path, k.document());
}

QVector<Record> recordsFor(const QString &loco, const QString &subsystemCode, const QString &path)
{
    QVector<Record> records;
    QVector<Message> messages;
    QString why;
    switch (readMessages(path, &messages, &why)) {
    case Read::CutByStop:
        return records;
    case Read::Unusable:
        platform::logDamagedFile(logarea::recorder,
                                 QStringLiteral("fault history %1 unusable (%2): no records listed").arg(path, why));
        return records;
    case Read::Read:
        break;
    }
    const bool all = subsystemCode == QLatin1String("ALL");
    for (const Message &message : messages) {
        // The children in file order; a record counts once its locomotive
        // and subsystem agree, and is complete with its FaultMessage.
        Record r;
        bool listed = false;
        for (const Element &child : message) {
            const QString &name = child.first;
            const QString &text = child.second;
            if (name == QLatin1String("LocoType")) {
                if (text != loco)
                    break;
                r.locoType = text;
            } else if (name == QLatin1String("SubsystemNo")) {
                if (!all && !text.contains(subsystemCode))
                    break;
                r.subsystem = text;
                listed = true;
            } else if (!listed) {
                continue;
            } else if (name == QLatin1String("Time")) {
                r.time = text;
            } else if (name == QLatin1String("FaultCode")) {
                r.faultCode = text;
            } else if (name == QLatin1String("FaultMessage")) {
                r.faultMessage = text;
                records.append(r);
                break;
            }
        }
    }
    return records;
}

} // namespace faulthistory
