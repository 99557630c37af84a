// The random-input explorer (see explorer.h).

#include "explorer.h"

#include "popup_fixture.h"

#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "input/touch_hit_map.h"
#include "platform/edition.h"
#include "platform/hand_over.h"
#include "platform/paths.h"
#include "recorder/file_thread.h"
#include "recorder/recorder_state.h"
#include "screens/diagnosis/diagnosis_list_page.h"
#include "screens/diagnosis/diagnosis_screen.h"
#include "screens/diagnosis/fault_history.h"
#include "screens/diagnosis/subsystem_page.h"
#include "screens/maintenance/mvb_variable_set_file.h"
#include "screens/screen_list.h"
#include "shell/maintenance_commands.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"
#include "support/dds_record_maker.h"
#include "support/test_time.h"
#include "ui/form.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kAnimatedClickMs = 100; // QAbstractButton::animateClick's release
// Bounds that only guard against a hang stretch with the time scale of a
// loaded or sanitizer run; the heartbeat's bound (kExploreHeartbeatMs) is
// the display's promise and is not stretched.
constexpr int kSettleMs = 20000;     // the longest a load or a background command may take
constexpr int kRouteEvents = 40;  // events to reach the page set out for
constexpr int kRouteRest = 500;   // events a page not reached is left alone
constexpr int kRouteMisses = 3;   // misses in a row that forget a route step
// The page steering draws mostly clicks: beside it keys keep this share of
// the events (where a key ring serves them), and in a run with vehicle data
// vehicle events this one, so the key rings' checks and the vehicle's
// messages, pages and clears get what they had before the steering.
constexpr int kKeyFloorPercent = 35;
constexpr int kVehicleFloorPercent = 9;
constexpr int kCommandMs = 300;      // how long each step of a background command takes
constexpr int kDeadScreenInputs = 30; // inputs that change nothing before the probe keys
// The log floods when one event writes more lines than this, or the last
// kFloodWindow events more than kFloodWindowLines (the rate-limited lines
// allow one a second per cause).
constexpr int kFloodEventLines = 200;
constexpr int kFloodWindow = 500;
constexpr int kFloodWindowLines = 2000;

const char *const kNoScreen = "(no screen)"; // what servedScreen() names when no key ring serves

// Every message the program logs, counted from any thread, then handed on.
std::atomic<qint64> loggedLines{0};
QtMessageHandler handlerBefore = nullptr;
void countMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    ++loggedLines;
    if (handlerBefore)
        handlerBefore(type, context, text);
}

// Asks the GUI thread for an answer every quarter of the bound, from a
// thread of its own, through a hand-over (no event posted across threads).
// A GUI thread that leaves a question unanswered for the bound is frozen:
// the finding goes to the log with the seed and the event under way, and
// the process ends at once, as the GUI thread cannot end it.
class Heartbeat {
public:
    Heartbeat(int boundMs, quint32 seed, const ExploreLog &log)
        : boundMs_(boundMs), seed_(seed), log_(log), thread_([this] { watch(); })
    {
    }
    ~Heartbeat()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
        handOver_.drop();
    }
    void setEvent(int n) { event_ = n; }

private:
    void watch()
    {
        std::unique_lock<std::mutex> hold(lock_);
        quint64 asked = 0;
        while (!stopping_) {
            if (answered_ == asked) {
                ++asked;
                askedAt_ = std::chrono::steady_clock::now();
                handOver_.hand([this, asked] { answered_ = asked; });
            } else if (std::chrono::steady_clock::now() - askedAt_ > std::chrono::milliseconds(boundMs_)) {
                log_(QStringLiteral("finding: the GUI thread did not answer a heartbeat within %1 ms during "
                                    "event %2 (seed %3): a frozen display")
                         .arg(boundMs_)
                         .arg(event_.load())
                         .arg(seed_));
                log_(QStringLiteral("explore: FAILED at event %1: frozen display").arg(event_.load()));
                std::fflush(nullptr);
                std::_Exit(3);
            }
            wake_.wait_for(hold, std::chrono::milliseconds(qMax(50, boundMs_ / 4)));
        }
    }

    const int boundMs_;
    const quint32 seed_;
    const ExploreLog &log_;
    platform::HandOver handOver_; // made on the GUI thread: its calls run there
    std::atomic<quint64> answered_{0};
    std::atomic<int> event_{0};
    std::chrono::steady_clock::time_point askedAt_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_; // last: starts once the rest is made
};

// The bezel keys by the names the event lines use.
const struct {
    const char *name;
    KeypadKey key;
} kKeys[] = {{"Up", KeypadKey::Up},
             {"Down", KeypadKey::Down},
             {"Enter", KeypadKey::Enter},
             {"Return", KeypadKey::Return},
             {"Home", KeypadKey::Home},
             {"Auto", KeypadKey::Auto},
             {"BrightnessUp", KeypadKey::BrightnessUp},
             {"BrightnessDown", KeypadKey::BrightnessDown}};

// The page numbers the vehicle may ask for, some it may not, and the
// messages of the sample catalogue with one it lacks.
const int kPageRequests[] = {0, 5, 7, 8, 9, 10, 11, 31, 32, 34, 40, 41, 9999, 12, 77};
const int kFaultRequests[] = {20101, 11003, 1203, 4242};

// What the on-screen keyboard types: mostly the nine digits an energy
// counter takes, now and then a short entry it refuses.
const char *const kTypedEntries[] = {"000123456", "012345678", "999999999", "1234"};

// The start-up cab question opens only at start-up, and only with no cab
// saved; every run starts with its cab, and no input opens the question
// later: the page is left out of the pages a run can reach.
const struct {
    int page;
    const char *why;
} kPagesOutOfReach[] = {{screen_no::CabPopup, "the start-up cab question opens only at start-up with no cab saved; "
                                              "every run starts with a cab and no input opens it later"}};

// The menu row entries a touch after Home may press.
const char *const kMenuEntries[] = {"process", "diagnosis", "maintenance"};

// The access codes' defaults (the sample tree stores none), and a wrong one.
const struct {
    const char *name;
    const char *digits;
} kCodes[] = {{"first", "5062"}, {"second", "7385"}, {"wrong", "1111"}};

bool shown(const QWidget *w) { return w && w->isVisible(); }

