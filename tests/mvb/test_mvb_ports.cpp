// The process-data port layer against the emulator: configuration on first
// use, F-codes, error bits, data pages, freshness in emulated time, link
// faults and the change of a port's direction of use.

#include "mvb_fixture.h"

#include "bus/mvb_port_source.h"

#include <QElapsedTimer>

#include <array>

using Fault = MvbEmulator::Fault;
using Rule = MvbEmulator::FaultRule;
using Traced = MvbEmulator::TracedCommand;
Q_DECLARE_METATYPE(MvbEmulator::FaultRule)

namespace {

// The reply timeout where a reply is meant to be missing: short, as each
// missing reply costs it. A call with a missing reply is expected to fail
// whether or not its other replies come in time; what follows the fault
// waits patiently again (kPatientReplyTimeoutMs, as everywhere else).
constexpr int kTimeoutMs = 300;
constexpr UNSIGNED16 kCanary = 0xCAFE;

// A 16-word port buffer with a guard word after it.
struct Buffer {
    std::array<UNSIGNED16, 17> words;
    Buffer() { words.fill(kCanary); }
    UNSIGNED16 *data() { return words.data(); }
    int untouchedFrom() const
    {
        int i = int(words.size());
        while (i > 0 && words[size_t(i - 1)] == kCanary)
            --i;
        return i;
    }
};

QVector<quint16> ramp(int count, quint16 base)
{
    QVector<quint16> words;
    for (int i = 0; i < count; ++i)
        words.append(quint16(base + i));
    return words;
}

// A fault that leaves a reply missing or short costs a reply timeout: the
// short one then. A refusal is answered at once.
void shortTimeoutFor(const Rule &fault)
{
    if (fault.fault != Fault::Nak)
        siu_setReplyTimeout(kTimeoutMs);
}

Rule rule(Fault fault, int address, int command, int skip = 0, QByteArray bytes = {})
{
    Rule r;
    r.fault = fault;
    r.address = address;
    r.command = command;
    r.skip = skip;
    r.bytes = bytes;
    return r;
}

UNSIGNED16 freshnessOf(UNSIGNED16 logAddr, UNSIGNED16 fCode = 1)
{
    Buffer buffer;
    UNSIGNED16 freshness = 0;
    readProcessData(logAddr, fCode, buffer.data(), &freshness, 16);
    return freshness;
}

} // namespace

class TestMvbPorts : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstUseConfiguresSinkAndSource();
    void sourceBeforeSinkArmsEightDocks();
    void portFCodeComesFromTheController();
    void fCodeAboveFourIsStale();
    void errorBitsYieldNoData();
    void sourceWritesFlipTheValidPage();
    void interruptedWriteKeepsThePreviousData();
    void sinkReadsTheValidPage();
    void freshnessFollowsEmulatedTime();
    void unusablePortIndexSkipsThePort_data();
    void unusablePortIndexSkipsThePort();
    void linkFaultsMakeThePortStale_data();
    void linkFaultsMakeThePortStale();
    void lateReplyIsNeverTakenForTheNext_data();
    void lateReplyIsNeverTakenForTheNext();
    void failedConfigurationIsRetried();
    void logicalAddressOutOfRange();
    void portIndicesRunOutAfter255Ports();
    void cabChangeReconfiguresPorts();
    void linkFaultKeepsOwnPortsSources_data();
    void linkFaultKeepsOwnPortsSources();
    void sourceReadEveryCycleStaysASource();
    void portSourceInterface();
    void configurationList();
    void portSentBeforeItsConfigurationIsFreshOnceConfigured();
    void realTimeEmulatorCountsWithTheClock();

private:
    EmulatedLink *link = nullptr;
    MvbEmulator *emulator = nullptr;
};

void TestMvbPorts::init()
{
    link = new EmulatedLink;
    QVERIFY(link->open());
    link->operational();
    emulator = &link->emulator;
}

void TestMvbPorts::cleanup()
{
    delete link;
    link = nullptr;
    emulator = nullptr;
}

