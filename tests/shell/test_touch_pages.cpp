// Every page of the touch hit map on the real window, opened as the driver
// or maintainer opens it: the page has rows; a touch at the centre of each
// row whose control is on show presses that control (or runs its call with
// the row's arguments); and every button on show in the page's boxes
// answers some row, so a page whose rows were never added fails here. Then
// the groups that are tested only while a box is on show (the keyboard, the
// condition data entry pop-up), and the scroll tracks of every list.

#include "popup_fixture.h"
#include "touch_rig.h"

#include "input/touch_hit_map.h"
#include "recorder/recorder_state.h"
#include "screens/diagnosis/diagnosis_details_page.h"
#include "screens/diagnosis/diagnosis_screen.h"
#include "screens/diagnosis/fault_history.h"
#include "screens/maintenance/ddu_service_pages.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/process/process_screen.h"
#include "screens/screen_list.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"
#include "support/dds_record_maker.h"

#include <QScrollBar>
#include <QSet>
#include <QTableWidget>

#include <functional>
#include <vector>
#include <utility>

namespace {

QWidget *named(MainWindow &w, const char *name) { return w.findChild<QWidget *>(QLatin1String(name)); }

bool usable(const QWidget *widget) { return widget && widget->isVisible() && widget->isEnabled(); }

bool anyButtonDown(MainWindow &w)
{
    for (const QAbstractButton *button : w.findChildren<QAbstractButton *>())
        if (button->isDown())
            return true;
    return false;
}

bool gateOpen(MainWindow &w, const TouchGate &gate)
{
    if (!gate.box || !*gate.box)
        return true;
    const QWidget *box = named(w, gate.box);
    return (box && box->isVisible()) == gate.shown;
}

// A diagnosis store of `records` records, so that the list shows rows and
// its buttons stand free of the "No DDS Found" overlay.
void writeDiagnosisStore(PopupFixture &f, int records)
{
    DDS_File_No = 1;
    f.writeFault("DDS_fault1", testsupport::ddsRecords(0, records));
    f.writeFault("DDS_fault2", {});
}

struct PageCase {
    int screen;
    const char *name;
    std::function<void(PopupFixture &, MainWindow &)> open;
    // The boxes whose buttons on show must each answer a row.
    std::function<QList<QWidget *>(Ui_MainWindow &)> boxes;
};

} // namespace

class TestTouchPages : public QObject {
    Q_OBJECT

private:
    // Touches every row of page `screen` whose gate is open and whose
    // control is usable; checks that exactly that control acts, and that
    // every usable button in `boxes` was reached. Returns the rows that
    // acted.
    int touchEveryRow(MainWindow &w, PressRecorder &rec, int screen, const QList<QWidget *> &boxes,
                      const char *page)
    {
        TouchHitMap &map = w.registry().touchMap();
        const TouchRows &rows = map.page(screen);
        if (rows.empty()) {
            qWarning("page %d (%s) has no touch rows", screen, page);
            return 0;
        }
        QStringList reached;
        int acted = 0;
        const TouchContext context{screen_id, w.pageCovered(), named(w, "Gdiag_blur")->isVisible()};
        for (const TouchRow &row : rows) {
            if (!gateOpen(w, row.gate) || !touchConditionHolds(row.condition, context)
                || !usable(named(w, row.control)))
                continue;
            const QString control = QLatin1String(row.control);
            if (row.action == TouchAction::Press || row.action == TouchAction::Toggle) {
                rec.take();
                const bool hit = w.Touch_Screen_Connect(row.rect.centreX(), row.rect.centreY());
                const QStringList pressed = rec.take();
                if (!hit || pressed != QStringList{control}) {
                    qWarning("page %s: a touch on %s pressed [%s]", page, row.control, qPrintable(pressed.join(',')));
                    return -1;
                }
                reached << control;
                ++acted;
            } else if (row.action == TouchAction::Call) {
                // The handler is replaced by one that records its call, so
                // the page stays as it is.
                map.addCall(row.handler, [this, handler = QLatin1String(row.handler)](int a, int b) {
                    called_ = QStringLiteral("%1(%2,%3)").arg(handler).arg(a).arg(b);
                });
                called_.clear();
                w.Touch_Screen_Connect(row.rect.centreX(), row.rect.centreY());
                const QString expected = QStringLiteral("%1(%2,%3)").arg(QLatin1String(row.handler)).arg(row.arg1).arg(row.arg2);
                if (called_ != expected) {
                    qWarning("page %s: a touch on %s called [%s]", page, qPrintable(expected), qPrintable(called_));
                    return -1;
                }
                ++acted;
            }
        }
        for (QWidget *box : boxes) {
            for (QAbstractButton *button : box->findChildren<QAbstractButton *>()) {
                if (usable(button) && !reached.contains(button->objectName())) {
                    qWarning("page %s: %s is on show but answers no touch", page, qPrintable(button->objectName()));
                    return -1;
                }
            }
        }
        return acted;
    }

