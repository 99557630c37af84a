// The SIU serial link against the controller emulator on a pseudo-terminal:
// frames, reply decoding, the termios set-up and recovery from link faults.

#include "mvb_fixture.h"

#include "mvb/parity_marks.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

using Fault = MvbEmulator::Fault;
using Rule = MvbEmulator::FaultRule;
Q_DECLARE_METATYPE(MvbEmulator::Fault)
Q_DECLARE_METATYPE(MvbEmulator::FaultRule)

namespace {

// The reply timeout where a reply is meant to be missing and no other reply
// of the call has to come in time: short, as each missing reply costs it.
// Everywhere else the tests wait patiently (kPatientReplyTimeoutMs).
constexpr int kTimeoutMs = 300;

QByteArray frameOf(quint16 address)
{
    UNSIGNED8 frame[3];
    siu_buildReadFrame(address, frame);
    return QByteArray(reinterpret_cast<const char *>(frame), 3);
}

Rule readFault(Fault fault, quint16 address, int delayMs = 0, QByteArray bytes = {})
{
    Rule rule;
    rule.fault = fault;
    rule.address = address;
    rule.command = MvbEmulator::ReadCommand;
    rule.delayMs = delayMs;
    rule.bytes = bytes;
    return rule;
}

// The words of 0x4000 to 0x400E, some with a byte 0xFF, which a terminal
// marking line errors hands over doubled.
void fillWords(MvbEmulator &emulator)
{
    for (int i = 0; i < 8; ++i)
        emulator.setWord(UNSIGNED16(0x4000 + 2 * i), quint16(0x3400 + 0x0101 * i));
    emulator.setWord(0x400C, 0xFFFF);
    emulator.setWord(0x400E, 0x12FF);
}

// Twelve exchanges after a fault on the line, as many as the bus thread
// once failed before it took the link for lost: every word read is the
// word asked for, every write acknowledged was carried out, at most two
// exchanges fail with the fault's own (`failed` before), and the last ten
// work.
void checkExchangesInStep(MvbEmulator &emulator, int failed)
{
    int inARow = 0;
    for (int i = 0; i < 12; ++i) {
        bool ok;
        if (i % 3 == 2) {
            const UNSIGNED16 target = UNSIGNED16(0x4030 + 2 * i);
            ok = siu_WriteCommand(target, quint16(0x5600 + i)) == 0;
            if (ok)
                QCOMPARE(emulator.word(target), quint16(0x5600 + i));
        } else {
            const UNSIGNED16 address = UNSIGNED16(0x4000 + 2 * (i % 8));
            siu_ReadByteFailure = 0;
            const UNSIGNED16 word = siu_ReadCommand(address);
            ok = siu_ReadByteFailure == 0;
            if (ok)
                QCOMPARE(word, emulator.word(address));
        }
        failed += ok ? 0 : 1;
        inARow = ok ? inARow + 1 : 0;
        QVERIFY2(failed <= 2, qPrintable(QString("%1 failed exchanges after %2 more").arg(failed).arg(i + 1)));
    }
    QVERIFY2(inARow >= 10, qPrintable(QString::number(inARow)));
}

// Ways a port refuses a call for a moment without anything being wrong
// with the controller or the device.
enum class Refusal {
    ReadsThatNeverWait, // the line set for reads that return at once, empty
    InterruptedCalls,   // a signal interrupting the link's calls
};

// Interrupts the calls of the thread that makes it with a signal whose
// handler asks for no restart, every few hundred microseconds, until it
// goes: each poll, read and write of the link may end with EINTR.
class SignalStorm {
public:
    SignalStorm() : target_(pthread_self())
    {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        installed_ = ::sigaction(SIGUSR2, &action, &previous_) == 0;
        sender_ = std::thread([this] {
            while (!stop_.load()) {
                pthread_kill(target_, SIGUSR2);
                sent_.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    }
    ~SignalStorm()
    {
        stop_.store(true);
        sender_.join();
        if (installed_)
            ::sigaction(SIGUSR2, &previous_, nullptr);
    }
    bool installed() const { return installed_; }
    unsigned sent() const { return sent_.load(); }

private:
    pthread_t target_;
    struct sigaction previous_ {};
    bool installed_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned> sent_{0};
    std::thread sender_;
};

} // namespace

Q_DECLARE_METATYPE(Refusal)

class TestMvbLink : public QObject {
    Q_OBJECT

private slots:
    void readFramesCarryTheWordAddress_data();
    void readFramesCarryTheWordAddress();
    void wordsTravelBothWays();
    void readReplies_data();
    void readReplies();
    void writeReplies_data();
    void writeReplies();
    void linkFaultsLeaveTheLinkInStep_data();
    void linkFaultsLeaveTheLinkInStep();
    void batchesWithBadRepliesFailWhole_data();
    void batchesWithBadRepliesFailWhole();
    void noCommandIsSentUntilTheLinkIsBackInStep();
    void slowNoOperationAnswerIsNeverTakenForTheNext_data();
    void slowNoOperationAnswerIsNeverTakenForTheNext();
    void slowControllerFailsExchangesWithoutShiftingThem();
    void oneLostOrStrayByteCostsAtMostTwoExchanges_data();
    void oneLostOrStrayByteCostsAtMostTwoExchanges();
    void lineErrorsNeverReachAReply_data();
    void lineErrorsNeverReachAReply();
    void markedInputIsDecodedHoweverTheReadsSplitIt_data();
    void markedInputIsDecodedHoweverTheReadsSplitIt();
    void refusalsOfAMomentAreWaitedOut_data();
    void refusalsOfAMomentAreWaitedOut();
    void aHangUpFailsWithoutWaiting();
    void linkSettingsAreRaw8O1();
    void terminalIsConfiguredRaw();
    void stoppedEmulatorsPathLeadsNowhere();
    void exchangesAndBytesAreCounted();
    void anExchangeIsACheckAWriteAPollAndARead();
    void linkOpensAgainAfterItWasClosed();
    void missingDeviceFailsEveryCommand();
    void deviceThatIsNoTerminalIsNotUsed();
    void bytesHandedToTheEmulatorAreItsOwn();
    void aStalledReaderHoldsTheEmulatorWithoutSpinning();
};

void TestMvbLink::readFramesCarryTheWordAddress_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("status-control register") << 0xFF80 << QByteArray::fromHex("A07E07");
    QTest::newRow("PCS of port 4") << 0xC020 << QByteArray::fromHex("B00006");
    QTest::newRow("last PIT word") << 0x1FFE << QByteArray::fromHex("BF7F00");
    QTest::newRow("reset-time alias") << 0x3F80 << QByteArray::fromHex("A07E01");
    QTest::newRow("address confirmation") << 0xFFDC << QByteArray::fromHex("AE7F07");
    QTest::newRow("odd address taken as the even one below") << 0x3F81 << QByteArray::fromHex("A07E01");
}

void TestMvbLink::readFramesCarryTheWordAddress()
{
    QFETCH(int, address);
    QFETCH(QByteArray, frame);
    QCOMPARE(frameOf(quint16(address)).toHex(), frame.toHex());
}

void TestMvbLink::wordsTravelBothWays()
{
    EmulatedLink link;
    QVERIFY(link.open());
    link.emulator.setTraceEnabled(true);

    QCOMPARE(int(siu_WriteCommand(0xFF80, 0x0700)), 0);
    QCOMPARE(link.emulator.word(0xFF80), quint16(0x0700));
    link.emulator.setWord(0x4042, 0xBEEF);
    QCOMPARE(siu_ReadCommand(0x4042), quint16(0xBEEF));
    QCOMPARE(int(siu_ReadByteFailure), 0);
    QCOMPARE(int(si_ReadCmdInProgress), 0);
    QCOMPARE(int(siu_nopCommand()), 0);

    const std::vector<MvbEmulator::TracedCommand> expected = {
        {'W', 0xFF80, 0x0700}, {'R', 0x4042, 0xBEEF}, {'N', 0, 0}};
    QCOMPARE(describe(link.emulator.trace()), describe(expected));
}

void TestMvbLink::readReplies_data()
{
    QTest::addColumn<QByteArray>("reply"); // empty: no reply at all
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("fails");
    QTest::newRow("word, low byte first") << QByteArray::fromHex("3412") << 0x1234 << false;
    QTest::newRow("one byte only") << QByteArray::fromHex("34") << 0xFFFF << true;
    QTest::newRow("refused") << QByteArray::fromHex("151515") << 0xFFFF << true;
    QTest::newRow("three bytes") << QByteArray::fromHex("341200") << 0xFFFF << true;
    QTest::newRow("no reply") << QByteArray() << 0xFFFF << true;
}

void TestMvbLink::readReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, expected);
    QFETCH(bool, fails);
    EmulatedLink link(fails ? kTimeoutMs : kPatientReplyTimeoutMs);
    QVERIFY(link.open());
    link.emulator.addFault(reply.isEmpty() ? readFault(Fault::Silence, 0x4000)
                                           : readFault(Fault::Replace, 0x4000, 0, reply));
    siu_ReadByteFailure = 0;

