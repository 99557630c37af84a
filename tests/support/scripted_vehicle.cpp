/*
 * Plays a vehicle from a text scenario of timed commands and publishes its telegrams on the bus.
 * parse checks each line and sorts the commands by time; load and append install them. Each step
 * advances the elapsed time, applies every command now due to the shared State, bumps the life
 * sign and publishes one 16-word telegram per port of each unit not stopped. The words of a port
 * are built fresh from State on every publish. "dds" commands queue diagnostic events, which go
 * out in stream messages, at most one per kDdsHoldMs.
 */
#include "support/scripted_vehicle.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

// Every telegram is this many words; portWords starts each one from zeros and writes indices up to
// 15.
constexpr int kWords = 16;
constexpr quint16 kIcpVersion = 0x0A05;     // "160.05"
constexpr quint16 kGatewayVersion = 0x0310; // "3.16"
// The node numbers the two ICP nodes of a running vehicle report; the
// display's parameter log writes nothing while the number is 2 or less.
constexpr quint16 kIcpNodes[2] = {550, 504};

// For example, 5.0 bar over a full scale of 10 gives 2048, and 60 km/h over 100 gives 2457.6,
// which rounds to 2458.
quint16 counts(double value, double fullScale)
{
    // value * 4096 / fullScale as the vehicle scales it, rounded to a count.
    return static_cast<quint16>(std::lround(value * 4096.0 / fullScale));
}

// Negative values pass through qint16, so they wrap to two's complement: an effort of -80 over 100
// gives -3277, sent as 0xF333.
quint16 signedCounts(double value, double fullScale)
{
    return static_cast<quint16>(static_cast<qint16>(std::lround(value * 4096.0 / fullScale)));
}

// Only ORs the bit in; false leaves the bit as it was, which is 0 in the fresh words portWords
// builds.
void setBit(QVector<quint16> &w, int word, int bit, bool on)
{
    if (on)
        w[word] = quint16(w[word] | (1u << bit));
}

// ---- Remote I/O modules: inputs and values that move with the life sign ----

bool isRiomOwnPort(quint16 port) { return port == 1080 || port == 1090 || port == 1160 || port == 1170; }
// A source port lies 500 or 1000 above a module's own port, such as 1580 and 2080 for 1080. The
// subtraction wraps for small ports such as 19, which then match no own port.
bool isRiomSourcePort(quint16 port)
{
    return isRiomOwnPort(quint16(port - 500)) || isRiomOwnPort(quint16(port - 1000));
}
// The version port lies 2 above the own port, such as 1082 for 1080.
bool isRiomVersionPort(quint16 port) { return isRiomOwnPort(quint16(port - 2)); }

// ---- Diagnostic streams ----

constexpr quint16 kVcu1Stream = 3511;
constexpr quint16 kVcu2Stream = 3611;
// Events beyond this many stay queued for a later message.
constexpr int kMaxEventsPerMessage = 50;

// Stream port k (0-7) of either VCU; -1 for any other port.
int streamPortIndex(quint16 port)
{
    // For example, 3613 gives 2, since it is two ports above the first stream port of VCU2.
    for (quint16 first : {kVcu1Stream, kVcu2Stream})
        if (port >= first && port < first + testsupport::DdsStreamMessage::kPorts)
            return port - first;
    return -1;
}

// Appended to the VCU's ports in portsOf, so that publish, stop and start cover the stream ports
// as well.
QVector<quint16> streamPorts(quint16 first)
{
    QVector<quint16> ports;
    for (int k = 0; k < testsupport::DdsStreamMessage::kPorts; ++k)
        ports << quint16(first + k);
    return ports;
}

// For example, 0x0102 becomes 0x0201; the version words go out with their bytes swapped.
quint16 byteSwapped(quint16 v) { return quint16((v >> 8) | (v << 8)); }

// A 12-bit analog value that ramps with `step`, different per channel.
int ramp(quint16 step, int channel) { return (step * 37 + channel * 1000) % 4096; }