    QString called_; // the last call a replaced handler recorded

private slots:
    void everyPageAnswersTouches();
    void conditionEntryPopup();
    void keyboardOnlyWhileShown();
    void scrollTracks();
};

void TestTouchPages::everyPageAnswersTouches()
{
    PopupFixture f;
    writeDiagnosisStore(f, 20);
    MainWindow &w = f.open();
    PressRecorder rec(w);
    access_codes::unlockMaintenance(access_codes::Code::Second);
    QVERIFY(faulthistory::append({"1", "SS01", "05/03/2024 13:00:00", "F0101P2", "message"}));

    auto menuEntry = [](const char *entry) {
        return [entry](PopupFixture &, MainWindow &w) {
            clickNamed(w, "process");
            clickNamed(w, entry);
        };
    };
    auto maintenancePage = [](const char *entry) {
        return [entry](PopupFixture &, MainWindow &w) {
            w.navigation().we_are_in_home = 0;
            w.maintenance();
            clickNamed(w, entry);
        };
    };
    const PageCase pages[] = {
        {2, "node", menuEntry("node"), [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gproinfo_menu, ui.Gnode}; }},
        {3, "energy", menuEntry("energy"), [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gproinfo_menu, ui.Genergy}; }},
        {4, "simulation", menuEntry("simulation"),
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gproinfo_menu, ui.Gsimulation}; }},
        {5, "motor temperatures", menuEntry("motortemp"),
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gproinfo_menu, ui.Gmotor}; }},
        {6, "software versions", menuEntry("software"),
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gproinfo_menu, ui.Gsoftware}; }},
        {7, "inching", menuEntry("inching"),
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gproinfo_menu, ui.Ginching}; }},
        {8, "date and time", menuEntry("setdatetime"),
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gproinfo_menu, ui.Gdatetime}; }},
        {9, "condition data", menuEntry("condition"),
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gproinfo_menu, ui.Gcondition}; }},
        {10, "motor converters", menuEntry("motorconv"),
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gproinfo_menu, ui.Gmotorconv}; }},
        {11, "diagnosis list",
         [](PopupFixture &, MainWindow &w) {
             clickNamed(w, "diagnosis");
             QTRY_VERIFY(!blurr_screen_present); // the list's first load ends
         },
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gdiagnostics}; }},
        {12, "diagnosis database",
         [](PopupFixture &, MainWindow &w) {
             clickNamed(w, "diagnosis");
             clickNamed(w, "diag_db");
         },
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gdiag_db}; }},
        {13, "diagnosis details",
         [](PopupFixture &, MainWindow &w) { w.screens().diagnosis().details().open(); },
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gdiag_details}; }},
        {15, "DDU logging", maintenancePage("ddulogging"),
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gmaint_menu, ui.Gmaint_ddulogin}; }},
        {16, "DDU configure",
         [](PopupFixture &, MainWindow &w) {
             w.navigation().we_are_in_home = 0;
             w.maintenance();
             clickNamed(w, "ddulogging");
             // What the right code at DDU CONFIGURE opens.
             w.screens().maintenance().dduServices().openConfigure();
         },
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gmaint_menu, ui.GConfigure}; }},
        {19, "cab page", [](PopupFixture &, MainWindow &w) { clickNamed(w, "Select_Cab"); },
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.GSelect_Cab}; }},
        {20, "DDU settings",
         [](PopupFixture &, MainWindow &w) {
             clickNamed(w, "Close_cabselect");
             w.screens().maintenance().dduServices().openSettings();
         },
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gmaint_menu, ui.G_ddusettings}; }},
        {21, "DDU display", maintenancePage("ddudisplay"),
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gmaint_menu, ui.Gmaint_ddudisp}; }},
        {22, "event records", maintenancePage("exporteventrecord"),
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gmaint_menu, ui.GExporteventrecord}; }},
        {23, "telegrams", maintenancePage("mvbtelegram"),
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gmaint_menu, ui.GMVBTelegram}; }},
        {24, "freshness", maintenancePage("mvbfreshness"),
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gmaint_menu, ui.GMVBFreshness}; }},
        {35, "RIOM 1A inputs and outputs",
         [](PopupFixture &, MainWindow &w) {
             w.navigation().we_are_in_home = 0;
             w.maintenance();
             clickNamed(w, "vcu");
         },
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.riom1aio->parentWidget()}; }},
        {43, "subsystem grid",
         [](PopupFixture &, MainWindow &w) {
             clickNamed(w, "home");
             clickNamed(w, "l1");
         },
         [](Ui_MainWindow &) { return QList<QWidget *>{}; }},
        {44, "subsystem fault list",
         [](PopupFixture &, MainWindow &w) {
             clickNamed(w, "home");
             clickNamed(w, "l1");
             w.screens().diagnosis().subsystems().openFaultList(3, 4);
         },
         [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.Gsub_system}; }},
    };
    std::vector<PageCase> all;
    for (const PageCase &page : pages) {
        all.push_back(page);
        if (page.screen != screen_no::Riom1AIo)
            continue;
        // The other seven RIOM pages, through their own menu entries.
        for (const char *entry :
             {"riom1ainfo", "riom1bio", "riom1binfo", "riom2aio", "riom2ainfo", "riom2bio", "riom2binfo"}) {
            all.push_back({0, entry, [entry](PopupFixture &, MainWindow &w) { clickNamed(w, entry); },
                           [](Ui_MainWindow &ui) { return QList<QWidget *>{ui.riom1aio->parentWidget()}; }});
        }
    }
    QSet<int> riomPages{screen_no::Riom1AIo};
    for (PageCase &page : all) {
        page.open(f, w);
        if (page.screen == 0) { // a RIOM page: its own number, each once
            QVERIFY2(screen_id >= screen_no::Riom1AIo && screen_id <= screen_no::Riom2BVersion, page.name);
            QVERIFY2(!riomPages.contains(screen_id), page.name);
            riomPages << screen_id;
            page.screen = screen_id;
        }
        QVERIFY2(screen_id == page.screen, page.name);
        const int acted = touchEveryRow(w, rec, page.screen, page.boxes(f.ui()), page.name);
        QVERIFY2(acted > 0, page.name);
        // The touched buttons come up again before the next page.
        QTRY_VERIFY(!anyButtonDown(w));
    }
}

