// The bus side of the maintenance views and the demonstration sets.
//  - One telegram-view step over an in-memory port source: which rows are
//    measured in each cab role, the maximum, this display's own sources,
//    the selected port's words, and the cases that must copy nothing (no
//    view, no row, an F-code outside 0 to 4).
//  - The same against the controller emulator and the scripted vehicle:
//    ages reset and grow again, a stopped unit's port ages past 10000 ms,
//    and the selected port shows the words the vehicle sends.
//  - The variable view: the value text of each type from the port word
//    that holds it, and one step over an in-memory source (stale ports,
//    the rows in use, the set number the texts are published with).
//  - The six demonstration sets, and the running bus thread stepping them
//    once a second, resuming after Off and On where it stopped.

#include "bus/demonstration_sets.h"
#include "bus/mvb_thread.h"
#include "bus/no_data_image.h"
#include "bus/own_ports.h"
#include "bus/shared_state.h"
#include "bus/shared_tables.h"
#include "bus/telegram_view.h"
#include "bus/variable_view.h"
#include "mvb/mvb_fixture.h"
#include "platform/paths.h"
#include "support/memory_port_source.h"
#include "support/bus_thread_waits.h"
#include "support/scripted_vehicle.h"
#include "support/telegram_rows.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const auto entry = telegramEntry;
const auto useList = useTelegramList;

// One cycle's telegram step over `source`, as the bus cycle runs it.
struct Step {
    MemoryPortSource source;
    PortBank bank;
    ProcessImage image;
    BusWorkingValues work;
    VcuFreshness vcu;

    void run(int select)
    {
        BusCycleContext c{source, bank, image, work, vcu, select};
        telegramview::telegramViewStep(c);
    }
    void runVariables(int select)
    {
        BusCycleContext c{source, bank, image, work, vcu, select};
        variableview::variableViewStep(c);
    }
};

using busthreadwaits::settle;

bool run(ScriptedVehicle &vehicle, quint32 ms, quint32 sliceMs = 1000)
{
    return busthreadwaits::run(vehicle, ms, sliceMs);
}

} // namespace

class TestMaintenanceViews : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // A test that failed half-way leaves no bus thread running into the next.
    void cleanup() { stopDisplay(); }
    void init();
    void rowsMeasuredByRole_data();
    void rowsMeasuredByRole();
    void neverMeasuredPortsAreNotFresh();
    void maximumKeepsTheLargestAge();
    void resetMaximumWaitsForAMeasurement();
    void selectedPortIsCopiedSwapped();
    void ownSourceShowsWhatWasSent();
    void nothingIsCopiedWithoutARow_data();
    void nothingIsCopiedWithoutARow();
    void variableValueTexts_data();
    void variableValueTexts();
    void variableViewStep();
    void offsetsPastThePortHaveNoValue_data();
    void offsetsPastThePortHaveNoValue();
    void agesOnTheEmulatedBus();
    void telegramShowsTheVehiclesWords();
    void demonstrationSets_data();
    void demonstrationSets();
    void demonstrationLeavesUnlistedValues();
    void demonstrationRunsOnceASecondAndResumes();

private:
    QTemporaryDir root_;
    std::unique_ptr<EmulatedLink> link_;
    std::unique_ptr<Mvb_Thread> thread_;
    void startDisplay(int cab);
    void stopDisplay();
};

void TestMaintenanceViews::initTestCase()
{
    QVERIFY(root_.isValid());
    platform::setRootOverride(root_.path());
}

void TestMaintenanceViews::cleanupTestCase() { platform::setRootOverride(QString()); }

void TestMaintenanceViews::init()
{
    resetSharedState();
    resetSharedTables();
    resetProcessImage();
    resetBusWorkingValues();
}

// The list every step test uses: a sink, both displays' sources, 3522 (sent
// by DDU1, which DDU2 does not read), a port of another type and a bad
// F-code.
const QVector<Telegram_Entry> kList = {
    entry(1020, 0, 4), entry(3510, 1, 1), entry(3610, 1, 1), entry(3522, 1, 4),
    entry(1105, 2, 1), entry(1500, 0, 9), entry(3010, 1, 2), entry(3621, 1, 4),
};