    QCOMPARE(int(siu_ReadCommand(0x4000)), expected);
    QCOMPARE(int(siu_ReadByteFailure), fails ? 1 : 0);
    // A failed read stays "in progress": nothing was decoded for it.
    QCOMPARE(int(si_ReadCmdInProgress), fails ? 1 : 0);
}

void TestMvbLink::writeReplies_data()
{
    QTest::addColumn<QByteArray>("reply"); // empty: no reply at all
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("flagged");
    QTest::newRow("acknowledge") << QByteArray::fromHex("06") << 0 << false;
    QTest::newRow("any other byte") << QByteArray::fromHex("41") << 0 << false;
    QTest::newRow("negative acknowledge") << QByteArray::fromHex("15") << -1 << false;
    QTest::newRow("no reply") << QByteArray() << -1 << true;
    QTest::newRow("two bytes") << QByteArray::fromHex("0606") << -1 << true;
}

void TestMvbLink::writeReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, result);
    QFETCH(bool, flagged);
    EmulatedLink link(reply.isEmpty() ? kTimeoutMs : kPatientReplyTimeoutMs);
    QVERIFY(link.open());
    Rule rule;
    rule.fault = reply.isEmpty() ? Fault::Silence : Fault::Replace;
    rule.bytes = reply;
    rule.command = MvbEmulator::WriteCommand;
    link.emulator.addFault(rule);
    siu_ReadByteFailure = 0;
    // A read that timed out before must not make the write's reply a word.
    si_ReadCmdInProgress = 1;

    QCOMPARE(int(siu_WriteCommand(0xFF8C, 0x1008)), result);
    QCOMPARE(int(siu_ReadByteFailure), flagged ? 1 : 0);
}

void TestMvbLink::linkFaultsLeaveTheLinkInStep_data()
{
    QTest::addColumn<MvbEmulator::Fault>("fault");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fails");
    // The rest of the reply does not come while the link waits for it
    // (never, or only behind the next command's answer): the link owes it
    // until the line has stayed quiet for a reply timeout past the read's.
    QTest::addColumn<bool>("dropped");
    QTest::newRow("refused") << Fault::Nak << 0 << QByteArray() << true << false;
    QTest::newRow("silent") << Fault::Silence << 0 << QByteArray() << true << true;
    QTest::newRow("one byte") << Fault::OneByte << 0 << QByteArray() << true << true;
    QTest::newRow("split in time") << Fault::Split << 20 << QByteArray() << false << false;
    QTest::newRow("split too late") << Fault::Split << MvbEmulator::kHeld << QByteArray() << true << false;
    QTest::newRow("late but in time") << Fault::Delay << 50 << QByteArray() << false << false;
    QTest::newRow("later than the timeout") << Fault::Delay << MvbEmulator::kHeld << QByteArray() << true << false;
    QTest::newRow("split, rest with the next reply")
        << Fault::Split << MvbEmulator::kWithNextReply << QByteArray() << true << true;
    QTest::newRow("whole reply with the next reply")
        << Fault::Delay << MvbEmulator::kWithNextReply << QByteArray() << true << true;
    QTest::newRow("garbage, too long") << Fault::Replace << 0 << QByteArray::fromHex("a0ff11223344") << true << false;
    QTest::newRow("garbage, short") << Fault::Replace << 0 << QByteArray::fromHex("ff") << true << true;
}

