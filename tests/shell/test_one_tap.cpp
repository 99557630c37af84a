// One tap acts once on every kind of control the touch hit map acts on,
// however it comes (variant edition): the touch controller's report alone
// (the touch double on a pseudo-terminal, read by the real refresh tick),
// the pointer alone (through the window system's path), both in either
// order, and the report read between the pointer's press and release.
// The access code tapped in each of those ways opens the maintenance area.

#include "popup_fixture.h"

#include "input/touch_hit_map.h"
#include "input/touch_link.h"
#include "platform/clock.h"
#include "platform/edition.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/screen_list.h"
#include "shell/globals.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"
#include "shell/tap_pairing.h"
#include "support/animated_clicks.h"
#include "support/mvb_browser_rows.h"
#include "support/telegram_rows.h"
#include "support/touch_double.h"
#include "support/window_pointer.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>

#include <functional>
#include <memory>

namespace {

enum class Delivery {
    Report,
    Pointer,
    ReportThenPointer,
    ReportActedThenPointer,
    PointerThenReport,
    PressReportRelease,
};

const struct {
    Delivery delivery;
    const char *what;
} kDeliveries[] = {
    {Delivery::Report, "the report alone"},
    {Delivery::Pointer, "the pointer alone"},
    {Delivery::ReportThenPointer, "the report, then the pointer"},
    {Delivery::ReportActedThenPointer, "the report, its act done, then the pointer"},
    {Delivery::PointerThenReport, "the pointer, then the report"},
    {Delivery::PressReportRelease, "the press, the report, the release"},
};

// Where a part of a scroll bar (its handle, the track below it) is drawn.
QRect scrollBarPart(QScrollBar *bar, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

TouchRect rowOf(const TouchRows &rows, const char *control)
{
    for (const TouchRow &row : rows)
        if (qstrcmp(row.control, control) == 0)
            return row.rect;
    qFatal("no touch row for %s", control);
}

TouchRect scrollRowOf(const TouchRows &rows)
{
    for (const TouchRow &row : rows)
        if (row.action == TouchAction::Scroll)
            return row.rect;
    qFatal("no scroll track");
}

// Slows nothing but Qt's auto-repeat of a held scroll bar: a press held
// while its report travels would otherwise page on by itself.
class NoAutoRepeat : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::Timer; }
};

// The display with the touch double as its controller.
struct OneTapRig {
    OneTapRig()
    {
        if (!controller.start())
            qFatal("touch double: %s", qPrintable(controller.error()));
        qputenv("DDU_TOUCH_TTY", controller.devicePath().toLocal8Bit());
        w = &f.open();
    }
    ~OneTapRig() { qunsetenv("DDU_TOUCH_TTY"); }

    // Sends the report of a finger at raw `at` once the lock-out has run
    // out, and waits until the refresh tick has parsed it.
    bool report(QPoint at)
    {
        const TouchPacketParser &parser = w->touch()->parser();
        if (!QTest::qWaitFor([&] { return parser.lockout() == 0; }, testsupport::scaledMs(20000)))
            return false;
        const QByteArray bytes = TouchDouble::packet(at.x(), at.y());
        if (!controller.send(bytes))
            return false;
        sent += bytes.size();
        const int end = int(sent % TouchPacketParser::kRingSize);
        // Parsed by the refresh tick.
        if (!QTest::qWaitFor([&] { return parser.writePosition() == end && parser.readPosition() == end; },
                             testsupport::scaledMs(20000)))
            return false;
        return true;
    }
    void pointer(QEvent::Type type, QPoint at) { windowpointer::event(w, type, at, 2 * windowpointer::doubleClickMs()); }

    // The animated clicks end, then the pairing's window passes (counted
    // from when an act returned): a report still waiting acts, and every
    // mark goes.
    bool settle()
    {
        if (!QTest::qWaitFor([&] { return animatedclicks::allReleased(*w); }, testsupport::scaledMs(5000)))
            return false;
        platform::advanceFixedNow(TapPairing::kPairWindowMs + 1);
        TapPairing &pairing = w->tapPairing();
        const auto settled = [&] {
            return pairing.waitingReportsPast(platform::steadyMs()) == 0 && animatedclicks::allReleased(*w);
        };
        if (!QTest::qWaitFor(settled, testsupport::scaledMs(5000)))
            return false;
        return pairing.marks() == 0;
    }

    // The browser page with `ports` in the telegram filter's list.
    void openBrowser(const QVector<Telegram_Entry> &ports)
    {
        useTelegramList(ports);
        MvbVariableBrowser &browser = w->screens().maintenance().variableBrowser();
        fillBrowser(browser, {{"ICP1_STATUS-510", "TractionEffort"}, {"ICP2_STATUS-3510", "BrakePipePressure"}});
        w->navigation().we_are_in_home = 0;
        showBrowserPage(f.ui(), browser.view());
        screen_id = screen_no::MvbVariables;
    }
    void openFilter(const char *entry)
    {
        clickNamed(*w, "mvbvar_filter");
        clickNamed(*w, entry);
    }

    TouchDouble controller;
    PopupFixture f;
    MainWindow *w = nullptr;
    qint64 sent = 0;
};

QVector<Telegram_Entry> ports(int count)
{
    QVector<Telegram_Entry> list;
    for (int i = 0; i < count; ++i)
        list << telegramEntry(500 + 10 * i, 2, 4);
    return list;
}

// A control on show: where the pointer taps it (window coordinates), where
// the controller reports it (raw units), and how many times it has acted.
struct Target {
    QPoint pointer;
    QPoint raw;
    std::function<int()> acts;
};

// Where `widget` lies in its window.
QRect placeInWindow(const QWidget *widget) { return QRect(windowpointer::inWindow(widget, QPoint()), widget->size()); }

// Both halves of a tap counted where they arrive: the clicks of the button
// the hit map names and of what the pointer lands on.
std::function<int()> clicksOf(QAbstractButton *named, QAbstractButton *landedOn)
{
    auto named_ = std::make_shared<QSignalSpy>(named, &QAbstractButton::clicked);
    auto landedOn_ = std::make_shared<QSignalSpy>(landedOn, &QAbstractButton::clicked);
    return [named_, landedOn_] { return int(named_->count() + landedOn_->count()); };
}

// The pointer at the centre of `widget`, the report at the centre of the
// hit map's row: the two places differ as the panel's calibration and the
// hit map's plain mapping do.
Target buttonTarget(QAbstractButton *button, const TouchRect &row)
{
    auto spy = std::make_shared<QSignalSpy>(button, &QAbstractButton::clicked);
    return {windowpointer::inWindow(button, button->rect().center()), QPoint(row.centreX(), row.centreY()),
            [spy] { return int(spy->count()); }};
}

struct ControlKind {
    const char *what;
    std::function<Target(OneTapRig &)> open;
};