void TestTouchPages::conditionEntryPopup()
{
    PopupFixture f;
    MainWindow &w = f.open();
    PressRecorder rec(w);
    Ui_MainWindow &ui = f.ui();
    DDU_Maintenance_Password_lock = false;
    clickNamed(w, "process");
    clickNamed(w, "condition");
    clickNamed(w, "b1m1_edit");
    QVERIFY(ui.Gcondition_edit->isVisible());
    QVERIFY(blurr_screen_present);
    const TouchRows &rows = w.registry().touchMap().page(screen_no::ConditionData);
    // The pop-up's close button and its twelve pad cells; the page's own
    // buttons behind the overlay are not tested at all.
    QCOMPARE(touchEveryRow(w, rec, screen_no::ConditionData, {ui.Gcondition_edit}, "condition data entry"), 13);
    for (const TouchRow &row : rows) {
        if (row.gate.box != QLatin1String("Gcondition_edit") || row.gate.shown)
            continue;
        const int x = row.rect.centreX(), y = row.rect.centreY();
        bool other = false;
        for (const TouchRows *group : {&rows, &touchmap::shared(), &touchmap::statusButtons()})
            for (const TouchRow &open : *group)
                other = other || (gateOpen(w, open.gate) && open.rect.holds(x, y));
        if (other)
            continue;
        QVERIFY2(!w.Touch_Screen_Connect(x, y), row.control);
        QVERIFY(rec.take().isEmpty());
    }
    // The menu row and the process menu are dead behind the overlay.
    w.Touch_Screen_Connect(400, 3800);
    w.Touch_Screen_Connect(3500, 3500);
    QVERIFY(rec.take().isEmpty());

    // The pad's cells type for real: 9, 5, 0, OK stages the entry.
    ConditionPage &page = w.screens().process().condition();
    w.registry().touchMap().addCall("t_edit", [&page](int r, int c) { page.padCell(r, c); });
    QVERIFY(w.Touch_Screen_Connect(1727, 1861)); // row 1, column 3: "9"
    QVERIFY(w.Touch_Screen_Connect(2500, 2259)); // row 0, column 5: "5"
    QVERIFY(w.Touch_Screen_Connect(565, 2259));  // row 0, column 0: "0"
    QCOMPARE(ui.edit_text->text(), QStringLiteral("950"));
    QVERIFY(w.Touch_Screen_Connect(2500, 1861)); // OK
    QVERIFY(!ui.Gcondition_edit->isVisible());
    QCOMPARE(ui.t_condition->item(1, 1)->text(), QStringLiteral("[ 950 ]"));
}

