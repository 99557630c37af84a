// The 1000-byte DDS record: layout, the one encoding, and texts that would
// break the grid.
#include "recorder/dds_record.h"

#include <QtTest>

namespace {

// Every member gets a short text, so nothing is cut and each value shows where its field lands;
// the off-time and off-ticks are blanks of their fixed widths, 19 and 5.
DDS_All_Variable sample()
{
    DDS_All_Variable v;
    v.DateTimeOn = "14/07/2017 02:40:00";
    v.DateTimeOff = QString(19, ' ');
    v.TicksOff = QString(5, ' ');
    v.DisturbanceCounter = "4660";
    v.FaultNumber = "91";
    v.ProcessorName = "FLG1";
    v.PROC = "FLG1";
    v.SUB = "Traction";
    v.PR = "P1";
    v.ZI = "Z2";
    v.SIGNALNAME = "SIG_A";
    v.FaultMessage = "Converter fault";
    v.SCHUTZMASS = "Isolate";
    v.ENTPANNUNG = "Reset";
    v.FK = "F1";
    v.SYMPTOME = "No traction";
    v.URSACHEN = "Overcurrent";
    v.BEMERKUNG = "Call depot";
    v.EnvData = "1,2,3";
    v.RefNumber = "42";
    v.SeqNumber = "7";
    v.MVBDevID = "20";
    v.TicksOn = "258";
    v.LimitValue = "1";
    v.Active = "1";
    v.EnvNumWords = "3";
    v.EnvDataOldest = "0";
    v.EnvNumBlocks = "1";
    v.EnvDataTrigger = "0";
    v.MVBDev = "FLG1";
    return v;
}

} // namespace

class DdsRecordTest : public QObject {
    Q_OBJECT

private slots:
    // The head is fixed: '$', then the 19-byte off-time at bytes 2 to 20, the 5-byte off-ticks at
    // 22 to 26 and the on-time at 28 to 46, each closed by '^', so these slots can be overwritten
    // in place without moving the rest.
    void layoutOfARecord()
    {
        const QByteArray r = ddsrecord::build(sample());
        QCOMPARE(r.size(), Max_DDS_Char);
        QCOMPARE(r.at(0), '$');
        QCOMPARE(r.at(1), '^');
        QCOMPARE(r.mid(2, 19), QByteArray(19, ' '));
        QCOMPARE(r.at(21), '^');
        QCOMPARE(r.mid(22, 5), QByteArray(5, ' '));
        QCOMPARE(r.at(27), '^');
        QCOMPARE(r.mid(28, 19), QByteArray("14/07/2017 02:40:00"));
        QCOMPARE(r.at(47), '^');
        QCOMPARE(r.at(999), '\n');
        QCOMPARE(r.count('\n'), 1);
        // After the on-time the fields follow field order, not member order: disturbance 4660 and
        // fault 91 come before the processor name, and MVBDev closes them before the '@' mark.
        QVERIFY(r.startsWith("$^                   ^     ^14/07/2017 02:40:00^4660^91^FLG1^FLG1^Traction^P1^Z2^SIG_A^"
                             "Converter fault^Isolate^Reset^F1^No traction^Overcurrent^Call depot^1,2,3^42^7^20^258^"
                             "1^1^3^0^1^0^FLG1^@ "));
        // Everything between '@' and the line feed at byte 999 is blank padding.
        QVERIFY(r.mid(r.indexOf('@') + 1, 999 - r.indexOf('@') - 1).trimmed().isEmpty());

        // The '@' tail and the line feed stay in the last part, and kDdsPartCount counts that
        // part.
        const QStringList parts = ddsrecord::split(r);
        QCOMPARE(parts.size(), kDdsPartCount);
        QVERIFY(parts.last().startsWith('@'));
        QVERIFY(parts.last().endsWith('\n'));
    }

    // Each member holds its own text, "m0" to "m29", so two swapped fields would fail the
    // comparison; off-time and off-ticks are set to values of exactly 19 and 5 characters so no
    // padding or cut enters the round trip.
    void everyMemberRoundTripsThroughItsField()
    {
        DDS_All_Variable v;
        for (int m = 0; m < kDdsFieldCount; ++m)
            v.member(m) = "m" + QString::number(m);
        v.DateTimeOff = "01/02/2023 03:04:05";
        v.TicksOff = "12345";
        DDS_All_Variable back;
        QVERIFY(ddsrecord::parse(ddsrecord::build(v), &back));
        for (int m = 0; m < kDdsFieldCount; ++m)
            QCOMPARE(back.member(m), v.member(m));
        // Members map one to one onto the 30 fields.
        QSet<int> members;
        // memberForField takes field numbers from 1 to 30 and gives member indices from 0; thirty
        // distinct answers prove the mapping is one to one.
        for (int f = 1; f <= kDdsFieldCount; ++f)
            members.insert(DDS_All_Variable::memberForField(f));
        QCOMPARE(members.size(), kDdsFieldCount);
        QCOMPARE(DDS_All_Variable::memberForField(20), 18); // RefNumber
        QCOMPARE(DDS_All_Variable::memberForField(30), 29); // MVBDev
    }

