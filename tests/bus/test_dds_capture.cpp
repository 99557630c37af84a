// Diagnostic event capture: from the eight stream ports to events in the ring.
#include "bus/bus_working_values.h"
#include "bus/dds_capture.h"
#include "bus/process_image.h"
#include "bus/shared_tables.h"
#include "platform/clock.h"
#include "support/dds_stream_message.h"
#include "support/limited_log.h"
#include "support/memory_port_source.h"

#include <QRegularExpression>
#include <QtTest>

#include <vector>

using namespace ddscapture;

namespace {

// A message of 249 bytes, laid out as the vehicle sends it, published on a
// memory port source. Byte 0 of ports 1 to 7 carries a marker.
struct Message : testsupport::DdsStreamMessage {
    // Writes one message across kStreamPorts consecutive ports from firstPort, the k-th port
    // taking the words that portWords(k, marker) gives. A different marker lets a test tell the
    // marker bytes apart from message bytes.
    void publish(MemoryPortSource &ports, quint16 firstPort, int marker = 0xEE) const
    {
        for (int k = 0; k < kStreamPorts; ++k) {
            // Each port is set to an empty word list before its words are written one by one, so
            // the words on the port come from this call's portWords alone.
            ports.set(quint16(firstPort + k), {});
            const QVector<quint16> words = portWords(k, marker);
            for (int w = 0; w < words.size(); ++w)
                ports.setWord(quint16(firstPort + k), w, words[w]);
        }
    }
};

// The event time used by most messages. The tests compare decoded times against human(k2017), so
// they do not depend on the machine's time zone.
const quint32 k2017 = 1500000000; // 14/07/2017
// Formats seconds with QDateTime's default local time as dd/MM/yyyy HH:mm:ss, the same text that
// DateTimeOn is expected to hold.
QString human(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs).toString("dd/MM/yyyy HH:mm:ss"); }

// The gate fields follow streamChoice's columns: VCU1 changed (1) with port 1000 fresh, VCU2
// unchanged (0) with port 1500 fresh. By the streamChoice rows, this makes the capture decode the
// VCU1 stream.
StreamGate vcu1Changed() { return {1, true, 0, true}; }

// Pops until pop reports nothing left, so the ring is empty afterwards and the list holds the
// events in pop order.
QList<DDS_File_Entry> drain(DdsEventRing &ring)
{
    QList<DDS_File_Entry> out;
    DDS_File_Entry e;
    while (ring.pop(e))
        out.append(e);
    return out;
}

} // namespace

// The port source, decoder working values, process image and ring are shared by every slot, and
// init resets them so that no state carries from one test to the next.
class DdsCaptureTest : public QObject {
    Q_OBJECT

    MemoryPortSource ports;
    // Holds decoder state between calls: the last sequence number and the raw and final message
    // byte buffers.
    BusWorkingValues work;
    ProcessImage image;
    // The capture's only output for events; drain() empties it.
    DdsEventRing ring;

private slots:
    // Resets each shared member and pins the platform clock at 1700000000. This gives a known
    // value to the fallback event time and to Human_Unix_time.
    void init()
    {
        ports.clear();
        work = BusWorkingValues();
        image = ProcessImage();
        ring.reset();
        platform::setFixedNow(QDateTime::fromSecsSinceEpoch(1700000000));
    }
    // Unpins the clock so the fixed time set by init does not reach anything run after the slot.
    void cleanup() { platform::clearFixedNow(); }