// A vehicle that sends values: `seed` picks them.
void writeVehicleValues(ProcessImage &img, quint32 seed)
{
    QRandomGenerator r(seed);
    const auto pick = [&r](int n) { return int(r.bounded(n)); };
    img.MVB_Speed = pick(140);
    img.MVB_Speed_String = QString::number(img.MVB_Speed);
    img.MVB_UPRIM = 20 + pick(80) / 10.0;
    img.MVB_UPRIM_String = QString::number(img.MVB_UPRIM, 'f', 1);
    img.MVB_UBattery = 90 + pick(40);
    img.MVB_UBattery_String = QString::number(int(img.MVB_UBattery));
    img.MVB_BP_Demand = pick(60) / 10.0;
    img.MVB_BP_Demand_String = QString::number(img.MVB_BP_Demand, 'f', 1);
    img.MVB_te_be_b1 = pick(400) - 200;
    img.MVB_te_be_b1_String = QString::number(img.MVB_te_be_b1) + QStringLiteral(".00");
    img.MVB_te_be_b2 = pick(400) - 200;
    img.MVB_te_be_b2_String = QString::number(img.MVB_te_be_b2) + QStringLiteral(".00");
    img.bogie1_motor_port_stale = pick(8) == 0;
    img.bogie2_motor_port_stale = pick(8) == 0;
    img.MVB_Panto = pick(3);
    img.MVB_VCB = pick(3);
    img.MVB_MR = pick(3);
    img.MVB_Loco_Break = pick(3);
    img.MVB_Auto_Break = pick(3);
    img.MVB_Direction = pick(3);
    img.MVB_Inching_mod_Active = pick(2);
    img.MVB_Loco_Simulation_Status = pick(2);
    img.MVB_Loco1_NO_String = QStringLiteral("3000") + QString::number(pick(10));
    img.MVB_Loco2_NO_String = QStringLiteral("3001") + QString::number(pick(10));
    img.MVB_Loco1_ISO_Status = pick(4);
    img.MVB_Loco1_ISO_Status_String = QString::number(img.MVB_Loco1_ISO_Status).rightJustified(2, QLatin1Char('0'));
    img.MVB_Loco2_ISO_Status = pick(4);
    img.MVB_Loco2_ISO_Status_String = QString::number(img.MVB_Loco2_ISO_Status).rightJustified(2, QLatin1Char('0'));
    img.MVB_Loco1_Cab_Active = pick(2);
    img.MVB_LOCO2_Show = pick(2);
    img.MVB_Fault_Loco_No_String = img.MVB_Loco1_NO_String;
    for (int &s : img.MVB_LOCO1_SUB_System)
        s = pick(12);
    for (int &s : img.MVB_LOCO2_SUB_System)
        s = pick(12);
    for (int &s : img.MVB_Motor_Converter_Status)
        s = pick(3);
    for (int &s : img.traction_motor_status)
        s = pick(3);
    for (QString *t : {&img.MVB_Motor1_Temp_String, &img.MVB_Motor2_Temp_String, &img.MVB_Motor3_Temp_String,
                       &img.MVB_Motor4_Temp_String, &img.MVB_Motor5_Temp_String, &img.MVB_Motor6_Temp_String})
        *t = QString::number(20 + pick(100));
}

// The sandbox's runner, slowed on the worker threads: each background
// command (a copy to the stick, a removal) takes a while, as on the board,
// so that the events after an unsettled one meet it still running.
class SlowRunner : public platform::CommandRunner {
public:
    SlowRunner(platform::CommandRunner &inner, int ms) : inner_(inner), ms_(ms) {}
    platform::CommandResult run(const QString &program, const QStringList &args, int timeoutMs) override
    {
        slow();
        return inner_.run(program, args, timeoutMs);
    }
    platform::CommandResult writeFile(const QString &path, const QByteArray &data) override
    {
        slow();
        return inner_.writeFile(path, data);
    }

private:
    void slow() const
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            QThread::msleep(quint32(ms_));
    }
    platform::CommandRunner &inner_;
    const int ms_;
};

class Explorer {
public:
    Explorer(PopupFixture &fixture, const ExploreOptions &options, const ExploreLog &log)
        : f_(fixture), w_(*fixture.window), ui_(fixture.ui()), options_(options), log_(log), random_(options.seed)
    {
    }

    ExploreOutcome run();

private:
    ExploreOutcome runEvents(Heartbeat &heartbeat);

    // ---- Drawing ----
    QString draw();
    QString drawEvent();
    QString drawAnyEvent();
    bool knownToLeave(const QString &event) const;
    bool starved(int page) const;
    int visits(int page) const;
    QString drawKey();
    QString drawClick(bool boxAnswer);
    QString drawEntry();
    QString drawUntried();
    QString drawBelowFloor();
    qint64 mixShare(const QString &kind) const;
    std::vector<QWidget *> clickTargets(bool coveredToo) const;
    QString clickOn(QWidget *target);
    QString clickLine(QWidget *target, QPoint at) const;
    QString drawTouch();
    QString drawVehicle();
    QString drawRouteStep();
    bool onTop(QWidget *target, QPoint at) const;
    int pick(int n) { return int(random_.bounded(quint32(n))); }

    // ---- Running ----
    bool execute(const QString &event);
    void key(KeypadKey key);
    void clickAt(QPoint at);
    void touch(int x, int y);
    void typeCode(const char *digits);
    void typeEntry(const QString &text);
    void vehicle(const QStringList &words);
    void plugStick(bool in);
    void record(int n);
    void inject(const QString &fault, int n);
    void tick(int n = 1);
    void settle();
    bool releaseAnimatedClicks();
    bool loading();
    bool busy() { return loading() || !maintenance_commands::waitUntilIdle(0); }

    // ---- Checks ----
    void watchCursors();
    QString servedScreen() const;
    QString homeFailure() const;
    QString overlayFailure() const;
    QString screenPrint() const;
    QString deadScreenFailure(const QString &event);
    QString afterEvent(const QString &event, const QStringList &clicked, bool conditionEntryOpen);
    QString floodFailure(int lines);
    void captureHomeBoxes();

    // ---- Pages ----
    void learnRoute(int from, const QString &event, int to);
    int place() const;
    static int pageOf(int place);
    void notePages();

    void note(const QString &line) { log_(line); }

    PopupFixture &f_;
    MainWindow &w_;
    Ui_MainWindow &ui_;
    const ExploreOptions options_;
    const ExploreLog &log_;
    QRandomGenerator random_;

    QList<QPointer<QAbstractButton>> buttons_;
    QStringList clicked_;        // buttons clicked during the event
    QStringList ringFindings_;   // cursors outside their rings during the event
    QSet<QWidget *> homeBoxes_;  // what the home page shows
    QString pendingMenuTouch_;   // variant: the touch that follows a Home
    QStringList probes_;         // the keys that look for a dead screen
    QString settleFailure_;
    QString homeFailure_; // what the last Home's pass left short of the home page
    QString screenBefore_; // the key screen on show before the event
    bool unsettled_ = false; // the event runs without waiting for loads and commands
    std::map<int, int> pagesVisited_; // page number after each event: how often
    std::map<QString, int> mix_;      // events run by kind (the line's verb), "nowait" apart
    // The events seen to lead from a page to another: page -> event -> page.
    std::map<int, std::map<QString, int>> routes_; // by place()
    std::map<std::pair<int, QString>, int> routeMisses_; // place, step -> misses in a row
    std::optional<int> target_; // the place the explorer sets out for
    int targetSince_ = 0;       // the event it set out at
    std::map<int, int> restUntil_; // page -> the event until which it is left alone
    std::set<std::pair<int, QString>> tried_; // place -> controls clicked there
    int eventNo_ = 0;
    QString routeStep_;  // the route step drawn for this event
    int routeTarget_ = 0; // the page it should lead to
    QString lastPrint_;  // the screen as the last event left it
    int unchangedInputs_ = 0; // inputs since the screen last changed
    QImage probeLook_;        // the window when the probes began
    int probeCount_ = 0;
    std::vector<int> linesPerEvent_; // the last kFloodWindow events' log lines
    int menuPressed_ = 0;
    int recorded_ = 1000; // the next record the recorder writes
};

