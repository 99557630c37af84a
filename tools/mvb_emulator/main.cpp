// Runs the MVB controller emulator until interrupted.
//
//   ddu_mvb_emulator [--print-path] [--wire-time] [--bytewise] [--noise MS]
//                    [--vehicle [SCENARIO]] [--print-steps] [--random [SEED]]
//                    [--count-cycles]
//
// It prints the pseudo-terminal that the display opens as its MVB serial
// link (DDU_MVB_TTY). --print-path prints only that path, on the first line
// of standard output; --wire-time delays every reply by the time its bytes
// take on a 460800 baud line; --bytewise sends each reply byte on its own,
// as the board's UART hands them over; --noise puts a random byte with a
// parity error on the line every MS milliseconds (at least 100), landing
// wherever the line is (ahead of a reply, or on the quiet line), handed over
// as the display's line settings ask (marked, when it checks parity). The
// freshness counters run in real time. It serves one display after another:
// once a display has closed the terminal, the next finds the line as at
// first (the controller's memory as the last one left it).
// --vehicle plays the locomotive's units with the scripted vehicle, from the
// scenario file SCENARIO or, without one, from the built-in scenario;
// --print-steps prints "step <ms>" on standard output once the display has
// read each step of the scenario's time that applied commands (three of its
// live cycles since), so a test can wait for a command's effect instead of
// guessing how late the steps and the display's cycles come.
// --random sends random words on every port the display reads, new ones
// every 100 ms (soak runs: every decoder, text and event path with values
// no vehicle would send); SEED makes a run repeatable. --count-cycles counts
// the display's live bus cycles by its life sign and prints, when it stops,
// the exchanges, bytes and wire time of one cycle (tools/display-cycle.sh).

#include "display_cycles.h"
#include "support/mvb_emulator.h"
#include "support/scripted_vehicle.h"

#include <QByteArray>
#include <QDateTime>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <pthread.h>

#include <deque>
#include <memory>

namespace {

void usage()
{
    std::fprintf(stderr, "usage: ddu_mvb_emulator [--print-path] [--wire-time] [--bytewise] [--noise MS]"
                         " [--vehicle [SCENARIO]] [--print-steps] [--random [SEED]] [--count-cycles]\n");
}

// New random words, a whole F4 port's worth, on every port the display has
// configured as a sink.
void publishRandomWords(MvbEmulator &emulator, QRandomGenerator &random)
{
    constexpr int kWords = 16;
    for (quint16 port : emulator.sinkPorts()) {
        QVector<quint16> words(kWords);
        for (quint16 &word : words)
            word = quint16(random.bounded(0x10000));
        emulator.publish(port, words);
    }
}

// Prints "step <ms>" for each scenario step that applied commands once the
// display has read it: its life sign (the high byte of word 0 of its key
// port, 3510 as DDU1, 3610 as DDU2) moves on once a live cycle, so after
// three moves since the step was published a whole cycle has read the
// vehicle's ports after it and handed what it decoded to the screens.
class StepReporter {
public:
    explicit StepReporter(const MvbEmulator &emulator) : emulator_(emulator) {}

    void published(const ScriptedVehicle &scripted, int appliedBefore)
    {
        if (scripted.appliedCount() == appliedBefore)
            return;
        countDisplayCycles(); // moves until now count as before the step: the safe side
        waiting_.push_back({scripted.elapsedMs(), cycles_});
    }
    void printStepsRead()
    {
        countDisplayCycles();
        while (!waiting_.empty() && cycles_ - waiting_.front().cyclesAt >= kCyclesToRead) {
            std::printf("step %llu\n", static_cast<unsigned long long>(waiting_.front().ms));
            std::fflush(stdout);
            waiting_.pop_front();
        }
    }

private:
    struct Step {
        quint64 ms;
        quint64 cyclesAt;
    };
    static constexpr quint64 kCyclesToRead = 3;

    void countDisplayCycles()
    {
        static constexpr quint16 kKeyPorts[2] = {3510, 3610};
        for (int k = 0; k < 2; ++k) {
            const QVector<quint16> words = emulator_.sourceWords(kKeyPorts[k]);
            if (words.isEmpty())
                continue;
            const int lifeSign = words[0] >> 8;
            if (previous_[k] >= 0)
                cycles_ += quint64((lifeSign - previous_[k]) & 0xFF);
            previous_[k] = lifeSign;
        }
    }

    const MvbEmulator &emulator_;
    std::deque<Step> waiting_;
    quint64 cycles_ = 0;
    int previous_[2] = {-1, -1};
};

} // namespace