// Source A or B: life sign and the analog outputs O1 to O4.
void riomSourceWords(QVector<quint16> &w, quint16 lifeSign)
{
    // The low byte of the life sign goes into the high byte of word 0.
    w[0] = quint16((lifeSign & 0xFF) << 8);
    const int o[4] = {ramp(lifeSign, 0), ramp(lifeSign, 1) / 2, ramp(lifeSign, 2) / 4, 2048};
    // Each 12-bit output splits into its upper 8 bits and its low nibble. At life sign 10, O1 is
    // 370 (0x172): 0x17 goes into w[3], and its low nibble 2 goes into bits 4 to 7 of w[4].
    w[3] = quint16(o[0] >> 4);
    w[4] = quint16(((o[1] >> 4) << 8) | ((o[0] & 0xF) << 4) | (o[1] & 0xF));
    w[5] = quint16(((o[2] >> 4) << 8) | (o[3] >> 4));
    w[6] = quint16(((o[2] & 0xF) << 12) | ((o[3] & 0xF) << 8));
}

// The module's own telegram, apart from the status bits that other units'
// decoders read (the caller sets those): both sources active, every card
// communicating and healthy, walking output bits and moving analog inputs.
void riomOwnWords(QVector<quint16> &w, quint16 lifeSign)
{
    w[0] = quint16((lifeSign & 0xFF) << 8);
    w[1] = 0x031E;
    w[2] = 0x001F;
    // The walking bit moves once every 5 life signs and cycles through 0 to 7. The card 2 pattern
    // is at most 0x0F << 4 = 0xF0, so it stays in the low byte of w[5].
    const int walk = (lifeSign / 5) % 8;
    w[4] = quint16((w[4] & 0x00FF) | ((1 << walk) << 8));    // card 1 outputs
    w[5] = quint16((w[5] & 0xFF00) | (0x0F << (walk % 5))); // card 2 outputs
    w[8] = quint16(0x80 >> walk);                           // card 4 outputs
    // The first input may be negative; u() keeps 12 bits, so -2048 goes out as 0x800 before it is
    // split like the outputs.
    const int l[4] = {ramp(lifeSign, 0) - 2048, 1000, (4096 - 983), ramp(lifeSign, 3) / 4};
    const auto u = [](int v) { return v & 0xFFF; };
    w[9] = quint16(((u(l[0]) >> 4) << 8) | (u(l[1]) >> 4));
    w[10] = quint16(((u(l[0]) & 0xF) << 12) | ((u(l[1]) & 0xF) << 8) | (u(l[2]) >> 4));
    w[11] = quint16(((u(l[2]) & 0xF) << 4) | ((u(l[3]) >> 4) << 8) | (u(l[3]) & 0xF));
}

// The version telegram: one extension per telegram, in turn.
void riomVersionWords(QVector<quint16> &w, quint16 lifeSign)
{
    // The extension number changes every 3 life signs and cycles through 0 to 7; it appears in
    // w[1] and inside the version table.
    const quint16 e = quint16((lifeSign / 3) % 8);
    w[0] = quint16(((lifeSign & 0xFF) << 8) | 0x50);
    w[1] = e;
    const quint16 versions[12] = {1, e, 12, 2, 0, e, 2, 0, quint16(e + 1), 3, 1, 0};
    for (int i = 0; i < 12; ++i)
        w[2 + i] = byteSwapped(versions[i]);
}

// The bounds on the argument count of one command name; parse rejects any name missing from the
// table.
struct Syntax {
    const char *name;
    int minArgs;
    int maxArgs;
};

// "speed" takes from, to and ramp milliseconds; "subsystem" and "dds" take three arguments; "loco"
// takes one or two numbers.
const Syntax kSyntax[] = {
    {"speed", 3, 3},   {"catenary", 1, 1}, {"battery", 1, 1},   {"brake_pipe", 1, 1},
    {"effort", 1, 1},  {"panto", 1, 1},    {"breaker", 1, 1},   {"reservoir", 1, 1},
    {"cab", 1, 1},     {"direction", 1, 1}, {"subsystem", 3, 3}, {"page", 1, 1},
    {"fault", 1, 1},   {"info", 1, 1},     {"clear", 0, 0},     {"loco", 1, 2},
    {"master", 1, 1},  {"stop", 1, 1},     {"start", 1, 1},     {"dds", 3, 3},
};