const std::vector<ControlKind> &controlKinds()
{
    static const std::vector<ControlKind> kinds = {
        {"a menu button",
         [](OneTapRig &rig) { return buttonTarget(rig.f.ui().process, rowOf(touchmap::shared(), "process")); }},
        {"a password pad key",
         [](OneTapRig &rig) {
             clickNamed(*rig.w, "maintenance");
             return buttonTarget(rig.f.ui().b_key5, rowOf(touchmap::passwordPad(), "b_key5"));
         }},
        {"an on-screen keyboard key",
         [](OneTapRig &rig) {
             rig.openBrowser(ports(4));
             rig.openFilter("signalname_filter_5");
             auto *key = rig.w->findChild<QAbstractButton *>(QStringLiteral("keybutton_A"));
             return buttonTarget(key, rowOf(touchmap::keyboard(), "keybutton_A"));
         }},
        {"a processor check box",
         [](OneTapRig &rig) {
             rig.openBrowser(ports(4));
             rig.openFilter("proc_filter");
             return buttonTarget(rig.f.ui().fcheck1,
                                 rowOf(rig.w->registry().touchMap().page(screen_no::ProcessorFilter), "fcheck1"));
         }},
        {"the telegram filter's all box",
         [](OneTapRig &rig) {
             rig.openBrowser(ports(4));
             rig.openFilter("tele_filter");
             return buttonTarget(rig.f.ui().filtertelegram_all,
                                 rowOf(rig.w->registry().touchMap().page(screen_no::TelegramFilter),
                                       "filtertelegram_all"));
         }},
        {"a locomotive button under its labels",
         [](OneTapRig &rig) {
             // The hit map names the button; the pointer lands on the
             // label lying over it (its cab), a button of its own.
             QAbstractButton *label = rig.f.ui().l1_cabval;
             const QPoint at = windowpointer::inWindow(label, label->rect().center());
             const QPoint raw = TouchDouble::rawAt(at);
             if (rig.w->childAt(at) != label || !rowOf(touchmap::shared(), "l1").holds(raw.x(), raw.y()))
                 qFatal("the cab label lies on its locomotive's button no more");
             return Target{at, raw, clicksOf(rig.f.ui().l1, label)};
         }},
        {"a button whose act brings a check box under the finger",
         [](OneTapRig &rig) {
             rig.openBrowser(ports(4));
             clickNamed(*rig.w, "mvbvar_filter");
             // The processor box that the button's page shows where the
             // button was: found on that page, then back to the menu.
             QAbstractButton *button = rig.f.ui().proc_filter;
             QAbstractButton *box = rig.f.ui().fcheck7;
             clickNamed(*rig.w, "proc_filter");
             const QRect boxPlace = placeInWindow(box);
             clickNamed(*rig.w, "filter_cancel");
             const QPoint at = placeInWindow(button).intersected(boxPlace).center();
             const QPoint raw = TouchDouble::rawAt(at);
             const TouchRows &page = rig.w->registry().touchMap().page(screen_no::FilterMenu);
             const TouchRows &next = rig.w->registry().touchMap().page(screen_no::ProcessorFilter);
             if (rig.w->childAt(at) != button || !rowOf(page, "proc_filter").holds(raw.x(), raw.y())
                 || !rowOf(next, "fcheck7").holds(raw.x(), raw.y()))
                 qFatal("the processor page's box lies where its button was no more");
             return Target{at, raw, clicksOf(button, box)};
         }},
        {"a call row: the home table",
         [](OneTapRig &rig) {
             // Both halves counted where they arrive: the report's call and
             // the table's own cell click.
             auto calls = std::make_shared<int>(0);
             rig.w->registry().touchMap().addCall("homesub_table", [calls](int, int) { ++*calls; });
             QTableWidget *table = rig.f.ui().homesub_table;
             auto clicks = std::make_shared<QSignalSpy>(table, &QTableWidget::cellClicked);
             const TouchRect row = rowOf(touchmap::shared(), "homesub_table");
             const QRect cell = table->visualItemRect(table->item(0, 0));
             return Target{windowpointer::inWindow(table->viewport(), cell.center()),
                           QPoint(row.centreX(), row.centreY()),
                           [calls, clicks] { return *calls + int(clicks->count()); }};
         }},
        {"a tick list",
         [](OneTapRig &rig) {
             rig.openBrowser(ports(4));
             rig.openFilter("tele_filter");
             QTableWidget *table = rig.f.ui().t_MVBfiltertelegram;
             // Beside the box of row 1's tick cell.
             const QRect cell = table->visualItemRect(table->item(1, 0));
             const QPoint at = windowpointer::inWindow(table->viewport(), QPoint(cell.right() - 2, cell.center().y()));
             QTableWidgetItem *tick = table->item(1, 0);
             // Two toggles would leave it as it was.
             // The report in the hit map's tick column, on the same row.
             const TouchRect column = rowOf(rig.w->registry().touchMap().page(screen_no::TelegramFilter),
                                            "t_MVBfiltertelegram");
             const QPoint raw(column.centreX(), TouchDouble::rawAt(at).y());
             return Target{at, raw, [tick] { return tick->checkState() == Qt::Checked ? 1 : 0; }};
         }},
        {"a scroll track",
         [](OneTapRig &rig) {
             rig.openBrowser(ports(30));
             rig.openFilter("tele_filter");
             QScrollBar *bar = rig.f.ui().t_MVBfiltertelegram->verticalScrollBar();
             static NoAutoRepeat noRepeat;
             bar->installEventFilter(&noRepeat);
             auto moves = std::make_shared<QSignalSpy>(bar, &QScrollBar::valueChanged);
             // A point of the track below the handle that no button covers.
             const QRect below = scrollBarPart(bar, QStyle::SC_ScrollBarAddPage);
             QPoint at;
             for (int y = below.top(); y <= below.bottom() && at.isNull(); ++y) {
                 const QPoint p = windowpointer::inWindow(bar, QPoint(below.center().x(), y));
                 if (QWidget *on = rig.w->childAt(p); on == bar)
                     at = p;
             }
             if (at.isNull())
                 qFatal("the scroll track is covered");
             const TouchRect row = scrollRowOf(rig.w->registry().touchMap().page(screen_no::TelegramFilter));
             // The track's row, low on it: a page down.
             return Target{at, QPoint(row.centreX(), row.y2 + 20), [moves] { return int(moves->count()); }};
         }},
    };
    return kinds;
}

