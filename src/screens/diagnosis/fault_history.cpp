#include "screens/diagnosis/fault_history.h"

#include "platform/paths.h"
#include "recorder/recorder_io.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QXmlStreamWriter>

namespace faulthistory {
namespace {

const QString kRoot = QStringLiteral("SUBSYSTEM");
const QString kMessage = QStringLiteral("Message");

// Reads and parses the history; false (with `why`) when it cannot be used.
bool readDocument(const QString &path, QDomDocument *doc, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.exists() ? file.errorString() : QStringLiteral("missing");
        return false;
    }
    QString error;
    if (!doc->setContent(file.readAll(), &error)) {
        *why = QStringLiteral("not well-formed: ") + error;
        return false;
    }
    if (doc->documentElement().tagName() != kRoot) {
        *why = QStringLiteral("no SUBSYSTEM root");
        return false;
    }
    return true;
}

void addText(QDomDocument &doc, QDomElement &parent, const char *name, const QString &text)
{
    QDomElement element = doc.createElement(QLatin1String(name));
    element.appendChild(doc.createTextNode(text));
    parent.appendChild(element);
}

} // namespace

QString historyPath() { return platform::faultDir() + QStringLiteral("MessagesVCUB_temp.xml"); }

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
    if (recorderio::replaceFile(path, emptyDocument()))
        return true;
    qDebug() << "unable to open xml file" << path;
    return false;
}

bool append(const Record &record, const QString &path)
{
    QDomDocument doc;
    QString why;
    if (!readDocument(path, &doc, &why)) {
        qDebug() << "fault history" << path << "unusable (" << why << "): started afresh";
        doc = QDomDocument();
        doc.setContent(emptyDocument());
    }
    QDomElement root = doc.documentElement();
    QDomElement message = doc.createElement(kMessage);
    addText(doc, message, "LocoType", record.locoType);
    addText(doc, message, "SubsystemNo", record.subsystem);
    addText(doc, message, "Time", record.time);
    addText(doc, message, "FaultCode", record.faultCode);
    addText(doc, message, "FaultMessage", record.faultMessage);
    root.appendChild(message);
    if (recorderio::replaceFile(path, doc.toByteArray(4)))
        return true;
    qDebug() << "unable to open xml file" << path;
    return false;
}

QVector<Record> recordsFor(const QString &loco, const QString &subsystemCode, const QString &path)
{
    QVector<Record> records;
    QDomDocument doc;
    QString why;
    if (!readDocument(path, &doc, &why)) {
        qDebug() << "fault history" << path << "not read:" << why;
        return records;
    }
    const bool all = subsystemCode == QLatin1String("ALL");
    for (QDomElement message = doc.documentElement().firstChildElement(kMessage); !message.isNull();
         message = message.nextSiblingElement(kMessage)) {
        // The children in file order; a record counts once its locomotive
        // and subsystem agree, and is complete with its FaultMessage.
        Record r;
        bool listed = false;
        for (QDomElement child = message.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            const QString name = child.tagName();
            const QString text = child.text();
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