void TestMaintenanceViews::rowsMeasuredByRole_data()
{
    QTest::addColumn<int>("select");
    QTest::addColumn<QVector<int>>("ages"); // Freshness of each row of kList after one step
    // This display's own sources are sent each cycle (age 0); a row no
    // cycle measures keeps the age of a port never received.
    constexpr int never = kNeverReceived;
    QTest::newRow("DDU1 (3)") << 3 << QVector<int>{120, 0, 40, 0, never, never, 0, 60};
    QTest::newRow("DDU1 (1)") << 1 << QVector<int>{120, 0, 40, 0, never, never, 0, 60};
    QTest::newRow("DDU2 (4)") << 4 << QVector<int>{120, 30, 0, never, never, never, 50, 0};
    QTest::newRow("DDU2 (2)") << 2 << QVector<int>{120, 30, 0, never, never, never, 50, 0};
    QTest::newRow("no cab") << 0 << QVector<int>{120, never, never, never, never, never, never, never};
}

void TestMaintenanceViews::rowsMeasuredByRole()
{
    QFETCH(int, select);
    QFETCH(QVector<int>, ages);
    useList(kList);
    Step s;
    s.source.set(1020, {1}, 120);
    s.source.set(3510, {1}, 30);
    s.source.set(3610, {1}, 40);
    s.source.set(3522, {1}, 70);
    s.source.set(1105, {1}, 80);
    s.source.set(1500, {1}, 90);
    s.source.set(3010, {1}, 50);
    s.source.set(3621, {1}, 60);
    s.run(select);
    QVector<int> got;
    for (const Telegram_Entry &e : Telegram_Details.rows(kList.size()))
        got << e.Freshness;
    QCOMPARE(got, ages);
    QCOMPARE(s.source.reads(), 0); // ages only: no data read without a view
}

void TestMaintenanceViews::neverMeasuredPortsAreNotFresh()
{
    // Before any cycle every listed port shows the age of a port never
    // received, also as its maximum.
    useList(kList);
    for (const Telegram_Entry &e : Telegram_Details.rows(kList.size())) {
        QCOMPARE(e.Freshness, int(kNeverReceived));
        QCOMPARE(e.Max_Freshness, int(kNeverReceived));
    }
    // The first measurement is the maximum; later ones raise it.
    Step s;
    s.source.set(1020, {0x1234}, 120);
    port_buffer_view.store(1);
    Table_updown_Telegram.store(0);
    s.run(3);
    QCOMPARE(Telegram_Details.row(0).Freshness, 120);
    QCOMPARE(Telegram_Details.row(0).Max_Freshness, 120);
    QCOMPARE(s.image.port_buffer[0], quint16(0x3412));

    // The bus thread publishes no data: every age and maximum becomes that
    // of a port never received, and the telegram page's words go.
    markNoData(s.image);
    for (const Telegram_Entry &e : Telegram_Details.rows(kList.size())) {
        QCOMPARE(e.Freshness, int(kNeverReceived));
        QCOMPARE(e.Max_Freshness, int(kNeverReceived));
    }
    QCOMPARE(s.image.port_buffer[0], quint16(0));
}

void TestMaintenanceViews::maximumKeepsTheLargestAge()
{
    useList(kList);
    Step s;
    const QVector<int> ages{5, 900, 30, 65535, 10};
    QVector<int> maxima;
    for (int age : ages) {
        s.source.set(1020, {1}, quint16(age));
        s.run(3);
        maxima << Telegram_Details.row(0).Max_Freshness;
    }
    QCOMPARE(maxima, (QVector<int>{5, 900, 900, 65535, 65535}));
    QCOMPARE(Telegram_Details.row(0).Freshness, 10);
    Telegram_Details.resetMaxFreshness();
    s.run(3);
    QCOMPARE(Telegram_Details.row(0).Max_Freshness, 10);
}