void TestMvbLink::linkFaultsLeaveTheLinkInStep()
{
    QFETCH(MvbEmulator::Fault, fault);
    QFETCH(int, delayMs);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fails);
    QFETCH(bool, dropped);
    const int timeoutMs = fails ? kTimeoutMs : kPatientReplyTimeoutMs;
    EmulatedLink link(timeoutMs);
    QVERIFY(link.open());
    link.emulator.setWord(0x4000, 0x1111);
    link.emulator.setWord(0x4002, 0x2222);
    link.emulator.setWord(0x4004, 0x3333);
    link.emulator.addFault(readFault(fault, 0x4000, delayMs, bytes));
    siu_ReadByteFailure = 0;

    QElapsedTimer clock;
    clock.start();
    UNSIGNED16 value = 0;
    QCOMPARE(siu_readWord(0x4000, &value) == 0, !fails);
    if (!fails)
        QCOMPARE(value, UNSIGNED16(0x1111));
    QCOMPARE(int(siu_ReadByteFailure), fails ? 1 : 0);
    // Bounded by the reply timeout and the resynchronisation that follows a
    // failure; a generous margin, only to catch a hang.
    QVERIFY2(clock.elapsed() < 3 * timeoutMs + 5000, qPrintable(QString::number(clock.elapsed())));
    // The late rest of a reply arrives after the driver gave up on it.
    QVERIFY(releaseHeldReplies(link.emulator));
    if (dropped) {
        // Bytes that never come are lost: once the line has stayed quiet
        // for a reply timeout past the failed read's, the next command goes
        // out behind a no-operation, on the link as it is open.
        siu_setReplyTimeout(kMissingAmongRepliesTimeoutMs);
        link.emulator.setTraceEnabled(true);
        QCOMPARE(siu_ReadCommand(0x4002), quint16(0x2222));
        QCOMPARE(describe(link.emulator.trace()), QString("N 0000=0000, R 4002=2222"));
        QVERIFY(siu_linkStats().bytesForgotten > 0);
    }

    // The following exchanges get their own replies, however slow.
    siu_setReplyTimeout(kPatientReplyTimeoutMs);
    QCOMPARE(siu_ReadCommand(0x4002), quint16(0x2222));
    QCOMPARE(int(siu_WriteCommand(0x4006, 0x4444)), 0);
    QCOMPARE(siu_ReadCommand(0x4004), quint16(0x3333));
    QCOMPARE(link.emulator.word(0x4006), quint16(0x4444));
}

void TestMvbLink::batchesWithBadRepliesFailWhole_data()
{
    QTest::addColumn<MvbEmulator::Fault>("fault");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("dropped"); // part of the replies never comes
    QTest::newRow("second frame refused") << Fault::Nak << QByteArray() << false;
    QTest::newRow("second frame silent") << Fault::Silence << QByteArray() << true;
    QTest::newRow("second frame one byte") << Fault::OneByte << QByteArray() << true;
    QTest::newRow("second frame three bytes") << Fault::Replace << QByteArray::fromHex("010203") << false;
}

void TestMvbLink::batchesWithBadRepliesFailWhole()
{
    QFETCH(MvbEmulator::Fault, fault);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, dropped);
    EmulatedLink link(fault == Fault::Nak ? kPatientReplyTimeoutMs : kTimeoutMs);
    QVERIFY(link.open());
    const UNSIGNED16 addresses[4] = {0x4000, 0x4002, 0x4004, 0x4006};
    for (int i = 0; i < 4; ++i)
        link.emulator.setWord(addresses[i], quint16(0x1000 * (i + 1)));
    link.emulator.addFault(readFault(fault, 0x4002, 0, bytes));

    UNSIGNED16 words[4] = {7, 7, 7, 7};
    QCOMPARE(int(siu_readBatch(addresses, 4, words)), -1);
    for (UNSIGNED16 w : words)
        QCOMPARE(w, UNSIGNED16(7));
    if (dropped) {
        // The missing bytes are given up once the line has stayed quiet
        // for a reply timeout past the batch's: the next batch works.
        siu_setReplyTimeout(kMissingAmongRepliesTimeoutMs);
        QCOMPARE(int(siu_readBatch(addresses, 4, words)), 0);
        QCOMPARE(words[1], UNSIGNED16(0x2000));
        QVERIFY(siu_linkStats().bytesForgotten > 0);
    }

    siu_setReplyTimeout(kPatientReplyTimeoutMs);
    QCOMPARE(int(siu_readBatch(addresses, 4, words)), 0);
    QCOMPARE(words[0], UNSIGNED16(0x1000));
    QCOMPARE(words[3], UNSIGNED16(0x4000));
}

