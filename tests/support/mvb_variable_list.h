#pragma once
// A ProcessVariables.xml of given variables, as a vehicle's list holds them,
// for the loader to read.

#include "support/mvb_browser_rows.h"

#include <QByteArray>
#include <QVector>

inline QByteArray variableListXml(const QVector<BrowserRow> &rows)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProcessVariables>\n";
    for (const BrowserRow &row : rows)
        xml += QStringLiteral("  <ProVar><Telegram>%1</Telegram><Name>%2</Name><Type>%3</Type><Port>%4</Port>"
                              "<ByteOff>0</ByteOff><BitOff>0</BitOff></ProVar>\n")
                   .arg(row.telegram.toHtmlEscaped(), row.name.toHtmlEscaped(), row.type)
                   .arg(row.port)
                   .toUtf8();
    return xml + "</ProcessVariables>\n";
}