// A maximum reset while nothing arrives is a port never received, not 0
// ("nothing was ever late"), until the port is measured again; the first
// measurement after the reset is the maximum, even below the old one.
void TestMaintenanceViews::resetMaximumWaitsForAMeasurement()
{
    useList(kList);
    Step s;
    s.source.set(1020, {1}, 900);
    s.run(3);
    QCOMPARE(Telegram_Details.row(0).Max_Freshness, 900);
    markNoData(s.image);
    Telegram_Details.resetMaxFreshness();
    for (const Telegram_Entry &e : Telegram_Details.rows(kList.size())) {
        QCOMPARE(e.Freshness, int(kNeverReceived));
        QCOMPARE(e.Max_Freshness, int(kNeverReceived));
    }
    // Data again: the first age measured is the maximum, later ones raise it.
    s.source.set(1020, {1}, 40);
    s.run(3);
    QCOMPARE(Telegram_Details.row(0).Max_Freshness, 40);
    s.source.setFreshness(1020, 15);
    s.run(3);
    QCOMPARE(Telegram_Details.row(0).Max_Freshness, 40);
    // This display's own source is measured as sent (age 0).
    QCOMPARE(Telegram_Details.row(1).Max_Freshness, 0);
    // With data, a reset waits for the next cycle as well.
    Telegram_Details.resetMaxFreshness();
    QCOMPARE(Telegram_Details.row(0).Max_Freshness, int(kNeverReceived));
    s.run(3);
    QCOMPARE(Telegram_Details.row(0).Max_Freshness, 15);
}

void TestMaintenanceViews::selectedPortIsCopiedSwapped()
{
    useList(kList);
    Step s;
    s.source.set(1020, {0x12AB, 0x0001, 0xFF00}, 7);
    s.source.setWord(1020, 15, 0xBEEF);
    port_buffer_view.store(1);
    Table_updown_Telegram.store(0);
    s.run(3);
    QCOMPARE(s.image.port_buffer[0], quint16(0xAB12));
    QCOMPARE(s.image.port_buffer[1], quint16(0x0100));
    QCOMPARE(s.image.port_buffer[2], quint16(0x00FF));
    QCOMPARE(s.image.port_buffer[15], quint16(0xEFBE));
    QCOMPARE(Telegram_Details.row(0).Freshness, 7);
    QCOMPARE(s.source.reads(), 1);

    // The other display's source is shown like a sink.
    s.source.set(3610, {0x0102}, 3);
    Table_updown_Telegram.store(2);
    s.run(3);
    QCOMPARE(s.image.port_buffer[0], quint16(0x0201));
}

void TestMaintenanceViews::ownSourceShowsWhatWasSent()
{
    useList(kList);
    Step s;
    s.bank.bufferOf(3510) = {0x1234, 0x0007};
    Telegram_Details.recordFreshness(1, 500);
    port_buffer_view.store(1);
    Table_updown_Telegram.store(1);
    s.run(3);
    QCOMPARE(s.image.port_buffer[0], quint16(0x3412));
    QCOMPARE(s.image.port_buffer[1], quint16(0x0700));
    QCOMPARE(Telegram_Details.row(1).Freshness, 0);
    QCOMPARE(s.source.reads(), 0);

    // 3522, the locomotive number DDU1 sends, is shown as sent as well.
    Table_updown_Telegram.store(3);
    s.bank.bufferOf(3522) = {0x5555, 0x1234};
    s.run(3);
    QCOMPARE(s.image.port_buffer[0], quint16(0x5555));
    QCOMPARE(s.image.port_buffer[1], quint16(0x3412));
    QCOMPARE(Telegram_Details.row(3).Freshness, 0);
    QCOMPARE(Telegram_Details.row(3).Max_Freshness, 0);
    QCOMPARE(s.source.reads(), 0);
}