    // Each fault block in a message becomes one event, and every event repeats the message-wide
    // fields.
    void messageBecomesOneEventPerFaultBlock()
    {
        Message m;
        // The header arguments are sequence 7, device id 36, 2 fault blocks, 2 environment words
        // and 1 environment block. Ticks 0x0102 must read back as the decimal "258".
        m.header(7, 36, 2, 2, 1).time(k2017).ticks(0x0102).envWord(0, 0x1234).envWord(1, 65535);
        m.fault(0, 91, 0x80, 0x1234).fault(1, 200, 0x7F, 5);
        m.publish(ports, kVcu1StreamPort);

        // The capture returns the number of events it queued, here one per fault block.
        QCOMPARE(captureDdsEvents(ports, vcu1Changed(), work, image, ring), 2);
        const auto events = drain(ring);
        QCOMPARE(events.size(), 2);
        for (const auto &e : events) {
            QCOMPARE(e.SeqNumber, QString("7"));
            QCOMPARE(e.MVBDevID, QString("36"));
            QCOMPARE(e.MVBDev, QString("FLG2"));
            // The environment words are written in decimal and joined by commas: 0x1234 is 4660,
            // and 65535 stays as it is.
            QCOMPARE(e.EnvData, QString("4660,65535"));
            QCOMPARE(e.NumFaults, 2);
            QCOMPARE(e.EnvNumWords, QString("2"));
            QCOMPARE(e.EnvNumBlocks, QString("1"));
            QCOMPARE(e.TicksOn, QString("258"));
            QCOMPARE(e.LimitValue, QString("1"));
            QCOMPARE(e.DateTimeOn, human(k2017));
        }
        // The blocks begin at byte 19, after the two environment words.
        QCOMPARE(events[0].FaultNumber, QString("91"));
        // The flag byte sets the state: 0x80 reads as State 1 and 0x7F as State 0.
        QCOMPARE(events[0].State, 1);
        QCOMPARE(events[0].DisturbanceCounter, QString("4660"));
        QCOMPARE(events[1].FaultNumber, QString("200"));
        QCOMPARE(events[1].State, 0);
        QCOMPARE(events[1].DisturbanceCounter, QString("5"));
        // The image keeps the event time as lowercase hex text of its seconds, not as the human
        // form.
        QCOMPARE(image.DDS_Date_Time_String, QString::number(k2017, 16));
        // The decoded sequence number is recorded, so an unchanged message is not decoded twice.
        QCOMPARE(work.Sequence_Number_old, 7);
    }

    // Decoding is keyed on the sequence number changing. The same bytes read again queue nothing,
    // and sequence 0 is never taken as a message.
    void onlyANewSequenceNumberDecodes()
    {
        Message m;
        m.header(7, 20, 1, 0, 0).time(k2017).fault(0, 3, 0x80, 1);
        m.publish(ports, kVcu1StreamPort);
        QCOMPARE(captureDdsEvents(ports, vcu1Changed(), work, image, ring), 1);
        // The ports still hold sequence 7, which matches Sequence_Number_old, so the call queues
        // nothing.
        QCOMPARE(captureDdsEvents(ports, vcu1Changed(), work, image, ring), 0);

        m.header(8, 20, 1, 0, 0);
        m.publish(ports, kVcu1StreamPort);
        QCOMPARE(captureDdsEvents(ports, vcu1Changed(), work, image, ring), 1);

        m.header(0, 20, 1, 0, 0); // 0: no message; the last number is kept
        m.publish(ports, kVcu1StreamPort);
        QCOMPARE(captureDdsEvents(ports, vcu1Changed(), work, image, ring), 0);
        QCOMPARE(work.Sequence_Number_old, 8);
    }

    void streamBytesMapOntoTheMessage()
    {
        // L x B = 115 words put the one fault block at bytes 245 to 248, so
        // its disturbance count's high byte is byte 31 of the eighth port.
        Message m;
        // Worked bytes: the fault blocks start at 15 + 2 × 115 = 245, and one 4-byte block ends
        // exactly on byte 248, the last of the 249.
        m.header(9, 20, 1, 115, 1).time(k2017);
        for (int i = 0; i < 115; ++i)
            m.envWord(i, i);
        m.fault(0, 77, 0x80, 0xAB01);
        // A marker of 0x55 differs from the default 0xEE. The markers are still excluded from the
        // message when their value changes.
        m.publish(ports, kVcu1StreamPort, 0x55);

        QCOMPARE(captureDdsEvents(ports, vcu1Changed(), work, image, ring), 1);
        const auto e = drain(ring).value(0);
        QCOMPARE(e.FaultNumber, QString("77"));
        QCOMPARE(e.DisturbanceCounter, QString::number(0xAB01));
        // Raw byte b of port k sits at index 32 × k + b. So 32 × 7 + 31 = 255 is the last of the 8
        // × 32 raw bytes, and it holds the high byte 0xAB of 0xAB01.
        QCOMPARE(work.MVB_DDS_Raw_Data[32 * 7 + 31], quint16(0xAB));
        // 256 raw bytes minus the 7 marker bytes leave 249 message bytes, 0 to 248, so the same
        // high byte lands at final index 248.
        QCOMPARE(work.MVB_DDS_Final_Data[248], quint16(0xAB));
        // The markers in byte 0 of ports 1..7 never reached the message: the
        // environment words read back exactly.
        const QStringList words = e.EnvData.split(',');
        QCOMPARE(words.size(), 115);
        for (int i = 0; i < 115; ++i)
            QCOMPARE(words[i].toInt(), i);
        // The index just past the message stays zero, so nothing was copied beyond byte 248.
        QCOMPARE(work.MVB_DDS_Final_Data[249], quint16(0));
    }