void TestMvbPorts::firstUseConfiguresSinkAndSource()
{
    emulator->setTraceEnabled(true);
    Buffer buffer;
    UNSIGNED16 freshness = 0;
    QCOMPARE(int(readProcessData(1000, 4, buffer.data(), &freshness)), 0);
    QCOMPARE(freshness, UNSIGNED16(65535)); // configured, never received

    // Index 4: PIT word 4, sink control word with F-code 4, tack cleared,
    // supervision armed for one port.
    const std::vector<Traced> sinkConfig = {
        {'W', 2000, 4}, {'W', 0xC020, 0x4402}, {'W', 0xC024, 0}, {'W', TM_STSR, 0x1004}};
    QCOMPARE(describe(writesOf(emulator->trace())), describe(sinkConfig));
    QCOMPARE(emulator->portIndex(1000), quint16(4));
    QCOMPARE(lp_port_Index, UNSIGNED16(4));

    // Index 8: a source, written into page 1 (page 0 was valid), which then
    // becomes valid.
    emulator->clearTrace();
    const UNSIGNED16 data[2] = {0x1111, 0x2222};
    QCOMPARE(int(writeProcessData(3510, 1, data)), 0);
    const std::vector<Traced> sourceWrite = {
        {'W', 7020, 8}, {'W', 0xC040, 0x1802}, {'W', 0x40A0, 0x1111}, {'W', 0x40A2, 0x2222},
        {'W', 0xC042, 0x0040}};
    QCOMPARE(describe(writesOf(emulator->trace())), describe(sourceWrite));
    QCOMPARE(emulator->sourceWords(3510), QVector<quint16>({0x1111, 0x2222}));
    QCOMPARE(lp_portsConfigured(), UNSIGNED16(2));

    // A configured port is not configured again.
    emulator->clearTrace();
    QCOMPARE(int(readProcessData(1000, 4, buffer.data(), &freshness)), 0);
    QVERIFY(writesOf(emulator->trace()).empty());
}

void TestMvbPorts::sourceBeforeSinkArmsEightDocks()
{
    const UNSIGNED16 data[16] = {};
    writeProcessData(3520, 4, data);
    QCOMPARE(emulator->word(TM_STSR), quint16(0)); // a source does not arm it
    freshnessOf(1500);
    QCOMPARE(emulator->word(TM_STSR), quint16(0x1008));
    QCOMPARE(emulator->word(0xC040), quint16(0x1402));
}

void TestMvbPorts::portFCodeComesFromTheController()
{
    freshnessOf(1030, 4); // configured with F-code 4
    emulator->publish(1030, ramp(16, 0x100));

    // The caller's smaller F-code sizes its buffer: two words, no more.
    Buffer small;
    UNSIGNED16 freshness = 0;
    QCOMPARE(int(readProcessData(1030, 1, small.data(), &freshness)), 0);
    QCOMPARE(small.untouchedFrom(), 2);
    QCOMPARE(small.words[1], UNSIGNED16(0x101));

    // With room for it, the port's sixteen words in seven exchanges: two PIT
    // reads, the control batch and four batches of four data words.
    Buffer full;
    siu_resetLinkStats();
    QCOMPARE(int(readProcessData(1030, 1, full.data(), &freshness, 16)), 0);
    QCOMPARE(siu_linkStats().exchanges, 7ull);
    QCOMPARE(full.untouchedFrom(), 16);
    for (int k = 0; k < 16; ++k)
        QCOMPARE(full.words[size_t(k)], UNSIGNED16(0x100 + k));
    QCOMPARE(freshness, UNSIGNED16(0));
}

void TestMvbPorts::fCodeAboveFourIsStale()
{
    freshnessOf(1030, 4);
    emulator->publish(1030, ramp(16, 0x100));
    emulator->setWord(0xC020, 0x5402); // F-code 5: 32 words would not fit

    Buffer buffer;
    UNSIGNED16 freshness = 0;
    QCOMPARE(int(readProcessData(1030, 4, buffer.data(), &freshness, 16)), -1);
    QCOMPARE(freshness, UNSIGNED16(65535));
    QCOMPARE(buffer.untouchedFrom(), 0);

    // A source whose control word reads F-code 15 is not written.
    const UNSIGNED16 data[16] = {};
    QCOMPARE(int(writeProcessData(3520, 4, data)), 0);
    const quint16 control = quint16(0xC000 + 8 * emulator->portIndex(3520));
    emulator->setWord(control, 0xF802);
    emulator->setTraceEnabled(true);
    QCOMPARE(int(writeProcessData(3520, 4, data)), -1);
    QVERIFY(writesOf(emulator->trace()).empty());
}