void TestMaintenanceViews::variableValueTexts_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("byteOff");
    QTest::addColumn<int>("bitOff");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    using namespace variableview;
    // BIT: an even offset is the word's high byte, an odd one its low byte;
    // a bit number 8 to 15 on an even offset lies in the low byte.
    QTest::newRow("bit even 0 -> bit 8") << 0x0100 << 4 << 0 << int(Bit) << "1";
    QTest::newRow("bit even 0, only bit 0 set") << 0x0001 << 4 << 0 << int(Bit) << "0";
    QTest::newRow("bit odd 0 -> bit 0") << 0x0001 << 5 << 0 << int(Bit) << "1";
    QTest::newRow("bit odd 0, only bit 8 set") << 0x0100 << 5 << 0 << int(Bit) << "0";
    QTest::newRow("bit even 9 -> bit 1") << 0x0002 << 4 << 9 << int(Bit) << "1";
    QTest::newRow("bit even 7 -> bit 15") << 0x8000 << 0 << 7 << int(Bit) << "1";
    QTest::newRow("bit odd 15 -> bit 15") << 0x8000 << 1 << 15 << int(Bit) << "1";
    QTest::newRow("bit 16") << 0xFFFF << 4 << 16 << int(Bit) << "0";
    QTest::newRow("byte even: high") << 0x12AB << 0 << 0 << int(Byte) << "12";
    QTest::newRow("byte odd: low") << 0x12AB << 1 << 0 << int(Byte) << "AB";
    QTest::newRow("byte low zero-filled") << 0x1205 << 3 << 0 << int(Byte) << "05";
    QTest::newRow("word") << 0x00AF << 0 << 0 << int(Word) << "00AF";
    QTest::newRow("ganzohne") << 0xFFFF << 0 << 0 << int(Ganzohne) << "65535";
    QTest::newRow("other type word") << 0x0102 << 1 << 3 << int(Other) << "258";
    QTest::newRow("analog +50") << 0x0800 << 0 << 0 << int(Analog) << "50.00 %";
    QTest::newRow("analog -50") << 0xF800 << 0 << 0 << int(Analog) << "-50.00 %";
    QTest::newRow("analog -1 count") << 0xFFFF << 0 << 0 << int(Analog) << "-0.02 %";
    QTest::newRow("analog full negative") << 0x8000 << 0 << 0 << int(Analog) << "-800.00 %";
    QTest::newRow("analog zero") << 0x0000 << 0 << 0 << int(Analog) << "0.00 %";
}

void TestMaintenanceViews::variableValueTexts()
{
    QFETCH(int, word);
    QFETCH(int, byteOff);
    QFETCH(int, bitOff);
    QFETCH(int, type);
    QFETCH(QString, text);
    const int v = variableview::get_micview_data(quint16(word), byteOff, bitOff, type);
    QCOMPARE(variableview::valueText(type, v), text);
}