void TestTouchPages::keyboardOnlyWhileShown()
{
    PopupFixture f;
    MainWindow &w = f.open();
    PressRecorder rec(w);
    const TouchHitMap &map = w.registry().touchMap();
    for (int page : {17, 18, 31}) {
        screen_id = page;
        f.ui().keypad_groupbox->hide();
        // A key's place is no hit while the keyboard is hidden: no bytes
        // dropped, no lock-out (where no other row of the page lies).
        for (const TouchRow &key : touchmap::keyboard()) {
            const int x = key.rect.centreX(), y = key.rect.centreY();
            bool other = false;
            for (const TouchRows *rows : {&map.page(page), &touchmap::shared(), &touchmap::statusButtons()})
                for (const TouchRow &row : *rows)
                    other = other || (row.gate.box != QLatin1String("keypad_groupbox") && row.rect.holds(x, y));
            if (!other)
                QVERIFY2(!w.Touch_Screen_Connect(x, y), key.control);
        }
        QVERIFY(rec.take().isEmpty());
        w.keypad_open(false);
        QVERIFY(f.ui().keypad_groupbox->isVisible());
        QVERIFY(w.Touch_Screen_Connect(346, 1200)); // A
        QCOMPARE(rec.take(), QStringList{"keybutton_A"});
        QTRY_VERIFY(!anyButtonDown(w));
    }
}

void TestTouchPages::scrollTracks()
{
    PopupFixture f;
    writeDiagnosisStore(f, 20);
    MainWindow &w = f.open();
    const TouchHitMap &map = w.registry().touchMap();
    // Every scroll track of every page moves a list that some page
    // registered, and the list is the track's own.
    int tracks = 0;
    for (int page = 0; page <= screen_no::PasswordPad; ++page) {
        for (const TouchRow &row : map.page(page)) {
            if (row.action != TouchAction::Scroll)
                continue;
            const TouchScrollList *list = map.scrollList(row.arg1);
            QVERIFY2(list, qPrintable(QStringLiteral("page %1: track of %2").arg(page).arg(row.control)));
            QCOMPARE(QLatin1String(list->table), QLatin1String(row.control));
            ++tracks;
        }
    }
    QCOMPARE(tracks, 6);

    // The telegram and freshness lists hold the sample port list, many
    // pages long. A touch in the track's second page-length moves a page
    // down from the first page, and a page up from the second (it lies on
    // the thumb then).
    w.navigation().we_are_in_home = 0;
    w.maintenance();
    const std::pair<const char *, int> lists[] = {{"mvbtelegram", 23}, {"mvbfreshness", 24}, {"diagnosis", 11}};
    for (const auto &[entry, page] : lists) {
        clickNamed(w, entry);
        QTRY_VERIFY(!blurr_screen_present); // the diagnosis list's first load ends
        const TouchRow *track = nullptr;
        for (const TouchRow &row : map.page(page))
            if (row.action == TouchAction::Scroll)
                track = &row;
        QVERIFY(track);
        const TouchScrollList *list = map.scrollList(track->arg1);
        QVERIFY(list->rows() > 3 * list->perPage);
        if (page == 11) { // the list opens on its newest row: to the top first
            clickNamed(w, "diag_top");
            QCOMPARE(list->position(), 0);
        }
        const int pageLength = (track->rect.y1 - track->rect.y2) / (list->rows() / list->perPage);
        const int x = track->rect.centreX(), y = track->rect.y1 - pageLength * 3 / 2;
        QCOMPARE(list->position(), 0);
        QVERIFY(w.Touch_Screen_Connect(x, y));
        QCOMPARE(list->position(), list->perPage);
        QVERIFY(w.Touch_Screen_Connect(x, y));
        QCOMPARE(list->position(), 0);
    }
}

QTEST_MAIN(TestTouchPages)
#include "test_touch_pages.moc"