// ---- Drawing ----

// The next event. A share arrives unsettled ("nowait"): the events after
// it run while the loads and commands it started go on. The touch on the
// menu row that follows Home (variant), then the probes of the dead-screen
// check come first, and wait.
QString Explorer::draw()
{
    routeStep_.clear();
    if (!pendingMenuTouch_.isEmpty())
        return std::exchange(pendingMenuTouch_, QString());
    if (!probes_.isEmpty())
        return probes_.takeFirst();
    const QString event = drawEvent();
    if (pick(100) < options_.unsettledPercent)
        return QStringLiteral("nowait ") + event;
    return event;
}

// An event for the page on show. On a page that has had clearly fewer than
// its share of events, a draw of an event seen to lead away is drawn again
// (a few times at most): pages that take a long way or a prepared entry to
// reach (the second energy entry, a loaded signal set) are then not left at
// the first draw, and get their share.
QString Explorer::drawEvent()
{
    constexpr int kRedraws = 4;
    QString event = drawAnyEvent();
    for (int n = 0; n < kRedraws && starved(screen_id) && knownToLeave(event); ++n) {
        routeStep_.clear();
        event = drawAnyEvent();
    }
    return event;
}

int Explorer::visits(int page) const
{
    const auto it = pagesVisited_.find(page);
    return it == pagesVisited_.end() ? 0 : it->second;
}

// Under 60 % of an even share among the pages seen so far.
bool Explorer::starved(int page) const
{
    constexpr int kSettledAfter = 500; // events before the shares mean anything
    return eventNo_ > kSettledAfter && qint64(visits(page)) * qint64(pagesVisited_.size()) * 10 < qint64(eventNo_) * 6;
}

// Whether the event (or a click or touch on the same control) has led from
// the place on show to another.
bool Explorer::knownToLeave(const QString &event) const
{
    const auto from = routes_.find(place());
    if (from == routes_.end())
        return false;
    const QString control = event.section(QLatin1Char('#'), 1).trimmed();
    for (const auto &[step, to] : from->second)
        if (step == event || (!control.isEmpty() && step.section(QLatin1Char('#'), 1).trimmed() == control))
            return true;
    return false;
}

// An event the screen on show can take: keys where a key ring serves them,
// clicks on the controls on top, touches on its touch rows; or a step
// towards a page that has had fewer events.
QString Explorer::drawAnyEvent()
{
    // The open box or pad gets its answers more often than chance gives.
    if (shown(ui_.Gpassword) && pick(100) < 40)
        return QStringLiteral("code %1").arg(QLatin1String(kCodes[pick(3)].name));
    if (shown(ui_.Gmessage) && pick(100) < 30)
        return drawClick(true);
    if (const QString entry = drawEntry(); !entry.isEmpty())
        return entry;
    // While a list loads or a command runs (an unsettled event started it):
    // Home and the stick, the inputs that cut into background work.
    if (busy() && pick(100) < 30) {
        const QString event = pick(3) == 0 ? QStringLiteral("key Home")
                                           : QStringLiteral("stick %1").arg(pick(2) ? "in" : "out");
        return event + (loading() ? QStringLiteral(" # during a load") : QStringLiteral(" # during a command"));
    }
    if (const QString kept = drawBelowFloor(); !kept.isEmpty())
        return kept;
    if (pick(2) == 0) {
        const QString fresh = drawUntried();
        if (!fresh.isEmpty())
            return fresh;
    }
    if (pick(10) != 0) {
        const QString step = drawRouteStep();
        if (!step.isEmpty())
            return step;
    }
    const int roll = pick(1000);
    const bool touchEdition = edition::kHasTouchController;
    if (roll < 430) {
        // A screen no key ring serves takes Home alone.
        if (servedScreen() != QLatin1String(kNoScreen))
            return drawKey();
        return pick(8) == 0 ? QStringLiteral("key Home") : drawClick(false);
    }
    if (roll < (touchEdition ? 640 : 790))
        return drawClick(false);
    if (touchEdition && roll < 790)
        return drawTouch();
    if (roll < 890 && options_.liveBus)
        return drawVehicle();
    if (roll < 900)
        return QStringLiteral("stick %1").arg(pick(2) ? "in" : "out");
    // The recorder goes on storing faults: soon after the store was emptied
    // (a deletion, or a run that started without records), now and then
    // otherwise, so the diagnosis details stay within reach.
    if (roll < (dds_info[DdsInfo::TotalDDS].load() < 1 ? 950 : 903))
        return QStringLiteral("recorder %1").arg(1 + pick(5));
    return QStringLiteral("ticks %1").arg(1 + pick(20));
}

