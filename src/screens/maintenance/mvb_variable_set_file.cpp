/*
 * Writes and reads the XML signal-set files of the variable browser, and turns a read signal into
 * a variable-view entry. setFileBytes builds the whole document in memory and writeSetFile hands
 * it to platform::replaceFile. readSetFile first reads the file within kMaxSetFileBytes and maps
 * that outcome onto a ReadSet status; only a non-empty file is walked by readSignals, which fills
 * taken and labels in step. Get_Micview_Fun_code looks a port up in the shared telegram table, so
 * its result can be passed to entryOf as funCode.
 */
#include "screens/maintenance/mvb_variable_set_file.h"

#include "bus/shared_tables.h"
#include "platform/durable_file.h"
#include "platform/log_areas.h"
#include "platform/small_file.h"
#include "platform/unit_files.h"
#include "platform/xml_reading.h"

#include <QDebug>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace signalset {

QString setFilePath(const QString &name) { return platform::unitfiles::signalSetFile(name); }

// Count_All is written from countAll as passed, whatever list holds; the signals follow one
// Signals element each, in list order.
QByteArray setFileBytes(int countAll, const QVector<Signal> &list)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Table"));
    xml.writeStartElement(QStringLiteral("Signals_Count"));
    xml.writeTextElement(QStringLiteral("Count_All"), QString::number(countAll));
    xml.writeEndElement();
    for (const Signal &s : list) {
        xml.writeStartElement(QStringLiteral("Signals"));
        xml.writeTextElement(QStringLiteral("Telegram"), s.telegram);
        xml.writeTextElement(QStringLiteral("Name"), s.name);
        xml.writeTextElement(QStringLiteral("Type"), s.type);
        xml.writeTextElement(QStringLiteral("Port"), s.port);
        xml.writeTextElement(QStringLiteral("ByteOff"), s.byteOff);
        xml.writeTextElement(QStringLiteral("BitOff"), s.bitOff);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

bool writeSetFile(const QString &name, int countAll, const QVector<Signal> &list)
{
    const QString path = setFilePath(name);
    if (!platform::replaceFile(path, setFileBytes(countAll, list))) {
        qCWarning(logarea::files).noquote() << "Signal set not written:" << path;
        return false;
    }
    return true;
}

// Matching is an exact string comparison, and the code is the word's index plus one: "WORD" at
// index 2 gives 3, while "word" or "Word" gives 0.
int typeCode(const QString &word)
{
    static const QString words[] = {QStringLiteral("BIT"), QStringLiteral("BYTE"), QStringLiteral("WORD"),
                                    QStringLiteral("GANZOHNE"), QStringLiteral("ANALOG")};
    for (int i = 0; i < 5; ++i)
        if (word == words[i])
            return i + 1;
    return 0;
}

QString labelOf(const QString &telegram, const QString &name)
{
    // Example: telegram "VCU-1000" and name "Speed" give " VCU  Speed"; a telegram without a dash
    // is used whole.
    const int dash = int(telegram.indexOf(QLatin1Char('-')));
    return QLatin1Char(' ') + (dash < 0 ? telegram : telegram.left(dash)) + QStringLiteral("  ") + name;
}

namespace {

// The field of a Signals child element; nullptr for one the set has not.
QString *fieldOf(Signal &s, const QString &element)
{
    // Telegram is not listed because readSignals handles it before calling here: it starts a new
    // signal rather than filling one.
    if (element == QLatin1String("Name"))
        return &s.name;
    if (element == QLatin1String("Type"))
        return &s.type;
    if (element == QLatin1String("Port"))
        return &s.port;
    if (element == QLatin1String("ByteOff"))
        return &s.byteOff;
    if (element == QLatin1String("BitOff"))
        return &s.bitOff;
    return nullptr;
}

// Reads the signals; false (with `error`) when the document is damaged, or
// (with `cut`) when the program's stop ended the read.
bool readSignals(const QByteArray &content, ReadSet &out, QString *error, bool *cut)
{
    platform::XmlReader reader(content);
    QXmlStreamReader &xml = reader.xml();
    // depth counts open elements: Table is at 1, Signals_Count and Signals at 2, the signal fields
    // at 3; an EndElement seen at depth 1 means a depth-2 element has just closed.
    int depth = 0;
    bool inSignals = false;
    int started = 0; // Telegram elements seen, the taken ones and the dropped ones
    while (!xml.atEnd()) {
        const auto token = platform::readNextBounded(xml, depth);
        if (token == QXmlStreamReader::EndElement && depth == 1) {
            inSignals = false;
        } else if (token == QXmlStreamReader::StartElement) {
            if (depth == 2) {
                inSignals = xml.name() == u"Signals";
            } else if (depth == 3 && inSignals) {
                const QString element = xml.name().toString();
                const QString text = platform::elementText(xml);
                // The field's text is read through its end element, so depth is stepped back here
                // by hand; without it every later field would be seen one level too deep.
                --depth;
                // Leaves the loop at once so the error branch below reports the damage.
                if (xml.hasError())
                    break;
                if (element == QLatin1String("Telegram")) {
                    // Telegrams past kMaxSignals are still counted so that dropped can be
                    // reported, and their fields are skipped below.
                    ++started;
                    if (started > kMaxSignals)
                        continue;
                    Signal s;
                    s.telegram = text;
                    out.taken.append(s);
                    // The empty placeholder keeps labels index-aligned with taken; a signal
                    // without a Name keeps an empty label.
                    out.labels.append(QString()); // written with the Name
                    continue;
                }
                if (started == 0) {
                    ++out.strays;
                    continue;
                }
                if (started > kMaxSignals)
                    continue;
                // A field fills the most recently started signal; a repeated field overwrites the
                // earlier value.
                Signal &s = out.taken.last();
                if (QString *field = fieldOf(s, element)) {
                    *field = text;
                    // The label uses the telegram as it stands when the Name arrives.
                    if (element == QLatin1String("Name"))
                        out.labels.last() = labelOf(s.telegram, text);
                }
            }
        }
    }
    // Example: 23 Telegram elements give dropped = 3.
    out.dropped = started > kMaxSignals ? started - kMaxSignals : 0;
    if (xml.hasError()) {
        *error = xml.errorString();
        *cut = platform::cutByStop(xml);
        return false;
    }
    return true;
}

} // namespace

ReadSet readSetFile(const QString &name)
{
    ReadSet out;
    const QString path = setFilePath(name);
    QByteArray content;
    // Only a successful read continues; Missing, Unreadable and TooLarge each return a ReadSet
    // with nothing taken.
    switch (platform::readBoundedFile(path, kMaxSetFileBytes, &content)) {
    case platform::BoundedRead::Missing:
        out.status = ReadSet::Missing;
        return out;
    case platform::BoundedRead::Unreadable:
        qCDebug(logarea::files).noquote() << "unable to open xml file" << path;
        out.status = ReadSet::Unreadable;
        return out;
    case platform::BoundedRead::TooLarge:
        out.status = ReadSet::Damaged; // logged by the read
        return out;
    case platform::BoundedRead::Read:
        break;
    }
    // A zero-byte file is reported as Empty before any XML parsing.
    if (content.isEmpty()) {
        out.status = ReadSet::Empty;
        return out;
    }
    QString error;
    bool cut = false;
    if (!readSignals(content, out, &error, &cut)) {
        // A fresh ReadSet is returned so that the signals read before the failure are discarded.
        if (cut) {
            ReadSet none;
            none.status = ReadSet::CutByStop;
            return none;
        }
        // The damaged case also discards the partial read and logs the path and the parser's error
        // text.
        platform::logDamagedFile(logarea::files,
                                 QStringLiteral("Signal set %1 is damaged (%2): no signal taken").arg(path, error));
        ReadSet damaged;
        damaged.status = ReadSet::Damaged;
        return damaged;
    }
    out.status = ReadSet::Read;
    // Both warnings are logged only on a successful read; the status stays Read.
    if (out.strays > 0)
        qCWarning(logarea::files).noquote() << "Signal set" << path << ":" << out.strays
                                            << "fields before the first Telegram ignored";
    if (out.dropped > 0)
        qCWarning(logarea::files).noquote() << "Signal set" << path << ": only the first" << kMaxSignals << "signals shown,"
                                            << out.dropped << "ignored";
    return out;
}

Micview_Entry entryOf(const Signal &signal, int funCode)
{
    // Parses trimmed decimal text: " 12 " gives 12, while "0x10", "" or "abc" give 0.
    const auto number = [](const QString &text) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok, 10);
        return ok ? v : 0;
    };
    Micview_Entry e;
    e.Port = number(signal.port);
    e.Fun_Code = funCode;
    e.ByteOff = number(signal.byteOff);
    e.BitOff = number(signal.bitOff);
    e.Type = typeCode(signal.type);
    return e;
}

int Get_Micview_Fun_code(int port)
{
    // The row count is taken from port_buffer_count, bounded by TelegramTable::kRows, and the
    // first row whose Port_No matches wins.
    const int count = boundedRowCount(port_buffer_count.load(), TelegramTable::kRows);
    for (const Telegram_Entry &row : Telegram_Details.rows(count))
        if (row.Port_No == port)
            return row.Fun_Code;
    return 0;
}

} // namespace signalset