// One tap on `target`, delivered as `delivery` says.
void deliver(OneTapRig &rig, const Target &target, Delivery delivery)
{
    const bool reportFirst = delivery == Delivery::Report || delivery == Delivery::ReportThenPointer
        || delivery == Delivery::ReportActedThenPointer;
    const bool pointer = delivery != Delivery::Report;
    if (reportFirst)
        QVERIFY(rig.report(target.raw));
    // The report's click has run: what it opened lies under the finger.
    if (delivery == Delivery::ReportActedThenPointer)
        QTRY_VERIFY(animatedclicks::allReleased(*rig.w));
    if (pointer)
        rig.pointer(QEvent::MouseButtonPress, target.pointer);
    if (delivery == Delivery::PressReportRelease)
        QVERIFY(rig.report(target.raw));
    if (pointer)
        rig.pointer(QEvent::MouseButtonRelease, target.pointer);
    if (delivery == Delivery::PointerThenReport)
        QVERIFY(rig.report(target.raw));
    QVERIFY(rig.settle());
}

// A window of its own with a control as the hit map sees it, a button,
// and what may lie at its place: a label over its left end, another button
// over its right end, and below, beyond the frame holding it, its part the
// frame clips (a press there lands on the window).
struct CoveredControlRig {
    CoveredControlRig()
    {
        window.resize(400, 300);
        auto *frame = new QFrame(&window);
        frame->setGeometry(50, 50, 300, 40);
        control = new QPushButton(frame);
        control->setGeometry(0, 0, 300, 80);
        label = new QLabel(QStringLiteral("label"), frame);
        label->setGeometry(0, 0, 60, 40);
        overButton = new QPushButton(frame);
        overButton->setGeometry(240, 0, 60, 40);
        pairing = new TapPairing(&window);
        window.show();
    }

    QWidget window;
    QPushButton *control = nullptr;
    QLabel *label = nullptr;
    QPushButton *overButton = nullptr;
    TapPairing *pairing = nullptr;
};

// ---- One finger anywhere, the report dispatched as the refresh tick does ----

// The report of a finger at raw `raw`, dispatched as the refresh tick does.
void dispatch(MainWindow &w, QPoint raw) { w.Touch_Screen_Connect(raw.x(), raw.y()); }
// The report at the project's own mapping of window pixel `at`.
void reportAt(MainWindow &w, QPoint at) { dispatch(w, TouchDouble::rawAt(at)); }

// A pointer event through the window system with no event loop run after
// it: a click still animating stays down until the next event loop.
void pointerNow(QWidget *window, QEvent::Type type, QPoint at)
{
    QWindow *handle = window->windowHandle();
    QTest::lastMouseTimestamp += 2 * windowpointer::doubleClickMs();
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    qt_handleMouseEvent(handle, at, handle->mapToGlobal(at), held, Qt::LeftButton, type, Qt::NoModifier,
                        QTest::lastMouseTimestamp);
}

// Every act of the window counted, and none run, so that the page stays as
// it is: each button's click, each table's cell click, each call row's call.
class InertActs {
public:
    explicit InertActs(MainWindow &w) : window_(w), count_(std::make_shared<int>(0))
    {
        for (QAbstractButton *b : w.findChildren<QAbstractButton *>()) {
            b->disconnect();
            QObject::connect(b, &QAbstractButton::clicked, [c = count_] { ++*c; });
            buttons_.push_back(b);
        }
        for (QTableWidget *t : w.findChildren<QTableWidget *>()) {
            QObject::disconnect(t, &QTableWidget::cellClicked, nullptr, nullptr);
            QObject::connect(t, &QTableWidget::cellClicked, [c = count_] { ++*c; });
        }
        for (const char *call : {"homesub_table", "t_subsystem"})
            w.registry().touchMap().addCall(call, [c = count_](int, int) { ++*c; });
    }
    int take()
    {
        const int n = *count_;
        *count_ = 0;
        return n;
    }
    // The tap's clicks end and its window passes: what waits acts, and no
    // mark is left.
    bool settle()
    {
        animatedclicks::finish(buttons_);
        platform::advanceFixedNow(TapPairing::kPairWindowMs + 1);
        const bool clean = window_.tapPairing().marks() == 0;
        animatedclicks::finish(buttons_);
        return clean;
    }
    const std::vector<QAbstractButton *> &buttons() const { return buttons_; }

private:
    MainWindow &window_;
    std::shared_ptr<int> count_;
    std::vector<QAbstractButton *> buttons_;
};

// One finger at window pixel `at`: the report at the project's mapping of
// it, the pointer at it.
void fingerAt(MainWindow &w, InertActs &acts, QPoint at, Delivery d)
{
    const bool reportFirst = d == Delivery::Report || d == Delivery::ReportThenPointer
        || d == Delivery::ReportActedThenPointer;
    const bool pointer = d != Delivery::Report;
    if (reportFirst)
        reportAt(w, at);
    if (d == Delivery::ReportActedThenPointer)
        animatedclicks::finish(acts.buttons());
    // Each pointer event delivered as it comes, the window's repaints left
    // to the next event loop.
    if (pointer)
        pointerNow(&w, QEvent::MouseButtonPress, at);
    if (d == Delivery::PressReportRelease)
        reportAt(w, at);
    if (pointer)
        pointerNow(&w, QEvent::MouseButtonRelease, at);
    if (d == Delivery::PointerThenReport)
        reportAt(w, at);
}

// The control the first of `tables`' rows holding pixel `at` names; the
// control (a button or a list) the pointer lands on there.
QString reportNames(const std::vector<const TouchRows *> &tables, QPoint at)
{
    const QPoint raw = TouchDouble::rawAt(at);
    for (const TouchRows *rows : tables)
        for (const TouchRow &row : *rows)
            if (row.action != TouchAction::Absorb && row.rect.holds(raw.x(), raw.y()))
                return QString::fromLatin1(row.control);
    return {};
}
QString pointerNames(MainWindow &w, QPoint at)
{
    for (QWidget *on = w.childAt(at); on && on != &w; on = on->parentWidget())
        if (qobject_cast<QAbstractButton *>(on) || qobject_cast<QAbstractItemView *>(on))
            return on->objectName();
    return {};
}

// A part of the screen swept by one finger: every `step` pixels, and every
// pixel across the bands where the hit map and the drawn controls disagree.
struct SweepArea {
    QRect pixels;
    std::vector<const TouchRows *> tables;
};

// The points of `area` on the lines of its `part`-th of `parts` horizontal
// bands: the same points as the whole area's, a share of them.
std::vector<QPoint> sweepPoints(MainWindow &w, const SweepArea &area, int step, int part = 0, int parts = 1)
{
    std::vector<QPoint> points;
    const int top = area.pixels.top() + area.pixels.height() * part / parts;
    const int bottom = area.pixels.top() + area.pixels.height() * (part + 1) / parts - 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = area.pixels.left(); x <= area.pixels.right(); ++x) {
            const QPoint at(x, y);
            const bool onGrid = (x - area.pixels.left()) % step == 0 && (y - area.pixels.top()) % step == 0;
            // The bands run up and down: each pixel across them, every
            // other line along them.
            const bool onBandLine = (y - area.pixels.top()) % 2 == 0;
            if (onGrid || (onBandLine && reportNames(area.tables, at) != pointerNames(w, at)))
                points.push_back(at);
        }
    return points;
}