    // With L = 0 there are no environment words even though B = 3, and the block count is still
    // reported as sent.
    void noEnvironmentData()
    {
        Message m;
        m.header(11, 20, 1, 0, 3).time(k2017).fault(0, 42, 0x80, 0x0201);
        m.publish(ports, kVcu1StreamPort);
        QCOMPARE(captureDdsEvents(ports, vcu1Changed(), work, image, ring), 1);
        const auto e = drain(ring).value(0);
        QCOMPARE(e.EnvData, QString());
        QCOMPARE(e.EnvNumWords, QString("0"));
        QCOMPARE(e.EnvNumBlocks, QString("3"));
        QCOMPARE(e.FaultNumber, QString("42")); // the blocks start at byte 15
        // A disturbance count of 0x0201 is 513 in decimal.
        QCOMPARE(e.DisturbanceCounter, QString("513"));
    }

    // A message with no fault blocks still puts its environment words in the image, but no event
    // reaches the ring.
    void zeroFaultBlocksQueueNothing()
    {
        Message m;
        m.header(12, 20, 0, 1, 1).envWord(0, 99);
        m.publish(ports, kVcu1StreamPort);
        QCOMPARE(captureDdsEvents(ports, vcu1Changed(), work, image, ring), 0);
        QCOMPARE(image.DDS_Background_Data_String, QString("99"));
        QVERIFY(ring.empty());
    }

    // An event time before 2017 is replaced by the platform clock, which init pins at 1700000000.
    void eventTimeBefore2017TakesTheDisplayClock()
    {
        Message m;
        m.header(13, 20, 1, 0, 0).time(0).fault(0, 1, 0x80, 0);
        m.publish(ports, kVcu1StreamPort);
        captureDdsEvents(ports, vcu1Changed(), work, image, ring);
        QCOMPARE(drain(ring).value(0).DateTimeOn, human(1700000000));

        const quint32 late2016 = 1483228799; // 31/12/2016 23:59:59 UTC
        // One day before the last second of 2016, so the time stays in 2016 in any local time
        // zone.
        m.header(14, 20, 1, 0, 0).time(late2016 - 86400);
        m.publish(ports, kVcu1StreamPort);
        captureDdsEvents(ports, vcu1Changed(), work, image, ring);
        QCOMPARE(drain(ring).value(0).DateTimeOn, human(1700000000));
    }