void TestMvbLink::noCommandIsSentUntilTheLinkIsBackInStep()
{
    EmulatedLink link(kTimeoutMs);
    QVERIFY(link.open());
    link.emulator.setWord(0x4002, 0x2222);
    link.emulator.addFault(readFault(Fault::Delay, 0x4000, MvbEmulator::kHeld));
    QCOMPARE(siu_ReadCommand(0x4000), quint16(0xFFFF));

    // The controller leaves the resynchronisation unanswered within the
    // timeout: the write fails without reaching it, as its reply could not
    // be told from a late one.
    Rule lateProbe;
    lateProbe.fault = Fault::Delay;
    lateProbe.delayMs = MvbEmulator::kHeld;
    lateProbe.command = MvbEmulator::NoOperationCommand;
    link.emulator.addFault(lateProbe);
    link.emulator.setTraceEnabled(true);
    QCOMPARE(int(siu_WriteCommand(0x4006, 0x4444)), -1);
    QVERIFY(waitUntilTakenIn(link.emulator));
    QCOMPARE(describe(link.emulator.trace()), QString("N 0000=0000"));
    QCOMPARE(link.emulator.word(0x4006), quint16(0));

    // Once everything owed has come, the next resynchronisation lets the
    // command through; a link in step sends nothing but the commands.
    QVERIFY(releaseHeldReplies(link.emulator));
    siu_setReplyTimeout(kPatientReplyTimeoutMs);
    link.emulator.clearTrace();
    QCOMPARE(int(siu_WriteCommand(0x4006, 0x4444)), 0);
    QCOMPARE(siu_ReadCommand(0x4002), quint16(0x2222));
    const std::vector<MvbEmulator::TracedCommand> expected = {
        {'N', 0, 0}, {'W', 0x4006, 0x4444}, {'R', 0x4002, 0x2222}};
    QCOMPARE(describe(link.emulator.trace()), describe(expected));
}

void TestMvbLink::slowNoOperationAnswerIsNeverTakenForTheNext_data()
{
    // The next command after the failed read, and what it must give. Its
    // reply, or the first part of it, leaves right behind the no-operation's
    // answer; a rest or a refusal 400 ms after the command.
    QTest::addColumn<Rule>("fault");
    QTest::addColumn<bool>("isWrite");
    QTest::addColumn<int>("expected"); // a read's word or a write's result
    QTest::newRow("read answered whole") << readFault(Fault::Delay, 0x4002, 0) << false << 0x2222;
    QTest::newRow("read answered in two parts") << readFault(Fault::Split, 0x4002, 400) << false << 0x2222;
    Rule refusedLate;
    refusedLate.fault = Fault::Nak;
    refusedLate.address = 0x4006;
    refusedLate.command = MvbEmulator::WriteCommand;
    refusedLate.delayMs = 400;
    QTest::newRow("write refused, not carried out") << refusedLate << true << -1;
}

void TestMvbLink::slowNoOperationAnswerIsNeverTakenForTheNext()
{
    // A read fails for a reply later than the timeout; its late reply lands
    // after the no-operation command that brings the link back in step, and
    // that command's own answer comes a while after it, before the next
    // command's reply. The next command must get its own reply, not the
    // no-operation's answer (0x06) in its place.
    QFETCH(Rule, fault);
    QFETCH(bool, isWrite);
    QFETCH(int, expected);
    EmulatedLink link(kTimeoutMs);
    QVERIFY(link.open());
    link.emulator.setWord(0x4000, 0x1111);
    link.emulator.setWord(0x4002, 0x2222);
    constexpr int kLateReplyMs = 1000;
    link.emulator.addFault(readFault(Fault::Delay, 0x4000, kLateReplyMs));
    QCOMPARE(siu_ReadCommand(0x4000), quint16(0xFFFF));

    // The no-operation's answer comes 200 ms after the late reply: long
    // after the line fell quiet behind that reply, and well within the
    // reply timeout of the next command.
    Rule slowAnswer;
    slowAnswer.fault = Fault::Delay;
    slowAnswer.command = MvbEmulator::NoOperationCommand;
    slowAnswer.delayMs = kLateReplyMs - kTimeoutMs + 200;
    link.emulator.addFault(slowAnswer);
    link.emulator.addFault(fault);
    siu_setReplyTimeout(kMissingAmongRepliesTimeoutMs);
    if (isWrite) {
        QCOMPARE(int(siu_WriteCommand(0x4006, 0x4444)), expected);
        QCOMPARE(link.emulator.word(0x4006), quint16(0));
    } else {
        QCOMPARE(int(siu_ReadCommand(0x4002)), expected);
    }

    // In step afterwards: each command gets its own reply.
    siu_setReplyTimeout(kPatientReplyTimeoutMs);
    QCOMPARE(siu_ReadCommand(0x4000), quint16(0x1111));
    QCOMPARE(int(siu_WriteCommand(0x4008, 0x5555)), 0);
    QCOMPARE(siu_ReadCommand(0x4002), quint16(0x2222));
    QCOMPARE(link.emulator.word(0x4008), quint16(0x5555));
}

void TestMvbLink::slowControllerFailsExchangesWithoutShiftingThem()
{
    // Every answer comes later than the timeout, each by its own delay, and
    // byte by byte as a UART hands them over: a late answer, or the late
    // rest of one, that lands while a later exchange waits makes up that
    // exchange's reply unless the link waits for everything it is owed.
    // The exchanges fail, and none takes another command's answer for its
    // own. The delays stay within two timeouts, after which the link takes
    // what is still owed as lost.
    const int timeoutMs = testsupport::scaledMs(400);
    MvbEmulator::Options uart;
    uart.bytewise = true;
    EmulatedLink link(timeoutMs, uart);
    QVERIFY(link.open());
    const UNSIGNED16 addresses[3] = {0x4000, 0x4002, 0x4004};
    for (int i = 0; i < 3; ++i)
        link.emulator.setWord(addresses[i], quint16(0x1111 * (i + 1)));
    for (double late : {1.15, 1.6, 1.3, 1.55, 1.2, 1.5, 1.1, 1.4, 1.35, 1.25}) {
        Rule slow;
        slow.fault = Fault::Delay;
        slow.delayMs = int(late * timeoutMs);
        link.emulator.addFault(slow);
    }
    int failed = 0;
    for (int i = 0; i < 10; ++i) {
        const UNSIGNED16 address = addresses[i % 3];
        if (i % 4 == 3) {
            const UNSIGNED16 target = UNSIGNED16(0x4010 + 2 * i);
            if (siu_WriteCommand(target, 0x7000) != 0)
                ++failed;
            else
                QCOMPARE(link.emulator.word(target), quint16(0x7000));
            continue;
        }
        const UNSIGNED16 word = siu_ReadCommand(address);
        if (word == 0xFFFF) {
            ++failed;
            continue;
        }
        QCOMPARE(word, link.emulator.word(address));
    }
    QVERIFY(failed > 0);

    // Once the controller answers in time again, the link comes back in step.
    link.emulator.clearFaults();
    siu_setReplyTimeout(kPatientReplyTimeoutMs);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(siu_ReadCommand(addresses[i]), link.emulator.word(addresses[i]));
}