// True when every argument from `from` on parses as a number, and also when there is none.
bool numbersOk(const QStringList &args, int from)
{
    for (int k = from; k < args.size(); ++k) {
        bool ok = false;
        args[k].toDouble(&ok);
        if (!ok)
            return false;
    }
    return true;
}

// Arguments that must be one of a few words.
bool wordsOk(const QString &name, const QStringList &args)
{
    static const QMap<QString, QStringList> allowed = {
        {"panto", {"up", "down"}},
        {"breaker", {"closed", "open"}},
        {"reservoir", {"high", "low"}},
        {"cab", {"1", "2", "none"}},
        {"direction", {"forward", "reverse", "neutral"}},
        {"master", {"vcu1", "vcu2"}},
    };
    // For the fixed-word commands, only the first argument is checked.
    if (allowed.contains(name))
        return allowed.value(name).contains(args.value(0));
    if (name == "stop" || name == "start")
        return ScriptedVehicle::units().contains(args.value(0));
    // Limited to 1 to 6 because apply sets bit n-1, and the VCU word keeps only six bits (mask
    // 0x3F).
    if (name == "info")
        return args.value(0).toInt() >= 1 && args.value(0).toInt() <= 6;
    // The loco picks row 0 or 1 of State::subsystems and the entry one of its 20 columns;
    // portWords reads columns 0 to 19.
    if (name == "subsystem") {
        const int loco = args.value(0).toInt(), entry = args.value(1).toInt();
        return numbersOk(args, 0) && (loco == 1 || loco == 2) && entry >= 0 && entry < 20;
    }
    if (name == "clear")
        return true;
    if (name == "dds") {
        bool deviceOk = false, faultOk = false;
        const uint device = args.value(0).toUInt(&deviceOk), fault = args.value(1).toUInt(&faultOk);
        return deviceOk && faultOk && device <= 255 && fault <= 255
               && (args.value(2) == "came" || args.value(2) == "went");
    }
    // The remaining commands (speed, catenary, battery, brake_pipe, effort, page, fault, loco)
    // need only numbers.
    return numbersOk(args, 0);
}

} // namespace

// Also the order in which publish sends the units.
const QStringList &ScriptedVehicle::units()
{
    static const QStringList list = {"vcu1", "vcu2", "icp1", "icp2", "riom1a",
                                     "riom1b", "riom2a", "riom2b", "gateway"};
    return list;
}

// An unknown unit gets an empty list. Listed ports that portWords does not fill, such as 1035, go
// out as 16 zero words.
QVector<quint16> ScriptedVehicle::portsOf(const QString &unit)
{
    static const QMap<QString, QVector<quint16>> ports = {
        {"vcu1", QVector<quint16>{1000, 3501, 1010, 1040, 1035, 1105, 1310, 1311, 1312} + streamPorts(kVcu1Stream)},
        {"vcu2", QVector<quint16>{1500, 3601, 1510, 1540, 1535, 1810, 1811, 1812} + streamPorts(kVcu2Stream)},
        {"icp1", {1020, 1070}},
        {"icp2", {1520, 1570}},
        // Each module: its own telegram, sources A and B, its versions.
        {"riom1a", {1080, 1580, 2080, 1082}},
        {"riom1b", {1090, 1590, 2090, 1092}},
        {"riom2a", {1160, 1660, 2160, 1162}},
        {"riom2b", {1170, 1670, 2170, 1172}},
        {"gateway", {19}},
    };
    return ports.value(unit);
}