    // The columns are the fault block count n, the environment words per block l, the block count
    // b, and whether the message fits.
    void countsThatDoNotFitAreRejected_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("l");
        QTest::addColumn<int>("b");
        QTest::addColumn<bool>("accepted");
        // 15 + 2 × 115 × 1 = 245 bytes before one 4-byte block ends at byte 248, which still fits
        // the 249-byte message.
        QTest::newRow("last block ends on byte 248") << 1 << 115 << 1 << true;
        QTest::newRow("block one byte past the message") << 1 << 116 << 1 << false;
        // 255 × 255 environment words alone run far past the 249 bytes, even with no fault blocks.
        QTest::newRow("environment alone past the message") << 0 << 255 << 255 << false;
        // With no environment, 50 blocks end at byte 15 + 50 × 4 − 1 = 214.
        QTest::newRow("50 blocks fit") << 50 << 0 << 0 << true;
        // 51 blocks end at byte 218, inside the message, so they are refused by the decoder's
        // 50-block limit and not by length.
        QTest::newRow("51 blocks are more than the decoder holds") << 51 << 0 << 0 << false;
        QTest::newRow("255 blocks") << 255 << 0 << 0 << false;
    }
    // Every row uses sequence 21. An accepted message queues n events and a refused one logs
    // exactly one rejection line. In both cases the sequence is recorded, so a second capture
    // queues nothing.
    void countsThatDoNotFitAreRejected()
    {
        QFETCH(int, n);
        QFETCH(int, l);
        QFETCH(int, b);
        QFETCH(bool, accepted);
        Message m;
        m.header(21, 20, n, l, b).time(k2017);
        m.publish(ports, kVcu1StreamPort);
        // The log object collects what is logged during the capture below, so written() shows
        // whether a rejection line was logged.
        testsupport::LimitedLog log;
        const int queued = captureDdsEvents(ports, vcu1Changed(), work, image, ring);
        QCOMPARE(queued, accepted ? n : 0);
        QCOMPARE(log.written().linesWith("DDS message rejected"), accepted ? 0 : 1);
        QCOMPARE(work.Sequence_Number_old, 21); // a rejected message is not decoded again
        QCOMPARE(captureDdsEvents(ports, vcu1Changed(), work, image, ring), 0);
    }

    // If any one of the eight ports is stale, the whole message is skipped and its sequence is not
    // recorded. It is decoded only once all eight ports are fresh again.
    void aPartlyFreshStreamWaitsForAWholeOne()
    {
        Message m;
        m.header(30, 20, 1, 0, 0).time(k2017).fault(0, 5, 0x80, 0);
        m.publish(ports, kVcu1StreamPort);
        // kVcu1StreamPort + 4 is the fifth of the eight stream ports.
        ports.stale(kVcu1StreamPort + 4);
        QCOMPARE(captureDdsEvents(ports, vcu1Changed(), work, image, ring), 0);
        // Sequence_Number_old stays at its reset value 0, so sequence 30 still counts as new once
        // the port is fresh.
        QCOMPARE(work.Sequence_Number_old, 0);

        // A freshness of 0 is the same value that a fresh port is given elsewhere.
        ports.setFreshness(kVcu1StreamPort + 4, 0);
        QCOMPARE(captureDdsEvents(ports, vcu1Changed(), work, image, ring), 1);
        QCOMPARE(drain(ring).value(0).FaultNumber, QString("5"));
    }

    // By these rows: VCU2 is decoded when it changed (1) and port 1500 is fresh. Otherwise VCU1 is
    // decoded when it changed and port 1000 is fresh. Otherwise nothing is decoded. A value of 2
    // is not a change.
    void streamChoice_data()
    {
        QTest::addColumn<int>("vcu1");
        QTest::addColumn<bool>("f1000");
        QTest::addColumn<int>("vcu2");
        QTest::addColumn<bool>("f1500");
        QTest::addColumn<QString>("device"); // the stream decoded, or empty
        QTest::newRow("both changed: VCU2") << 1 << true << 1 << true << "FLG2";
        QTest::newRow("VCU2 changed, port 1500 stale: VCU1") << 1 << true << 1 << false << "FLG1";
        QTest::newRow("only VCU1 changed") << 1 << true << 0 << true << "FLG1";
        QTest::newRow("VCU1 changed, port 1000 stale") << 1 << false << 0 << true << "";
        QTest::newRow("VCU2 stuck (2) is no change") << 0 << true << 2 << true << "";
    }
    void streamChoice()
    {
        QFETCH(int, vcu1);
        QFETCH(bool, f1000);
        QFETCH(int, vcu2);
        QFETCH(bool, f1500);
        QFETCH(QString, device);
        Message one, two;
        one.header(40, 20, 1, 0, 0).time(k2017).fault(0, 1, 0x80, 0);
        // The second stream uses device id 32, which names FLG2, so the decoded device shows which
        // stream was taken. The first uses id 20 for FLG1.
        two.header(41, 32, 1, 0, 0).time(k2017).fault(0, 2, 0x80, 0);
        one.publish(ports, kVcu1StreamPort);
        two.publish(ports, kVcu2StreamPort);
        // The read count proves that no port is read when no stream qualifies, and that only one
        // stream's kStreamPorts ports are read when one does.
        const int readsBefore = ports.reads();
        captureDdsEvents(ports, {vcu1, f1000, vcu2, f1500}, work, image, ring);
        const auto events = drain(ring);
        QCOMPARE(events.isEmpty() ? QString() : QString(events[0].MVBDev), device);
        QCOMPARE(ports.reads() - readsBefore, device.isEmpty() ? 0 : kStreamPorts);
    }

    // With the ring full, new events are dropped and the unread ones stay.
    void fullRingDropsTheNewestAndKeepsTheUnread()
    {
        Message m;
        m.header(50, 20, 40, 0, 0).time(k2017);
        for (int j = 0; j < 40; ++j)
            m.fault(j, j, 0x80, 0);
        m.publish(ports, kVcu1StreamPort);
        // Forty events go into the empty ring.
        QCOMPARE(captureDdsEvents(ports, vcu1Changed(), work, image, ring), 40);

        for (int j = 0; j < 40; ++j)
            m.fault(j, 100 + j, 0x80, 0);
        m.header(51, 20, 40, 0, 0);
        m.publish(ports, kVcu1StreamPort);
        // One line for the 21 dropped events, not one each.
        testsupport::LimitedLog log;
        // Only 19 of the second message's 40 fit, so capacity is 40 + 19 = 59 and the other 21 are
        // dropped. The return value counts the events queued, not the blocks.
        QCOMPARE(captureDdsEvents(ports, vcu1Changed(), work, image, ring), 19);
        QCOMPARE(ring.dropped(), 21);
        // The 21 drops make a single summary line with their count.
        QCOMPARE(log.written().lines, QList<QByteArray>{"ddu.bus: DDS event ring full: an event dropped (21 times)"});

        const auto events = drain(ring);
        QCOMPARE(events.size(), DdsEventRing::kCapacity);
        QCOMPARE(events.first().FaultNumber, QString("0"));
        QCOMPARE(events[39].FaultNumber, QString("39"));
        QCOMPARE(events[40].FaultNumber, QString("100"));
        // The last kept event is fault 118, the 19th block of the second message (100 + 18), so
        // blocks 119 to 139 were the ones dropped.
        QCOMPARE(events.last().FaultNumber, QString("118"));
    }

    // A vehicle that floods the ring, or sends a message that does not fit
    // every cycle, is reported at the log's pace: at once, then with the
    // count a second on, and every event counted. Messages that do not fit
    // are one report whatever counts they carry, said with the latest.
    void floodsAreReportedAtTheLogsPace()
    {
        // The log is set up before the first cycle so it sees every report from the whole run.
        testsupport::LimitedLog log;
        Message full;
        full.header(1, 20, 50, 0, 0).time(k2017);
        for (int j = 0; j < 50; ++j)
            full.fault(j, j, 0x80, 0);
        Message bad = full; // more fault blocks than a message holds
        // Publishes and captures sequence numbers from to from + count − 1. The bad message
        // carries 51 + seq % 5 blocks (51 to 55), always over the 50 the decoder holds, while the
        // full one carries 50.
        const auto cycles = [&](Message &m, int from, int count) {
            for (int seq = from; seq < from + count; ++seq) {
                // Changing the sequence each cycle is what makes every cycle decode again.
                m.header(seq, 20, &m == &bad ? 51 + seq % 5 : 50, 0, 0);
                m.publish(ports, kVcu1StreamPort);
                captureDdsEvents(ports, vcu1Changed(), work, image, ring);
            }
        };
        const QByteArray dropped = "ddu.bus: DDS event ring full: an event dropped";
        const auto rejectedWith = [](int blocks) {
            return "ddu.bus: DDS message rejected: " + QByteArray::number(blocks)
                   + " fault blocks, 0 x 0 environment words do not fit the message";
        };
        const QByteArray rejected = "ddu.bus: DDS message rejected: ";
        cycles(full, 1, 2); // the ring takes 59, 41 dropped
        // Sequences 3 to 22 give 20 rejections. The first, seq 3, carries 51 + 3 % 5 = 54 blocks,
        // which is the count in the first rejection line.
        cycles(bad, 3, 20);
        cycles(full, 23, 10); // 500 more dropped, within the second
        // Within the first second only the first report of each kind is logged. The later drops
        // and rejections are only counted.
        QCOMPARE(log.written().lines, (QList<QByteArray>{dropped + " (41 times)", rejectedWith(54)}));
        // Advances the pinned clock by 1000 ms, a second on from the first reports.
        platform::advanceFixedNow(1000);
        // After the second has passed, the next flood brings the "500 more" summary for the drops
        // counted since the first line. Seq 33's own 50 drops are not part of that 500.
        cycles(full, 33, 1);
        // The summary carries 53 blocks, from seq 22, the last rejection before the second passed,
        // rather than 55 from seq 34. That is 19 more after the first, out of 20.
        cycles(bad, 34, 1);
        // 41 + 500 + 50 (seq 33, since the ring is never drained) = 591.
        QCOMPARE(ring.dropped(), 591);
        const testsupport::Written written = log.written();
        QCOMPARE(written.lines.size(), 4);
        QVERIFY(written.lines.contains(dropped + " (500 more times)"));
        QVERIFY(written.lines.contains(rejectedWith(53) + " (19 more times)"));
        const testsupport::Written all = log.finish();
        // finish() counts what was still pending, so the totals reach 591 drops and 20 + 1 = 21
        // rejections.
        QCOMPARE(all.timesOf(dropped), qint64(591));
        QCOMPARE(all.timesOf(rejected), qint64(21));
    }

    void processorNames_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        // Ids 32 and 36 both name FLG2. Any id missing from the table, such as 21, 0 or 255, gets
        // the fallback text.
        const QList<QPair<int, QString>> table{
            {20, "FLG1"}, {26, "STB1"}, {28, "HBB1"}, {30, "DDA1"}, {32, "FLG2"}, {36, "FLG2"},
            {38, "STB2"}, {40, "HBB2"}, {42, "DDA2"}, {60, "SLG1"}, {62, "NSC1"}, {64, "ASC1"},
            {70, "SLG2"}, {72, "NSC2"}, {74, "ASC2"}, {208, "BUR1"}, {210, "BUR2"}, {212, "BUR3"},
            {21, "unknow"}, {0, "unknow"}, {255, "unknow"}};
        // Each row is named after its id.
        for (const auto &[id, name] : table)
            QTest::newRow(qPrintable(QString::number(id))) << id << name;
    }
    void processorNames()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        QCOMPARE(Find_Processor_Name(id), name);
    }

    // Check_DDS_Time accepts only a full dd/MM/yyyy HH:mm:ss text from 01/01/2017 on. Text that is
    // earlier, short, empty or not a number fails.
    void timeTexts()
    {
        QVERIFY(Check_DDS_Time("01/01/2017 00:00:00"));
        QVERIFY(!Check_DDS_Time("31/12/2016 23:59:59"));
        QVERIFY(!Check_DDS_Time("2017"));
        QVERIFY(!Check_DDS_Time(""));
        QVERIFY(!Check_DDS_Time("01/01/abcd 00:00:00"));
        QCOMPARE(Hex_to_Dec_String("ff"), QString("255"));
        // Text that is not hex converts to "0".
        QCOMPARE(Hex_to_Dec_String("xyz"), QString("0"));
        // The hex text is expected to read as k2017. Text that does not parse reads as second 0.
        QCOMPARE(Unix_Human_Time("59682f00"), human(k2017));
        QCOMPARE(Unix_Human_Time("nonsense"), human(0));
        QCOMPARE(Unix_Human_Time_Dec("1500000000"), human(k2017));
        // The save form puts the same time in MMddHHmmyyyy.ss order.
        QCOMPARE(Unix_Human_Time_save("1500000000"),
                 QDateTime::fromSecsSinceEpoch(k2017).toString("MMddHHmmyyyy.ss"));
        // Returns the pinned clock's seconds as decimal text.
        QCOMPARE(Human_Unix_time(), QString("1700000000"));
    }
};

// Runs the test class without a GUI application. The moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(DdsCaptureTest)
#include "test_dds_capture.moc"