void TestMaintenanceViews::variableViewStep()
{
    Step s;
    // Word 2 of 1020 holds 0x0800 (bytes 4 and 5), 1080 is stale, 1200 is
    // fresh but its type word is unknown to the view (type 9), 1105 has a
    // byte offset past the port, one BIT of 1020 a bit number past its word.
    s.source.set(1020, {0, 0, 0x0800}, 50);
    s.source.set(1080, {0xFFFF}, 10001);
    s.source.set(1200, {7}, 0);
    s.source.set(1105, {1}, 0);
    const QVector<Micview_Entry> rows = {
        {1020, 4, 4, 0, variableview::Analog}, {1020, 4, 4, 3, variableview::Bit},
        {1080, 4, 0, 0, variableview::Word},   {1200, 1, 0, 0, 9},
        {1105, 1, 40, 0, variableview::Word},  {1020, 4, 4, 99, variableview::Bit},
        {1020, 4, 5, 0, variableview::Byte},
    };
    Micview_Details.setRows(rows);
    const int set = Micview_Details.set();
    Micview_Data_Count.store(6); // the last row is not in use
    s.image.Micview_Data[3] = QStringLiteral("kept");
    s.image.Micview_Data[6] = QStringLiteral("old");
    s.runVariables(3);
    QCOMPARE(s.image.Micview_Data[0], QStringLiteral("50.00 %"));
    QCOMPARE(s.image.Micview_Data[1], QStringLiteral("1")); // bit 3 of the high byte: bit 11
    QCOMPARE(s.image.Micview_Data[2], QStringLiteral("????"));
    QCOMPARE(s.image.Micview_Data[3], QStringLiteral("kept"));
    QCOMPARE(s.image.Micview_Data[4], QStringLiteral("????"));
    QCOMPARE(s.image.Micview_Data[5], QStringLiteral("????")); // bit 99 lies outside the word
    QCOMPARE(s.image.Micview_Data[6], QStringLiteral("old"));
    QCOMPARE(s.image.Micview_Set, set);
    QCOMPARE(s.source.reads(), 4); // every row in use with a readable offset reads its port

    // A new set is published with its own number; a count beyond the table
    // is bounded.
    Micview_Details.setRows({{1020, 4, 5, 0, variableview::Byte}});
    Micview_Data_Count.store(1000);
    s.runVariables(3);
    QCOMPARE(s.image.Micview_Data[0], QStringLiteral("00"));
    QCOMPARE(s.image.Micview_Set, set + 1);
}

// A port has 2^F words (F-code 0 one word, 4 sixteen); a signal whose
// byte offset lies past them has no value, whatever the 16-word buffer
// holds there.
void TestMaintenanceViews::offsetsPastThePortHaveNoValue_data()
{
    QTest::addColumn<int>("fCode");
    QTest::addColumn<int>("byteOff");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    using namespace variableview;
    QTest::newRow("F3 word 20") << 3 << 20 << int(Word) << "????";
    QTest::newRow("F3 byte 31") << 3 << 31 << int(Byte) << "????";
    QTest::newRow("F3 byte 16") << 3 << 16 << int(Byte) << "????";
    QTest::newRow("F3 byte 15, last of the port") << 3 << 15 << int(Byte) << "77";
    QTest::newRow("F3 word 14, last of the port") << 3 << 14 << int(Word) << "7777";
    QTest::newRow("F0 bit at byte 1") << 0 << 1 << int(Bit) << "1";
    QTest::newRow("F0 word 2") << 0 << 2 << int(Word) << "????";
    QTest::newRow("F1 analog 4") << 1 << 4 << int(Analog) << "????";
    QTest::newRow("F2 ganzohne 6") << 2 << 6 << int(Ganzohne) << "13107";
    QTest::newRow("F2 ganzohne 8") << 2 << 8 << int(Ganzohne) << "????";
    QTest::newRow("F4 byte 31") << 4 << 31 << int(Byte) << "FF";
    QTest::newRow("F4 word 32") << 4 << 32 << int(Word) << "????";
}

void TestMaintenanceViews::offsetsPastThePortHaveNoValue()
{
    QFETCH(int, fCode);
    QFETCH(int, byteOff);
    QFETCH(int, type);
    QFETCH(QString, text);
    Step s;
    // Word k holds k repeated in every nibble: all 16 words are non-zero.
    s.source.set(1105, {0x0001}, 20);
    for (int k = 1; k < kMaxPortWords; ++k)
        s.source.setWord(1105, k, quint16(0x1111 * k));
    Micview_Details.setRows({{1105, fCode, byteOff, 0, type}});
    Micview_Data_Count.store(1);
    s.runVariables(3);
    QCOMPARE(s.image.Micview_Data[0], text);
}

void TestMaintenanceViews::nothingIsCopiedWithoutARow_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("selected");
    QTest::newRow("view off") << 8 << 0 << 0;
    QTest::newRow("empty list") << 0 << 1 << 0;
    QTest::newRow("row -1") << 8 << 1 << -1;
    QTest::newRow("row past the list") << 8 << 1 << 8;
    QTest::newRow("F-code 9") << 8 << 1 << 5;
    QTest::newRow("count above the table") << 300 << 1 << 250;
}

