#pragma once
// DDS record fixtures: records built by the recorder's own encoder, with
// the fields the diagnosis pages show set from their index.

#include "recorder/dds_record.h"

#include <QByteArray>
#include <QString>

namespace testsupport {

// Record number `i`: fault number i % 900 + 1, processor "P<i>", time on
// 05/03/2019 14:mm:ss, still active unless `gone`.
inline DDS_All_Variable ddsRecord(int i, bool gone = false)
{
    DDS_All_Variable v;
    v.DateTimeOn = QStringLiteral("05/03/2019 14:%1:%2").arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
    v.DateTimeOff = gone ? QStringLiteral("05/03/2019 15:00:00") : QString(kTimeOffWidth, QLatin1Char(' '));
    v.TicksOff = gone ? QStringLiteral("77") : QString(kTicksOffWidth, QLatin1Char(' '));
    v.TicksOn = QStringLiteral("12");
    v.PROC = QStringLiteral("VCU");
    v.ProcessorName = QStringLiteral("P%1").arg(i);
    v.FaultNumber = QString::number(i % 900 + 1);
    v.SUB = QStringLiteral("S%1").arg(i % 7);
    v.PR = QStringLiteral("1");
    v.SIGNALNAME = QStringLiteral("SIG_%1").arg(i);
    v.FaultMessage = QStringLiteral("Fault text %1").arg(i);
    v.SYMPTOME = QStringLiteral("Symptom %1").arg(i);
    v.URSACHEN = QStringLiteral("Cause %1").arg(i);
    v.BEMERKUNG = QStringLiteral("Advice %1").arg(i);
    v.DisturbanceCounter = QString::number(i % 50 + 1);
    v.EnvData = QStringLiteral("1,2,3");
    v.RefNumber = QString::number(i + 1);
    v.SeqNumber = QString::number(i);
    v.MVBDevID = QStringLiteral("16");
    v.LimitValue = QStringLiteral("1");
    v.Active = gone ? QStringLiteral("0") : QStringLiteral("1");
    v.EnvNumWords = QStringLiteral("3");
    v.EnvDataOldest = QStringLiteral("0");
    v.EnvNumBlocks = QStringLiteral("1");
    v.EnvDataTrigger = QStringLiteral("0");
    v.MVBDev = QStringLiteral("VCU1");
    return v;
}

// Records `from` to `from + count - 1`, one after the other.
inline QByteArray ddsRecords(int from, int count)
{
    QByteArray out;
    out.reserve(count * Max_DDS_Char);
    for (int i = from; i < from + count; ++i)
        out += ddsrecord::build(ddsRecord(i));
    return out;
}

} // namespace testsupport
