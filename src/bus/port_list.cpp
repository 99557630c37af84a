#include "bus/port_list.h"

#include "platform/paths.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>

namespace portlist {

namespace {

const QString kRecord = QStringLiteral("Port_Details");
const QString kPortNo = QStringLiteral("Port_No");
const QString kPortType = QStringLiteral("Port_Type");
const QString kFunCode = QStringLiteral("Fun_Code");

int decimal(const QDomElement &e)
{
    bool ok = false;
    const int v = e.text().toInt(&ok, 10);
    return ok ? v : 0;
}

} // namespace

Parsed parse(const QByteArray &xml)
{
    Parsed out;
    QDomDocument doc;
    if (!doc.setContent(xml))
        return out;
    const QDomElement top = doc.documentElement();
    out.listed = top.elementsByTagName(kRecord).size();
    out.count = boundedRowCount(out.listed, TelegramTable::kRows);

    Telegram_Entry row;
    for (QDomElement rec = top.firstChildElement(kRecord); !rec.isNull(); rec = rec.nextSiblingElement(kRecord)) {
        for (QDomElement f = rec.firstChildElement(); !f.isNull(); f = f.nextSiblingElement()) {
            const QString name = f.tagName();
            if (name == kPortNo) {
                row.Port_No = decimal(f);
            } else if (name == kPortType) {
                row.Port_Type = decimal(f);
            } else if (name == kFunCode) {
                row.Fun_Code = decimal(f);
                ++out.completed;
                if (out.rows.size() < TelegramTable::kRows)
                    out.rows.append(row);
                row = Telegram_Entry{};
            }
        }
    }
    return out;
}

QString path() { return platform::masterDir() + QStringLiteral("port.xml"); }

bool load(const QString &file, TelegramTable &table, std::atomic<int> &count)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "unable to open xml file";
        return false;
    }
    const Parsed parsed = parse(f.readAll());
    f.close();
    if (parsed.listed > TelegramTable::kRows || parsed.completed > TelegramTable::kRows)
        qWarning().noquote() << QStringLiteral("port.xml lists %1 ports; the first %2 are used, the rest ignored")
                                    .arg(std::max(parsed.listed, parsed.completed))
                                    .arg(TelegramTable::kRows);
    table.setRows(parsed.rows);
    count.store(parsed.count);
    return true;
}

bool Read_Port_Data_BUFFER() { return load(path(), Telegram_Details, port_buffer_count); }

} // namespace portlist