// A step towards the page that has had the fewest events of those the
// routes seen so far reach, while the page on show has had clearly more
// (a quarter as many again): so every page gets its share however deep it lies,
// and the pages on the way (home, the areas' first pages) see few events
// in passing, as nine draws in ten on such a page take the step. The
// explorer keeps to the page it set out for until it gets there; one not
// reached within kRouteEvents events is left alone for kRouteRest events.
QString Explorer::drawRouteStep()
{
    const int here = place();
    if (target_ && pageOf(*target_) == pageOf(here))
        target_.reset();
    if (target_ && eventNo_ - targetSince_ > kRouteEvents) {
        restUntil_[pageOf(*target_)] = eventNo_ + kRouteRest;
        target_.reset();
    }
    std::map<int, QString> firstStep{{here, QString()}}; // breadth first
    std::vector<int> queue{here};
    for (size_t i = 0; i < queue.size(); ++i) {
        const auto from = routes_.find(queue[i]);
        if (from == routes_.end())
            continue;
        for (const auto &[event, to] : from->second) {
            if (firstStep.count(to))
                continue;
            firstStep[to] = queue[i] == here ? event : firstStep[queue[i]];
            queue.push_back(to);
        }
    }
    if (target_ && !firstStep.count(*target_))
        target_.reset();
    if (!target_) {
        int fewest = here;
        for (const auto &[to, step] : firstStep) {
            const auto rest = restUntil_.find(pageOf(to));
            if ((rest == restUntil_.end() || rest->second < eventNo_) && visits(pageOf(to)) < visits(pageOf(fewest)))
                fewest = to;
        }
        if (fewest == here || visits(pageOf(here)) < visits(pageOf(fewest)) * 5 / 4 + 20)
            return {};
        target_ = fewest;
        targetSince_ = eventNo_;
    }
    const QString step = firstStep[*target_];
    // A click goes to a point: only while the control it pressed is still
    // the one on top there.
    if (step.startsWith(QLatin1String("click "))) {
        const QStringList words = step.section(QLatin1Char('#'), 0, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString name = step.section(QLatin1Char('#'), 1).trimmed();
        bool onTop = false;
        for (QWidget *w = w_.childAt(QPoint(words.value(1).toInt(), words.value(2).toInt())); w && !onTop;
             w = w->parentWidget())
            onTop = w->objectName() == name && w->isEnabled();
        if (!onTop)
            return {};
    }
    routeStep_ = step;
    routeTarget_ = routes_[here][step];
    return step;
}

// Where a route starts or ends: the page on show, and for the password pad
// the action it guards (a right code opens the page of that action).
int Explorer::place() const
{
    return screen_id == screen_no::PasswordPad ? -1 - PasswordPad_Stage : screen_id;
}

int Explorer::pageOf(int place) { return place < 0 ? int(screen_no::PasswordPad) : place; }

// A route step that did not lead where it did before is forgotten after
// kRouteMisses misses in a row: one miss may be the moment's (a pop-up on
// top, a load still running), and a route forgotten at once is learnt again
// only by chance, which can leave a deep page out of reach for the rest of
// a run.
void Explorer::learnRoute(int from, const QString &event, int to)
{
    if (!routeStep_.isEmpty() && to != routeTarget_ && ++routeMisses_[{from, routeStep_}] >= kRouteMisses) {
        routes_[from].erase(routeStep_);
        routeMisses_.erase({from, routeStep_});
    }
    static const QRegularExpression steady(QStringLiteral("^(key|click|touch|menutouch|code|type|vehicle page) "));
    if (from != to && steady.match(event).hasMatch()) {
        routes_[from][event] = to;
        routeMisses_.erase({from, event});
    }
}

// A key while keys have had less than their floor of the events and a key
// ring serves the screen, else a vehicle event while those have had less
// than theirs (a run with vehicle data); nothing when both hold their floor.
QString Explorer::drawBelowFloor()
{
    if (mixShare(QStringLiteral("key")) < kKeyFloorPercent && servedScreen() != QLatin1String(kNoScreen))
        return drawKey();
    if (options_.liveBus && mixShare(QStringLiteral("vehicle")) < kVehicleFloorPercent)
        return drawVehicle();
    return {};
}

// The percentage of the events run so far that were of `kind`.
qint64 Explorer::mixShare(const QString &kind) const
{
    const auto it = mix_.find(kind);
    const int events = eventNo_ - 1;
    return events < 1 || it == mix_.end() ? 0 : qint64(it->second) * 100 / events;
}

QString Explorer::drawKey()
{
    const int roll = pick(1000);
    const char *name = roll < 250   ? "Up"
                       : roll < 500 ? "Down"
                       : roll < 760 ? "Enter"
                       : roll < 940 ? "Return"
                       : roll < 980 ? "Home"
                       : roll < 987 ? "Auto"
                       : roll < 994 ? "BrightnessUp"
                                    : "BrightnessDown";
    return QStringLiteral("key %1").arg(QLatin1String(name));
}

// The on-screen keyboard gets an entry typed whole more often than chance
// gives, and an energy entry that holds one its NEXT or SAVE: so the second
// entry and the save are reached at all.
QString Explorer::drawEntry()
{
    if (shown(ui_.keypad_groupbox) && pick(100) < 50)
        return QStringLiteral("type %1").arg(QLatin1String(kTypedEntries[pick(int(std::size(kTypedEntries)))]));
    if (shown(ui_.keypad_groupbox) || shown(ui_.Gmessage) || pick(100) >= 60)
        return {};
    const std::pair<QWidget *, QLineEdit *> entries[] = {{ui_.save_next_button_ec, ui_.line_edit_text_ec},
                                                         {ui_.save_button_er, ui_.line_edit_text_er}};
    for (const auto &[accept, line] : entries)
        if (shown(accept) && !line->text().isEmpty() && onTop(accept, accept->rect().center()))
            return clickLine(accept, accept->rect().center());
    return {};
}

// A click (or, in the variant edition, a touch on a row) on a control not
// yet pressed on the page on show, if any: the pages behind rarely drawn
// controls are found, and the routes to them learned, early in a run,
// before the routes steer away from the page. Each control of a page is
// tried once this way.
QString Explorer::drawUntried()
{
    if (shown(ui_.Gpassword) || shown(ui_.Gmessage))
        return {};
    std::vector<QString> fresh;
    for (QWidget *target : clickTargets(false))
        if (!tried_.count({place(), target->objectName()}))
            fresh.push_back(clickOn(target));
    if (edition::kHasTouchController)
        for (const TouchRow &row : w_.registry().touchMap().page(screen_id))
            if (!tried_.count({place(), QLatin1String(row.control)}))
                fresh.push_back(QStringLiteral("touch %1 %2 # %3")
                                    .arg(row.rect.centreX())
                                    .arg(row.rect.centreY())
                                    .arg(QLatin1String(row.control)));
    if (fresh.empty())
        return {};
    return fresh[size_t(pick(int(fresh.size())))];
}

// A pointer click on a control on show (a button, or a point of a list),
// or on the open box's answers. The click goes to the point: whatever lies
// on top there takes it, as under a real pointer.
QString Explorer::drawClick(bool boxAnswer)
{
    std::vector<QWidget *> targets;
    if (boxAnswer) {
        for (QWidget *answer : {static_cast<QWidget *>(ui_.ok), static_cast<QWidget *>(ui_.no)})
            if (shown(answer))
                targets.push_back(answer);
    } else {
        // Mostly the controls on top; now and then one under a box, where
        // the click lands on the box.
        targets = clickTargets(pick(10) == 0);
    }
    if (targets.empty())
        return QStringLiteral("ticks 1");
    return clickOn(targets[size_t(pick(int(targets.size())))]);
}

std::vector<QWidget *> Explorer::clickTargets(bool coveredToo) const
{
    std::vector<QWidget *> targets;
    for (const QPointer<QAbstractButton> &b : std::as_const(buttons_))
        if (b && b->isVisible() && b->isEnabled() && (coveredToo || onTop(b, b->rect().center())))
            targets.push_back(b);
    for (QAbstractItemView *view : w_.findChildren<QAbstractItemView *>())
        if (view->isVisible() && (coveredToo || onTop(view, view->rect().center())))
            targets.push_back(view);
    return targets;
}

// A click on `target`: at its centre, or anywhere on a list.
QString Explorer::clickOn(QWidget *target)
{
    QPoint at = target->rect().center();
    if (qobject_cast<QAbstractItemView *>(target))
        at = QPoint(pick(qMax(1, target->width())), pick(qMax(1, target->height())));
    return clickLine(target, at);
}

QString Explorer::clickLine(QWidget *target, QPoint at) const
{
    const QPoint inWindow = target->mapTo(&w_, at);
    return QStringLiteral("click %1 %2 # %3").arg(inWindow.x()).arg(inWindow.y()).arg(target->objectName());
}

bool Explorer::onTop(QWidget *target, QPoint at) const
{
    QWidget *hit = w_.childAt(target->mapTo(&w_, at));
    return hit && (hit == target || target->isAncestorOf(hit));
}

// A touch at the centre of a row of the tables the dispatcher tests now,
// sometimes anywhere on the panel.
QString Explorer::drawTouch()
{
    TouchRows rows;
    const auto add = [&rows](const TouchRows &more) { rows.insert(rows.end(), more.begin(), more.end()); };
    if (shown(ui_.Gpassword)) {
        add(touchmap::passwordPad());
    } else if (shown(ui_.Gmessage)) {
        add(touchmap::messageYesNo());
        add(touchmap::messageOk());
    } else {
        add(touchmap::shared());
        add(touchmap::driverAdvice());
        add(touchmap::faultMessage());
        add(touchmap::statusButtons());
        add(touchmap::keyboard());
        add(w_.registry().touchMap().page(screen_id));
    }
    if (rows.empty() || pick(10) == 0)
        return QStringLiteral("touch %1 %2").arg(pick(4096)).arg(pick(4096));
    const TouchRow &row = rows[size_t(pick(int(rows.size())))];
    return QStringLiteral("touch %1 %2 # %3").arg(row.rect.centreX()).arg(row.rect.centreY()).arg(QLatin1String(row.control));
}

QString Explorer::drawVehicle()
{
    const int roll = pick(100);
    if (roll < 35)
        return QStringLiteral("vehicle values %1").arg(random_.generate());
    if (roll < 60)
        return QStringLiteral("vehicle page %1").arg(kPageRequests[pick(int(std::size(kPageRequests)))]);
    if (roll < 80)
        return QStringLiteral("vehicle fault %1").arg(kFaultRequests[pick(int(std::size(kFaultRequests)))]);
    if (roll < 88)
        return QStringLiteral("vehicle info %1").arg(1 + pick(6));
    if (roll < 93)
        return QStringLiteral("vehicle infooff");
    if (roll < 97)
        return QStringLiteral("vehicle clear");
    return QStringLiteral("vehicle infoclear");
}

// ---- Running ----

bool Explorer::execute(const QString &line)
{
    const QString event = line.section(QLatin1Char('#'), 0, 0).trimmed();
    QStringList words = event.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    unsettled_ = !words.isEmpty() && words[0] == QLatin1String("nowait");
    if (unsettled_)
        words.removeFirst();
    if (words.isEmpty())
        return false;
    const QString &verb = words[0];
    if (verb == QLatin1String("key") && words.size() == 2) {
        for (const auto &k : kKeys)
            if (words[1] == QLatin1String(k.name)) {
                key(k.key);
                return true;
            }
        return false;
    }
    if ((verb == QLatin1String("click") || verb == QLatin1String("touch")) && words.size() == 3) {
        const int x = words[1].toInt();
        const int y = words[2].toInt();
        if (verb == QLatin1String("click"))
            clickAt(QPoint(x, y));
        else
            touch(x, y);
        return true;
    }
    if (verb == QLatin1String("menutouch") && words.size() == 2) {
        for (const TouchRow &row : touchmap::shared())
            if (words[1] == QLatin1String(row.control)) {
                touch(row.rect.centreX(), row.rect.centreY());
                return true;
            }
        return false;
    }
    if (verb == QLatin1String("code") && words.size() == 2) {
        for (const auto &code : kCodes)
            if (words[1] == QLatin1String(code.name)) {
                typeCode(code.digits);
                return true;
            }
        return false;
    }
    if (verb == QLatin1String("recorder") && words.size() == 2) {
        record(qBound(1, words[1].toInt(), 100));
        return true;
    }
    if (verb == QLatin1String("type") && words.size() == 2) {
        typeEntry(words[1]);
        return true;
    }
    if (verb == QLatin1String("vehicle") && words.size() >= 2) {
        vehicle(words.mid(1));
        return true;
    }
    if (verb == QLatin1String("stick") && words.size() == 2) {
        plugStick(words[1] == QLatin1String("in"));
        return true;
    }
    if (verb == QLatin1String("inject") && words.size() >= 2) {
        inject(words[1], words.value(2).toInt());
        return true;
    }
    if (verb == QLatin1String("ticks") && words.size() == 2) {
        tick(qBound(1, words[1].toInt(), 10000));
        return true;
    }
    return false;
}

// A bezel key as the keypad link posts it; the next tick runs the pass.
// Home's pass runs on its own first, so that what it left is seen before
// the rest of the tick (a vehicle request may raise its pop-up over home).
void Explorer::key(KeypadKey k)
{
    w_.navigation().post(k);
    if (k == KeypadKey::Home) {
        w_.Key_Pressed_Function();
        homeFailure_ = homeFailure();
        settle();
    }
    tick();
}

void Explorer::clickAt(QPoint at)
{
    QWidget *target = w_.childAt(at);
    if (target)
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(&w_, at));
    settle();
    tick();
}