void TestMvbLink::oneLostOrStrayByteCostsAtMostTwoExchanges_data()
{
    // What happens on the line right after an exchange that worked; the
    // replies come byte by byte, as from the board's UART.
    QTest::addColumn<QString>("fault");
    QTest::newRow("read reply loses its second byte") << "read";
    QTest::newRow("write's acknowledgement lost") << "write";
    QTest::newRow("stray byte on the quiet line") << "stray";
}

void TestMvbLink::oneLostOrStrayByteCostsAtMostTwoExchanges()
{
    // The controller answers every command; one byte goes missing or one
    // comes that nobody asked for. The link may fail an exchange or two
    // until it knows what it still gets, never takes a wrong word, and then
    // works on without being opened afresh.
    QFETCH(QString, fault);
    MvbEmulator::Options uart;
    uart.bytewise = true;
    EmulatedLink link(kMissingAmongRepliesTimeoutMs, uart);
    QVERIFY(link.open());
    fillWords(link.emulator);
    Rule lost;
    lost.fault = Fault::LostByte;
    lost.command = fault == "write" ? MvbEmulator::WriteCommand : MvbEmulator::ReadCommand;
    lost.lostByte = fault == "write" ? 0 : 1;
    if (fault != "stray")
        link.emulator.addFault(lost);
    link.emulator.setTraceEnabled(true);

    int failed = 0;
    if (fault == "write") {
        failed += siu_WriteCommand(0x4020, 0x1234) != 0 ? 1 : 0;
    } else {
        failed += siu_ReadCommand(0x4000) != link.emulator.word(0x4000) ? 1 : 0;
    }
    if (fault == "stray") {
        QCOMPARE(failed, 0);
        link.emulator.sendNoise(QByteArray::fromHex("34"));
        QTRY_VERIFY(!link.emulator.repliesPending() && link.emulator.unreadBytes() == 1);
    }
    checkExchangesInStep(link.emulator, failed);
}

void TestMvbLink::lineErrorsNeverReachAReply_data()
{
    // Noise on the line, the replies coming byte by byte as from the
    // board's UART: a byte that the line's parity shows as bad lands
    // between a command and its reply (or refusal), or garbles a byte of
    // the reply.
    QTest::addColumn<Rule>("fault");
    QTest::addColumn<bool>("isWrite");
    Rule noise = readFault(Fault::None, 0x4000);
    noise.noiseAhead = QByteArray::fromHex("34");
    noise.noiseParityError = true;
    QTest::newRow("noise ahead of a read's reply") << noise << false;
    Rule refused = noise;
    refused.fault = Fault::Nak;
    refused.address = 0x4020;
    refused.command = MvbEmulator::WriteCommand;
    QTest::newRow("noise ahead of a write's refusal") << refused << true;
    Rule garbled = readFault(Fault::Garbled, 0x4000);
    garbled.garbledByte = 0;
    QTest::newRow("read reply's low byte garbled") << garbled << false;
    garbled.garbledByte = 1;
    QTest::newRow("read reply's high byte garbled") << garbled << false;
    Rule noiseOnAWord = noise;
    noiseOnAWord.address = 0x400C; // 0xFFFF, both bytes doubled on the line
    noiseOnAWord.noiseAhead = QByteArray::fromHex("ff");
    QTest::newRow("noise 0xFF ahead of the reply 0xFFFF") << noiseOnAWord << false;
}

void TestMvbLink::lineErrorsNeverReachAReply()
{
    // The exchange fails (never a wrong word, never a refused write taken
    // as done) and the link works on in step.
    QFETCH(Rule, fault);
    QFETCH(bool, isWrite);
    MvbEmulator::Options uart;
    uart.bytewise = true;
    uart.lineErrors = true;
    EmulatedLink link(kMissingAmongRepliesTimeoutMs, uart);
    QVERIFY(link.open());
    fillWords(link.emulator);
    QCOMPARE(siu_ReadCommand(0x4002), quint16(0x3501)); // the marking is in force from here
    link.emulator.addFault(fault);

    if (isWrite) {
        QCOMPARE(int(siu_WriteCommand(0x4020, 0x1234)), -1);
        QCOMPARE(link.emulator.word(0x4020), quint16(0)); // refused: not carried out
    } else {
        const quint16 asked = quint16(fault.address);
        siu_ReadByteFailure = 0;
        const quint16 word = siu_ReadCommand(asked);
        QVERIFY2(word == 0xFFFF && siu_ReadByteFailure == 1,
                 qPrintable(QString("read %1 of %2").arg(word, 4, 16).arg(link.emulator.word(asked), 4, 16)));
    }
    QCOMPARE(link.emulator.counters().faults, quint64(1));
    QCOMPARE(siu_linkStats().lineErrors, 1ull); // told by the marking
    checkExchangesInStep(link.emulator, 1);
}

