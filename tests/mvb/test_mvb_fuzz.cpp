// Random replies, F-codes and port indices against the driver, for a bounded
// number of rounds: no crash, no write outside the caller's buffer, no write
// outside the controller areas the port layer owns, and a link that is in
// step afterwards. Meant to run under AddressSanitizer and
// UndefinedBehaviorSanitizer as well.
//
// DDU_FUZZ_ROUNDS and DDU_FUZZ_SEED change the number of rounds and the seed.

#include "mvb_fixture.h"

#include "support/fuzz_env.h"

#include <QRandomGenerator>

#include <array>

using Fault = MvbEmulator::Fault;
using Rule = MvbEmulator::FaultRule;

namespace {

using testsupport::envOr;

constexpr UNSIGNED16 kCanary = 0xA55A;

// Areas the port layer may write: PIT, data pages, PCS and the supervision
// register.
bool ownedArea(quint16 address)
{
    return address <= 0x1FFE || (address >= 0x4000 && address <= 0x7FFE)
        || (address >= 0xC000 && address <= 0xDFFE) || address == TM_STSR;
}

class Fuzzer {
public:
    Fuzzer(MvbEmulator &emulator, quint32 seed)
        : emulator_(emulator)
        , random_(seed)
    {
    }

    void disturb()
    {
        switch (random_.bounded(9)) {
        case 0: // any PIT word
            emulator_.setWord(quint16(2 * address()), word());
            break;
        case 1: // control word with any F-code and direction
            emulator_.setWord(pcs(), word());
            break;
        case 2: // status word: error bits, valid page
            emulator_.setWord(quint16(pcs() + 2), word());
            break;
        case 3:
            emulator_.addFault(rule(Fault::Replace, MvbEmulator::ReadCommand, bytes(9)));
            break;
        case 4:
            emulator_.addFault(rule(Fault::Replace, MvbEmulator::WriteCommand, bytes(4)));
            break;
        case 5: {
            static const Fault kinds[] = {Fault::Nak, Fault::OneByte, Fault::Split, Fault::Delay};
            Rule r = rule(kinds[random_.bounded(4)], MvbEmulator::AnyCommand, {});
            r.delayMs = random_.bounded(4);
            r.skip = random_.bounded(6);
            emulator_.addFault(r);
            break;
        }
        case 6:
            if (random_.bounded(8) == 0) // silence costs a reply timeout
                emulator_.addFault(rule(Fault::Silence, MvbEmulator::AnyCommand, {}));
            break;
        default: // a vehicle unit sends something
            emulator_.publish(address(), {word(), word(), word(), word()});
            break;
        }
    }

