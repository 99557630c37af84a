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

    // The pairing's window passes: a report still waiting acts, every mark
    // goes, and the animated clicks end.
    bool settle()
    {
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
             QStyleOptionSlider option;
             option.initFrom(bar);
             option.orientation = bar->orientation();
             option.minimum = bar->minimum();
             option.maximum = bar->maximum();
             option.sliderPosition = option.sliderValue = bar->value();
             option.singleStep = bar->singleStep();
             option.pageStep = bar->pageStep();
             option.subControls = QStyle::SC_All;
             const QRect below = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                              QStyle::SC_ScrollBarAddPage, bar);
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

} // namespace

class TestOneTap : public QObject {
    Q_OBJECT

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

QTEST_MAIN(TestOneTap)
#include "test_one_tap.moc"