void TestMvbPorts::errorBitsYieldNoData()
{
    freshnessOf(1000, 2);
    emulator->publish(1000, {1, 2, 3, 4});
    emulator->advanceMs(7);
    emulator->stopPort(1000);
    emulator->advanceMs(5);
    emulator->setPortErrors(1000, 0x04);

    Buffer buffer;
    UNSIGNED16 freshness = 0;
    QCOMPARE(int(readProcessData(1000, 2, buffer.data(), &freshness)), -1);
    QCOMPARE(buffer.untouchedFrom(), 0);
    QCOMPARE(freshness, UNSIGNED16(5));
    // The error bits and the valid-page bit are cleared for the next read.
    QCOMPARE(emulator->word(0xC022), quint16(0));

    emulator->publish(1000, {5, 6, 7, 8});
    QCOMPARE(int(readProcessData(1000, 2, buffer.data(), &freshness)), 0);
    QCOMPARE(buffer.words[3], UNSIGNED16(8));

    // Through the bus thread's interface the port is stale while it has
    // error bits: the buffer holds nothing new.
    MvbPortSource source;
    emulator->setPortErrors(1000, 0x01);
    quint16 words[16] = {};
    QVERIFY(isStale(source.readSink(1000, 2, words)));
}

void TestMvbPorts::sourceWritesFlipTheValidPage()
{
    const UNSIGNED16 first[4] = {1, 2, 3, 4};
    const UNSIGNED16 second[4] = {5, 6, 7, 8};
    QCOMPARE(int(writeProcessData(3010, 2, first)), 0);
    QCOMPARE(emulator->word(0xC022), quint16(0x0040));
    QCOMPARE(emulator->word(0x4060), quint16(1)); // page 1
    QCOMPARE(emulator->sourceWords(3010), QVector<quint16>({1, 2, 3, 4}));

    QCOMPARE(int(writeProcessData(3010, 2, second)), 0);
    QCOMPARE(emulator->word(0xC022), quint16(0));
    QCOMPARE(emulator->word(0x4040), quint16(5)); // page 0
    QCOMPARE(emulator->sourceWords(3010), QVector<quint16>({5, 6, 7, 8}));
    QCOMPARE(emulator->word(0x4060), quint16(1)); // the previous data stay in page 1
}

void TestMvbPorts::interruptedWriteKeepsThePreviousData()
{
    const UNSIGNED16 first[4] = {1, 2, 3, 4};
    const UNSIGNED16 second[4] = {5, 6, 7, 8};
    QCOMPARE(int(writeProcessData(3010, 2, first)), 0);
    // The third word of the next write is refused.
    emulator->addFault(rule(Fault::Nak, 0x4044, MvbEmulator::WriteCommand));
    QCOMPARE(int(writeProcessData(3010, 2, second)), -1);
    // The bus still sends the complete earlier data.
    QCOMPARE(emulator->word(0xC022), quint16(0x0040));
    QCOMPARE(emulator->sourceWords(3010), QVector<quint16>({1, 2, 3, 4}));

    QCOMPARE(int(writeProcessData(3010, 2, second)), 0);
    QCOMPARE(emulator->sourceWords(3010), QVector<quint16>({5, 6, 7, 8}));
}

void TestMvbPorts::sinkReadsTheValidPage()
{
    freshnessOf(1200, 1);
    Buffer buffer;
    UNSIGNED16 freshness = 0;
    for (quint16 round = 1; round <= 3; ++round) {
        emulator->publish(1200, {quint16(0x10 * round), quint16(0x10 * round + 1)});
        QCOMPARE(int(readProcessData(1200, 1, buffer.data(), &freshness)), 0);
        QCOMPARE(buffer.words[0], UNSIGNED16(0x10 * round));
        QCOMPARE(buffer.words[1], UNSIGNED16(0x10 * round + 1));
        QCOMPARE(int(emulator->word(0xC022) >> 6), int(round % 2));
    }
}

void TestMvbPorts::freshnessFollowsEmulatedTime()
{
    UNSIGNED16 freshness = 0;
    QCOMPARE(int(getFreshnessCount(1500, 1, &freshness)), 0);
    QCOMPARE(freshness, UNSIGNED16(65535)); // configured, nothing received
    emulator->advanceMs(20000);
    QCOMPARE(freshnessOf(1500), UNSIGNED16(65535));

    emulator->publish(1500, {0x1234, 0x0001});
    QCOMPARE(freshnessOf(1500), UNSIGNED16(0));
    emulator->advanceMs(60000); // sent all along: stays fresh
    QCOMPARE(freshnessOf(1500), UNSIGNED16(0));

    emulator->stopPort(1500);
    emulator->advanceMs(10000);
    QCOMPARE(freshnessOf(1500), UNSIGNED16(10000));
    QVERIFY(isFresh(freshnessOf(1500)));
    emulator->advanceMs(1);
    QCOMPARE(freshnessOf(1500), UNSIGNED16(10001));
    QCOMPARE(int(getFreshnessCount(1500, 1, &freshness)), 0);
    QCOMPARE(freshness, UNSIGNED16(10001));
    QVERIFY(isStale(freshness));
    emulator->advanceMs(100000);
    QCOMPARE(freshnessOf(1500), UNSIGNED16(65535));
}

