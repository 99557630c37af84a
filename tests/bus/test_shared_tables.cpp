// The shared rings, counters and maintenance-view tables: start values, the
// bounds every user relies on, and the freshness bookkeeping under two threads.

#include "bus/shared_tables.h"

#include <QtTest>

#include <atomic>
#include <iterator>
#include <thread>

// Checks the tables that the bus and GUI threads share: two fixed-size rings (events in
// File_Details, diagnosis rows in dds_table_update), the three dds_info counters, and the Telegram
// and Micview tables with their row limits and freshness maxima. init() calls resetSharedTables()
// before every test, so nothing one test writes reaches the next. Entries cross a ring through
// push and pop, and the counter functions expose its head and tail. The tables are replaced whole
// by setRows and read back through row or rows. The last test runs a writer thread against a GUI
// loop that reads the table and resets its maxima.
class TestSharedTables : public QObject {
    Q_OBJECT
private slots:
    void init() { resetSharedTables(); }

    void startValues();
    void eventRingKeepsUnreadEntries();
    void rowRingCarriesRowsWhole();
    void ringsHandOverTextsOfTheirOwn();
    void telegramRowsAreBounded_data();
    void telegramRowsAreBounded();
    void freshnessMaximumAndReset();
    void outOfRangeRowsAreHarmless();
    void micviewRowsAreBounded();
    void freshnessUnderTwoThreads();
};

void TestSharedTables::startValues()
{
    // Default-constructed values are what a consumer sees in any field a producer never set; the
    // row ring test below relies on timeOn staying empty.
    const DDS_File_Entry entry;
    QVERIFY(entry.SeqNumber.isEmpty());
    QVERIFY(entry.MVBDev.isEmpty());
    QCOMPARE(entry.NumFaults, 0);
    QCOMPARE(entry.State, 0);

    const DDS_Table_Update row;
    const DiagnosisRow &r = row.row;
    const QString texts[] = {r.timeOn, r.timeOff, r.proc, r.sub, r.faultText, r.signalName,
                             r.symptom, r.cause, r.advice, r.processorName, r.disturbance, r.fault};
    QCOMPARE(int(std::size(texts)), 12);
    for (const QString &text : texts)
        QVERIFY(text.isEmpty());
    QCOMPARE(row.state, 0);

    QVERIFY(File_Details.empty());
    // These two read the event ring's push index (dds_counter_check) and pop index
    // (file_counter_check); both at 0 means an empty ring.
    QCOMPARE(dds_counter_check(), 0);
    QCOMPARE(file_counter_check(), 0);
    QVERIFY(dds_table_update.empty());
    QCOMPARE(dds_table_update_head(), 0);
    QCOMPARE(dds_table_update_tail(), 0);

    // dds_info has exactly three atomic counters, addressed by DdsInfo names rather than bare
    // indices.
    QCOMPARE(int(dds_info.size()), 3);
    QCOMPARE(dds_info[DdsInfo::RefNumber].load(), 0);
    QCOMPARE(dds_info[DdsInfo::TotalDDS].load(), 0);
    QCOMPARE(dds_info[DdsInfo::NewDDS].load(), 0);
    QCOMPARE(port_buffer_count.load(), 0);
    // Row 0 of the telegram table and row 29, the last Micview row, both read zero, so a reset
    // clears each table to its end.
    QCOMPARE(Telegram_Details.row(0).Port_No, 0);
    QCOMPARE(Micview_Details.row(29).Type, 0);
}

void TestSharedTables::eventRingKeepsUnreadEntries()
{
    // Sixty slots with equal indices meaning empty: 59 events wait at most.
    QCOMPARE(DdsEventRing::kSlots, 60);
    QCOMPARE(DdsEventRing::kCapacity, 59);
    // Fifty-nine pushes fill the ring. The alternating State (1, 0, 1...) lets the first pop show
    // that State travels with its own entry.
    for (int i = 1; i <= 59; ++i) {
        DDS_File_Entry e;
        e.SeqNumber = QString::number(i);
        e.State = i % 2;
        QVERIFY(File_Details.push(e));
    }
    // The push index has moved from 0 to 59, one slot per accepted entry.
    QCOMPARE(dds_counter_check(), 59);
    DDS_File_Entry extra;
    extra.SeqNumber = "overflow";
    QVERIFY(!File_Details.push(extra)); // refused, never overwrites
    // dropped() counts refused pushes; here that is the one overflow entry.
    QCOMPARE(File_Details.dropped(), 1);

    DDS_File_Entry out;
    QVERIFY(File_Details.pop(out));
    // First in, first out: entry "1", pushed with State 1 % 2 = 1, comes out first.
    QCOMPARE(out.SeqNumber, QStringLiteral("1"));
    QCOMPARE(out.State, 1);
    QCOMPARE(file_counter_check(), 1);
    // Room again: the next push lands in slot 59 and the head wraps to 0.
    QVERIFY(File_Details.push(extra));
    QCOMPARE(dds_counter_check(), 0);
    // count starts at 1 for the entry already popped. The 58 left from the first batch plus the
    // overflow entry then bring it to 1 + 58 + 1 = 60.
    int count = 1;
    QString last;
    while (File_Details.pop(out)) {
        ++count;
        last = out.SeqNumber;
    }
    QCOMPARE(count, 60);
    QCOMPARE(last, QStringLiteral("overflow"));
}