void TestMvbLink::markedInputIsDecodedHoweverTheReadsSplitIt_data()
{
    // What the driver hands over, and the line's bytes with the bad ones
    // shown as "!x".
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain bytes") << QByteArray::fromHex("340012") << "34 00 12";
    QTest::newRow("good 0xFF, doubled") << QByteArray::fromHex("ffff34ffff") << "ff 34 ff";
    QTest::newRow("parity error") << QByteArray::fromHex("34ff001212") << "34 !12 12";
    QTest::newRow("parity error on 0xFF") << QByteArray::fromHex("ff00ffffff") << "!ff ff";
    QTest::newRow("break") << QByteArray::fromHex("ff000034") << "!00 34";
    QTest::newRow("marks back to back") << QByteArray::fromHex("ff0015ff0006") << "!15 !06";
    QTest::newRow("0xFF then another byte: no marking") << QByteArray::fromHex("ff3412") << "!34 12";
}

void TestMvbLink::markedInputIsDecodedHoweverTheReadsSplitIt()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, line);
    // Every way of splitting the input into two reads, and one read a byte.
    QVector<QVector<int>> splits;
    for (int cut = 0; cut <= input.size(); ++cut)
        splits.append({cut, int(input.size()) - cut});
    splits.append(QVector<int>(input.size(), 1));
    const QStringList expected = line.split(' ');
    for (const QVector<int> &reads : splits) {
        ParityMarkDecoder decoder;
        QStringList got;
        int at = 0;
        for (int size : reads) {
            QByteArray read = input.mid(at, size);
            at += size;
            auto *data = reinterpret_cast<UNSIGNED8 *>(read.data());
            const ParityMarkDecoder::Decoded decoded = decoder.decode(data, size_t(read.size()));
            // A read counts the bad bytes among those it decoded (with a
            // read a byte, each its own).
            size_t bad = 0;
            for (size_t i = 0; i < decoded.bytes; ++i) {
                const bool badHere = expected.value(got.size()).startsWith('!');
                bad += badHere ? 1 : 0;
                got << QString("%1%2").arg(badHere ? "!" : "").arg(data[i], 2, 16, QChar('0'));
            }
            QCOMPARE(decoded.bad, bad);
        }
        QCOMPARE(got.join(' '), line);
        QVERIFY(!decoder.midSequence());
    }
}

// A port that refuses a call for a moment (nothing to read yet, a call
// interrupted) is no failure of the controller's: every exchange works,
// and no run of failed exchanges starts that would lose the link.
void TestMvbLink::refusalsOfAMomentAreWaitedOut_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::newRow("reads that never wait") << Refusal::ReadsThatNeverWait;
    QTest::newRow("calls interrupted by signals") << Refusal::InterruptedCalls;
}

void TestMvbLink::refusalsOfAMomentAreWaitedOut()
{
    QFETCH(Refusal, refusal);
    EmulatedLink link;
    QVERIFY(link.open());
    fillWords(link.emulator);
    std::unique_ptr<SignalStorm> storm;
    if (refusal == Refusal::ReadsThatNeverWait) {
        // What a serial library sets on a port it opens: a read of an
        // empty line returns at once with no bytes, as from a hung-up one.
        termios tio{};
        QCOMPARE(::tcgetattr(si_fileHandler, &tio), 0);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        QCOMPARE(::tcsetattr(si_fileHandler, TCSANOW, &tio), 0);
    } else {
        storm = std::make_unique<SignalStorm>();
        QVERIFY(storm->installed());
        QTRY_VERIFY(storm->sent() > 0);
    }

    // Twelve in a row: as many as once took the link for lost.
    for (int i = 0; i < 12; ++i) {
        const UNSIGNED16 address = UNSIGNED16(0x4000 + 2 * (i % 8));
        siu_ReadByteFailure = 0;
        const UNSIGNED16 word = siu_ReadCommand(address);
        QVERIFY2(siu_ReadByteFailure == 0, qPrintable(QString("read %1 failed").arg(i)));
        QCOMPARE(word, link.emulator.word(address));
        QCOMPARE(int(siu_WriteCommand(UNSIGNED16(0x4040 + 2 * i), quint16(0x5600 + i))), 0);
        QCOMPARE(link.emulator.word(UNSIGNED16(0x4040 + 2 * i)), quint16(0x5600 + i));
    }
    const UNSIGNED16 batch[4] = {0x4000, 0x4002, 0x400C, 0x400E};
    UNSIGNED16 words[4] = {};
    QCOMPARE(int(siu_readBatch(batch, 4, words)), 0);
    QCOMPARE(words[2], quint16(0xFFFF));
    QCOMPARE(words[3], quint16(0x12FF));
    QCOMPARE(siu_linkStats().failures, 0ull);
    QCOMPARE(siu_failingRun().exchanges, 0ull);
}

// A device that hung up is gone: its exchanges fail without waiting out
// the reply timeout (the bus thread then counts them and opens it afresh).
void TestMvbLink::aHangUpFailsWithoutWaiting()
{
    EmulatedLink link;
    QVERIFY(link.open());
    link.emulator.stop(); // the controller's end of the terminal closes
    QElapsedTimer took;
    took.start();
    siu_ReadByteFailure = 0;
    QCOMPARE(siu_ReadCommand(0x4000), quint16(0xFFFF));
    QCOMPARE(int(siu_ReadByteFailure), 1);
    QCOMPARE(int(siu_WriteCommand(0x4000, 1)), -1);
    QVERIFY2(took.elapsed() < kPatientReplyTimeoutMs, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(siu_failingRun().exchanges, 2ull);
}

void TestMvbLink::linkSettingsAreRaw8O1()
{
    // Start from a cooked terminal with every translation switched on, and
    // line errors ignored or read as data.
    termios tio{};
    tio.c_iflag = ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | IXANY | IGNPAR | IGNBRK | BRKINT | IUCLC;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_cflag = CS7 | CSTOPB;
    tio.c_lflag = ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN;
    QCOMPARE(int(siu_linkSettings(&tio)), 0);

    QCOMPARE(::cfgetispeed(&tio), speed_t(B460800));
    QCOMPARE(::cfgetospeed(&tio), speed_t(B460800));
    QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(tio.c_cflag & (PARENB | PARODD | CSTOPB | CLOCAL | CREAD),
             tcflag_t(PARENB | PARODD | CLOCAL | CREAD));
    QCOMPARE(tio.c_lflag & (ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN), tcflag_t(0));
    // Nothing translated; parity checked, and a byte with a parity or
    // framing error (or a break) marked for the link to see.
    QCOMPARE(tio.c_iflag, tcflag_t(INPCK | PARMRK));
    QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));
    QCOMPARE(int(tio.c_cc[VMIN]), 0);
    QCOMPARE(int(tio.c_cc[VTIME]), 10);
}