void TestMaintenanceViews::nothingIsCopiedWithoutARow()
{
    QFETCH(int, rows);
    QFETCH(int, view);
    QFETCH(int, selected);
    useList(kList);
    port_buffer_count.store(rows);
    Step s;
    for (const Telegram_Entry &e : kList)
        s.source.set(quint16(e.Port_No), {0x1111}, 1);
    s.image.port_buffer.fill(0x4242);
    port_buffer_view.store(view);
    Table_updown_Telegram.store(selected);
    s.run(3);
    QCOMPARE(s.image.port_buffer[0], quint16(0x4242));
    QCOMPARE(s.source.reads(), 0);
}

void TestMaintenanceViews::startDisplay(int cab)
{
    link_ = std::make_unique<EmulatedLink>(); // patient: every reply counts, however loaded the machine
    QVERIFY(link_->open());
    link_->operational();
    MVB_HW_Enable.store(0);
    DDU_Select.store(cab);
    BusCycleSteps steps;
    steps.telegramView = standardBusCycleSteps().telegramView;
    thread_ = std::make_unique<Mvb_Thread>();
    thread_->useNoCycleBound(60000); // not what these check: a loaded machine must not show it
    thread_->useSteps(steps);
    thread_->start();
}

void TestMaintenanceViews::stopDisplay()
{
    if (thread_) {
        thread_->requestInterruption();
        QVERIFY(thread_->wait(testsupport::scaledMs(10000)));
        thread_.reset();
    }
    link_.reset();
}

void TestMaintenanceViews::agesOnTheEmulatedBus()
{
    useList({entry(1020, 0, 4), entry(1520, 0, 4), entry(3510, 1, 1)});
    startDisplay(3);
    ScriptedVehicle vehicle(link_->emulator);
    QVERIFY(vehicle.load("0 speed 50 50 0\n0 catenary 25\n2000 stop icp1\n"));
    vehicle.publish();
    QVERIFY(settle());
    QVERIFY(run(vehicle, 2000, 500));

    auto age = [](int row) { return Telegram_Details.row(row).Freshness; };
    auto maximum = [](int row) { return Telegram_Details.row(row).Max_Freshness; };
    QVERIFY2(maximum(0) <= 500, qPrintable(QString::number(maximum(0))));

    // ICP1 stops: its port ages on, past 10000 ms, while ICP2's stays young.
    QVERIFY(run(vehicle, 11000));
    QVERIFY2(age(0) > 10000, qPrintable(QString::number(age(0))));
    QVERIFY(maximum(0) >= age(0));
    QVERIFY(age(1) <= 1000);
    QCOMPARE(age(2), 0); // this display's own source is not measured

    // Sending again: the age falls, the maximum stays until the reset.
    QVERIFY(vehicle.append("13000 start icp1\n"));
    QVERIFY(run(vehicle, 1000));
    QVERIFY(age(0) <= 1000);
    QVERIFY(maximum(0) > 10000);
    Telegram_Details.resetMaxFreshness();
    QVERIFY(settle());
    QVERIFY2(maximum(0) <= 1000, qPrintable(QString::number(maximum(0))));

    // And it grows again with the next silence.
    QVERIFY(vehicle.append("14000 stop icp1\n"));
    QVERIFY(run(vehicle, 3000));
    QVERIFY(maximum(0) >= 2000 && maximum(0) <= 4000);
    stopDisplay();
}