// Each line loses any text after '#' and splits on white space, and a blank line is skipped. The
// first token is a whole number of milliseconds and the second is the command, matched without
// regard to case. parse stops at the first bad line and returns false, keeping the lines it
// already appended. stable_sort keeps equal times in written order, so at 20000 the subsystem
// entry applies before the fault.
bool ScriptedVehicle::parse(const QString &text, QVector<Command> &commands, QString *error)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        const QStringList parts = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        // The message gives the 1-based line number and the whole original line, comment included.
        const auto fail = [&](const QString &why) {
            if (error)
                *error = QStringLiteral("line %1: %2: %3").arg(n + 1).arg(why, lines[n].trimmed());
            return false;
        };
        bool ok = false;
        const quint64 at = parts[0].toULongLong(&ok);
        if (!ok || parts.size() < 2)
            return fail(QStringLiteral("expected <milliseconds> <command>"));
        // Only the name is lower-cased, so "panto UP" fails the word check.
        Command c{at, parts[1].toLower(), parts.mid(2)};
        const Syntax *syntax = std::find_if(std::begin(kSyntax), std::end(kSyntax),
                                            [&c](const Syntax &s) { return c.name == QLatin1String(s.name); });
        if (syntax == std::end(kSyntax))
            return fail(QStringLiteral("unknown command"));
        if (c.args.size() < syntax->minArgs || c.args.size() > syntax->maxArgs)
            return fail(QStringLiteral("wrong number of arguments"));
        if (!wordsOk(c.name, c.args))
            return fail(QStringLiteral("bad argument"));
        commands.append(c);
    }
    std::stable_sort(commands.begin(), commands.end(),
                     [](const Command &a, const Command &b) { return a.atMs < b.atMs; });
    return true;
}

QString ScriptedVehicle::defaultScenario()
{
    return QStringLiteral(
        "# A locomotive leaving a station: both VCUs and ICPs up, pantograph\n"
        "# raised, breaker closed, then a speed ramp; a subsystem fault, a page\n"
        "# request, a fault, an isolation and an information message from the\n"
        "# VCU along the way, and diagnostic events that come and go.\n"
        "0      loco 30001 30002\n"
        "0      cab 1\n"
        "0      catenary 25.0\n"
        "0      battery 110.0\n"
        "0      brake_pipe 5.0\n"
        "0      reservoir high\n"
        "0      panto up\n"
        "0      breaker closed\n"
        "0      direction forward\n"
        "500    effort 120\n"
        "500    speed 0 100 60000      # 0 to 100 km/h in a minute\n"
        "5000   subsystem 1 3 2       # a priority-2 fault in subsystem 3\n"
        "8000   page 8                 # the VCU shows the node information page\n"
        "15000  page 0\n"
        "20000  subsystem 1 0 2\n"
        "20000  fault 20101            # a fault message (main power)\n"
        "25000  subsystem 1 11 90\n"
        "25000  fault 1203             # an isolation message (auxiliaries HB2)\n"
        "30000  clear                  # both messages go\n"
        "30500  page 0                 # the clear is a pulse: home again\n"
        "31000  info 2                 # an information message\n"
        "40000  brake_pipe 3.5         # brake applied\n"
        "40000  speed 100 0 30000\n"
        "40000  effort -80\n"
        "# Diagnostic events on the VCU streams (device id, fault number).\n"
        "2000   dds 20 91 came         # FLG1: control system started\n"
        "5000   dds 32 5 came          # FLG2: converter 2 overcurrent\n"
        "12000  dds 26 7 came          # STB1: line converter temperature high\n"
        "20000  dds 32 5 went\n"
        "25000  dds 28 3 came          # HBB1: auxiliary converter 1 output lost\n"
        "40000  dds 20 12 came         # FLG1: brake pipe pressure low\n"
        "45000  dds 26 7 went\n");
}

ScriptedVehicle::ScriptedVehicle(MvbVehicleSide &bus, bool advancesBusTime)
    : bus_(bus), advancesBusTime_(advancesBusTime)
{
    for (auto &loco : state_.subsystems)
        loco.fill(0);
}

// Parses into a local list, so on failure the previous script stays. It does not reset the state
// or the elapsed time.
bool ScriptedVehicle::load(const QString &scenario, QString *error)
{
    QVector<Command> parsed;
    if (!parse(scenario, parsed, error))
        return false;
    commands_ = parsed;
    next_ = 0;
    return true;
}