void TestSharedTables::rowRingCarriesRowsWhole()
{
    // The row ring has the same 60 slots, and so the same 59-entry limit, as the event ring.
    QCOMPARE(DdsRowRing::kSlots, 60);
    DDS_Table_Update row;
    row.state = 2;
    // Only state, timeOff and fault are set. The pop must return exactly these and leave timeOn
    // empty, so a row crosses the ring as one value.
    row.row.timeOff = "11/03/2024 10:00:00";
    row.row.fault = "0042";
    QVERIFY(dds_table_update.push(row));
    DDS_Table_Update out;
    QVERIFY(dds_table_update.pop(out));
    QCOMPARE(out.state, 2);
    QCOMPARE(out.row.timeOff, row.row.timeOff);
    QCOMPARE(out.row.fault, row.row.fault);
    QVERIFY(out.row.timeOn.isEmpty());
    // One push and one pop leave the indices equal again, which is the empty state.
    QCOMPARE(dds_table_update_tail(), dds_table_update_head());
}

// What a ring's consumer pops shares no characters with what its producer
// pushed: each thread releases only texts of its own.
void TestSharedTables::ringsHandOverTextsOfTheirOwn()
{
    DDS_File_Entry event;
    event.MVBDev = QString::number(20) + QStringLiteral(" FLG1");
    QVERIFY(File_Details.push(event));
    DDS_File_Entry taken;
    QVERIFY(File_Details.pop(taken));
    QCOMPARE(taken.MVBDev, event.MVBDev);
    // Equal contents alone would not show separate storage; comparing constData pointers shows the
    // popped text does not share the pushed QString's buffer.
    QVERIFY(taken.MVBDev.constData() != event.MVBDev.constData());

    DDS_Table_Update update;
    update.row.faultText = QString::number(42) + QStringLiteral(": a fault");
    QVERIFY(dds_table_update.push(update));
    DDS_Table_Update shown;
    QVERIFY(dds_table_update.pop(shown));
    QCOMPARE(shown.row.faultText, update.row.faultText);
    // Same check for a row text, since the row ring hands over whole DiagnosisRow values.
    QVERIFY(shown.row.faultText.constData() != update.row.faultText.constData());
}

void TestSharedTables::telegramRowsAreBounded_data()
{
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("taken");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("some") << 7 << 7;
    QTest::newRow("full") << 200 << 200;
    // 250 rows offered, 200 kept: setRows stops at the table size.
    QTest::newRow("more than the table holds") << 250 << 200;
}

void TestSharedTables::telegramRowsAreBounded()
{
    QFETCH(int, listed);
    QFETCH(int, taken);
    // An earlier, longer list must not leave rows behind.
    QVector<Telegram_Entry> old(200, Telegram_Entry{9999, 1, 4, 5, 6});
    Telegram_Details.setRows(old);

    QVector<Telegram_Entry> list;
    for (int i = 0; i < listed; ++i)
        list.append(Telegram_Entry{1000 + i, i % 2, 1 + i % 4, 0, 0});
    // setRows returns how many rows it took, the smaller of the list length and 200.
    QCOMPARE(Telegram_Details.setRows(list), taken);

    // rows(kRows) returns all 200 rows whether filled or not; rows past the list read Port_No 0.
    const QVector<Telegram_Entry> rows = Telegram_Details.rows(TelegramTable::kRows);
    QCOMPARE(rows.size(), 200);
    for (int i = 0; i < 200; ++i)
        QCOMPARE(rows[i].Port_No, i < taken ? 1000 + i : 0);
    // rows(n) is cut to the table size as well: asking for 250 yields 200 rows.
    QCOMPARE(Telegram_Details.rows(listed).size(), taken);
}