void TestMaintenanceViews::telegramShowsTheVehiclesWords()
{
    useList({entry(1000, 0, 3), entry(1020, 0, 4), entry(3510, 1, 1)});
    startDisplay(3);
    ScriptedVehicle vehicle(link_->emulator);
    QVERIFY(vehicle.load("0 speed 42 42 0\n0 catenary 25\n0 battery 110\n0 effort 50\n"));
    port_buffer_view.store(1);
    Table_updown_Telegram.store(1);
    vehicle.publish();
    QVERIFY(settle());
    QVERIFY(run(vehicle, 500, 500));

    const QVector<quint16> sent = vehicle.portWords(1020);
    QCOMPARE(sent.size(), 16);
    ProcessImage img = snapshotImage();
    for (int k = 0; k < 16; ++k)
        QCOMPARE(img.port_buffer[k], ownport::Byte_Swap(sent[k]));

    // Another row: the next cycles copy that port instead.
    Table_updown_Telegram.store(0);
    QVERIFY(run(vehicle, 100, 100));
    const QVector<quint16> lifeSign = vehicle.portWords(1000);
    img = snapshotImage();
    for (int k = 0; k < 8; ++k)
        QCOMPARE(img.port_buffer[k], ownport::Byte_Swap(lifeSign[k]));

    // This display's own source: the page number it sent this cycle.
    DDU_Current_Screen_NO.store(23);
    Table_updown_Telegram.store(2);
    QVERIFY(settle());
    QCOMPARE(snapshotImage().port_buffer[1], ownport::Byte_Swap(23));
    QCOMPARE(link_->emulator.sourceWords(3510).value(1), quint16(23));
    QCOMPARE(Telegram_Details.row(2).Freshness, 0);
    stopDisplay();
}

void TestMaintenanceViews::demonstrationSets_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("effort");
    QTest::addColumn<double>("battery");
    QTest::addColumn<QString>("batteryText");
    QTest::addColumn<int>("loco2Show");
    QTest::addColumn<int>("cab2");
    QTest::addColumn<QString>("viu");
    QTest::addColumn<int>("riomLed7");
    QTest::newRow("1") << 1 << QStringLiteral("33") << QStringLiteral("????") << 88.0 << QStringLiteral("????") << 1 << 2 << QStringLiteral("211") << 1;
    QTest::newRow("2") << 2 << QStringLiteral("80") << QStringLiteral("50") << 106.0 << QStringLiteral("106") << 3 << 2 << QStringLiteral("222") << 2;
    QTest::newRow("3") << 3 << QStringLiteral("125") << QStringLiteral("200") << 110.0 << QStringLiteral("110") << 3 << 0 << QStringLiteral("333") << 2;
    QTest::newRow("4") << 4 << QStringLiteral("60") << QStringLiteral("150") << 90.7 << QStringLiteral("90.7") << 4 << 2 << QStringLiteral("444") << 0;
    QTest::newRow("5") << 5 << QStringLiteral("40") << QStringLiteral("160") << 83.0 << QStringLiteral("83") << 4 << 0 << QStringLiteral("555") << 1;
    QTest::newRow("6") << 6 << QStringLiteral("10") << QStringLiteral("????") << 110.5 << QStringLiteral("????") << 1 << 3 << QStringLiteral("9999") << 1;
}

void TestMaintenanceViews::demonstrationSets()
{
    QFETCH(int, set);
    ProcessImage img;
    BusWorkingValues work;
    demonstration::writeSet(set, img, work);
    QTEST(QString(img.MVB_Speed_String), "speed");
    QTEST(QString(img.MVB_te_be_b1_String), "effort");
    QTEST(QString(img.MVB_te_be_b2_String), "effort");
    QTEST(img.MVB_UBattery, "battery");
    QTEST(QString(img.MVB_UBattery_String), "batteryText");
    QTEST(img.MVB_LOCO2_Show, "loco2Show");
    QTEST(img.MVB_Loco2_Cab_Active, "cab2");
    QTEST(QString(img.MVB_VIU1_SLG1_Node_String), "viu");
    QTEST(QString(img.MVB_VIU2_SLG2_Node_String), "viu");
    QTEST(img.RIOM_INFO_34_LED_Status1[7], "riomLed7");
}