// A point the touch link accepted, handed to the dispatcher as the tick's
// parse does.
void Explorer::touch(int x, int y)
{
    w_.Touch_Screen_Connect(x, y);
    settle();
    tick();
}

void Explorer::typeCode(const char *digits)
{
    if (!shown(ui_.Gpassword))
        return tick();
    for (const char *d = digits; *d; ++d) {
        auto *key = w_.findChild<QAbstractButton *>(QStringLiteral("b_key%1").arg(QLatin1Char(*d)));
        if (key && key->isVisible())
            key->click();
    }
    if (auto *ok = w_.findChild<QAbstractButton *>(QStringLiteral("b_keyOK")); ok && ok->isVisible())
        ok->click();
    settle();
    tick();
}

// The recorder stores `n` new fault records, as its thread does: counted,
// appended and queued for the diagnosis list.
void Explorer::record(int n)
{
    // The program's recorder writes on a thread of its own, and each record
    // waits for the disk's sync: here too, so a loaded disk's syncs never
    // count as the GUI thread's time, and the GUI thread serves its events
    // meanwhile as it does in the program.
    const int first = recorded_;
    recorded_ += n;
    std::unique_ptr<QThread> writer(QThread::create([first, n] {
        for (int i = 0; i < n; ++i)
            file_thread::DDS_Record_Write(testsupport::ddsRecord(first + i));
    }));
    writer->start();
    if (!QTest::qWaitFor([&] { return writer->isFinished(); }, testsupport::scaledMs(60000)))
        std::fprintf(stderr, "explore: %d records not written within a minute\n", n);
    writer->wait();
    tick();
}