void TestMvbLink::stoppedEmulatorsPathLeadsNowhere()
{
    // The system gives a freed terminal number to the next terminal opened
    // (here a second emulator, elsewhere another test's): a driver that
    // reopens the path it was given must not reach that one.
    QString path;
    {
        EmulatedLink first(kTimeoutMs);
        QVERIFY(first.open());
        path = first.emulator.devicePath();
        siu_Close();
    }
    EmulatedLink second(kTimeoutMs);
    QVERIFY(second.emulator.start());
    qputenv("DDU_MVB_TTY", path.toLocal8Bit());
    QVERIFY(siu_Init() != 0);
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(second.emulator.counters().bytesIn, quint64(0));
}

void TestMvbLink::terminalIsConfiguredRaw()
{
    EmulatedLink link;
    QVERIFY(link.open());
    // Put the terminal back to cooked mode, as another program might leave
    // it, and open the link again.
    termios cooked{};
    QCOMPARE(::tcgetattr(si_fileHandler, &cooked), 0);
    cooked.c_iflag |= ICRNL | IXON;
    cooked.c_lflag |= ICANON | ECHO;
    QCOMPARE(::tcsetattr(si_fileHandler, TCSANOW, &cooked), 0);
    QCOMPARE(int(siu_Init()), 0);

    termios tio{};
    QCOMPARE(::tcgetattr(si_fileHandler, &tio), 0);
    // A pseudo-terminal keeps the speed but always reports 8 bits without
    // parity; the rest is as set.
    QCOMPARE(::cfgetospeed(&tio), speed_t(B460800));
    QCOMPARE(tio.c_lflag & (ICANON | ECHO | ECHOE | ISIG), tcflag_t(0));
    QCOMPARE(tio.c_iflag, tcflag_t(INPCK | PARMRK));
    QCOMPARE(int(tio.c_cc[VTIME]), 10);

    // Bytes that a cooked terminal would translate pass unchanged.
    link.emulator.setWord(0x4010, 0x0D0A);
    QCOMPARE(siu_ReadCommand(0x4010), quint16(0x0D0A));
    link.emulator.setWord(0x4012, 0x1311); // XOFF, XON
    QCOMPARE(siu_ReadCommand(0x4012), quint16(0x1311));
    link.emulator.setWord(0x4014, 0x0304); // interrupt, end of file
    QCOMPARE(siu_ReadCommand(0x4014), quint16(0x0304));
    // 0xFF, which the terminal doubles under the marking, and the bytes of
    // a mark.
    link.emulator.setWord(0x4016, 0xFFFF);
    QCOMPARE(siu_ReadCommand(0x4016), quint16(0xFFFF));
    QCOMPARE(int(siu_ReadByteFailure), 0);
    link.emulator.setWord(0x4018, 0x00FF);
    QCOMPARE(siu_ReadCommand(0x4018), quint16(0x00FF));
    const UNSIGNED16 addresses[4] = {0x4016, 0x4018, 0x4014, 0x4016};
    UNSIGNED16 words[4] = {};
    QCOMPARE(int(siu_readBatch(addresses, 4, words)), 0);
    QCOMPARE(words[1], UNSIGNED16(0x00FF));
    QCOMPARE(words[3], UNSIGNED16(0xFFFF));
}

void TestMvbLink::exchangesAndBytesAreCounted()
{
    EmulatedLink link;
    QVERIFY(link.open());
    siu_resetLinkStats();
    link.emulator.resetCounters();

    siu_ReadCommand(0x4000);
    siu_WriteCommand(0x4000, 1);
    const UNSIGNED16 addresses[4] = {0x4000, 0x4002, 0x4004, 0x4006};
    UNSIGNED16 words[4];
    QCOMPARE(int(siu_readBatch(addresses, 4, words)), 0);

    const SiuLinkStats stats = siu_linkStats();
    QCOMPARE(stats.exchanges, 3ull);
    QCOMPARE(stats.bytesSent, 3ull + 5 + 12);
    QCOMPARE(stats.bytesReceived, 2ull + 1 + 8);
    QCOMPARE(stats.failures, 0ull);
    const MvbEmulator::Counters counters = link.emulator.counters();
    QCOMPARE(counters.frames, 6ull);
    QCOMPARE(counters.exchanges, 3ull);
    QCOMPARE(counters.bytesIn, 20ull);
    QCOMPARE(counters.bytesOut, 11ull);
}

void TestMvbLink::anExchangeIsACheckAWriteAPollAndARead()
{
    EmulatedLink link;
    QVERIFY(link.open());
    siu_resetLinkStats();
    constexpr int kEach = 50;
    for (int i = 0; i < kEach; ++i) {
        QCOMPARE(int(siu_WriteCommand(0x4000, quint16(i))), 0);
        QCOMPARE(siu_ReadCommand(0x4000), quint16(i));
    }
    const SiuLinkStats stats = siu_linkStats();
    QCOMPARE(stats.exchanges, 2ull * kEach);
    // A read that finds no byte waiting, the frame's write, a poll and a
    // read. The emulator sends each reply whole; a reply the terminal hands
    // over in two parts costs one more poll and read, which a loaded machine
    // may cause now and then.
    QVERIFY2(stats.systemCalls >= 4 * stats.exchanges && stats.systemCalls <= 4 * stats.exchanges + stats.exchanges / 5,
             qPrintable(QString("%1 calls for %2 exchanges").arg(stats.systemCalls).arg(stats.exchanges)));
}

