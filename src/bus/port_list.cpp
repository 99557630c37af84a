/*
 * Reads the port list file within a size bound and parses it in one streaming pass into the
 * telegram table's rows and a row count. parse keeps the depth plus record and field flags, fills
 * one row at a time and appends it when its Fun_Code ends. load reads the file and logs damage or
 * overflow. It then replaces the table's rows and the count, unless the program's stop cut the
 * read short.
 */
#include "bus/port_list.h"

#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/small_file.h"
#include "platform/unit_files.h"
#include "platform/xml_reading.h"

#include <QDebug>
#include <QXmlStreamReader>

namespace portlist {

namespace {

const QString kRecord = QStringLiteral("Port_Details");
const QString kPortNo = QStringLiteral("Port_No");
const QString kPortType = QStringLiteral("Port_Type");
const QString kFunCode = QStringLiteral("Fun_Code");

int decimal(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    // Any text that toInt rejects, such as "12a" or an empty value, counts as 0.
    return ok ? v : 0;
}

// The field of a row that a record's child element names; nullptr for any
// other name.
int *fieldOf(Telegram_Entry &row, QStringView name)
{
    if (name == kPortNo)
        return &row.Port_No;
    if (name == kPortType)
        return &row.Port_Type;
    if (name == kFunCode)
        return &row.Fun_Code;
    return nullptr;
}

} // namespace

Parsed parse(const QByteArray &xml)
{
    // One pass over the tokens. Depth 1 is the document element, 2 its
    // children (the records), 3 a record's fields; a field's value is the
    // text of everything inside it.
    Parsed out;
    platform::XmlReader bytes(xml);
    QXmlStreamReader &reader = bytes.xml();
    int depth = 0;
    bool inRecord = false;
    bool inField = false;
    bool isFunCode = false;
    QString value;
    Telegram_Entry row;
    int *field = nullptr;
    while (!reader.atEnd()) {
        const auto token = platform::readNextBounded(reader, depth);
        if (token == QXmlStreamReader::StartElement) {
            // Records are counted at any depth below the document element, not only as its direct
            // children.
            if (depth >= 2 && reader.name() == kRecord)
                ++out.listed;
            if (depth == 2) {
                // Only a direct child named Port_Details opens a record; any other child closes it
                // for the fields that follow.
                inRecord = reader.name() == kRecord;
            } else if (depth == 3 && inRecord) {
                inField = true;
                // For an unknown name, field stays null, so its text is skipped and its end writes
                // nothing; the row keeps its values.
                field = fieldOf(row, reader.name());
                isFunCode = reader.name() == kFunCode;
                value.clear();
            }
        } else if (token == QXmlStreamReader::Characters) {
            // Appending one character past the bound is enough to detect an oversized value: a
            // 70-character value stops growing at 65 and then reads 0.
            if (inField && field && value.size() <= kMaxValueChars)
                value += reader.text().left(kMaxValueChars + 1);
        } else if (token == QXmlStreamReader::EndElement) {
            // A field's end is seen with the depth back at 2, and a record's end with it back at
            // 1.
            if (depth == 2 && inField) {
                inField = false;
                if (field)
                    *field = value.size() > kMaxValueChars ? 0 : decimal(value);
                if (isFunCode) {
                    ++out.completed;
                    // Rows past the table's size still count in completed, for load's warning, but
                    // are not kept.
                    if (out.rows.size() < TelegramTable::kRows)
                        out.rows.append(row);
                    row = Telegram_Entry{};
                }
                field = nullptr;
            } else if (depth == 1) {
                inRecord = false;
            }
        }
    }
    if (reader.hasError()) {
        // A damaged document drops every row parsed so far; only the reason and the stop flag
        // remain.
        Parsed damaged;
        damaged.error = reader.errorString();
        damaged.cutByStop = platform::cutByStop(reader);
        return damaged;
    }
    // The count is derived from the records listed, not from the rows kept.
    out.count = boundedRowCount(out.listed, TelegramTable::kRows);
    return out;
}

QString path() { return platform::unitfiles::masterFile(platform::unitfiles::kPortList); }

bool load(const QString &file, TelegramTable &table, std::atomic<int> &count)
{
    QByteArray bytes;
    switch (platform::readBoundedFile(file, kMaxPortListBytes, &bytes)) {
    case platform::BoundedRead::Read:
        break;
    case platform::BoundedRead::TooLarge:
        return false; // logged by the read
    case platform::BoundedRead::Missing:
    case platform::BoundedRead::Unreadable:
        qCDebug(logarea::files).noquote() << "unable to open xml file" << file;
        return false;
    }
    const Parsed parsed = parse(bytes);
    if (parsed.cutByStop)
        return false; // no list read: the table stays as it was
    // A damaged file still counts as read: its empty rows and zero count replace the table's
    // contents below.
    if (!parsed.error.isEmpty())
        platform::logDamagedFile(logarea::files,
                                 QStringLiteral("Port list %1 is damaged (%2): no ports read").arg(file, parsed.error));
    if (parsed.listed > TelegramTable::kRows || parsed.completed > TelegramTable::kRows)
        qCWarning(logarea::files).noquote() << QStringLiteral("port.xml lists %1 ports; the first %2 are used, the rest ignored")
                                                   .arg(std::max(parsed.listed, parsed.completed))
                                                   .arg(TelegramTable::kRows);
    table.setRows(parsed.rows);
    count.store(parsed.count);
    return true;
}

bool Read_Port_Data_BUFFER() { return load(path(), Telegram_Details, port_buffer_count); }

} // namespace portlist