// The raw rectangle's pixels.
QRect pixelsOf(const TouchRect &r)
{
    const ScreenPoint topLeft = touchScreenPoint(r.x1, r.y1);
    const ScreenPoint bottomRight = touchScreenPoint(r.x2, r.y2);
    return QRect(QPoint(topLeft.x, topLeft.y), QPoint(bottomRight.x, bottomRight.y));
}

struct SweptPage {
    const char *what;
    std::function<SweepArea(OneTapRig &)> open;
};

const std::vector<SweptPage> &sweptPages()
{
    static const auto mainPageRows = [](OneTapRig &rig) {
        QRect pixels;
        for (const TouchRow &row : touchmap::shared())
            if (row.condition != TouchCondition::NoOverlay)
                pixels |= pixelsOf(row.rect);
        return SweepArea{pixels, {&touchmap::shared(), &rig.w->registry().touchMap().page(screen_id)}};
    };
    static const std::vector<SweptPage> pages = {
        {"the keyboard",
         [](OneTapRig &rig) {
             rig.openBrowser(ports(4));
             rig.openFilter("signalname_filter_5");
             return SweepArea{placeInWindow(rig.f.ui().keypad_groupbox), {&touchmap::keyboard()}};
         }},
        {"the password pad",
         [](OneTapRig &rig) {
             clickNamed(*rig.w, "maintenance");
             return SweepArea{placeInWindow(rig.f.ui().Gpassword), {&touchmap::passwordPad()}};
         }},
        {"the home page's buttons", [](OneTapRig &rig) { return mainPageRows(rig); }},
        {"the process page's buttons",
         [](OneTapRig &rig) {
             clickNamed(*rig.w, "process");
             return mainPageRows(rig);
         }},
    };
    return pages;
}

} // namespace

class TestOneTap : public QObject {
    Q_OBJECT

    static constexpr int kKeyboardBands = 8;

    // One finger on every point of the page's `part`-th of `parts` bands.
    void sweep(int page, int part = 0, int parts = 1);

private slots:
    void init()
    {
        if (!edition::kHasTouchController)
            QSKIP("the standard edition has no touch link");
    }
    void eachDeliveryActsOnce_data();
    void eachDeliveryActsOnce();
    void theCodeTappedOpensMaintenance_data();
    void theCodeTappedOpensMaintenance();
    void aWaitingReportTicksTheRowItTouched();
    void somethingElseAtTheControlsPlace_data();
    void somethingElseAtTheControlsPlace();
    void theWindowsNativeWindowMadeAgain();
    void oneFingerAnywhereActsOnce_data();
    void oneFingerAnywhereActsOnce();
    // The keyboard, the longest, in bands top to bottom: each an entry.
    void oneFingerOnTheKeyboardBand1ActsOnce() { sweep(0, 0, kKeyboardBands); }
    void oneFingerOnTheKeyboardBand2ActsOnce() { sweep(0, 1, kKeyboardBands); }
    void oneFingerOnTheKeyboardBand3ActsOnce() { sweep(0, 2, kKeyboardBands); }
    void oneFingerOnTheKeyboardBand4ActsOnce() { sweep(0, 3, kKeyboardBands); }
    void oneFingerOnTheKeyboardBand5ActsOnce() { sweep(0, 4, kKeyboardBands); }
    void oneFingerOnTheKeyboardBand6ActsOnce() { sweep(0, 5, kKeyboardBands); }
    void oneFingerOnTheKeyboardBand7ActsOnce() { sweep(0, 6, kKeyboardBands); }
    void oneFingerOnTheKeyboardBand8ActsOnce() { sweep(0, 7, kKeyboardBands); }
    void aSlowActKeepsItsOtherHalf_data();
    void aSlowActKeepsItsOtherHalf();
    void aHalfBesideItsKeyTakesNoLaterTap_data();
    void aHalfBesideItsKeyTakesNoLaterTap();
    void aPressWhereTheControlDoesNothing_data();
    void aPressWhereTheControlDoesNothing();
    void aWaitingTickActsBeforeTheNextReport();
    void twoTapsDuringTheReportsClick_data();
    void twoTapsDuringTheReportsClick();
    void aHeldFingerSlidOntoTheNeighbour_data();
    void aHeldFingerSlidOntoTheNeighbour();
    void aDimmedPageTakesNoTouch_data();
    void aDimmedPageTakesNoTouch();
    void aPressWhoseReleaseNeverCame();
    void twoFingersInterleaved_data();
    void twoFingersInterleaved();
    void aBusyTickKeepsTheOtherHalf_data();
    void aBusyTickKeepsTheOtherHalf();
};

void TestOneTap::eachDeliveryActsOnce_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("delivery");
    for (size_t k = 0; k < controlKinds().size(); ++k)
        for (const auto &d : kDeliveries)
            QTest::addRow("%s: %s", controlKinds()[k].what, d.what) << int(k) << int(d.delivery);
}

void TestOneTap::eachDeliveryActsOnce()
{
    QFETCH(int, kind);
    QFETCH(int, delivery);
    OneTapRig rig;
    QVERIFY(rig.w->touch() && rig.w->touch()->isOpen());
    const Target target = controlKinds()[size_t(kind)].open(rig);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(rig.settle());
    QCOMPARE(target.acts(), 0);
    deliver(rig, target, Delivery(delivery));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(target.acts(), 1);
}

void TestOneTap::theCodeTappedOpensMaintenance_data()
{
    QTest::addColumn<int>("delivery");
    for (const auto &d : kDeliveries)
        QTest::addRow("%s", d.what) << int(d.delivery);
}

// The first access code, tapped key by key, then OK: each key once.
void TestOneTap::theCodeTappedOpensMaintenance()
{
    QFETCH(int, delivery);
    OneTapRig rig;
    Ui_MainWindow &ui = rig.f.ui();
    clickNamed(*rig.w, "maintenance");
    QVERIFY(ui.Gpassword->isVisible());
    // The first access code as the unit comes with it.
    const QStringList keys = {"b_key5", "b_key0", "b_key6", "b_key2", "b_keyOK"};
    for (const QString &key : keys) {
        auto *button = rig.w->findChild<QAbstractButton *>(key);
        QVERIFY2(button, qPrintable(key));
        const Target t = buttonTarget(button, rowOf(touchmap::passwordPad(), qPrintable(key)));
        deliver(rig, t, Delivery(delivery));
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(t.acts() == 1, qPrintable(key));
    }
    QTRY_VERIFY(ui.Gmaint_ddudisp->isVisible());
    QCOMPARE(screen_id, int(screen_no::DduDisplay));
}