void TestSharedTables::freshnessMaximumAndReset()
{
    Telegram_Details.setRows({Telegram_Entry{1020, 0, 4, 0, 0}, Telegram_Entry{3510, 1, 1, 0, 0}});
    Telegram_Details.recordFreshness(0, 40);
    Telegram_Details.recordFreshness(0, 900);
    // Freshness follows the latest age and Max_Freshness the largest: 40, 900, 12 leaves 12 and
    // 900.
    Telegram_Details.recordFreshness(0, 12);
    QCOMPARE(Telegram_Details.row(0).Freshness, 12);
    QCOMPARE(Telegram_Details.row(0).Max_Freshness, 900);
    // The never-received count is kept as it comes (unsigned 16-bit).
    Telegram_Details.recordFreshness(1, 65535);
    QCOMPARE(Telegram_Details.row(1).Max_Freshness, 65535);

    // A reset maximum is that of a port never received until the next
    // measurement, which becomes the maximum, below the old one as well.
    Telegram_Details.resetMaxFreshness();
    QCOMPARE(Telegram_Details.row(0).Max_Freshness, 65535);
    QCOMPARE(Telegram_Details.row(0).Freshness, 12); // only the maxima go
    QCOMPARE(Telegram_Details.row(0).Port_No, 1020);
    Telegram_Details.recordFreshness(0, 30);
    QCOMPARE(Telegram_Details.row(0).Max_Freshness, 30);
    Telegram_Details.recordFreshness(0, 20);
    // After the reset, 30 became the maximum; 20 is lower and leaves it at 30.
    QCOMPARE(Telegram_Details.row(0).Max_Freshness, 30);
    // An own port being viewed is shown as 0 without touching its maximum.
    Telegram_Details.recordFreshness(0, 0);
    QCOMPARE(Telegram_Details.row(0).Freshness, 0);
    QCOMPARE(Telegram_Details.row(0).Max_Freshness, 30);
}

void TestSharedTables::outOfRangeRowsAreHarmless()
{
    // Row indices come from GUI counters that nothing bounds.
    for (int index : {-1, 200, 100000}) {
        // An out-of-range record is ignored, and row() gives a zeroed entry instead of reading
        // outside the table.
        Telegram_Details.recordFreshness(index, 77);
        QCOMPARE(Telegram_Details.row(index).Port_No, 0);
        QCOMPARE(Micview_Details.row(index).Port, 0);
    }
    // A negative count gives no rows; 31 Micview rows are capped at the 30 the table holds.
    QCOMPARE(Telegram_Details.rows(-5).size(), 0);
    QCOMPARE(Micview_Details.rows(31).size(), 30);
    // boundedRowCount clamps a count into 0..limit: -3 gives 0, 12 gives 12, 45 gives 30.
    QCOMPARE(boundedRowCount(-3, 30), 0);
    QCOMPARE(boundedRowCount(12, 30), 12);
    QCOMPARE(boundedRowCount(45, 30), 30);
}

void TestSharedTables::micviewRowsAreBounded()
{
    QVector<Micview_Entry> list;
    for (int i = 0; i < 35; ++i)
        list.append(Micview_Entry{1500 + i, 4, i, i % 8, 1 + i % 5});
    // Thirty-five entries offered, 30 taken.
    QCOMPARE(Micview_Details.setRows(list), 30);
    // Row 29 holds entry i = 29: port 1500 + 29 = 1529, type 1 + 29 % 5 = 5.
    QCOMPARE(Micview_Details.row(29).Port, 1529);
    QCOMPARE(Micview_Details.row(29).Type, 5);
    QCOMPARE(Micview_Details.setRows(list.mid(0, 2)), 2);
    // The third member of the entry is ByteOff, which was i, so row 1 reads 1.
    QCOMPARE(Micview_Details.row(1).ByteOff, 1);
    QCOMPARE(Micview_Details.row(2).Port, 0); // the rest is cleared
}

void TestSharedTables::freshnessUnderTwoThreads()
{
    // The bus thread records rising ages while the GUI reads and resets.
    QVector<Telegram_Entry> list(TelegramTable::kRows, Telegram_Entry{1000, 0, 4, 0, 0});
    Telegram_Details.setRows(list);
    std::atomic<bool> done{false};
    std::thread bus([&] {
        // Ages only rise, from 1 to 3000, on rows 0, 7, ... 196. Every snapshot should therefore
        // show each maximum at or above its age unless a row was read half-written.
        for (int age = 1; age <= 3000; ++age)
            for (int r = 0; r < TelegramTable::kRows; r += 7)
                Telegram_Details.recordFreshness(r, age);
        done = true;
    });
    int broken = 0;
    int resets = 0;
    while (!done) {
        for (const Telegram_Entry &e : Telegram_Details.rows(TelegramTable::kRows))
            if (e.Max_Freshness != 0 && e.Max_Freshness < e.Freshness)
                ++broken;
        // A reset on every 16th pass makes resets race with records as well.
        if (++resets % 16 == 0)
            Telegram_Details.resetMaxFreshness();
    }
    bus.join();
    QCOMPARE(broken, 0);
    // Row 0 is in the every-seventh sweep, so its last recorded age is 3000.
    QCOMPARE(Telegram_Details.row(0).Freshness, 3000);
}

QTEST_GUILESS_MAIN(TestSharedTables)
#include "test_shared_tables.moc"