bool ScriptedVehicle::loadFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    return load(QString::fromUtf8(file.readAll()), error);
}

// Merges only with the commands not yet applied, and the applied prefix stays as it is. Commands
// at an equal time keep the older ones first. A new command dated at or before the elapsed time
// applies at the next applyDue.
bool ScriptedVehicle::append(const QString &lines, QString *error)
{
    QVector<Command> parsed;
    if (!parse(lines, parsed, error))
        return false;
    QVector<Command> remaining = commands_.mid(next_);
    remaining += parsed;
    std::stable_sort(remaining.begin(), remaining.end(),
                     [](const Command &a, const Command &b) { return a.atMs < b.atMs; });
    commands_ = commands_.mid(0, next_) + remaining;
    return true;
}

// Linear between the two speeds. For "500 speed 0 100 60000", an elapsed time of 30500 gives done
// = 0.5 and so 50 km/h. From 60500 on, done is clamped at 1, giving 100. A ramp of 0 ms jumps
// straight to the target.
double ScriptedVehicle::speedNow() const
{
    const State &s = state_;
    if (s.rampMs == 0)
        return s.speedTo;
    if (elapsedMs_ <= s.rampStartMs)
        return s.speedFrom;
    const double done = std::min(1.0, double(elapsedMs_ - s.rampStartMs) / double(s.rampMs));
    return s.speedFrom + (s.speedTo - s.speedFrom) * done;
}

void ScriptedVehicle::apply(const Command &c)
{
    State &s = state_;
    const QStringList &a = c.args;
    const auto num = [&a](int k) { return a.value(k).toDouble(); };
    if (c.name == "speed") {
        s.speedFrom = num(0);
        s.speedTo = num(1);
        s.rampStartMs = c.atMs;
        s.rampMs = quint64(num(2));
    } else if (c.name == "catenary") {
        s.catenaryKv = num(0);
    } else if (c.name == "battery") {
        s.batteryV = num(0);
    } else if (c.name == "brake_pipe") {
        s.brakePipeBar = num(0);
    } else if (c.name == "effort") {
        s.effortKn = num(0);
    } else if (c.name == "panto") {
        s.pantoUp = a[0] == "up";
    } else if (c.name == "breaker") {
        s.breakerClosed = a[0] == "closed";
    } else if (c.name == "reservoir") {
        s.reservoirHigh = a[0] == "high";
    } else if (c.name == "cab") {
        s.cab = a[0] == "none" ? 0 : a[0].toInt();
    } else if (c.name == "direction") {
        s.direction = a[0] == "forward" ? 1 : a[0] == "reverse" ? 2 : 0;
    } else if (c.name == "subsystem") {
        // Loco 1 is row 0.
        s.subsystems[a[0].toInt() - 1][a[1].toInt()] = quint16(a[2].toUInt());
    } else if (c.name == "page" || c.name == "fault") {
        // page and fault raise the set bit and lower the clear bit; clear does the opposite, sets
        // the screen to 9999 and empties the info bits.
        s.setScreen = true;
        s.clearScreen = false;
        s.screen = quint16(a[0].toUInt());
    } else if (c.name == "info") {
        // Bits accumulate until a clear: "info 2" sets 0x02.
        s.info |= 1 << (a[0].toInt() - 1);
    } else if (c.name == "clear") {
        s.setScreen = false;
        s.clearScreen = true;
        s.screen = 9999;
        s.info = 0;
    } else if (c.name == "loco") {
        s.loco1 = a[0].toUInt();
        s.loco2 = a.value(1).toUInt();
    } else if (c.name == "master") {
        s.vcu2Master = a[0] == "vcu2";
    } else if (c.name == "stop") {
        // A repeated stop is ignored. "start" only takes the unit off the stopped set, so its
        // ports publish again at the next publish.
        if (!stopped_.contains(a[0])) {
            // Its last words leave now; the ports age from this moment.
            for (quint16 port : portsOf(a[0])) {
                bus_.publish(port, portWords(port));
                bus_.stopPort(port);
            }
            stopped_.insert(a[0]);
        }
    } else if (c.name == "start") {
        stopped_.remove(a[0]);
    } else if (c.name == "dds") {
        queueDdsEvent(c);
    }
}