// A panel without pointer events: a report on a tick list waits for a
// pointer that never comes, and the next tap, within the wait, pages the
// list on. The row the finger touched is ticked, not the one the page
// brought to its place.
void TestOneTap::aWaitingReportTicksTheRowItTouched()
{
    OneTapRig rig;
    rig.openBrowser(ports(30));
    rig.openFilter("tele_filter");
    QTableWidget *table = rig.f.ui().t_MVBfiltertelegram;
    const TouchRows &page = rig.w->registry().touchMap().page(screen_no::TelegramFilter);
    const TouchRect column = rowOf(page, "t_MVBfiltertelegram");
    const TouchRect track = scrollRowOf(page);
    QVERIFY(rig.settle());
    const QPoint cell = windowpointer::inWindow(table->viewport(), table->visualItemRect(table->item(1, 0)).center());
    QVERIFY(rig.report(QPoint(column.centreX(), TouchDouble::rawAt(cell).y())));
    QVERIFY(rig.report(QPoint(track.centreX(), track.y2 + 20)));
    QVERIFY(table->verticalScrollBar()->value() > 0);
    QVERIFY(rig.settle());
    QList<int> ticked;
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->checkState() == Qt::Checked)
            ticked << row;
    QCOMPARE(ticked, QList<int>{1});
}

void TestOneTap::somethingElseAtTheControlsPlace_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<int>("delivery");
    QTest::addColumn<int>("acts");
    const char *const places[] = {"a label over the control", "the control's part its frame clips",
                                  "a button over the control"};
    for (int place = 0; place < 3; ++place) {
        for (const auto &d : kDeliveries) {
            if (d.delivery == Delivery::ReportActedThenPointer)
                continue; // the report's act here changes nothing
            // A press on the label or the frame's holder does nothing: the
            // report alone acts. One on the button over it is the act.
            const int acts = d.delivery == Delivery::Pointer && place < 2 ? 0 : 1;
            QTest::addRow("%s: %s", places[place], d.what) << place << int(d.delivery) << acts;
        }
    }
}

// A tap that lands on something else at the control's place: a control
// there is the tap's act and takes its report; a label, or the window where
// the control's holder clips it, does nothing, and leaves the report to act.
void TestOneTap::somethingElseAtTheControlsPlace()
{
    QFETCH(int, place);
    QFETCH(int, delivery);
    QFETCH(int, acts);
    platform::setFixedSteadyMs(1000000);
    const auto clockBack = qScopeGuard([] { platform::clearFixedNow(); });
    CoveredControlRig rig;
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    int reportActs = 0;
    QSignalSpy controlClicks(rig.control, &QAbstractButton::clicked);
    QSignalSpy overClicks(rig.overButton, &QAbstractButton::clicked);
    const QPoint at[] = {windowpointer::inWindow(rig.label, rig.label->rect().center()),
                         windowpointer::inWindow(rig.control, QPoint(150, 60)),
                         windowpointer::inWindow(rig.overButton, rig.overButton->rect().center())};
    const QPoint pointerAt = at[place];
    QVERIFY(placeInWindow(rig.control).contains(pointerAt));
    auto report = [&] {
        rig.pairing->reported(rig.control, TapPairing::Timing::AtOnce, [&] { ++reportActs; });
    };
    auto pointer = [&](QEvent::Type type) {
        windowpointer::event(&rig.window, type, pointerAt, 2 * windowpointer::doubleClickMs());
    };
    const Delivery d = Delivery(delivery);
    if (d == Delivery::Report || d == Delivery::ReportThenPointer)
        report();
    if (d != Delivery::Report)
        pointer(QEvent::MouseButtonPress);
    if (d == Delivery::PressReportRelease)
        report();
    if (d != Delivery::Report)
        pointer(QEvent::MouseButtonRelease);
    if (d == Delivery::PointerThenReport)
        report();
    platform::advanceFixedNow(TapPairing::kPairWindowMs + 1);
    QCOMPARE(rig.pairing->marks(), 0);
    QCOMPARE(controlClicks.count(), 0);
    QCOMPARE(reportActs + int(overClicks.count()), acts);
}