// Characters typed on the on-screen keyboard, then its submit.
void Explorer::typeEntry(const QString &text)
{
    if (!shown(ui_.keypad_groupbox))
        return tick();
    for (const QChar c : text)
        if (auto *key = ui_.keypad_groupbox->findChild<QAbstractButton *>(QStringLiteral("keybutton_") + c);
            key && key->isVisible())
            key->click();
    if (shown(ui_.keybutton_submit))
        ui_.keybutton_submit->click();
    settle();
    tick();
}

// The screen commands of the VCU in use, and its values. A request holds
// until the next one; a clear is a pulse of one tick.
void Explorer::vehicle(const QStringList &words)
{
    ProcessImage &img = guiImage();
    const QString &what = words[0];
    const int number = words.value(1).toInt();
    if (what == QLatin1String("values")) {
        writeVehicleValues(img, quint32(words.value(1).toULongLong()));
    } else if (what == QLatin1String("page") || what == QLatin1String("fault")) {
        img.MVB_SET_SCREEN = 1;
        img.MVB_CLEAR_SCREEN = 0;
        img.MVB_INFO_CLEAR = 0;
        img.MVB_FAULT_SCREEN = number;
    } else if (what == QLatin1String("info")) {
        int *bits[] = {&img.MVB_INFO1, &img.MVB_INFO2, &img.MVB_INFO3, &img.MVB_INFO4, &img.MVB_INFO5, &img.MVB_INFO6};
        for (int n = 1; n <= 6; ++n)
            *bits[n - 1] = n == number;
        img.MVB_INFO_CLEAR = 0;
    } else if (what == QLatin1String("infooff")) {
        for (int *bit : {&img.MVB_INFO1, &img.MVB_INFO2, &img.MVB_INFO3, &img.MVB_INFO4, &img.MVB_INFO5, &img.MVB_INFO6})
            *bit = 0;
    } else if (what == QLatin1String("clear") || what == QLatin1String("infoclear")) {
        int &pulse = what == QLatin1String("clear") ? img.MVB_CLEAR_SCREEN : img.MVB_INFO_CLEAR;
        pulse = 1;
        tick();
        settle();
        pulse = 0;
    }
    tick();
    settle();
}

// Faults for the explorer's own test, never drawn, only replayed: a
// pop-up's dimmed overlay left up alone, the GUI thread held for `n` ms,
// `n` log lines at once.
void Explorer::inject(const QString &fault, int n)
{
    if (fault == QLatin1String("overlay")) {
        ui_.Gpassword_blur->setGeometry(0, 0, 1024, 768);
        ui_.Gpassword_blur->show();
        ui_.Gpassword_blur->raise();
    } else if (fault == QLatin1String("freeze")) {
        QThread::msleep(quint32(qMax(0, n)));
    } else if (fault == QLatin1String("log")) {
        for (int i = 0; i < n; ++i)
            qWarning("an injected log line");
    }
}

void Explorer::plugStick(bool in)
{
    QDir().mkpath(QFileInfo(platform::pendriveDevice()).absolutePath());
    QDir().mkpath(platform::pendriveDir());
    if (in)
        testsupport::RelocatedTree::write(platform::pendriveDevice(), "node");
    else
        QFile::remove(platform::pendriveDevice());
    tick();
}

// Refresh ticks as the window's timer runs them (the timer itself is
// stopped, so that only the events pace the display).
void Explorer::tick(int n)
{
    for (int i = 0; i < n; ++i) {
        w_.guiupdate_fun();
        settle();
    }
}

// Lets what the event started finish: posted events, the release of
// animated clicks (at once instead of after 100 ms of real time), the
// loads of the lists and the background commands.
// An unsettled event takes only what is posted and the clicks' releases:
// the loads and commands it started go on under the next events.
void Explorer::settle()
{
    if (unsettled_) {
        QCoreApplication::processEvents();
        releaseAnimatedClicks();
        return;
    }
    QDeadlineTimer deadline(testsupport::scaledMs(kSettleMs));
    for (;;) {
        QCoreApplication::processEvents();
        bool busy = releaseAnimatedClicks();
        busy = loading() || busy;
        busy = !maintenance_commands::waitUntilIdle(0) || busy;
        if (!busy)
            return;
        if (deadline.hasExpired()) {
            if (settleFailure_.isEmpty())
                settleFailure_ = QStringLiteral("the display stays busy (a list loading or a command running) for %1 s")
                                     .arg(testsupport::scaledMs(kSettleMs) / 1000);
            return;
        }
        QThread::usleep(200);
    }
}

bool Explorer::releaseAnimatedClicks()
{
    bool released = false;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (const QPointer<QAbstractButton> &b : std::as_const(buttons_)) {
        if (!b || !b->isDown())
            continue;
        for (const QAbstractEventDispatcher::TimerInfo &timer : dispatcher->registeredTimers(b)) {
            if (timer.interval != kAnimatedClickMs)
                continue;
            QTimerEvent release(timer.timerId);
            QCoreApplication::sendEvent(b, &release);
            released = true;
        }
    }
    return released;
}

bool Explorer::loading()
{
    return w_.screens().diagnosis().list().loading() || (loadThread.exists() && loadThread->isRunning());
}

// ---- Checks ----

// Every cursor a ring is handed: inside its bounds, or the ring's resting
// position (the password pad's, the energy entry's 0).
void Explorer::watchCursors()
{
    w_.navigation().cursorWatch = [this](const Navigation::RingUse &ring) {
        if (ring.inside())
            return;
        const int cursor = ring.cursor, min = ring.min, max = ring.max;
        const QString now = servedScreen();
        QString finding = QStringLiteral("the %1 was handed cursor %2 outside its ring %3..%4")
                              .arg(now)
                              .arg(cursor)
                              .arg(min)
                              .arg(max);
        if (now != screenBefore_)
            finding += QStringLiteral(" (the %1 was on show before the event)").arg(screenBefore_);
        // Written at once: the ring may index with it next.
        note(QStringLiteral("finding: ") + finding);
        ringFindings_ << finding;
    };
}

QString Explorer::servedScreen() const
{
    for (const KeyScreen &screen : w_.registry().keyScreens())
        if (screen.shown && screen.shown())
            return screen.name;
    return QLatin1String(kNoScreen);
}

