#pragma once
// Writes small synthetic fault catalogues in the recorder's catalogue format:
// a root element holding one `A_KRV_DDS` record per fault. The texts are
// invented, built from the processor code and the fault number, so tests can
// tell which record a lookup found.

#include "recorder/fault_catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QXmlStreamWriter>

namespace testcatalogue {

inline FaultCatalogueEntry entry(const QString &proc, int fault, const QString &tag = QString())
{
    const QString id = tag + proc + "-" + QString::number(fault);
    FaultCatalogueEntry e;
    e.PROC = proc;
    e.ProcessorName = proc;
    e.STNR = QString::number(fault);
    e.SUB = "Sub " + id;
    e.PR = "P" + QString::number(fault % 3 + 1);
    e.ZI = "Z" + QString::number(fault % 7);
    e.SIGNALNAME = "SIG_" + id;
    e.R_TEXT = "Message " + id;
    e.SCHUTZMASS = "Protective action " + id;
    e.ENTPANNUNG = "Recovery " + id;
    e.FK = "F" + QString::number(fault % 5);
    e.SYMPTOME = "Symptom " + id;
    e.URSACHEN = "Cause " + id;
    e.BEMERKUNG = "Advice " + id;
    return e;
}

// The catalogue document. `messageElement` names the message element, which
// only has to contain "R_TEXT".
inline QByteArray document(const QList<FaultCatalogueEntry> &entries, const QString &messageElement = "R_TEXT_EN")
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement("DDS_MESSAGES");
    for (const FaultCatalogueEntry &e : entries) {
        xml.writeStartElement("A_KRV_DDS");
        xml.writeTextElement("PROC", e.PROC);
        xml.writeTextElement("ProcessorName", e.ProcessorName);
        xml.writeTextElement("STNR", e.STNR);
        xml.writeTextElement("SUB", e.SUB);
        xml.writeTextElement("PR", e.PR);
        xml.writeTextElement("ZI", e.ZI);
        xml.writeTextElement("SIGNALNAME", e.SIGNALNAME);
        xml.writeTextElement(messageElement, e.R_TEXT);
        xml.writeTextElement("SCHUTZMASS", e.SCHUTZMASS);
        xml.writeTextElement("ENTPANNUNG", e.ENTPANNUNG);
        xml.writeTextElement("FK", e.FK);
        xml.writeTextElement("SYMPTOME", e.SYMPTOME);
        xml.writeTextElement("URSACHEN", e.URSACHEN);
        xml.writeTextElement("BEMERKUNG", e.BEMERKUNG);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline bool write(const QString &path, const QList<FaultCatalogueEntry> &entries)
{
    return writeFile(path, document(entries));
}

// A catalogue of `count` faults spread over the processor codes.
inline QList<FaultCatalogueEntry> many(int count, const QString &tag = QString())
{
    static const char *const procs[] = {"FLG1", "FLG2", "STB1", "STB2", "HBB1", "HBB2", "DDA1", "DDA2"};
    QList<FaultCatalogueEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.append(entry(procs[i % 8], i / 8 % 256, tag));
    return entries;
}

} // namespace testcatalogue
