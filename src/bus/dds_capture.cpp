/*
 * Turns the diagnostic data set stream into queued events. captureDdsEvents picks the VCU2 or VCU1
 * stream from the cycle's gate, and collectStream copies each fresh port's words into
 * work.MVB_DDS_Raw_Data as byte pairs. A whole message with a new sequence number goes to Get_DDS,
 * which packs the raw slots into the 249-byte message in work.MVB_DDS_Final_Data, checks its
 * counts, writes decoded texts into the image and pushes one DDS_File_Entry per fault block. Raw
 * slots and Sequence_Number_old live in the caller's BusWorkingValues, so they carry over between
 * cycles.
 */
#include "bus/dds_capture.h"
#include "platform/guarded.h"

#include "bus/process_image.h"
#include "platform/bounded_log.h"
#include "platform/clock.h"
#include "platform/log_areas.h"

#include <QDateTime>
#include <QDebug>

#include <exception>

namespace ddscapture {
namespace {

const char *const kHumanTimeFormat = "dd/MM/yyyy HH:mm:ss";

// Seconds are shown in local time, so 0 gives a year of 1970 or earlier, which Check_DDS_Time
// refuses.
QString humanTime(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toString(QLatin1String(kHumanTimeFormat));
}

// Message byte m of the assembled message.
inline int byteAt(const BusWorkingValues &work, int m) { return work.MVB_DDS_Final_Data[m] & 0xFF; }

} // namespace

bool collectStream(PortSource &ports, quint16 firstPort, BusWorkingValues &work)
{
    bool allFresh = true;
    // Every port is read even after a stale one, so fresh ports still refresh their slots; port k
    // fills raw slots 32k to 32k+31.
    for (int k = 0; k < kStreamPorts; ++k) {
        quint16 words[kMaxPortWords] = {};
        const quint16 freshness = ports.readSink(quint16(firstPort + k), 4, words);
        if (!isFresh(freshness)) {
            allFresh = false;
            continue; // a stale port's slots keep their bytes
        }
        for (int j = 0; j < kMaxPortWords; ++j) {
            // High byte first: word 0x1234 at j=1 of port 2 puts 0x12 in slot 66 and 0x34 in slot
            // 67.
            work.MVB_DDS_Raw_Data[32 * k + 2 * j] = quint16(words[j] >> 8);
            work.MVB_DDS_Raw_Data[32 * k + 2 * j + 1] = quint16(words[j] & 0xFF);
        }
    }
    return allFresh;
}

int captureDdsEvents(PortSource &ports, const StreamGate &gate, BusWorkingValues &work, ProcessImage &image,
                     DdsEventRing &ring)
{
    bool wholeMessage = false;
    // VCU2 wins when both qualify; with neither, no port is read and wholeMessage stays false.
    if (gate.VCU2_lifesign == 1 && gate.F1500)
        wholeMessage = collectStream(ports, kVcu2StreamPort, work);
    else if (gate.VCU1_lifesign == 1 && gate.F1000)
        wholeMessage = collectStream(ports, kVcu1StreamPort, work);

    work.Sequence_Number = work.MVB_DDS_Raw_Data[0] & 0xFF;
    // Only a message whose eight ports all arrived fresh in this cycle is
    // decoded; a partly fresh one waits for a cycle that brings it whole.
    if (!wholeMessage)
        return 0;
    // A repeat of the last decoded number, or 0, is skipped, so each message is decoded once until
    // a different number arrives.
    if (work.Sequence_Number == work.Sequence_Number_old || work.Sequence_Number < 1 || work.Sequence_Number > 255)
        return 0;
    // Recorded before decoding, so a message that Get_DDS rejects for its counts is not retried
    // while its number stays the same.
    work.Sequence_Number_old = work.Sequence_Number;
    return Get_DDS(work, image, ring);
}

int Get_DDS(BusWorkingValues &work, ProcessImage &image, DdsEventRing &ring)
{
    int queued = 0;
    platform::guarded([&] {
        // Assemble: every stream slot 0..259 except byte 0 of ports 1..8.
        int next = 0;
        // Dropping slots 32, 64, ... maps raw slot 32k+b to message byte 31k+b: slot 65 (port 2,
        // byte 1) becomes byte 63.
        for (int slot = 0; slot < 260; ++slot) {
            if (slot > 0 && slot % 32 == 0)
                continue;
            work.MVB_DDS_Final_Data[next++] = work.MVB_DDS_Raw_Data[slot];
        }

        work.Sequence_Number_old = work.Sequence_Number;
        work.DDS_Device_ID = byteAt(work, 2);
        work.DDS_No_Fault = byteAt(work, 3);
        work.DDS_Environment_length = byteAt(work, 4);
        work.DDS_Num_Env_Block = byteAt(work, 6);

        // Bytes 0x00 0x10 0x5E 0x5A give 0x5A5E1000, stored as the lowercase text "5a5e1000" that
        // Unix_Human_Time parses back.
        const quint32 t = quint32(byteAt(work, 9)) | quint32(byteAt(work, 10)) << 8 | quint32(byteAt(work, 11)) << 16
                          | quint32(byteAt(work, 12)) << 24;
        image.DDS_Date_Time_String = QString::number(t, 16);
        const int ticks = byteAt(work, 13) | byteAt(work, 14) << 8;
        image.DDS_Date_Ticks_String = QString::number(ticks);

        const int words = work.DDS_Environment_length * work.DDS_Num_Env_Block;
        work.DDS_Total_Background_Data = 2 * words;
        const int faultStart = 15 + 2 * words;
        // With L=10 and B=3 the faults start at byte 75: 43 blocks end at byte 246 and fit, 44
        // would reach byte 250 and are rejected.
        const int n = work.DDS_No_Fault;
        // The counts come from the bus: refuse a message whose environment
        // data or fault blocks would lie beyond its 249 bytes, or that has
        // more fault blocks than the decoder holds.
        if (n > kMaxFaultBlocks || faultStart + 4 * n > kMessageBytes) {
            ++work.DDS_Rejected_Messages;
            // One report whatever counts the vehicle sends: its lines say
            // the latest.
            platform::report(logarea::bus, QtWarningMsg,
                             QStringLiteral("DDS message rejected: %1 fault blocks, %2 x %3 environment words do not "
                                            "fit the message"),
                             {QString::number(n), QString::number(work.DDS_Environment_length),
                              QString::number(work.DDS_Num_Env_Block)});
            image.DDS_Background_Data_String.clear();
            return; // nothing queued yet
        }

        QString env;
        for (int i = 0; i < words; ++i) {
            // Unlike the time fields, environment words are high byte first; words 258 and 7 give
            // "258,7".
            const int word = byteAt(work, 15 + 2 * i) << 8 | byteAt(work, 16 + 2 * i);
            env += QString::number(word);
            if (i + 1 < words)
                env += QLatin1Char(',');
        }
        image.DDS_Background_Data_String = env;

        for (int j = 0; j < n; ++j) {
            const int b = faultStart + 4 * j;
            work.DDS_Fault[j] = {byteAt(work, b), byteAt(work, b + 1), byteAt(work, b + 2), byteAt(work, b + 3)};
        }

        for (int j = 0; j < n; ++j) {
            const DDS_Fault_Entry &block = work.DDS_Fault[j];
            // Name and time come from the whole message, so every event of one message carries the
            // same device, time, ticks and environment text.
            image.DDS_Processor_Name_String = Find_Processor_Name(work.DDS_Device_ID);
            work.DDS_Fault_No = block.byte0;
            image.DDS_Human_Time_String = Unix_Human_Time(image.DDS_Date_Time_String);
            // A time that fails to parse or is not after 2016 is replaced with the current time.
            if (!Check_DDS_Time(image.DDS_Human_Time_String))
                image.DDS_Human_Time_String = Unix_Human_Time_Dec(Human_Unix_time());
            // LSB first: bytes 0x05 0x01 give 261.
            image.DDS_Distb_count_String = QString::number(block.byte2 | block.byte3 << 8);
            work.DDS_ACT_Rec_check = (block.byte1 >> 7) & 1;
            work.DDS_Limit_Value = 1;

            DDS_File_Entry e;
            e.SeqNumber = QString::number(work.Sequence_Number);
            e.MVBDevID = QString::number(work.DDS_Device_ID);
            e.EnvData = image.DDS_Background_Data_String;
            e.NumFaults = work.DDS_No_Fault;
            e.State = work.DDS_ACT_Rec_check;
            e.DateTimeOn = image.DDS_Human_Time_String;
            e.DisturbanceCounter = image.DDS_Distb_count_String;
            e.TicksOn = image.DDS_Date_Ticks_String;
            e.LimitValue = QString::number(work.DDS_Limit_Value);
            e.EnvNumWords = QString::number(work.DDS_Total_Background_Data / 2);
            e.EnvNumBlocks = QString::number(work.DDS_Num_Env_Block);
            e.FaultNumber = QString::number(work.DDS_Fault_No);
            e.MVBDev = image.DDS_Processor_Name_String;
            if (ring.push(e))
                ++queued;
        }
        // ring.dropped() is a running total; subtracting what was already reported logs each drop
        // once, in one report per call.
        if (const qint64 dropped = qint64(ring.dropped()) - work.DDS_Drops_Reported; dropped > 0) {
            work.DDS_Drops_Reported += dropped;
            platform::report(logarea::bus, QtWarningMsg, QStringLiteral("DDS event ring full: an event dropped"), dropped);
        }
    });
    return queued;
}

QString Find_Processor_Name(int id)
{
    switch (id) {
    case 20: return QStringLiteral("FLG1");
    case 26: return QStringLiteral("STB1");
    case 28: return QStringLiteral("HBB1");
    case 30: return QStringLiteral("DDA1");
    case 32: return QStringLiteral("FLG2");
    case 36: return QStringLiteral("FLG2");
    case 38: return QStringLiteral("STB2");
    case 40: return QStringLiteral("HBB2");
    case 42: return QStringLiteral("DDA2");
    case 60: return QStringLiteral("SLG1");
    case 62: return QStringLiteral("NSC1");
    case 64: return QStringLiteral("ASC1");
    case 70: return QStringLiteral("SLG2");
    case 72: return QStringLiteral("NSC2");
    case 74: return QStringLiteral("ASC2");
    case 208: return QStringLiteral("BUR1");
    case 210: return QStringLiteral("BUR2");
    case 212: return QStringLiteral("BUR3");
    default: return QStringLiteral("unknow");
    }
}

QString Unix_Human_Time(const QString &hexText)
{
    bool ok = false;
    // Base 16 without prefix; empty or non-hexadecimal text falls back to 0 seconds.
    const qint64 secs = hexText.toLongLong(&ok, 16);
    return humanTime(ok ? secs : 0);
}

QString Unix_Human_Time_Dec(const QString &decText)
{
    bool ok = false;
    const qint64 secs = decText.toLongLong(&ok, 10);
    return humanTime(ok ? secs : 0);
}

QString Unix_Human_Time_save(const QString &decText)
{
    bool ok = false;
    const qint64 secs = decText.toLongLong(&ok, 10);
    return QDateTime::fromSecsSinceEpoch(ok ? secs : 0).toString(QStringLiteral("MMddHHmmyyyy.ss"));
}

QString Human_Unix_time() { return QString::number(platform::nowSecs()); }

QString Hex_to_Dec_String(const QString &hexText)
{
    bool ok = false;
    const qulonglong value = hexText.toULongLong(&ok, 16);
    return ok ? QString::number(value) : QStringLiteral("0");
}

bool Check_DDS_Time(const QString &text)
{
    // "05/03/2018 12:00:00" yields parts 05, 03 and 2018, so true; text with no blank is taken
    // whole.
    const QString date = text.section(QLatin1Char(' '), 0, 0);
    const QStringList parts = date.split(QLatin1Char('/'));
    if (parts.size() < 3)
        return false;
    bool ok = false;
    const int year = parts.at(2).toInt(&ok);
    return ok && year > 2016;
}

} // namespace ddscapture
