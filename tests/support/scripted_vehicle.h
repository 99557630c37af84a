#pragma once
// A scripted locomotive on the emulated bus: the vehicle units whose ports
// the display reads, driven by a small scenario.
//
// Units and the sink ports each one sends:
//   vcu1    1000 (life sign), 3501 (information: page and messages, numbers),
//           1010 (cab), 1040 (brake pipe), 1035 (simulation), 1105 (direction),
//           1310, 1311, 1312 (subsystem words), 3511-3518 (diagnostic stream)
//   vcu2    1500 (life sign, master request), 3601, 1510, 1540, 1535,
//           1810, 1811, 1812, 3611-3618
//   icp1    1020 (node number 550, speed, efforts, voltages), 1070 (version)
//   icp2    1520 (node number 504), 1570
//   riom1a  1080 (breaker)      riom1b  1090 (breaker)
//   riom2a  1160 (pantograph 1) riom2b  1170 (pantograph 2, main reservoir)
//           and of each module: its inputs, outputs, card states and analog
//           inputs in the same telegram, moving with the life sign; sources
//           A (own port + 500) and B (+ 1000) with the analog outputs; the
//           version telegram (+ 2) naming its extensions 0 to 7 in turn
//   gateway 19 (version, consist size)
// Both VCUs and both ICPs send the same values, so either can be the source.
//
// Scenario: one command a line, "<milliseconds> <command> [arguments]", the
// time counted from the start of the scenario; "#" starts a comment.
//   speed <from km/h> <to km/h> <over ms>   a linear ramp on the ICP ports
//   catenary <kV>        battery <V>        brake_pipe <bar>
//   effort <kN>          (tractive effort demand and actual, both bogies)
//   panto up|down        breaker closed|open
//   reservoir high|low   (main reservoir above 6.4 or not)
//   cab 1|2|none         direction forward|reverse|neutral
//   subsystem <loco 1|2> <entry 0-19> <code>   (0, 1, 2, 90)
//   page <number>        a VCU page request (also a fault message number)
//   fault <number>       a VCU fault message
//   info <1-6>           an information message; clear: clear the screen
//   loco <number> [<number2>]   consist member numbers
//   master vcu1|vcu2     which VCU is master (master request in 1500)
//   stop <unit>          the unit stops sending: its ports go stale
//   start <unit>         it sends again
//   dds <device> <fault> came|went   a diagnostic event of processor <device>
//                        (its id, 0-255) for fault <fault> (0-255); both
//                        VCUs' streams carry it. Events of one device due in
//                        the same step share one message (up to 50); each
//                        message gets the next sequence number (1-255) and
//                        stays on the streams for at least 1 s before the
//                        next, so the display reads every one. A "came"
//                        counts the fault's disturbance count up, a "went"
//                        sends the count of its "came". The event time is
//                        the vehicle's clock (setClock) plus the scenario
//                        time; the environment data are the speed and the
//                        catenary voltage, in tenths.
// Each step() advances the emulated time, applies the commands that are due,
// counts the VCU life signs on and publishes every running unit's ports.
// Numbers above 65535 in "loco" switch the information ports to their
// 32-bit layout (low word, then high word).

#include "support/dds_stream_message.h"
#include "support/mvb_emulator.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

class ScriptedVehicle {
public:
    struct Command {
        quint64 atMs = 0;
        QString name;
        QStringList args;
    };

    // What the vehicle currently sends.
    struct State {
        double speedFrom = 0, speedTo = 0;
        quint64 rampStartMs = 0, rampMs = 0;
        double catenaryKv = 0, batteryV = 0, brakePipeBar = 0, effortKn = 0;
        bool pantoUp = false, breakerClosed = false, reservoirHigh = false;
        int cab = 0;       // 0 none, 1 or 2
        int direction = 0; // 0 neutral, 1 forward, 2 reverse
        std::array<std::array<quint16, 20>, 2> subsystems{};
        bool setScreen = false, clearScreen = false;
        quint16 screen = 9999;
        int info = 0; // bits 0-5
        quint32 loco1 = 0, loco2 = 0;
        bool vcu2Master = false;
        quint16 lifeSign = 0;
        // The diagnostic message on the streams; sequence number 0: none yet.
        testsupport::DdsStreamMessage dds;
        int ddsSequence = 0;
        quint64 ddsSentAtMs = 0;
        int ddsSent = 0; // messages sent
    };

    // A diagnostic event waiting for its message.
    struct DdsEvent {
        quint64 atMs = 0;
        int device = 0;
        int fault = 0;
        bool came = true;
        int disturbance = 0;
    };
    // The least time a message stays on the streams before the next.
    static constexpr quint64 kDdsHoldMs = 1000;

    static const QStringList &units();
    // Parses a scenario; false with a message naming the line when a line is
    // not understood.
    static bool parse(const QString &text, QVector<Command> &commands, QString *error);
    // The scenario that the emulator program runs by default.
    static QString defaultScenario();

    // With `advancesBusTime` false the bus keeps its own time (an emulator
    // in real-time mode) and step() only counts the scenario's time on.
    explicit ScriptedVehicle(MvbVehicleSide &bus, bool advancesBusTime = true);

    // The vehicle's clock at the scenario's start, Unix seconds (0: a clock
    // that was never set, which the display replaces with its own).
    void setClock(quint32 unixSeconds) { clockSecs_ = unixSeconds; }

    bool load(const QString &scenario, QString *error = nullptr);
    bool loadFile(const QString &path, QString *error = nullptr);
    // Adds commands at times counted from the scenario's start.
    bool append(const QString &lines, QString *error = nullptr);

    // Advances the emulated time by `ms`, applies what is due and publishes.
    void step(quint32 ms);
    // Publishes the running units' ports now, without moving the time.
    void publish();

    quint64 elapsedMs() const { return elapsedMs_; }
    const State &state() const { return state_; }
    double speedNow() const;
    bool isRunning(const QString &unit) const { return !stopped_.contains(unit); }
    bool finished() const { return next_ >= commands_.size(); }
    // The scenario's commands applied so far.
    int appliedCount() const { return next_; }

    // Port words as the running scenario sends them now.
    QVector<quint16> portWords(quint16 port) const;
    static QVector<quint16> portsOf(const QString &unit);

private:
    void apply(const Command &c);
    void applyDue();
    void queueDdsEvent(const Command &c);
    void sendNextDdsMessage();

    MvbVehicleSide &bus_;
    bool advancesBusTime_ = true;
    QVector<Command> commands_;
    int next_ = 0;
    quint64 elapsedMs_ = 0;
    State state_;
    QSet<QString> stopped_;
    quint32 clockSecs_ = 0;
    QVector<DdsEvent> ddsWaiting_;
    QMap<QPair<int, int>, int> disturbances_; // (device, fault) -> count
};