// The pairing watches the window's native window, made as the window is
// first shown and made again when its flags change: a report's pointer
// half is paired in each.
void TestOneTap::theWindowsNativeWindowMadeAgain()
{
    platform::setFixedSteadyMs(1000000);
    const auto clockBack = qScopeGuard([] { platform::clearFixedNow(); });
    QWidget window;
    window.resize(200, 100);
    auto *button = new QPushButton(&window);
    button->setGeometry(20, 20, 100, 40);
    auto *pairing = new TapPairing(&window);
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    int reportActs = 0;
    auto reportThenPointer = [&] {
        pairing->reported(button, TapPairing::Timing::AtOnce, [&] { ++reportActs; });
        windowpointer::tap(&window, windowpointer::inWindow(button, button->rect().center()));
        platform::advanceFixedNow(TapPairing::kPairWindowMs + 1);
    };
    for (int shown = 1; shown <= 2; ++shown) {
        if (shown == 2) {
            // Qt takes the native window down and makes another.
            window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        reportThenPointer();
        QCOMPARE(reportActs, shown);
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(pairing->marks(), 0);
    }
}

void TestOneTap::oneFingerAnywhereActsOnce_data()
{
    QTest::addColumn<int>("page");
    // The keyboard, the longest, has entries of its own.
    for (size_t p = 1; p < sweptPages().size(); ++p)
        QTest::addRow("%s", sweptPages()[p].what) << int(p);
}

// One finger on any pixel: the report at the project's own mapping of it,
// the pointer at it. Where the two name different controls (the keyboard's
// keys are drawn right of their rows, a calibrated pointer lies beside the
// report's key), the tap still acts once in every delivery; where neither
// names a control, not at all.
void TestOneTap::oneFingerAnywhereActsOnce()
{
    QFETCH(int, page);
    sweep(page);
}

void TestOneTap::sweep(int page, int part, int parts)
{
    OneTapRig rig;
    const SweepArea area = sweptPages()[size_t(page)].open(rig);
    QVERIFY(!area.pixels.isEmpty());
    InertActs acts(*rig.w);
    QVERIFY(acts.settle());
    acts.take();
    const std::vector<QPoint> points = sweepPoints(*rig.w, area, 8, part, parts);
    QStringList faults;
    int faultCount = 0;
    for (const QPoint &at : points) {
        int count[std::size(kDeliveries)] = {};
        for (size_t d = 0; d < std::size(kDeliveries); ++d) {
            fingerAt(*rig.w, acts, at, kDeliveries[d].delivery);
            QVERIFY(acts.settle());
            count[d] = acts.take();
        }
        QCoreApplication::processEvents();
        // The report alone and the pointer alone each act at most once;
        // together, once if either acts.
        const int expected = count[0] + count[1] > 0 ? 1 : 0;
        for (size_t d = 0; d < std::size(kDeliveries); ++d) {
            const bool alone = kDeliveries[d].delivery == Delivery::Report || kDeliveries[d].delivery == Delivery::Pointer;
            if (alone ? count[d] <= 1 : count[d] == expected)
                continue;
            if (++faultCount <= 10)
                faults << QStringLiteral("(%1,%2) %3: %4 acts").arg(at.x()).arg(at.y()).arg(kDeliveries[d].what).arg(count[d]);
        }
    }
    QVERIFY2(faultCount == 0, qPrintable(QStringLiteral("%1 faults of %2 points, first: %3")
                                             .arg(faultCount).arg(points.size()).arg(faults.join(QStringLiteral("; ")))));
}

void TestOneTap::aSlowActKeepsItsOtherHalf_data()
{
    QTest::addColumn<int>("actMs");
    QTest::addColumn<int>("delivery");
    for (int ms : {800, 3000})
        for (Delivery d : {Delivery::ReportActedThenPointer, Delivery::PointerThenReport})
            QTest::addRow("%d ms, %s", ms, kDeliveries[int(d)].what) << ms << int(d);
}

// A key whose click takes long: the other half of its tap, read only once
// the act has returned, is still that tap's.
void TestOneTap::aSlowActKeepsItsOtherHalf()
{
    QFETCH(int, actMs);
    QFETCH(int, delivery);
    OneTapRig rig;
    clickNamed(*rig.w, "maintenance");
    QAbstractButton *key = rig.f.ui().b_key5;
    QObject::connect(key, &QAbstractButton::clicked, key, [actMs] { platform::advanceFixedNow(actMs); });
    QVERIFY(rig.settle());
    QSignalSpy clicks(key, &QAbstractButton::clicked);
    const TouchRect row = rowOf(touchmap::passwordPad(), "b_key5");
    const QPoint raw(row.centreX(), row.centreY());
    const QPoint at = windowpointer::inWindow(key, key->rect().center());
    if (Delivery(delivery) == Delivery::ReportActedThenPointer) {
        dispatch(*rig.w, raw);
        QTRY_COMPARE(clicks.count(), 1);
        windowpointer::tap(rig.w, at);
    } else {
        windowpointer::tap(rig.w, at);
        QCOMPARE(clicks.count(), 1);
        dispatch(*rig.w, raw);
    }
    QVERIFY(rig.settle());
    QCOMPARE(clicks.count(), 1);
}

void TestOneTap::aHalfBesideItsKeyTakesNoLaterTap_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    for (Delivery first : {Delivery::Report, Delivery::ReportThenPointer, Delivery::PointerThenReport,
                           Delivery::PressReportRelease})
        for (const auto &second : kDeliveries) {
            // A report alone (a panel without pointer events), then a tap
            // whose press comes first: by order the press is the report's
            // other half, and a pointer alone or a report that comes while
            // the press is down goes with it (the design notes' limit).
            if (first == Delivery::Report
                && (second.delivery == Delivery::Pointer || second.delivery == Delivery::PressReportRelease))
                continue;
            QTest::addRow("%s beside, then %s on it", kDeliveries[int(first)].what, second.what)
                << int(first) << int(second.delivery);
        }
}

// The first tap's report names a key while its pointer lands in the gap
// beside the drawn key; the second tap lands on the key. Two taps, two acts:
// the first tap's halves take nothing of the second.
void TestOneTap::aHalfBesideItsKeyTakesNoLaterTap()
{
    QFETCH(int, first);
    QFETCH(int, second);
    OneTapRig rig;
    rig.openBrowser(ports(4));
    rig.openFilter("signalname_filter_5");
    InertActs acts(*rig.w);
    QVERIFY(acts.settle());
    acts.take();
    // A pixel between two drawn keys within a key's row.
    QPoint gap;
    QAbstractButton *key = nullptr;
    const QRect keyboard = placeInWindow(rig.f.ui().keypad_groupbox);
    for (const TouchRow &row : touchmap::keyboard()) {
        const QRect pixels = pixelsOf(row.rect);
        for (int x = pixels.left() + 1; x < pixels.right() && !key; ++x) {
            const QPoint at(x, pixels.center().y());
            if (keyboard.contains(at) && pointerNames(*rig.w, at).isEmpty()
                && reportNames({&touchmap::keyboard()}, at) == QLatin1String(row.control)) {
                gap = at;
                key = rig.w->findChild<QAbstractButton *>(QLatin1String(row.control));
            }
        }
        if (key)
            break;
    }
    QVERIFY2(key, "no gap between the keyboard's keys lies within a key's row");
    QSignalSpy keyClicks(key, &QAbstractButton::clicked);
    fingerAt(*rig.w, acts, gap, Delivery(first));
    // The second tap within the window of the first.
    const TouchRect row = rowOf(touchmap::keyboard(), qPrintable(key->objectName()));
    const QPoint onKey = windowpointer::inWindow(key, key->rect().center());
    const QPoint raw(row.centreX(), row.centreY());
    const Delivery d = Delivery(second);
    if (d == Delivery::Report || d == Delivery::ReportThenPointer || d == Delivery::ReportActedThenPointer)
        dispatch(*rig.w, raw);
    if (d == Delivery::ReportActedThenPointer)
        animatedclicks::finish(acts.buttons());
    if (d != Delivery::Report)
        windowpointer::event(rig.w, QEvent::MouseButtonPress, onKey, 2 * windowpointer::doubleClickMs());
    if (d == Delivery::PressReportRelease)
        dispatch(*rig.w, raw);
    if (d != Delivery::Report)
        windowpointer::event(rig.w, QEvent::MouseButtonRelease, onKey, 30);
    if (d == Delivery::PointerThenReport)
        dispatch(*rig.w, raw);
    QVERIFY(acts.settle());
    QCOMPARE(int(keyClicks.count()), 2);
    QCOMPARE(acts.take(), 2);
}

void TestOneTap::aPressWhereTheControlDoesNothing_data()
{
    QTest::addColumn<bool>("handle");
    QTest::addColumn<int>("delivery");
    for (bool handle : {false, true})
        for (const auto &d : kDeliveries)
            QTest::addRow("%s: %s", handle ? "a scroll bar's handle" : "a check box's margin", d.what)
                << handle << int(d.delivery);
}