void TestMvbPorts::unusablePortIndexSkipsThePort_data()
{
    QTest::addColumn<Rule>("fault");
    QTest::addColumn<int>("pitWord"); // -1: leave as the layer configured it
    QTest::newRow("PIT read unanswered")
        << rule(Fault::Silence, 2 * 1030, MvbEmulator::ReadCommand) << -1;
    QTest::newRow("PIT read refused") << rule(Fault::Nak, 2 * 1030, MvbEmulator::ReadCommand) << -1;
    QTest::newRow("PIT read one byte") << rule(Fault::OneByte, 2 * 1030, MvbEmulator::ReadCommand) << -1;
    QTest::newRow("index 0xFFFF") << rule(Fault::Replace, -3, 0) << 0xFFFF;
    QTest::newRow("index not a multiple of 4") << rule(Fault::Replace, -3, 0) << 6;
    QTest::newRow("index beyond 255 ports") << rule(Fault::Replace, -3, 0) << 1024;
}

void TestMvbPorts::unusablePortIndexSkipsThePort()
{
    QFETCH(Rule, fault);
    QFETCH(int, pitWord);
    shortTimeoutFor(fault);
    if (pitWord >= 0)
        emulator->setWord(2 * 1030, quint16(pitWord));
    emulator->setTraceEnabled(true);
    const auto addFault = [&] {
        if (fault.address != -3)
            emulator->addFault(fault);
    };

    Buffer buffer;
    UNSIGNED16 freshness = 0;
    addFault();
    QCOMPARE(int(readProcessData(1030, 1, buffer.data(), &freshness)), -1);
    QCOMPARE(freshness, UNSIGNED16(65535));
    QCOMPARE(buffer.untouchedFrom(), 0);
    addFault();
    QCOMPARE(int(getFreshnessCount(1030, 1, &freshness)), -1);
    QCOMPARE(freshness, UNSIGNED16(65535));
    addFault();
    const UNSIGNED16 data[2] = {1, 2};
    QCOMPARE(int(writeProcessData(1030, 1, data)), -1);
    // Nothing was configured or written anywhere.
    QCOMPARE(describe(writesOf(emulator->trace())), QString());
    QCOMPARE(lp_portsConfigured(), UNSIGNED16(0));
}

void TestMvbPorts::linkFaultsMakeThePortStale_data()
{
    QTest::addColumn<Rule>("fault");
    // Part of the reply never comes: it is owed until the link is opened
    // afresh.
    QTest::addColumn<bool>("dropped");
    const int R = MvbEmulator::ReadCommand;
    // Port 1000 is at index 4: control entry 0xC020; after the publish its
    // valid page is page 1, at 0x4060.
    QTest::newRow("control word refused") << rule(Fault::Nak, 0xC020, R) << false;
    QTest::newRow("status word unanswered") << rule(Fault::Silence, 0xC022, R) << true;
    QTest::newRow("tack one byte") << rule(Fault::OneByte, 0xC024, R) << true;
    QTest::newRow("tack split late") << [] {
        Rule r = rule(Fault::Split, 0xC024, MvbEmulator::ReadCommand);
        r.delayMs = MvbEmulator::kHeld;
        return r;
    }() << false;
    QTest::newRow("control batch garbage") << rule(Fault::Replace, 0xC020, R, 0, QByteArray::fromHex("15")) << true;
    QTest::newRow("first data batch refused") << rule(Fault::Nak, 0x4062, R) << false;
    QTest::newRow("last data batch short") << rule(Fault::OneByte, 0x407E, R) << true;
    QTest::newRow("data batch too long") << rule(Fault::Replace, 0x4070, R, 0, QByteArray::fromHex("a1b2c3")) << false;
}