void TestMaintenanceViews::demonstrationLeavesUnlistedValues()
{
    ProcessImage img;
    BusWorkingValues work;
    img.MVB_Loco3_NO_String = QStringLiteral("keep");
    img.MVB_UPRIM = 1.5;
    img.RIOM_INFO_34_LED_Status1[32] = 7;
    demonstration::writeSet(1, img, work);
    QCOMPARE(img.MVB_Loco3_NO_String, QStringLiteral("keep"));
    QCOMPARE(img.MVB_UPRIM, 1.5);
    QCOMPARE(work.MVB_te_be_Demand1, -50.0);
    QCOMPARE(img.MVB_ALG1_Node_String, QStringLiteral("224"));
    demonstration::writeSet(2, img, work);
    QCOMPARE(img.MVB_te_be_Demand_String, QStringLiteral("-50")); // only set 1 writes it
    QCOMPARE(img.MVB_ALG1_Node_String, QStringLiteral("224"));
    QCOMPARE(img.MVB_Master_Node_ICP_String, QStringLiteral("334"));
    QCOMPARE(img.MVB_Loco3_NO_String, QStringLiteral("31282"));
    QCOMPARE(img.RIOM_INFO_34_LED_Status1[32], 7);
    img.MVB_LOCO1_SUB_System[10] = 55;
    demonstration::writeSet(3, img, work);
    QCOMPARE(img.MVB_LOCO1_SUB_System[10], 55);
    QCOMPARE(img.MVB_LOCO1_SUB_System[14], 0);
    img.MVB_Loco_Simulation_Status = 1;
    demonstration::writeSet(6, img, work);
    QCOMPARE(img.MVB_Loco_Simulation_Status, 0);
    QCOMPARE(img.RIOM_INFO_34_LED_Status1[47], 2);
    QCOMPARE(img.MVB_Loco3_NO_String, QStringLiteral("31283"));

    demonstration::DemonstrationSets sets;
    QVector<int> order;
    for (int i = 0; i < 8; ++i)
        order << sets.writeNext(img, work);
    QCOMPARE(order, (QVector<int>{1, 2, 3, 4, 5, 6, 1, 2}));
}

void TestMaintenanceViews::demonstrationRunsOnceASecondAndResumes()
{
    MemoryPortSource source;
    BusCycleSteps steps;
    steps.demonstrationStep = standardBusCycleSteps().demonstrationStep;
    DDU_Select.store(3);
    MVB_HW_Enable.store(-1); // no controller: idle while the demonstration is off
    Mvb_Thread thread;
    thread.usePortSource(&source);
    thread.useSteps(steps);
    thread.start();
    QTRY_VERIFY(DDU_MVB_Thread_Life.load() > 0); // started: it switched the mode off
    QCOMPARE(MVB_DDU_Simulation.load(), 0);

    // Set 1 comes no earlier than the switch, set 2 a whole pause after
    // it: however late the test sees either, set 2 cannot be seen sooner
    // than a second after the switch.
    auto speed = [] { return snapshotImage().MVB_Speed_String; };
    QElapsedTimer sinceOn;
    sinceOn.start();
    MVB_DDU_Simulation.store(1);
    QTRY_COMPARE_WITH_TIMEOUT(speed(), QStringLiteral("33"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(speed(), QStringLiteral("80"), 10000);
    QVERIFY2(sinceOn.elapsed() >= 1000, qPrintable(QString::number(sinceOn.elapsed())));

    // Off: the sets stop and, with no controller, the display shows no
    // data; On: the next set is set 3.
    MVB_DDU_Simulation.store(0);
    QTRY_COMPARE_WITH_TIMEOUT(speed(), QStringLiteral("???"), 10000);
    MVB_DDU_Simulation.store(1);
    QTRY_VERIFY_WITH_TIMEOUT(speed() != QLatin1String("???"), 10000);
    QCOMPARE(speed(), QStringLiteral("125"));
    QCOMPARE(source.reads(), 0); // no bus work in a demonstration step

    thread.requestInterruption();
    QVERIFY(thread.wait(5000));
}

QTEST_GUILESS_MAIN(TestMaintenanceViews)
#include "test_maintenance_views.moc"