// A press on a check box beside its box and text, or on a scroll bar's
// handle, does nothing: the report of the same finger acts, in every order.
void TestOneTap::aPressWhereTheControlDoesNothing()
{
    QFETCH(bool, handle);
    QFETCH(int, delivery);
    OneTapRig rig;
    Target target;
    if (!handle) {
        rig.openBrowser(ports(4));
        rig.openFilter("proc_filter");
        QCheckBox *box = rig.f.ui().fcheck1;
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        option.icon = box->icon();
        option.iconSize = box->iconSize();
        const QRect hits = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
        const QPoint margin(box->width() - 2, box->height() / 2);
        QVERIFY2(!hits.contains(margin), "the check box takes a press at its right end");
        const QPoint at = windowpointer::inWindow(box, margin);
        QCOMPARE(rig.w->childAt(at), box);
        target = buttonTarget(box, rowOf(rig.w->registry().touchMap().page(screen_no::ProcessorFilter), "fcheck1"));
        target.pointer = at;
    } else {
        rig.openBrowser(ports(30));
        rig.openFilter("tele_filter");
        QScrollBar *bar = rig.f.ui().t_MVBfiltertelegram->verticalScrollBar();
        static NoAutoRepeat noRepeat;
        bar->installEventFilter(&noRepeat);
        auto moves = std::make_shared<QSignalSpy>(bar, &QScrollBar::valueChanged);
        const QRect slider = scrollBarPart(bar, QStyle::SC_ScrollBarSlider);
        const QPoint at = windowpointer::inWindow(bar, slider.center());
        QCOMPARE(rig.w->childAt(at), bar);
        const TouchRect row = scrollRowOf(rig.w->registry().touchMap().page(screen_no::TelegramFilter));
        target = Target{at, QPoint(row.centreX(), row.y2 + 20), [moves] { return int(moves->count()); }};
    }
    QVERIFY(rig.settle());
    QCOMPARE(target.acts(), 0);
    deliver(rig, target, Delivery(delivery));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(target.acts(), Delivery(delivery) == Delivery::Pointer ? 0 : 1);
}

// A panel without pointer events: a tick in the telegram filter, then OK at
// once. The tick waiting for its pointer acts before OK applies the filter.
void TestOneTap::aWaitingTickActsBeforeTheNextReport()
{
    OneTapRig rig;
    rig.openBrowser(ports(4));
    rig.openFilter("tele_filter");
    QTableWidget *table = rig.f.ui().t_MVBfiltertelegram;
    const TouchRows &page = rig.w->registry().touchMap().page(screen_no::TelegramFilter);
    const TouchRect column = rowOf(page, "t_MVBfiltertelegram");
    const TouchRect ok = rowOf(page, "ok_btn");
    QVERIFY(rig.settle());
    QTableWidgetItem *tick = table->item(1, 0);
    const Qt::CheckState before = tick->checkState();
    const QPoint cell = windowpointer::inWindow(table->viewport(), table->visualItemRect(tick).center());
    dispatch(*rig.w, QPoint(column.centreX(), TouchDouble::rawAt(cell).y()));
    dispatch(*rig.w, QPoint(ok.centreX(), ok.centreY()));
    QVERIFY(rig.settle());
    QVERIFY(!table->isVisible());
    QVERIFY(tick->checkState() != before);
}

void TestOneTap::twoTapsDuringTheReportsClick_data()
{
    QTest::addColumn<QString>("steps");
    // r: a report on the key; p: the pointer's press and release on it;
    // d: the press, then the report, then the release.
    QTest::newRow("report, pointer; then pointer, report") << "rp" "pr";
    QTest::newRow("report, pointer; then report, pointer") << "rp" "rp";
    QTest::newRow("report, pointer; then press, report, release") << "rp" "d";
    QTest::newRow("two reports") << "r" "r";
    QTest::newRow("report; then pointer, report") << "r" "pr";
}

// A report's click holds its key down 100 ms before it acts; a second tap
// on the key meanwhile acts too: two taps, two acts. No event loop runs
// between the steps, so the first click is still down at the second tap.
void TestOneTap::twoTapsDuringTheReportsClick()
{
    QFETCH(QString, steps);
    OneTapRig rig;
    clickNamed(*rig.w, "maintenance");
    QAbstractButton *key = rig.f.ui().b_key5;
    QVERIFY(rig.settle());
    QSignalSpy clicks(key, &QAbstractButton::clicked);
    const TouchRect row = rowOf(touchmap::passwordPad(), "b_key5");
    const QPoint raw(row.centreX(), row.centreY());
    const QPoint at = windowpointer::inWindow(key, key->rect().center());
    for (const QChar step : steps) {
        if (step == QLatin1Char('r')) {
            dispatch(*rig.w, raw);
        } else if (step == QLatin1Char('p')) {
            pointerNow(rig.w, QEvent::MouseButtonPress, at);
            pointerNow(rig.w, QEvent::MouseButtonRelease, at);
        } else {
            pointerNow(rig.w, QEvent::MouseButtonPress, at);
            dispatch(*rig.w, raw);
            pointerNow(rig.w, QEvent::MouseButtonRelease, at);
        }
    }
    QVERIFY(rig.settle());
    QCOMPARE(clicks.count(), 2);
}

void TestOneTap::aHeldFingerSlidOntoTheNeighbour_data()
{
    QTest::addColumn<bool>("reportFirst");
    QTest::newRow("the press first") << false;
    QTest::newRow("the report first") << true;
}

// The pointer held on one key while the panel repeats its report every
// 100 ms on the next: one finger, one act (the pointer's, or the report
// that came first).
void TestOneTap::aHeldFingerSlidOntoTheNeighbour()
{
    QFETCH(bool, reportFirst);
    OneTapRig rig;
    clickNamed(*rig.w, "maintenance");
    QAbstractButton *held = rig.f.ui().b_key5;
    QAbstractButton *next = rig.f.ui().b_key6;
    QVERIFY(rig.settle());
    const std::function<int()> acts = clicksOf(held, next);
    const TouchRect heldRow = rowOf(touchmap::passwordPad(), "b_key5");
    const TouchRect nextRow = rowOf(touchmap::passwordPad(), "b_key6");
    const QPoint at = windowpointer::inWindow(held, held->rect().center());
    if (reportFirst)
        dispatch(*rig.w, QPoint(heldRow.centreX(), heldRow.centreY()));
    windowpointer::event(rig.w, QEvent::MouseButtonPress, at, 2 * windowpointer::doubleClickMs());
    for (int repeat = 0; repeat < 10; ++repeat) {
        platform::advanceFixedNow(100);
        dispatch(*rig.w, QPoint(nextRow.centreX(), nextRow.centreY()));
        QCoreApplication::processEvents();
    }
    windowpointer::event(rig.w, QEvent::MouseButtonRelease, at, 1000);
    // Its last repeat, read just after the lift.
    dispatch(*rig.w, QPoint(nextRow.centreX(), nextRow.centreY()));
    QVERIFY(rig.settle());
    QCOMPARE(acts(), 1);
}

void TestOneTap::aDimmedPageTakesNoTouch_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("delivery");
    for (const char *entry : {"loco_edit", "b1m1_edit", "b2m3_edit"})
        for (Delivery d : {Delivery::Report, Delivery::Pointer, Delivery::ReportThenPointer, Delivery::PointerThenReport})
            QTest::addRow("%s: %s", entry, kDeliveries[int(d)].what) << QString::fromLatin1(entry) << int(d);
}

