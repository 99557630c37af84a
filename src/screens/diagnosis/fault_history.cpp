#include "screens/diagnosis/fault_history.h"

#include "platform/file_stamp.h"
#include "platform/paths.h"
#include "platform/unit_files.h"
#include "platform/small_file.h"
#include "platform/xml_reading.h"
#include "recorder/recorder_io.h"

#include <QDebug>
#include <QPair>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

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

// Reads the history's Message elements; false (with `why`) when the file
// cannot be used.
bool readMessages(const QString &path, QVector<Message> *messages, QString *why)
{
    QByteArray bytes;
    switch (platform::readBoundedFile(path, kMaxFileBytes, &bytes)) {
    case platform::BoundedRead::Read:
        break;
    case platform::BoundedRead::Missing:
        *why = QStringLiteral("missing");
        return false;
    case platform::BoundedRead::TooLarge:
        *why = QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes);
        return false;
    case platform::BoundedRead::Unreadable:
        *why = QStringLiteral("unreadable");
        return false;
    }
    QXmlStreamReader xml(bytes);
    int depth = 0;
    bool inMessage = false;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        if (platform::readNextBounded(xml, depth) != QXmlStreamReader::StartElement)
            continue;
        if (depth == 1) {
            if (xml.name() != kRoot) {
                *why = QStringLiteral("no SUBSYSTEM root");
                return false;
            }
            sawRoot = true;
        } else if (depth == 2) {
            inMessage = xml.name() == kMessage;
            if (inMessage)
                messages->append(Message());
        } else if (depth == 3 && inMessage) {
            const QString name = xml.name().toString();
            const QString text = platform::elementText(xml, kMaxFieldChars);
            --depth; // elementText consumed the end element
            messages->last().append({name, text});
        }
    }
    if (xml.hasError()) {
        *why = QStringLiteral("not well-formed: ") + xml.errorString();
        return false;
    }
    if (!sawRoot) {
        *why = QStringLiteral("no SUBSYSTEM root");
        return false;
    }
    return true;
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

// The records the file keeps, serialised, oldest first, and the stamp of
// the file as this writer last wrote it. GUI thread only, like the file.
struct Kept {
    QString path;
    platform::FileStamp written;
    bool current = false; // the file at `path` is what `records` says
    std::deque<QByteArray> records;
    qint64 bytes = 0;

    void clear(const QString &forPath)
    {
        path = forPath;
        current = false;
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

// Whether the file is still the one this writer wrote last.
bool unchangedSinceWritten(const Kept &k, const QString &path)
{
    platform::FileStamp now;
    return k.current && k.path == path && platform::fileStamp(path, &now) && now == k.written;
}

// Takes the file's records into `k` (someone else wrote it, or it is the
// first append of the run); a file that cannot be used starts afresh.
void reload(Kept &k, const QString &path)
{
    k.clear(path);
    QVector<Message> messages;
    QString why;
    if (!readMessages(path, &messages, &why)) {
        qDebug() << "fault history" << path << "unusable (" << why << "): started afresh";
        return;
    }
    for (const Message &m : messages)
        k.add(serialised(recordOf(m)));
}

bool write(Kept &k, const QString &path, const QByteArray &bytes)
{
    k.current = recorderio::replaceFile(path, bytes) && platform::fileStamp(path, &k.written);
    if (!k.current)
        qDebug() << "unable to open xml file" << path;
    return k.current;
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
    if (!unchangedSinceWritten(k, path))
        reload(k, path);
    k.add(serialised(record));
    return write(k, path, k.document());
}

QVector<Record> recordsFor(const QString &loco, const QString &subsystemCode, const QString &path)
{
    QVector<Record> records;
    QVector<Message> messages;
    QString why;
    if (!readMessages(path, &messages, &why)) {
        qDebug() << "fault history" << path << "not read:" << why;
        return records;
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