void TestMvbLink::linkOpensAgainAfterItWasClosed()
{
    // The terminal stays open on the emulator's side and keeps its settings;
    // the link opened again configures it again and works.
    EmulatedLink link;
    QVERIFY(link.open());
    for (int round = 0; round < 3; ++round) {
        siu_Close();
        LogCapture log;
        QCOMPARE(int(siu_Init()), 0);
        QVERIFY2(!log.lines().contains(QStringLiteral("SIU:Port Configuration failed!")), qPrintable(log.lines().join('\n')));
        link.emulator.setWord(0x4010, quint16(0x1234 + round));
        QCOMPARE(siu_ReadCommand(0x4010), quint16(0x1234 + round));
    }
}

void TestMvbLink::missingDeviceFailsEveryCommand()
{
    QTemporaryDir dir;
    qputenv("DDU_MVB_TTY", (dir.path() + "/no-such-tty").toLocal8Bit());
    siu_setReplyTimeout(kTimeoutMs);
    LogCapture log;
    QCOMPARE(int(siu_Init()), -1);
    QCOMPARE(log.lines().last(), QString("SIU:Open Port failed!"));
    QCOMPARE(int(si_fileHandler), -1);

    siu_ReadByteFailure = 0;
    QCOMPARE(siu_ReadCommand(0xFF80), quint16(0xFFFF));
    QCOMPARE(int(siu_ReadByteFailure), 1);
    QCOMPARE(int(siu_WriteCommand(0xFF80, 0x0700)), -1);
    UNSIGNED16 value = 0;
    QCOMPARE(int(siu_readWord(0xFF80, &value)), -1);
    siu_setReplyTimeout(kSiuDefaultReplyTimeoutMs);
}

void TestMvbLink::deviceThatIsNoTerminalIsNotUsed()
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/plain-file";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("DDU_MVB_TTY", path.toLocal8Bit());
    LogCapture log;
    QCOMPARE(int(siu_Init()), -1);
    QCOMPARE(log.lines().last(), QString("SIU:Port Configuration failed!"));
    QCOMPARE(int(si_fileHandler), -1);
    QCOMPARE(int(siu_WriteCommand(0xFF80, 0x0700)), -1);
    QCOMPARE(QFileInfo(path).size(), 0);
}

void TestMvbLink::bytesHandedToTheEmulatorAreItsOwn()
{
    // The test lets go of the bytes it handed over after the emulator's
    // thread has sent them: whichever side lets go last, what the thread
    // sent was its own (a copy the two shared, let go inside Qt's library
    // on the thread's side, shows as a race in a thread-sanitizer build).
    EmulatedLink link;
    QVERIFY(link.open());
    {
        const QByteArray reply = QByteArray::fromHex("3412");
        link.emulator.addFault(readFault(Fault::Replace, 0x4000, 0, reply));
        QCOMPARE(int(siu_ReadCommand(0x4000)), 0x1234);
    }
    // Noise leaves in a write of its own. The test lets go of its bytes
    // after an exchange the emulator answered later, with no look at the
    // emulator in between (a look takes its lock, after which the thread's
    // work is seen as done).
    {
        const quint16 word = link.emulator.word(0x4000);
        const QByteArray noise = QByteArray::fromHex("56");
        link.emulator.sendNoise(noise);
        QTRY_COMPARE(link.emulator.unreadBytes(), 1);
        QCOMPARE(quint16(siu_ReadCommand(0x4000)), word);
    }
    {
        // Noise ahead of an acknowledgement that comes a moment after it
        // (what the link makes of the noise is not this test's matter).
        const QByteArray noise = QByteArray::fromHex("56");
        Rule late;
        late.fault = Fault::Delay;
        late.address = 0x4020;
        late.command = MvbEmulator::WriteCommand;
        late.delayMs = 50;
        late.noiseAhead = noise;
        link.emulator.addFault(late);
        siu_WriteCommand(0x4020, 0x1234);
    }
    QCOMPARE(link.emulator.word(0x4020), quint16(0x1234));
}

// A reader that stalls fills the terminal: the emulator's write is refused
// for want of room, and it writes again only once the terminal has room
// (before, it tried again at once, over and over, a whole core for as long
// as the reader stalled). What it held back reaches the reader whole and in
// order once the reader reads again.
void TestMvbLink::aStalledReaderHoldsTheEmulatorWithoutSpinning()
{
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    const int reader = ::open(QFile::encodeName(emulator.devicePath()).constData(),
                              O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    const auto closeReader = qScopeGuard([reader] { ::close(reader); });

    // More than the terminal holds, in a pattern that shows order.
    QByteArray sent(256 * 1024, Qt::Uninitialized);
    for (int i = 0; i < sent.size(); ++i)
        sent[i] = char(i % 251);
    emulator.sendNoise(sent);
    QTRY_VERIFY(emulator.counters().refusedWrites >= 1);

    // Each byte queued wakes the thread for a pass; while the terminal has
    // no room, the passes write nothing (the system may free a little room
    // at first, as it moves what it holds along).
    constexpr int kWakes = 20;
    for (int i = 0; i < kWakes; ++i) {
        const quint64 passes = emulator.counters().passes;
        const QByteArray one(1, char((sent.size() + i) % 251));
        emulator.sendNoise(one);
        sent.append(one);
        QTRY_VERIFY(emulator.counters().passes > passes);
    }
    QVERIFY2(emulator.counters().refusedWrites <= 5, qPrintable(QString::number(emulator.counters().refusedWrites)));

    QByteArray received;
    const auto readWhatWaits = [&] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n <= 0)
                break;
            received.append(buffer, int(n));
        }
        return received.size() >= sent.size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(readWhatWaits(), testsupport::scaledMs(10000));
    QCOMPARE(received.size(), sent.size());
    QVERIFY(received == sent);
}

QTEST_GUILESS_MAIN(TestMvbLink)
#include "test_mvb_link.moc"