// The disturbance count of each device and fault pair goes up on "came" and wraps at 16 bits.
// "went" carries the current count, so "dds 32 5 came" and then "dds 32 5 went" both report 1.
void ScriptedVehicle::queueDdsEvent(const Command &c)
{
    DdsEvent e;
    e.atMs = c.atMs;
    e.device = c.args[0].toInt();
    e.fault = c.args[1].toInt();
    e.came = c.args[2] == "came";
    int &count = disturbances_[{e.device, e.fault}];
    if (e.came)
        count = (count + 1) & 0xFFFF;
    e.disturbance = count;
    ddsWaiting_.append(e);
}

// Sends at most one message per call. Once a message has been sent, the next one waits until
// kDdsHoldMs have passed since it. The message takes the waiting events that share the first one's
// device and time, up to 50, and the rest keep their order.
void ScriptedVehicle::sendNextDdsMessage()
{
    State &s = state_;
    if (ddsWaiting_.isEmpty() || (s.ddsSent > 0 && elapsedMs_ - s.ddsSentAtMs < kDdsHoldMs))
        return;
    // The events of the first waiting one's device and time, in their order.
    const DdsEvent first = ddsWaiting_.first();
    QVector<DdsEvent> events;
    for (int i = 0; i < ddsWaiting_.size() && events.size() < kMaxEventsPerMessage;) {
        const DdsEvent &e = ddsWaiting_[i];
        if (e.device == first.device && e.atMs == first.atMs) {
            events.append(e);
            ddsWaiting_.remove(i);
        } else {
            ++i;
        }
    }
    // The sequence cycles from 1 to 255: 0 gives 1, and 255 gives 1 again.
    s.ddsSequence = s.ddsSequence % 255 + 1;
    constexpr int kEnvironmentWords = 2;
    testsupport::DdsStreamMessage m;
    // The time is 0 while clockSecs_ is 0. The ticks count 10 ms units in 16 bits. The environment
    // words are tenths, so 25.0 kV gives 250. Word 0x80 marks an event that came.
    m.header(s.ddsSequence, first.device, events.size(), kEnvironmentWords, 1)
        .time(clockSecs_ == 0 ? 0 : quint32(clockSecs_ + elapsedMs_ / 1000))
        .ticks(int((elapsedMs_ / 10) & 0xFFFF))
        .envWord(0, int(std::lround(speedNow() * 10)))
        .envWord(1, int(std::lround(s.catenaryKv * 10)));
    for (int j = 0; j < events.size(); ++j)
        m.fault(j, events[j].fault, events[j].came ? 0x80 : 0x00, events[j].disturbance);
    // The message stays in State until the next one replaces it, so its words repeat on the stream
    // ports at every publish.
    s.dds = m;
    s.ddsSentAtMs = elapsedMs_;
    ++s.ddsSent;
}

void ScriptedVehicle::applyDue()
{
    // Applies every command due by now, in order; next_ only moves forward.
    while (next_ < commands_.size() && commands_[next_].atMs <= elapsedMs_)
        apply(commands_[next_++]);
}

// The bus time moves first, so the words published in this step carry the new time. The commands
// are applied before the life sign changes.
void ScriptedVehicle::step(quint32 ms)
{
    if (advancesBusTime_)
        bus_.advanceMs(ms);
    elapsedMs_ += ms;
    applyDue();
    ++state_.lifeSign;
    publish();
}

void ScriptedVehicle::publish()
{
    // Applies due commands again, so that lines appended since the last step and already due show
    // up in these words.
    applyDue();
    sendNextDdsMessage();
    for (const QString &unit : units()) {
        if (stopped_.contains(unit))
            continue;
        for (quint16 port : portsOf(unit))
            bus_.publish(port, portWords(port));
    }
}