    void textsThatWouldBreakTheGrid_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("stored");
        // Each character that would split a part or end the line becomes one blank, so "\r\n"
        // gives two; a Latin-1 letter stays one byte (ö as 0xF6), anything past Latin-1 becomes
        // '?', and a surrogate pair counts as one character.
        QTest::newRow("caret") << "a^b" << QByteArray("a b");
        QTest::newRow("line feed") << "line1\nline2" << QByteArray("line1 line2");
        QTest::newRow("carriage return") << "x\r\ny" << QByteArray("x  y");
        QTest::newRow("latin-1 letter is one byte") << QString::fromUtf8("Störung") << QByteArray("St\xf6rung");
        QTest::newRow("outside latin-1") << QString::fromUtf8("5 €") << QByteArray("5 ?");
        QTest::newRow("surrogate pair is one character") << QString::fromUtf8("a\xF0\x9F\x9A\x82z") << QByteArray("a?z");
    }
    void textsThatWouldBreakTheGrid()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, stored);
        DDS_All_Variable v = sample();
        v.FaultMessage = text;
        const QByteArray r = ddsrecord::build(v);
        QCOMPARE(r.size(), Max_DDS_Char);
        QCOMPARE(r.count('\n'), 1);
        const QList<QByteArray> parts = r.split('^');
        QCOMPARE(parts.size(), kDdsPartCount);
        // Part 12 is the fault message: '$' is part 0, off-time 1, off-ticks 2, on-time 3, then
        // disturbance, fault, processor name, PROC, SUB, PR, ZI and SIGNALNAME.
        QCOMPARE(parts.at(12), stored);
        DDS_All_Variable back;
        QVERIFY(ddsrecord::parse(r, &back));
        // What comes back is the stored bytes decoded, not the first text: the blanks and '?'
        // stay.
        QCOMPARE(back.FaultMessage, ddsrecord::decode(stored));
    }

    // 900 + 600 + 300 characters cannot fit beside the other fields, so the long texts must give
    // way while the short ones are kept.
    void longTextsAreCutLongestFirst()
    {
        DDS_All_Variable v = sample();
        v.SYMPTOME = QString(900, 'S');
        v.URSACHEN = QString(600, 'U');
        v.EnvData = QString(300, '9');
        const QByteArray r = ddsrecord::build(v);
        QCOMPARE(r.size(), Max_DDS_Char);
        QCOMPARE(r.at(999), '\n');
        DDS_All_Variable back;
        QVERIFY(ddsrecord::parse(r, &back));
        // Short texts, the environment data and every number stay whole.
        for (int m : {0, 3, 4, 5, 16, 17, 18, 19, 20, 21, 23, 24, 25, 26, 27, 28, 29})
            QCOMPARE(back.member(m), v.member(m));
        QCOMPARE(back.FaultMessage, v.FaultMessage);
        // The long ones share what is left, equally as far as their lengths allow.
        QVERIFY(back.SYMPTOME.size() < 900);
        // The space left is split evenly: if 701 bytes remained for the two, one gets 351 and the
        // other 350.
        QVERIFY(qAbs(back.SYMPTOME.size() - back.URSACHEN.size()) <= 1);
        // A cut keeps the start of a text and drops its end.
        QVERIFY(v.SYMPTOME.startsWith(back.SYMPTOME));
        // The record is full: "@" is the last character before the line feed.
        QCOMPARE(r.at(998), '@');
    }

    // Environment words are never cut inside a number: the texts give way
    // first; words that still do not fit are left out whole, and the stored
    // count says how many were kept.
    void environmentNumbersAreKeptWhole_data()
    {
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("textLength");
        QTest::newRow("most words a message holds, long texts") << 120 << 900;
        QTest::newRow("most words, short texts") << 120 << 5;
        QTest::newRow("more words than a record holds") << 200 << 900;
        QTest::newRow("far more words") << 1000 << 900;
        QTest::newRow("one word") << 1 << 2000;
    }
    void environmentNumbersAreKeptWhole()
    {
        QFETCH(int, words);
        QFETCH(int, textLength);
        DDS_All_Variable v = sample();
        QStringList numbers;
        for (int i = 0; i < words; ++i)
            numbers << QString::number(65535 - i % 7 * 11111); // five digits and fewer
        v.EnvData = numbers.join(',');
        v.EnvNumWords = QString::number(words);
        // Members 5 and 8 to 15 get textLength copies of a letter of their own, so with 900 the
        // texts alone overflow the record.
        for (int m : {5, 8, 9, 10, 11, 12, 13, 14, 15})
            v.member(m) = QString(textLength, QChar('a' + m));
        const QByteArray r = ddsrecord::build(v);
        QCOMPARE(r.size(), Max_DDS_Char);
        DDS_All_Variable back;
        QVERIFY(ddsrecord::parse(r, &back));
        // An empty EnvData means no word kept, not one empty word as split would give.
        const QStringList kept = back.EnvData.isEmpty() ? QStringList() : back.EnvData.split(',');
        // The stored word count must equal the words actually kept, whatever was asked.
        QCOMPARE(back.EnvNumWords, QString::number(kept.size()));
        QVERIFY(kept.size() > 0);
        for (int i = 0; i < kept.size(); ++i)
            QCOMPARE(kept.at(i), numbers.at(i));
        // Nothing is left out that fits: all the words when the record can
        // hold them, and the texts only ever cut when they have to be.
        if (words <= 120)
            QCOMPARE(kept.size(), words);
        else
            QVERIFY(r.at(998) == '@'); // the record is full
        // These members must survive unchanged however long the texts and the environment data
        // are.
        for (int m : {0, 4, 16, 18, 19, 20, 21, 23, 24, 26, 27, 28})
            QCOMPARE(back.member(m), v.member(m));
    }

    // Every member, fixed-width fields too, is 2000 characters of digits; the record must still be
    // 1000 bytes that split into valid parts.
    void oversizedFixedFieldsCannotBreakTheGrid()
    {
        DDS_All_Variable v;
        for (int m = 0; m < kDdsFieldCount; ++m)
            v.member(m) = QString(2000, QChar('0' + m % 10));
        const QByteArray r = ddsrecord::build(v);
        QCOMPARE(r.size(), Max_DDS_Char);
        QVERIFY(ddsrecord::isRecord(ddsrecord::split(r)));
    }

    // The patch bytes are blank-padded or cut to 19 and 5 characters, and a '^' becomes a blank,
    // so a patch can never shift or split a field.
    void placeholderPatchBytes()
    {
        QCOMPARE(ddsrecord::timeOffBytes("01/02/2023 03:04:05"), QByteArray("01/02/2023 03:04:05"));
        QCOMPARE(ddsrecord::timeOffBytes("short"), QByteArray("short              "));
        QCOMPARE(ddsrecord::timeOffBytes("01/02/2023 03:04:05 extra"), QByteArray("01/02/2023 03:04:05"));
        QCOMPARE(ddsrecord::ticksOffBytes("123"), QByteArray("123  "));
        QCOMPARE(ddsrecord::ticksOffBytes("1234567"), QByteArray("12345"));
        QCOMPARE(ddsrecord::ticksOffBytes("^1"), QByteArray(" 1   "));
    }

    // A fault number is padded with leading zeros to four digits; a longer one stays whole, and an
    // empty one becomes "0000".
    void faultNumberPadding()
    {
        QCOMPARE(ddsrecord::padFault("7"), QString("0007"));
        QCOMPARE(ddsrecord::padFault("12345"), QString("12345"));
        QCOMPARE(ddsrecord::padFault(""), QString("0000"));
    }

    void notARecord()
    {
        DDS_All_Variable v = sample();
        const DDS_All_Variable before = v;
        QVERIFY(!ddsrecord::parse(QByteArray(1000, '\0'), &v));
        QVERIFY(!ddsrecord::parse("#^a^b", &v));
        QByteArray r = ddsrecord::build(sample());
        // Byte 500 lies in the blank padding after '@', so the record gains one part more than
        // kDdsPartCount.
        r[500] = '^'; // one part too many
        QVERIFY(!ddsrecord::parse(r, &v));
        // A failed parse leaves the target record as it was.
        QCOMPARE(v.FaultMessage, before.FaultMessage);
    }
};

QTEST_GUILESS_MAIN(DdsRecordTest)
#include "test_dds_record.moc"