// What the home page shows: the direct children of the central widget on
// show right after start-up, at home.
void Explorer::captureHomeBoxes()
{
    for (QWidget *child : ui_.centralWidget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            homeBoxes_.insert(child);
}

QString Explorer::homeFailure() const
{
    QStringList wrong;
    if (screen_id != screen_no::Home)
        wrong << QStringLiteral("page number %1").arg(screen_id);
    if (w_.navigation().we_are_in_home != 1)
        wrong << QStringLiteral("home area not active");
    for (QWidget *child : ui_.centralWidget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !homeBoxes_.contains(child) && qobject_cast<QGroupBox *>(child))
            wrong << child->objectName() + QStringLiteral(" on show");
    return wrong.join(QStringLiteral(", "));
}

// The dimmed overlays dim the display beneath a pop-up: something on show
// must lie above one (raised after it, over its area), or the display is
// greyed with nothing to answer. (The diagnosis list's own overlay is no
// pop-up's: it covers an empty list by itself.)
QString Explorer::overlayFailure() const
{
    for (QWidget *overlay : {ui_.Gpassword_blur, ui_.Gpassword_blur_2}) {
        if (!shown(overlay))
            continue;
        const QRect area(overlay->mapTo(&w_, QPoint(0, 0)), overlay->size());
        bool covered = false;
        for (QWidget *level = overlay; level && level != &w_ && !covered; level = level->parentWidget()) {
            const QObjectList &siblings = level->parentWidget()->children();
            for (qsizetype i = siblings.indexOf(level) + 1; i < siblings.size() && !covered; ++i) {
                auto *above = qobject_cast<QWidget *>(siblings[i]);
                covered = above && above->isVisible() && !above->objectName().contains(QLatin1String("blur"))
                          && QRect(above->mapTo(&w_, QPoint(0, 0)), above->size()).intersects(area);
            }
        }
        if (!covered)
            return QStringLiteral("the dimmed overlay %1 is on show with no pop-up above it (page %2, %3)")
                .arg(overlay->objectName())
                .arg(screen_id)
                .arg(servedScreen());
    }
    return {};
}

// What the display shows, coarsely: page, key screen, cursor, level and
// the boxes on show.
QString Explorer::screenPrint() const
{
    QStringList parts{QString::number(screen_id), servedScreen(), QString::number(w_.navigation().key_press_count),
                      QString::number(w_.navigation().key_menu_no)};
    for (QObject *child : ui_.centralWidget->children())
        if (auto *box = qobject_cast<QWidget *>(child); box && box->isVisible())
            parts << box->objectName();
    return parts.join(QLatin1Char(','));
}

// A screen that no key or touch changes is dead. After kDeadScreenInputs
// inputs that left the screen as it was, the probes follow (each arrow,
// Return, Home, clicks on the controls on top, touches on the page's rows);
// when none of them changes what the window shows, not a pixel, that is
// the finding.
QString Explorer::deadScreenFailure(const QString &event)
{
    const QString print = screenPrint();
    if (print != lastPrint_ || (!probeLook_.isNull() && w_.grab().toImage() != probeLook_)) {
        lastPrint_ = print;
        unchangedInputs_ = 0;
        probes_.clear();
        probeLook_ = QImage();
        return {};
    }
    static const QRegularExpression input(QStringLiteral("^(key|click|touch|menutouch|code|type) "));
    if (!input.match(event).hasMatch())
        return {};
    ++unchangedInputs_;
    if (unchangedInputs_ == kDeadScreenInputs) {
        probeLook_ = w_.grab().toImage();
        probes_ = QStringList{QStringLiteral("key Down"), QStringLiteral("key Up"), QStringLiteral("key Return"),
                              QStringLiteral("key Home")};
        for (int i = 0; i < 3; ++i)
            probes_ << drawClick(false);
        if (edition::kHasTouchController)
            probes_ << drawTouch() << drawTouch();
        probes_.removeIf([](const QString &probe) { return !input.match(probe).hasMatch(); });
        probeCount_ = int(probes_.size());
    }
    if (unchangedInputs_ >= kDeadScreenInputs + probeCount_ && probeCount_ > 0 && !probeLook_.isNull())
        return QStringLiteral("a dead screen: %1 keys and touches in a row (the last %2 the probes: arrows, Return, "
                              "Home, clicks and touches on what is on show) changed nothing on page %3 (%4)")
            .arg(unchangedInputs_)
            .arg(probeCount_)
            .arg(screen_id)
            .arg(servedScreen());
    return {};
}

QString Explorer::afterEvent(const QString &event, const QStringList &clicked, bool conditionEntryOpen)
{
    if (!ringFindings_.isEmpty())
        return ringFindings_.first();
    if (!settleFailure_.isEmpty())
        return settleFailure_;
    if (event == QLatin1String("key Home") && !homeFailure_.isEmpty())
        return QStringLiteral("Home did not reach the home page in one pass: ") + homeFailure_;
    if (event.startsWith(QLatin1String("menutouch")) && menuPressed_ == 0)
        return QStringLiteral("after Home the touch on the menu row's %1 entry was not answered (overlay flag %2, "
                              "dimmed overlay %3)")
            .arg(event.section(QLatin1Char(' '), 1, 1))
            .arg(blurr_screen_present ? "set" : "clear")
            .arg(shown(ui_.Gpassword_blur) ? "on show" : "hidden");
    if (conditionEntryOpen && event.startsWith(QLatin1String("key "))) {
        for (const QString &name : clicked) {
            auto *button = w_.findChild<QWidget *>(name);
            if (button && !ui_.Gcondition_edit->isAncestorOf(button) && !ui_.keypad_groupbox->isAncestorOf(button))
                return QStringLiteral("a key pressed %1 behind the open condition data entry").arg(name);
        }
    }
    if (const QString overlay = overlayFailure(); !overlay.isEmpty())
        return overlay;
    return deadScreenFailure(event);
}

// The log floods when one event, or the last kFloodWindow events together,
// write more lines than a display with rate-limited logs can.
QString Explorer::floodFailure(int lines)
{
    linesPerEvent_.push_back(lines);
    if (int(linesPerEvent_.size()) > kFloodWindow)
        linesPerEvent_.erase(linesPerEvent_.begin());
    if (lines > kFloodEventLines)
        return QStringLiteral("the log floods: the event wrote %1 lines").arg(lines);
    const qint64 window = std::accumulate(linesPerEvent_.begin(), linesPerEvent_.end(), qint64(0));
    if (window > kFloodWindowLines)
        return QStringLiteral("the log floods: the last %1 events wrote %2 lines")
            .arg(linesPerEvent_.size())
            .arg(window);
    return {};
}

// One line a page: how many events ended on it; then one line a kind of
// event: how many ran ("mix key: <events>"; "mix nowait" counts those that
// did not wait, whatever their kind).
void Explorer::notePages()
{
    for (const auto &[page, count] : pagesVisited_)
        note(QStringLiteral("page %1: %2").arg(page).arg(count));
    for (const auto &out : kPagesOutOfReach)
        if (!pagesVisited_.count(out.page))
            note(QStringLiteral("page %1: out of reach in a run: %2").arg(out.page).arg(QLatin1String(out.why)));
    for (const auto &[kind, count] : mix_)
        note(QStringLiteral("mix %1: %2").arg(kind).arg(count));
}

ExploreOutcome Explorer::run()
{
    // Only the explorer paces the display.
    if (timer1)
        timer1->stop();
    for (QAbstractButton *b : w_.findChildren<QAbstractButton *>()) {
        buttons_ << b;
        QObject::connect(b, &QAbstractButton::clicked, &w_, [this, b] { clicked_ << b->objectName(); });
    }
    for (const char *entry : kMenuEntries)
        if (auto *b = w_.findChild<QAbstractButton *>(QLatin1String(entry)))
            QObject::connect(b, &QAbstractButton::pressed, &w_, [this] { ++menuPressed_; });
    settle();
    captureHomeBoxes();
    watchCursors();
    if (options_.liveBus)
        writeVehicleValues(guiImage(), options_.seed);
    lastPrint_ = screenPrint();

    Heartbeat heartbeat(kExploreHeartbeatMs, options_.seed, log_);
    const ExploreOutcome outcome = runEvents(heartbeat);
    // What the last unsettled events started ends before the window goes.
    unsettled_ = false;
    settle();
    notePages();
    return outcome;
}

ExploreOutcome Explorer::runEvents(Heartbeat &heartbeat)
{
    const bool replaying = !options_.replay.isEmpty();
    const int total = replaying ? int(options_.replay.size()) : options_.events;
    static const QRegularExpression prefix(QStringLiteral("^event \\d+: "));
    static const QRegularExpression nowait(QStringLiteral("^nowait "));
    ExploreOutcome outcome;
    for (int n = 1; n <= total; ++n) {
        heartbeat.setEvent(n);
        eventNo_ = n;
        QString event = replaying ? options_.replay[n - 1] : draw();
        event.remove(prefix);
        const QString step = QString(event).remove(nowait);
        const QString bare = step.section(QLatin1Char('#'), 0, 0).trimmed();
        note(QStringLiteral("event %1: %2").arg(n).arg(event));
        const bool conditionEntryOpen = shown(ui_.Gcondition_edit);
        clicked_.clear();
        menuPressed_ = 0;
        homeFailure_.clear();
        screenBefore_ = servedScreen();
        const int placeBefore = place();
        const qint64 linesBefore = loggedLines;
        if (!execute(event))
            return {false, n, QStringLiteral("event %1 is not an event: %2").arg(n).arg(event)};
        QString failure = afterEvent(bare, clicked_, conditionEntryOpen);
        if (failure.isEmpty())
            failure = floodFailure(int(loggedLines - linesBefore));
        if (!failure.isEmpty())
            return {false, n, QStringLiteral("event %1 (%2): %3").arg(n).arg(event.section(QLatin1Char('#'), 0, 0).trimmed(), failure)};
        ++pagesVisited_[screen_id];
        ++mix_[bare.section(QLatin1Char(' '), 0, 0)];
        if (step != event)
            ++mix_[QStringLiteral("nowait")];
        if (bare.startsWith(QLatin1String("click ")) || bare.startsWith(QLatin1String("touch ")))
            tried_.insert({placeBefore, step.section(QLatin1Char('#'), 1).trimmed()});
        learnRoute(placeBefore, step, place());
        if (!replaying && bare == QLatin1String("key Home") && edition::kHasTouchController)
            pendingMenuTouch_ = QStringLiteral("menutouch %1").arg(QLatin1String(kMenuEntries[pick(3)]));
        outcome.events = n;
    }
    return outcome;
}

} // namespace