void TestMvbPorts::linkFaultsMakeThePortStale()
{
    QFETCH(Rule, fault);
    freshnessOf(1000, 4);
    emulator->publish(1000, ramp(16, 0x500));

    Buffer buffer;
    UNSIGNED16 freshness = 0;
    shortTimeoutFor(fault);
    emulator->addFault(fault);
    QCOMPARE(int(readProcessData(1000, 4, buffer.data(), &freshness)), -1);
    QCOMPARE(freshness, UNSIGNED16(65535));
    QCOMPARE(buffer.untouchedFrom(), 0);
    QVERIFY(releaseHeldReplies(*emulator)); // a late rest arrives now
    // A reply before the fault that a loaded machine made late fails the
    // read as well, and leaves the fault unused: it must not hit the next.
    emulator->clearFaults();
    QFETCH(bool, dropped);
    if (dropped)
        QVERIFY(link->reopen());

    // The next read is whole and fresh.
    siu_setReplyTimeout(kPatientReplyTimeoutMs);
    QCOMPARE(int(readProcessData(1000, 4, buffer.data(), &freshness)), 0);
    QCOMPARE(freshness, UNSIGNED16(0));
    for (int k = 0; k < 16; ++k)
        QCOMPARE(buffer.words[size_t(k)], UNSIGNED16(0x500 + k));
}

void TestMvbPorts::lateReplyIsNeverTakenForTheNext_data()
{
    // Port 1030 has index 4 and is fresh; port 1040 has index 8 and was
    // last received 7 ms ago. The PIT read of 1040 is answered later than
    // the timeout, the late bytes coming right behind the answer to the
    // next command: the no-operation that brings the link back in step
    // before the PIT read of 1030, whose reply is itself short or missing.
    QTest::addColumn<Rule>("late");
    QTest::addColumn<Rule>("next");
    const int R = MvbEmulator::ReadCommand;
    const auto lateRead = [](Fault fault) {
        Rule r = rule(fault, 2 * 1040, MvbEmulator::ReadCommand);
        r.delayMs = MvbEmulator::kWithNextReply;
        return r;
    };
    QTest::newRow("rest of a split reply, next answered with one byte")
        << lateRead(Fault::Split) << rule(Fault::OneByte, 2 * 1030, R);
    QTest::newRow("whole reply, next unanswered")
        << lateRead(Fault::Delay) << rule(Fault::Silence, 2 * 1030, R);
    QTest::newRow("whole reply, next answered with one byte")
        << lateRead(Fault::Delay) << rule(Fault::OneByte, 2 * 1030, R);
}

void TestMvbPorts::lateReplyIsNeverTakenForTheNext()
{
    QFETCH(Rule, late);
    QFETCH(Rule, next);
    UNSIGNED16 freshness = 0;
    QCOMPARE(int(getFreshnessCount(1030, 1, &freshness)), 0);
    QCOMPARE(int(getFreshnessCount(1040, 1, &freshness)), 0);
    QCOMPARE(emulator->portIndex(1040), quint16(8));
    emulator->publish(1030, {1, 2});
    emulator->publish(1040, {3, 4});
    emulator->stopPort(1040);
    emulator->advanceMs(7);

    siu_setReplyTimeout(kTimeoutMs);
    emulator->addFault(late);
    emulator->addFault(next);
    QCOMPARE(int(getFreshnessCount(1040, 1, &freshness)), -1);
    QCOMPARE(freshness, UNSIGNED16(65535));
    // The read of 1030 first brings the link back in step, and the answer
    // to that must come: a short timeout would let a loaded machine fail
    // the read there, before its command is sent, leaving the fault meant
    // for it to hit the first read after the reopen.
    siu_setReplyTimeout(kMissingAmongRepliesTimeoutMs);
    // "Unknown": neither its own freshness nor that of port 1040.
    const int result = getFreshnessCount(1030, 1, &freshness);
    QCOMPARE(freshness, UNSIGNED16(65535));
    QCOMPARE(result, -1);
    // Both commands reached the controller and met their faults.
    QVERIFY(waitUntilTakenIn(*emulator));
    QCOMPARE(emulator->counters().faults, 2ull);

    // The reply the controller cut short or left out is forgotten when the
    // link is opened afresh (else after two reply timeouts); then each port gets its own freshness, however slow the
    // answers.
    QVERIFY(releaseHeldReplies(*emulator));
    QVERIFY(link->reopen());
    siu_setReplyTimeout(kPatientReplyTimeoutMs);
    QCOMPARE(int(getFreshnessCount(1030, 1, &freshness)), 0);
    QCOMPARE(freshness, UNSIGNED16(0));
    QCOMPARE(int(getFreshnessCount(1040, 1, &freshness)), 0);
    QCOMPARE(freshness, UNSIGNED16(7));
    QCOMPARE(lp_portsConfigured(), UNSIGNED16(2));
}