// With an entry pop-up of the condition page open, the page beneath is
// dimmed: a finger on its buttons, its list or a locomotive does nothing,
// by the report as by the pointer, and the entry stays open.
void TestOneTap::aDimmedPageTakesNoTouch()
{
    QFETCH(QString, entry);
    QFETCH(int, delivery);
    OneTapRig rig;
    Ui_MainWindow &ui = rig.f.ui();
    DDU_Maintenance_Password_lock = false;
    clickNamed(*rig.w, "process");
    clickNamed(*rig.w, "condition");
    clickNamed(*rig.w, qPrintable(entry));
    QVERIFY(ui.Gcondition_edit->isVisible());
    QVERIFY(rig.w->pageCovered());
    const int page = screen_id;
    InertActs acts(*rig.w);
    QVERIFY(acts.settle());
    acts.take();
    QStringList acted;
    for (const TouchRow &row : touchmap::shared()) {
        if (row.condition == TouchCondition::NoOverlay)
            continue;
        const QPoint at = pixelsOf(row.rect).center();
        if (ui.Gcondition_edit->geometry().contains(ui.Gcondition_edit->parentWidget()->mapFrom(rig.w, at)))
            continue; // the pop-up itself
        fingerAt(*rig.w, acts, at, Delivery(delivery));
        QVERIFY(acts.settle());
        if (acts.take() != 0)
            acted << QString::fromLatin1(row.control);
    }
    QVERIFY2(acted.isEmpty(), qPrintable(acted.join(QLatin1Char(' '))));
    QVERIFY(ui.Gcondition_edit->isVisible());
    QCOMPARE(screen_id, page);
}

// A press whose release never reaches the window (the pointer's device
// lost it): a held finger repeats its report, so a report long after the
// press with none between is a new finger's, and acts; so does each after.
void TestOneTap::aPressWhoseReleaseNeverCame()
{
    platform::setFixedSteadyMs(1000000);
    const auto clockBack = qScopeGuard([] { platform::clearFixedNow(); });
    QWidget window;
    window.resize(200, 100);
    auto *button = new QPushButton(&window);
    button->setGeometry(20, 20, 100, 40);
    auto *pairing = new TapPairing(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int reportActs = 0;
    auto report = [&] { pairing->reported(button, TapPairing::Timing::AtOnce, [&] { ++reportActs; }); };
    windowpointer::event(&window, QEvent::MouseButtonPress, windowpointer::inWindow(button, QPoint(5, 5)),
                         2 * windowpointer::doubleClickMs());
    // The held finger's own report: the pointer's tap.
    report();
    QCOMPARE(reportActs, 0);
    for (int later = 1; later <= 3; ++later) {
        platform::advanceFixedNow(TapPairing::kPairWindowMs + 1);
        report();
        QCOMPARE(reportActs, later);
    }
}

void TestOneTap::twoFingersInterleaved_data()
{
    QTest::addColumn<bool>("secondReportWhileDown");
    QTest::newRow("the second report after its release") << false;
    QTest::newRow("the second report while its press is down") << true;
}

// Two fingers: the first's pointer lands on a label beside the control its
// report names, the second presses another control before the first's
// report is read. By order the report is the first finger's: each control
// acts once.
void TestOneTap::twoFingersInterleaved()
{
    QFETCH(bool, secondReportWhileDown);
    platform::setFixedSteadyMs(1000000);
    const auto clockBack = qScopeGuard([] { platform::clearFixedNow(); });
    CoveredControlRig rig;
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    int firstActs = 0;
    QSignalSpy secondClicks(rig.overButton, &QAbstractButton::clicked);
    const QPoint onLabel = windowpointer::inWindow(rig.label, rig.label->rect().center());
    const QPoint onSecond = windowpointer::inWindow(rig.overButton, rig.overButton->rect().center());
    auto pointer = [&](QEvent::Type type, QPoint at) {
        windowpointer::event(&rig.window, type, at, 2 * windowpointer::doubleClickMs());
    };
    auto secondReport = [&] {
        rig.pairing->reported(rig.overButton, TapPairing::Timing::AtOnce, [&] { rig.overButton->click(); });
    };
    pointer(QEvent::MouseButtonPress, onLabel);
    pointer(QEvent::MouseButtonRelease, onLabel);
    pointer(QEvent::MouseButtonPress, onSecond);
    rig.pairing->reported(rig.control, TapPairing::Timing::AtOnce, [&] { ++firstActs; });
    if (secondReportWhileDown)
        secondReport();
    pointer(QEvent::MouseButtonRelease, onSecond);
    if (!secondReportWhileDown)
        secondReport();
    platform::advanceFixedNow(TapPairing::kPairWindowMs + 1);
    QCOMPARE(rig.pairing->marks(), 0);
    QCOMPARE(firstActs, 1);
    QCOMPARE(secondClicks.count(), 1);
}

void TestOneTap::aBusyTickKeepsTheOtherHalf_data()
{
    QTest::addColumn<int>("delivery");
    for (Delivery d : {Delivery::ReportActedThenPointer, Delivery::PointerThenReport})
        QTest::addRow("%s", kDeliveries[int(d)].what) << int(d);
}

// The refresh tick after a tap's act takes 3 s (a page's first build on a
// slow board): the other half, taken only once the tick returned, is still
// that tap's.
void TestOneTap::aBusyTickKeepsTheOtherHalf()
{
    QFETCH(int, delivery);
    OneTapRig rig;
    clickNamed(*rig.w, "maintenance");
    QAbstractButton *key = rig.f.ui().b_key5;
    QVERIFY(rig.settle());
    bool busyTick = false;
    rig.w->registry().setVcuRequestServer([&busyTick] {
        if (busyTick)
            platform::advanceFixedNow(3000);
        busyTick = false;
    });
    QSignalSpy clicks(key, &QAbstractButton::clicked);
    const TouchRect row = rowOf(touchmap::passwordPad(), "b_key5");
    const QPoint raw(row.centreX(), row.centreY());
    const QPoint at = windowpointer::inWindow(key, key->rect().center());
    if (Delivery(delivery) == Delivery::ReportActedThenPointer) {
        dispatch(*rig.w, raw);
        QTRY_COMPARE(clicks.count(), 1);
    } else {
        windowpointer::tap(rig.w, at);
        QCOMPARE(clicks.count(), 1);
    }
    busyTick = true;
    QTRY_VERIFY(!busyTick);
    if (Delivery(delivery) == Delivery::ReportActedThenPointer)
        windowpointer::tap(rig.w, at);
    else
        dispatch(*rig.w, raw);
    QVERIFY(rig.settle());
    QCOMPARE(clicks.count(), 1);
}

QTEST_MAIN(TestOneTap)
#include "test_one_tap.moc"