    // One driver call; false when it wrote outside the caller's buffer.
    bool call()
    {
        std::array<UNSIGNED16, 40> buffer;
        buffer.fill(kCanary);
        UNSIGNED16 freshness = kCanary;
        const UNSIGNED16 logAddr = address();
        const UNSIGNED16 fCode = UNSIGNED16(random_.bounded(8));
        switch (random_.bounded(6)) {
        case 0:
        case 1: {
            const UNSIGNED16 room = UNSIGNED16(random_.bounded(21));
            readProcessData(logAddr, fCode, buffer.data(), &freshness, room);
            int capacity = room ? room : (fCode <= 4 ? 1 << fCode : 0);
            capacity = std::min(capacity, 16);
            for (size_t i = size_t(capacity); i < buffer.size(); ++i) {
                if (buffer[i] != kCanary)
                    return false;
            }
            return freshness != kCanary;
        }
        case 2:
            for (auto &w : buffer)
                w = word();
            writeProcessData(logAddr, fCode, buffer.data());
            return true;
        case 3:
            getFreshnessCount(logAddr, fCode, &freshness);
            return freshness != kCanary;
        case 4: {
            siu_ReadCommand(word());
            return true;
        }
        default: {
            UNSIGNED16 addresses[4] = {word(), word(), word(), word()};
            const int count = 1 + int(random_.bounded(4));
            siu_readBatch(addresses, count, buffer.data());
            for (size_t i = size_t(count); i < buffer.size(); ++i) {
                if (buffer[i] != kCanary)
                    return false;
            }
            return true;
        }
        }
    }

private:
    // Mostly a few busy logical addresses, sometimes any, sometimes beyond.
    UNSIGNED16 address()
    {
        static const UNSIGNED16 busy[] = {1000, 1500, 3510, 3520, 3521, 3610, 3621, 4095, 0};
        const quint32 pick = random_.bounded(10);
        if (pick < 7)
            return busy[random_.bounded(int(std::size(busy)))];
        if (pick < 9)
            return UNSIGNED16(random_.bounded(4096));
        return UNSIGNED16(4096 + random_.bounded(100));
    }
    quint16 pcs()
    {
        const quint16 index = random_.bounded(3) == 0 ? quint16(random_.bounded(0x10000))
                                                      : quint16(4 * (1 + random_.bounded(8)));
        return quint16(0xC000 + 8 * index);
    }
    quint16 word()
    {
        switch (random_.bounded(4)) {
        case 0:
            return 0;
        case 1:
            return 0xFFFF;
        case 2:
            return quint16(random_.bounded(1024));
        default:
            return quint16(random_.bounded(0x10000));
        }
    }
    QByteArray bytes(int most)
    {
        QByteArray out;
        const int n = int(random_.bounded(most + 1));
        for (int i = 0; i < n; ++i)
            out.append(char(random_.bounded(256)));
        return out;
    }
    static Rule rule(Fault fault, int command, QByteArray bytes)
    {
        Rule r;
        r.fault = fault;
        r.command = command;
        r.bytes = bytes;
        return r;
    }

    MvbEmulator &emulator_;
    QRandomGenerator random_;
};

} // namespace

class TestMvbFuzz : public QObject {
    Q_OBJECT

private slots:
    void randomRepliesAndTables();
};

void TestMvbFuzz::randomRepliesAndTables()
{
    const int rounds = envOr("DDU_FUZZ_ROUNDS", 600);
    const quint32 seed = quint32(envOr("DDU_FUZZ_SEED", 61375));
    EmulatedLink link(20);
    QVERIFY(link.open());
    link.operational();
    link.emulator.setTraceEnabled(true);
    LogCapture quiet;
    Fuzzer fuzzer(link.emulator, seed);

    for (int round = 0; round < rounds; ++round) {
        fuzzer.disturb();
        QVERIFY2(fuzzer.call(), qPrintable(QString("round %1, seed %2").arg(round).arg(seed)));
        link.emulator.clearFaults();
        link.emulator.advanceMs(round % 50);
        // A reply the controller dropped is forgotten when the link is
        // opened afresh, sooner than after two patient reply timeouts.
        if (round % 12 == 11)
            QVERIFY(releaseHeldReplies(link.emulator) && link.reopen());
    }

    // Whatever came back, the port layer wrote only its own areas...
    for (const auto &command : writesOf(link.emulator.trace()))
        QVERIFY2(ownedArea(command.address), qPrintable(QString::number(command.address, 16)));
    // ... and the link is in step once opened afresh: replies still on
    // their way have arrived, and these come, however slowly.
    QVERIFY(releaseHeldReplies(link.emulator));
    QVERIFY(link.reopen());
    siu_setReplyTimeout(kPatientReplyTimeoutMs);
    link.emulator.setWord(0x7F00, 0x5A5A);
    link.emulator.setWord(0x7F02, 0x1234);
    QCOMPARE(siu_ReadCommand(0x7F00), quint16(0x5A5A));
    QCOMPARE(siu_ReadCommand(0x7F02), quint16(0x1234));
    QCOMPARE(int(siu_WriteCommand(0x7F04, 0x4321)), 0);
    QCOMPARE(link.emulator.word(0x7F04), quint16(0x4321));
}

QTEST_GUILESS_MAIN(TestMvbFuzz)
#include "test_mvb_fuzz.moc"