void TestMvbPorts::failedConfigurationIsRetried()
{
    emulator->addFault(rule(Fault::Nak, 0xC020, MvbEmulator::WriteCommand));
    QCOMPARE(freshnessOf(1000), UNSIGNED16(65535));
    QCOMPARE(emulator->portIndex(1000), quint16(0)); // rolled back
    QCOMPARE(lp_portsConfigured(), UNSIGNED16(0));

    // The next use configures it, with the index the failed attempt did not keep.
    freshnessOf(1000);
    QCOMPARE(emulator->portIndex(1000), quint16(4));
    QCOMPARE(emulator->word(0xC020), quint16(0x1402));
    QCOMPARE(lp_portsConfigured(), UNSIGNED16(1));
}

void TestMvbPorts::logicalAddressOutOfRange()
{
    Buffer buffer;
    UNSIGNED16 freshness = 0;
    const UNSIGNED16 data[16] = {};
    QCOMPARE(int(readProcessData(4096, 1, buffer.data(), &freshness)), -1);
    QCOMPARE(int(getFreshnessCount(0xFFFF, 1, &freshness)), -1);
    QCOMPARE(int(writeProcessData(4096, 1, data)), -1);
    QCOMPARE(int(readProcessData(1000, 5, buffer.data(), &freshness)), -1);
    QCOMPARE(freshness, UNSIGNED16(65535));
    QCOMPARE(emulator->counters().frames, 0ull);
}

void TestMvbPorts::portIndicesRunOutAfter255Ports()
{
    LogCapture log;
    for (UNSIGNED16 a = 1; a <= 255; ++a) {
        UNSIGNED16 freshness = 0;
        QCOMPARE(int(getFreshnessCount(a, 1, &freshness)), 0);
    }
    QCOMPARE(emulator->portIndex(255), quint16(1020));
    QCOMPARE(emulator->word(TM_STSR), quint16(0x1000 | 1020));

    emulator->setTraceEnabled(true);
    QCOMPARE(freshnessOf(256), UNSIGNED16(65535));
    QCOMPARE(freshnessOf(257), UNSIGNED16(65535));
    QVERIFY(writesOf(emulator->trace()).empty());
    QCOMPARE(log.lines().filter("No free port index").size(), 1);
}

void TestMvbPorts::cabChangeReconfiguresPorts()
{
    UNSIGNED16 words[16] = {};
    UNSIGNED16 freshness = 0;
    emulator->publish(3621, ramp(16, 0x3621));
    emulator->publish(3521, ramp(16, 0x7000)); // the other display, once it is DDU1

    // Role DDU1: send 3510 and 3521, read the other display's 3621.
    const auto cycleDdu1 = [&] {
        writeProcessData(3510, 1, words);
        writeProcessData(3521, 4, words);
        readProcessData(3621, 4, words, &freshness, 16);
    };
    // Role DDU2: send 3610 and 3621, read the other display's 3521.
    const auto cycleDdu2 = [&] {
        writeProcessData(3610, 1, words);
        writeProcessData(3621, 4, words);
        readProcessData(3521, 4, words, &freshness, 16);
        return freshness;
    };
    cycleDdu1();
    cycleDdu1();
    const quint16 index3621 = emulator->portIndex(3621);
    const quint16 index3521 = emulator->portIndex(3521);
    QCOMPARE(emulator->word(quint16(0xC000 + 8 * index3621)), quint16(0x4402));
    QCOMPARE(emulator->word(quint16(0xC000 + 8 * index3521)), quint16(0x4802));

    // Cab change: the old role's sources are released before the first
    // cycle of the new role, so that cycle already reads the other display.
    QCOMPARE(int(lp_releaseSources()), 0);
    QCOMPARE(emulator->word(quint16(0xC000 + 8 * index3521)), quint16(0x4402));
    QVERIFY(emulator->sourceWords(3510).isEmpty());
    QVERIFY(emulator->sourceWords(3521).isEmpty());
    emulator->publish(3521, ramp(16, 0x7000));
    words[0] = 0xABCD;
    cycleDdu2();
    // 3621 is written and becomes a source at once.
    QCOMPARE(emulator->word(quint16(0xC000 + 8 * index3621)), quint16(0x4802));
    QCOMPARE(emulator->sourceWords(3621).value(0), quint16(0xABCD));
    QCOMPARE(cycleDdu2(), UNSIGNED16(0));
    QCOMPARE(words[0], UNSIGNED16(0x7000));
    // The indices stay; no new port was configured.
    QCOMPARE(emulator->portIndex(3621), index3621);
    QCOMPARE(lp_portsConfigured(), UNSIGNED16(4));

    // And back to role DDU1.
    QCOMPARE(int(lp_releaseSources()), 0);
    cycleDdu1();
    QCOMPARE(emulator->word(quint16(0xC000 + 8 * index3521)), quint16(0x4802));
    QCOMPARE(emulator->word(quint16(0xC000 + 8 * index3621)), quint16(0x4402));
    QVERIFY(emulator->sourceWords(3610).isEmpty());
}