int main(int argc, char **argv)
{
    bool printPath = false;
    bool vehicle = false;
    bool random = false;
    bool countCycles = false;
    bool printSteps = false;
    int noiseMs = 0;
    quint32 seed = QRandomGenerator::system()->generate();
    QString scenarioPath;
    MvbEmulator::Options options;
    options.realTime = true;
    // One display after another, each on the line as its start finds it.
    options.freshLineForEachHost = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--print-path") == 0)
            printPath = true;
        else if (std::strcmp(argv[i], "--wire-time") == 0)
            options.wireTime = true;
        else if (std::strcmp(argv[i], "--bytewise") == 0)
            options.bytewise = true;
        else if (std::strcmp(argv[i], "--count-cycles") == 0)
            countCycles = true;
        else if (std::strcmp(argv[i], "--print-steps") == 0)
            printSteps = true;
        else if (std::strcmp(argv[i], "--noise") == 0) {
            bool ok = false;
            noiseMs = i + 1 < argc ? QByteArray(argv[++i]).toInt(&ok) : 0;
            if (!ok || noiseMs < 100) {
                usage();
                return 2;
            }
            options.lineErrors = true;
        }
        else if (std::strcmp(argv[i], "--vehicle") == 0) {
            vehicle = true;
            if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0)
                scenarioPath = QString::fromLocal8Bit(argv[++i]);
        }
        else if (std::strcmp(argv[i], "--random") == 0) {
            random = true;
            if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
                bool ok = false;
                seed = QByteArray(argv[++i]).toUInt(&ok);
                if (!ok) {
                    usage();
                    return 2;
                }
            }
        }
        else {
            usage();
            return 2;
        }
    }

    if ((vehicle && random) || (printSteps && !vehicle)) {
        usage();
        return 2;
    }

    // The signals are taken by sigwait below, in this thread only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    if (pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr) != 0) {
        std::fprintf(stderr, "ddu_mvb_emulator: cannot block signals\n");
        return 1;
    }

    MvbEmulator emulator(options);
    if (!emulator.start()) {
        std::fprintf(stderr, "ddu_mvb_emulator: %s\n", qPrintable(emulator.errorString()));
        return 1;
    }
    const QByteArray path = emulator.devicePath().toLocal8Bit();
    if (printPath)
        std::printf("%s\n", path.constData());
    else
        std::printf("MVB controller emulator on %s\nrun the display with DDU_MVB_TTY=%s\n",
                    path.constData(), path.constData());
    std::fflush(stdout);
    // The emulator keeps its own (real) time; the vehicle only follows it.
    std::unique_ptr<ScriptedVehicle> scripted;
    StepReporter steps(emulator);
    if (vehicle) {
        scripted = std::make_unique<ScriptedVehicle>(emulator, false);
        // The vehicle's clock runs with this machine's: its diagnostic events
        // carry the real time.
        scripted->setClock(quint32(QDateTime::currentSecsSinceEpoch()));
        QString error;
        const bool loaded = scenarioPath.isEmpty()
            ? scripted->load(ScriptedVehicle::defaultScenario(), &error)
            : scripted->loadFile(scenarioPath, &error);
        if (!loaded) {
            std::fprintf(stderr, "ddu_mvb_emulator: scenario: %s\n", qPrintable(error));
            emulator.stop();
            return 2;
        }
        scripted->publish();
        if (printSteps)
            steps.published(*scripted, 0);
    }

    DisplayCycleCounter cycleCounter(emulator);
    if (countCycles)
        cycleCounter.start();

    QRandomGenerator randomWords(seed);
    if (random)
        std::fprintf(stderr, "ddu_mvb_emulator: random words, seed %u\n", unsigned(seed));

    // Until a stop signal: with a vehicle, one scenario step every 100 ms;
    // with random words, new words every 100 ms; noise when due.
    constexpr long kStepMs = 100;
    const timespec stepTime{0, kStepMs * 1000 * 1000};
    QRandomGenerator noise(seed);
    long sinceNoiseMs = 0;
    quint64 freshLines = 0;
    for (;;) {
        const int signal = sigtimedwait(&stopSignals, nullptr, &stepTime);
        if (signal > 0)
            break;
        if (errno != EAGAIN && errno != EINTR) {
            std::fprintf(stderr, "ddu_mvb_emulator: sigtimedwait failed: %s\n", std::strerror(errno));
            break;
        }
        if (scripted) {
            const int appliedBefore = scripted->appliedCount();
            scripted->step(kStepMs);
            if (printSteps) {
                steps.published(*scripted, appliedBefore);
                steps.printStepsRead();
            }
        }
        if (random)
            publishRandomWords(emulator, randomWords);
        if (const quint64 fresh = emulator.counters().freshLines; fresh != freshLines) {
            freshLines = fresh;
            std::fprintf(stderr, "ddu_mvb_emulator: the display has let go of the terminal; the line is "
                                 "as at first for the next one\n");
        }
        sinceNoiseMs += kStepMs;
        if (noiseMs > 0 && sinceNoiseMs >= noiseMs) {
            sinceNoiseMs = 0;
            emulator.sendNoise(QByteArray(1, char(noise.bounded(256))), true);
        }
    }
    cycleCounter.stop();
    emulator.stop();
    if (countCycles)
        cycleCounter.report(stderr);
    const MvbEmulator::Counters c = emulator.counters();
    std::fprintf(stderr,
                 "ddu_mvb_emulator: %llu frames (%llu reads, %llu writes) in %llu exchanges, "
                 "%llu bytes in, %llu bytes out\n",
                 static_cast<unsigned long long>(c.frames), static_cast<unsigned long long>(c.reads),
                 static_cast<unsigned long long>(c.writes), static_cast<unsigned long long>(c.exchanges),
                 static_cast<unsigned long long>(c.bytesIn), static_cast<unsigned long long>(c.bytesOut));
    return 0;
}