namespace {

// What the vehicle has raised before the run, so that the subsystem grid's
// cells open fault lists: records of both locomotives for most subsystems
// (the start-up emptied the history). Two subsystems keep none, so that
// the "No Details Found" answer is tried too. And saved signal sets in
// four of the six slots (two stay empty), so that loading one opens the
// selected-signal display.
void seedVehicleHistory(const ExploreLog &log)
{
    constexpr int kSubsystemsWithout[] = {4, 13};
    int faults = 0;
    for (const char *loco : {"1", "2"})
        for (int n = 1; n <= 19; ++n) {
            if (std::find(std::begin(kSubsystemsWithout), std::end(kSubsystemsWithout), n) != std::end(kSubsystemsWithout))
                continue;
            const QString code = QStringLiteral("SS%1").arg(n, 2, 10, QLatin1Char('0'));
            const faulthistory::Record record{QLatin1String(loco), code + QLatin1Char(' ') + subsystems::name(n),
                                              QStringLiteral("13/12/2026 10:%1:00").arg(n, 2, 10, QLatin1Char('0')),
                                              QString::number(20100 + n),
                                              QStringLiteral("Fault of ") + subsystems::name(n)};
            if (faulthistory::append(record))
                ++faults;
        }
    int sets = 0;
    QDir().mkpath(QFileInfo(signalset::setFilePath(QStringLiteral("1"))).absolutePath());
    for (int slot = 1; slot <= 4; ++slot) {
        const QVector<signalset::Signal> signals_{{"ICP1-1020", "speed", "WORD", "1020", "0", "0"},
                                                 {"ICP1-1020", "panto", "BIT", "1020", "2", QString::number(slot)}};
        if (signalset::writeSetFile(QString::number(slot), int(signals_.size()), signals_))
            ++sets;
    }
    log(QStringLiteral("setup: %1 fault history records, %2 saved signal sets").arg(faults).arg(sets));
}

} // namespace

ExploreOutcome explore(const ExploreOptions &options, const ExploreLog &log)
{
    PopupFixture f(options.cab);
    // The diagnosis store: mostly some records, so the list has rows.
    QRandomGenerator setup(options.seed ^ 0x5eedu);
    const int records = setup.bounded(5) == 0 ? 0 : 1 + int(setup.bounded(40u));
    DDS_File_No = 1;
    f.writeFault(QStringLiteral("DDS_fault1"), testsupport::ddsRecords(0, records));
    f.writeFault(QStringLiteral("DDS_fault2"), {});
    log(QStringLiteral("setup: seed %1, %2 events, cab %3, bus %4, %5 diagnosis records, %6 edition")
            .arg(options.seed)
            .arg(options.replay.isEmpty() ? options.events : int(options.replay.size()))
            .arg(options.cab)
            .arg(options.liveBus ? "live" : "none")
            .arg(records)
            .arg(edition::kHasTouchController ? "variant" : "standard"));
    handlerBefore = qInstallMessageHandler(countMessage);
    f.open();
    seedVehicleHistory(log);
    SlowRunner slowRunner(f.sandboxed, kCommandMs);
    platform::setRunner(&slowRunner);
    Explorer explorer(f, options, log);
    const ExploreOutcome outcome = explorer.run();
    f.window->navigation().cursorWatch = nullptr;
    if (!maintenance_commands::waitUntilIdle(testsupport::scaledMs(kSettleMs)))
        log(QStringLiteral("finding: a background command still runs after the run"));
    platform::setRunner(&f.sandboxed);
    qInstallMessageHandler(handlerBefore);
    return outcome;
}