void TestMvbPorts::linkFaultKeepsOwnPortsSources_data()
{
    QTest::addColumn<Rule>("fault");
    const int R = MvbEmulator::ReadCommand;
    const int W = MvbEmulator::WriteCommand;
    // 3520's index is 8: PIT word 2 * 3520, control entry 0xC040.
    QTest::newRow("index read unanswered") << rule(Fault::Silence, 2 * 3520, R);
    QTest::newRow("index read refused") << rule(Fault::Nak, 2 * 3520, R);
    QTest::newRow("control read unanswered") << rule(Fault::Silence, 0xC040, R);
    QTest::newRow("page write refused") << rule(Fault::Nak, -1, W);
}

void TestMvbPorts::linkFaultKeepsOwnPortsSources()
{
    QFETCH(Rule, fault);
    UNSIGNED16 words[16] = {};
    UNSIGNED16 freshness = 0;
    const UNSIGNED16 own[] = {3510, 3520, 3010};
    const UNSIGNED16 fCodes[] = {1, 4, 2};
    const auto cycle = [&](bool faulty) {
        for (int i = 0; i < 3; ++i) {
            if (faulty && i == 1)
                emulator->addFault(fault);
            writeProcessData(own[i], fCodes[i], words);
        }
        readProcessData(1000, 1, words, &freshness, 16);
    };
    cycle(false);
    QCOMPARE(emulator->portIndex(3520), quint16(8));
    emulator->setTraceEnabled(true);
    shortTimeoutFor(fault);
    cycle(true);
    emulator->clearFaults(); // unused when a loaded machine failed an earlier reply
    // An unanswered read is forgotten when the link is opened afresh (else
    // after two of the patient reply timeouts).
    if (fault.fault == Fault::Silence)
        QVERIFY(link->reopen());
    siu_setReplyTimeout(kPatientReplyTimeoutMs);
    for (int round = 0; round < 3; ++round) {
        cycle(false);
        for (UNSIGNED16 addr : own) {
            const quint16 control = emulator->word(quint16(0xC000 + 8 * emulator->portIndex(addr)));
            QVERIFY2((control & 0x0F00) == 0x0800, qPrintable(QString("port %1 control %2 in round %3")
                                                                 .arg(addr).arg(control, 4, 16).arg(round)));
            QVERIFY(!emulator->sourceWords(addr).isEmpty());
        }
    }
    // Not even for a moment: no control word of an own port was rewritten.
    for (const Traced &w : writesOf(emulator->trace())) {
        for (UNSIGNED16 addr : own)
            QVERIFY2(w.address != quint16(0xC000 + 8 * emulator->portIndex(addr)),
                     qPrintable(describe(writesOf(emulator->trace()))));
    }
}

void TestMvbPorts::sourceReadEveryCycleStaysASource()
{
    // A variable view that shows words of the display's own port reads it
    // twice in every cycle; the port stays a source all along.
    UNSIGNED16 words[16] = {};
    UNSIGNED16 freshness = 0;
    for (int cycle = 0; cycle < 3; ++cycle) {
        writeProcessData(3510, 1, words);
        writeProcessData(3520, 4, words);
        writeProcessData(3010, 2, words);
        if (cycle == 1)
            emulator->setTraceEnabled(true);
        readProcessData(3520, 4, words, &freshness, 16);
        readProcessData(3520, 4, words, &freshness, 16);
    }
    const auto writes = writesOf(emulator->trace());
    for (const Traced &w : writes)
        QVERIFY2(w.address < 0xC000 || (w.address & 7) == 2, qPrintable(describe(writes)));
    QCOMPARE(emulator->word(quint16(0xC000 + 8 * emulator->portIndex(3520))), quint16(0x4802));
}