QVector<quint16> ScriptedVehicle::portWords(quint16 port) const
{
    const State &s = state_;
    QVector<quint16> w(kWords, 0);
    switch (port) {
    case 1000:
    case 1500:
        w[1] = s.lifeSign;
        if (port == 1500)
            w[2] = s.vcu2Master ? 1 : 0;
        break;
    case 3501:
    case 3601: {
        setBit(w, 0, 6, s.setScreen);
        setBit(w, 0, 7, s.clearScreen);
        w[1] = quint16((s.info & 0x3F) << 8);
        w[2] = s.screen;
        // The default scenario's 30001 and 30002 fit in 16 bits: w[7] and w[8] get 30001, and w[9]
        // gets 30002.
        if (s.loco1 > 0xFFFF || s.loco2 > 0xFFFF) {
            // Numbers of more than 16 bits: low word, then high word.
            w[9] = quint16(s.loco1 & 0xFFFF);
            w[10] = quint16(s.loco1 >> 16);
            w[11] = quint16(s.loco2 & 0xFFFF);
            w[12] = quint16(s.loco2 >> 16);
        } else {
            w[7] = quint16(s.loco1);
            w[8] = quint16(s.loco1);
            w[9] = quint16(s.loco2);
        }
        break;
    }
    case 1010:
    case 1510:
        setBit(w, 3, 7, s.cab == 1);
        setBit(w, 4, 8, s.cab == 2);
        break;
    case 1040:
    case 1540:
        w[6] = counts(s.brakePipeBar, 10);
        break;
    case 1105:
        setBit(w, 0, 12, s.direction == 1);
        setBit(w, 0, 13, s.direction == 2);
        break;
    case 1310:
    case 1810:
    case 1311:
    case 1811: {
        // Ports 1310 and 1810 carry loco 1's entries 0 to 15 and ports 1311 and 1811 carry loco
        // 2's; 1312 and 1812 carry entries 16 to 19 of both locos.
        const auto &loco = s.subsystems[(port == 1310 || port == 1810) ? 0 : 1];
        for (int k = 0; k < 16; ++k)
            w[k] = loco[k];
        break;
    }
    case 1312:
    case 1812:
        for (int k = 0; k < 4; ++k) {
            w[k] = s.subsystems[0][16 + k];
            w[4 + k] = s.subsystems[1][16 + k];
        }
        break;
    case 1020:
    case 1520:
        w[0] = kIcpNodes[port == 1020 ? 0 : 1];
        w[9] = signedCounts(s.effortKn, 100);
        w[11] = signedCounts(s.effortKn, 100);
        w[10] = counts(s.batteryV, 100);
        w[13] = counts(s.catenaryKv, 10);
        w[14] = counts(speedNow(), 100);
        // 2 while VCU2 is master, else 1.
        w[15] = s.vcu2Master ? 2 : 1;
        break;
    case 1070:
    case 1570:
        w[3] = kIcpVersion;
        break;
    case 1080:
        riomOwnWords(w, s.lifeSign);
        setBit(w, 7, 4, s.breakerClosed);
        break;
    case 1090:
        riomOwnWords(w, s.lifeSign);
        setBit(w, 7, 2, s.breakerClosed);
        break;
    case 1160:
        riomOwnWords(w, s.lifeSign);
        setBit(w, 7, 0, s.pantoUp);
        break;
    case 1170:
        riomOwnWords(w, s.lifeSign);
        setBit(w, 7, 1, s.pantoUp);
        setBit(w, 7, 5, s.reservoirHigh);
        break;
    case 19:
        w[0] = kGatewayVersion;
        // 2 << 8 once a second loco number is set, else 1 << 8.
        w[3] = quint16((s.loco2 != 0 ? 2 : 1) << 8);
        break;
    default:
        // A port matching none of these checks keeps its 16 zero words.
        if (const int k = streamPortIndex(port); k >= 0)
            w = s.dds.portWords(k);
        else if (isRiomSourcePort(port))
            riomSourceWords(w, s.lifeSign);
        else if (isRiomVersionPort(port))
            riomVersionWords(w, s.lifeSign);
        break;
    }
    return w;
}