void TestMvbPorts::portSourceInterface()
{
    MvbPortSource source;
    PortSource &ports = source;
    quint16 words[kMaxPortWords] = {};
    QCOMPARE(ports.readSink(1500, 1, words), kNeverReceived);
    emulator->publish(1500, {0xAAAA, 0xBBBB});
    QCOMPARE(ports.readSink(1500, 1, words), quint16(0));
    QCOMPARE(words[1], quint16(0xBBBB));
    emulator->stopPort(1500);
    emulator->advanceMs(10001);
    QVERIFY(isStale(ports.freshness(1500, 1)));

    const quint16 out[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    ports.writeSource(3520, 4, out);
    QCOMPARE(emulator->sourceWords(3520), QVector<quint16>(out, out + 16));

    // A link failure reads as stale and leaves the buffer alone.
    siu_setReplyTimeout(kTimeoutMs);
    emulator->addFault(rule(Fault::Silence, -1, MvbEmulator::ReadCommand));
    words[0] = 0x5555;
    QVERIFY(isStale(ports.readSink(1500, 1, words)));
    QCOMPARE(words[0], quint16(0x5555));
}

void TestMvbPorts::configurationList()
{
    const DS_NAME list[3] = {{1000, LP_SINK, 4}, {3510, LP_SOURCE, 1}, {2000, LP_PASSIVE, 2}};
    QCOMPARE(int(lp_initProcessData(list, 3)), 0);
    QCOMPARE(emulator->portIndex(1000), quint16(4));
    QCOMPARE(emulator->portIndex(3510), quint16(8));
    QCOMPARE(emulator->portIndex(2000), quint16(12));
    QCOMPARE(emulator->word(0xC020), quint16(0x4402));
    QCOMPARE(emulator->word(0xC040), quint16(0x1802));
    QCOMPARE(emulator->word(0xC060), quint16(0));
    QCOMPARE(emulator->word(TM_STSR), quint16(0x100C));
    QCOMPARE(lp_port_Index, UNSIGNED16(0)); // the list leaves the first-use counter alone
}

void TestMvbPorts::portSentBeforeItsConfigurationIsFreshOnceConfigured()
{
    // The vehicle sends the port before the display configures it, and the
    // controller's clock ticks between the configuration's writes (as the
    // steady clock may in real-time mode): the first read finds it fresh.
    emulator->publish(1500, {7, 8});
    const UNSIGNED16 pcs = lp_pcsAddress(4);
    QCOMPARE(int(siu_WriteCommand(lp_pitAddress(1500), 4)), 0);
    QCOMPARE(int(siu_WriteCommand(pcs, 0x1402)), 0);
    emulator->advanceMs(1);
    QCOMPARE(int(siu_WriteCommand(UNSIGNED16(pcs + 4), 0)), 0); // "never received"

    Buffer buffer;
    UNSIGNED16 freshness = kLpNoFreshness;
    QCOMPARE(int(readProcessData(1500, 1, buffer.data(), &freshness)), 0);
    QCOMPARE(freshness, UNSIGNED16(0));
    QCOMPARE(buffer.words[0], UNSIGNED16(7));
    QCOMPARE(buffer.words[1], UNSIGNED16(8));
}

void TestMvbPorts::realTimeEmulatorCountsWithTheClock()
{
    // The emulator program's mode: freshness follows the steady clock, and
    // replies leave only after their bytes' wire time.
    delete link;
    MvbEmulator::Options options;
    options.realTime = true;
    options.wireTime = true;
    link = new EmulatedLink(kPatientReplyTimeoutMs, options);
    QVERIFY(link->open());
    link->operational();
    emulator = &link->emulator;

    emulator->publish(1500, {1, 2});
    QVERIFY(isFresh(freshnessOf(1500)));
    emulator->stopPort(1500);
    const quint64 stoppedAt = emulator->nowMs();
    // The age counts up with the clock: never ahead of it.
    UNSIGNED16 freshness = 0;
    QTRY_VERIFY_WITH_TIMEOUT((freshness = freshnessOf(1500)) >= 25, 10000);
    QVERIFY2(freshness <= emulator->nowMs() - stoppedAt, qPrintable(QString::number(freshness)));

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 200; ++i)
        siu_ReadCommand(0x4000);
    // 200 exchanges of 5 bytes cannot take less than their wire time.
    QVERIFY(clock.nsecsElapsed() / 1000 >= qint64(200 * MvbEmulator::wireTimeUs(5)));
}

QTEST_GUILESS_MAIN(TestMvbPorts)
#include "test_mvb_ports.moc"
