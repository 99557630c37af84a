// The DDU logging page and the configure and settings pages over it, on a
// started window in a relocated tree: the IP address chosen from a given
// interface list, the MVB status and life-sign texts, the page's layout;
// the four code prompts with the right and a wrong code; Clear DDS on real
// DDS files; the close buttons and presence tests; and that neither keys
// nor touches reach the configure page's buttons while it is hidden.

#include "shell/popup_fixture.h"
#include "shell/row_window.h"

#include "bus/shared_state.h"
#include "recorder/file_thread.h"
#include "recorder/recorder_state.h"
#include "screens/maintenance/ddu_logging_page.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/screen_list.h"
#include "shell/screen_registry.h"
#include "support/animated_clicks.h"

#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>

#include <algorithm>

using ddulogging::InterfaceList;

namespace {

const QString kSecond = QStringLiteral("7385");
const QString kFirst = QStringLiteral("5062");
// What the key cursor adds to the look of the control it frames.
const QString kFramed = QStringLiteral("border:2px solid rgb(212, 212, 212)");

// An address entry; an empty `netmask` leaves the entry without one.
QNetworkAddressEntry entry(const char *ip, const char *netmask = "")
{
    QNetworkAddressEntry e;
    e.setIp(QHostAddress(QLatin1String(ip)));
    if (*netmask)
        e.setNetmask(QHostAddress(QLatin1String(netmask)));
    return e;
}

const QList<QNetworkAddressEntry> kLoopback = {entry("127.0.0.1", "255.0.0.0"), entry("::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff")};

QString cellText(QTableWidget *t, int row, int column)
{
    const QTableWidgetItem *item = t->item(row, column);
    return item ? item->text() : QStringLiteral("<no item>");
}

// One bezel key through the navigation pass.
void key(MainWindow &w, KeypadKey pressed)
{
    w.navigation().post(pressed);
    w.Key_Pressed_Function();
}

// An interface list as a test row's value.
struct Interfaces {
    InterfaceList list;
};

} // namespace

Q_DECLARE_METATYPE(Interfaces)

class TestDduLoggingPage : public QObject {
    Q_OBJECT

private:
    DduLoggingPage &page(MainWindow &w) { return w.screens().maintenance().dduLogging(); }

    // The maintenance area opened as a maintainer does (menu row, first
    // code), then its logging page through the menu entry, with the
    // interface list `interfaces`.
    void openLogging(PopupFixture &f, const InterfaceList &interfaces = {})
    {
        MainWindow &w = f.window ? *f.window : f.open();
        page(w).setInterfaceSource([interfaces] { return interfaces; });
        f.ui().maintenance->click();
        if (f.ui().Gpassword->isVisible()) {
            f.type(kFirst);
            f.padOk();
        }
        QVERIFY(f.ui().Gmaint_ddudisp->isVisible());
        f.button("ddulogging")->click();
        QVERIFY(f.ui().Gmaint_ddulogin->isVisible());
    }

    // Opens the pad through `button` and types `code`, then OK.
    void enterCode(PopupFixture &f, QAbstractButton *button, const QString &code)
    {
        button->click();
        QVERIFY(f.ui().Gpassword->isVisible());
        f.type(code);
        f.padOk();
    }

    // Both DDS files with records and the bookkeeping counters stored.
    void fillDdsStore()
    {
        QVERIFY(testsupport::RelocatedTree::write(DDS_File_Path(1), QByteArray(3000, 'a')));
        QVERIFY(testsupport::RelocatedTree::write(DDS_File_Path(2), QByteArray(2000, 'b')));
        dds_info[0] = 7;
        dds_info[1] = 5;
        dds_info[2] = 3;
        file_thread::DDS_INFO_Write();
    }

    // One display for the rows of ipAddressChoice.
    RowWindow<PopupFixture> ipRows_;

private slots:
    void init() { ipRows_.leaveOtherFunctions(); }
    // The test library frees a function's rows once its last row is done;
    // a worker thread of the kept window that logs meanwhile would read a
    // freed row name, so the workers stop after every row (the window's
    // tick starts them again).
    void cleanup() { stopWorkerThreads(); }
    void cleanupTestCase() { ipRows_.release(); }
    void ipAddressChoice_data();
    void ipAddressChoice();
    void statusTexts();
    void openingLaysOutThePage();
    void lifeSignFollowsTheCountersEveryTick();
    void codePrompts_data();
    void codePrompts();
    void clearDdsEmptiesTheStore();
    void closeReturnsToTheLoggingPage();
    void presenceTests();
    void keysReachOnlyControlsOnShow();
    void touchesNeverPressHiddenConfigureButtons();
};

void TestDduLoggingPage::ipAddressChoice_data()
{
    QTest::addColumn<Interfaces>("interfaces");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *name, InterfaceList list, const char *expected) {
        QTest::newRow(name) << Interfaces{std::move(list)} << QString::fromLatin1(expected);
    };
    const auto v4 = [](const char *ip) { return entry(ip, "255.255.255.0"); };
    const char *v6mask = "ffff:ffff:ffff:ffff::";
    row("no interfaces", {}, "");
    row("loopback only", {kLoopback}, "");
    row("lo and eth0", {kLoopback, {v4("192.0.2.10")}}, "192.0.2.10");
    row("two IPv4 on one interface", {kLoopback, {v4("192.0.2.10"), v4("198.51.100.7")}}, "192.0.2.10");
    row("IPv6 listed before IPv4",
        {kLoopback, {entry("fe80::1", v6mask), entry("2001:db8::5", v6mask), v4("192.0.2.20")}}, "192.0.2.20");
    row("empty netmask is passed over", {{entry("192.0.2.30")}, {v4("192.0.2.40")}}, "192.0.2.40");
    row("only an empty netmask", {kLoopback, {entry("192.0.2.30")}}, "");
    row("interfaces in their listed order", {{v4("203.0.113.9")}, kLoopback, {v4("192.0.2.10")}}, "203.0.113.9");
}

void TestDduLoggingPage::ipAddressChoice()
{
    QFETCH(Interfaces, interfaces);
    QFETCH(QString, expected);
    QCOMPARE(ddulogging::ipAddressText(interfaces.list), expected);

    // The page shows what its interface source gives. One display serves
    // every row: a later row empties the table and opens the page again
    // through its menu entry, which reads the source afresh.
    PopupFixture &f = ipRows_.row([] { return std::make_unique<PopupFixture>(); }, [](PopupFixture &) {});
    if (!f.window) {
        openLogging(f, interfaces.list);
    } else {
        page(*f.window).setInterfaceSource([list = interfaces.list] { return list; });
        f.ui().t_ipadr_5->clearContents();
        f.button("ddulogging")->click();
        QVERIFY(f.ui().Gmaint_ddulogin->isVisible());
    }
    QCOMPARE(cellText(f.ui().t_ipadr_5, 0, 0), QStringLiteral("IP Address"));
    QCOMPARE(cellText(f.ui().t_ipadr_5, 0, 1), expected);
}

void TestDduLoggingPage::statusTexts()
{
    const struct {
        int sw, hw;
        const char *text;
    } mvb[] = {{1, 0, "Enabled"}, {1, -1, "Disabled"}, {0, 0, "Disabled"}, {0, -1, "Disabled"}};
    for (const auto &c : mvb)
        QCOMPARE(ddulogging::mvbStatusText(c.sw, c.hw), QLatin1String(c.text));

    const struct {
        int bus, recorder;
        const char *text;
    } life[] = {{255, 0, "FF:00"}, {10, 5, "0A:05"}, {10, 255, "0A:FF"}, {0, 0, "00:00"}, {171, 205, "AB:CD"}};
    for (const auto &c : life)
        QCOMPARE(ddulogging::lifeSignText(c.bus, c.recorder), QLatin1String(c.text));

    // On the page, read once per opening. The bus thread, which owns the
    // activation result, is stopped first.
    PopupFixture f;
    openLogging(f);
    stopWorkerThreads();
    QTableWidget *t = f.ui().t_ipadr_5;
    for (const auto &c : mvb) {
        MVB_SW_Enable = c.sw;
        MVB_HW_Enable = c.hw;
        f.button("ddulogging")->click();
        QCOMPARE(cellText(t, 1, 0), QStringLiteral("MVB Status"));
        QCOMPARE(cellText(t, 1, 1), QLatin1String(c.text));
    }
    MVB_SW_Enable = 1;
    MVB_HW_Enable = 0;
    f.button("ddulogging")->click();
    MVB_HW_Enable = -1;
    f.tick();
    QCOMPARE(cellText(t, 1, 1), QStringLiteral("Enabled")); // read when the page opens, not by the tick
}

void TestDduLoggingPage::openingLaysOutThePage()
{
    PopupFixture f;
    openLogging(f);
    Ui_MainWindow &ui = f.ui();
    // A configure page left open does not come back.
    ui.GConfigure->show();
    f.button("ddulogging")->click();

    QCOMPARE(screen_id, 15);
    QVERIFY(ui.Gmaint_ddulogin->isVisible());
    QVERIFY(ui.Gmaint_menu->isVisible());
    QVERIFY(ui.Gmaint_footer->isVisible());
    QVERIFY(!ui.Gmaint_ddudisp->isVisible());
    QVERIFY(!ui.GConfigure->isVisible());
    QVERIFY(!ui.G_ddusettings->isVisible());
    // The menu marks the page's entry and its parent.
    QCOMPARE(ui.ddulogging->styleSheet(), Key_submenu_select_Style);
    QCOMPARE(ui.system->styleSheet(), Key_submenu_select_Style);
    QVERIFY(ui.ddudisplay->styleSheet() != Key_submenu_select_Style);

    const struct {
        QWidget *widget;
        QRect place;
        bool visible;
    } layout[] = {
        {ui.Gmaint_ddulogin, {2, 52, 1020, 714}, true},      {ui.G_ddulogg, {12, 12, 770, 340}, true},
        {ui.G_ddulog_Configure, {22, 22, 370, 320}, true},   {ui.G_ddulog_Settings, {402, 22, 370, 320}, true},
        {ui.dduconfigure_header, {90, 40, 230, 35}, true},   {ui.dduconfigure_button, {116, 162, 180, 84}, true},
        {ui.ddusettings_header, {474, 40, 230, 35}, true},   {ui.ddusettings_button, {500, 162, 180, 84}, true},
        {ui.file_button, {50, 230, 180, 84}, false},         {ui.Calibrate, {550, 110, 180, 84}, false},
        {ui.t_ipadr_5, {140, 369, 500, 240}, true},
    };
    for (const auto &l : layout) {
        QCOMPARE(l.widget->geometry(), l.place);
        QCOMPARE(l.widget->isVisible(), l.visible);
    }
    QCOMPARE(ui.dduconfigure_button->text(), QStringLiteral("DDU Configure"));
    QCOMPARE(ui.ddusettings_button->text(), QStringLiteral("DDU Settings"));
    QCOMPARE(ui.file_button->text(), QStringLiteral("File Transfer"));
    QCOMPARE(ui.Calibrate->text(), QStringLiteral("CALIBRATE"));
    for (QWidget *unused : {static_cast<QWidget *>(ui.t_ddulog), static_cast<QWidget *>(ui.date_label),
                            static_cast<QWidget *>(ui.error_label), static_cast<QWidget *>(ui.msg_label),
                            static_cast<QWidget *>(ui.exception), static_cast<QWidget *>(ui.stack_label)})
        QVERIFY(!unused->isVisible());

    QTableWidget *t = ui.t_ipadr_5;
    QCOMPARE(t->rowCount(), 3);
    QCOMPARE(t->columnCount(), 2);
    QCOMPARE(t->columnWidth(0), 250);
    QCOMPARE(t->columnWidth(1), 246);
    QCOMPARE(t->rowHeight(2), 76);
    QCOMPARE(t->focusPolicy(), Qt::NoFocus);
    QCOMPARE(cellText(t, 2, 0), QStringLiteral("DDU LifeSign"));
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) {
            const QTableWidgetItem *item = t->item(r, c);
            QCOMPARE(item->font().family(), QStringLiteral("Tahoma"));
            QCOMPARE(item->font().pointSize(), 18);
            QCOMPARE(item->foreground().color(), QColor(QStringLiteral("#666666")));
            QCOMPARE(item->background().color(), QColor(QStringLiteral("#0f0f0f")));
            QCOMPARE(item->textAlignment(), int(Qt::AlignCenter));
        }
    }
    // The cursor starts on the first code button.
    QCOMPARE(f.window->navigation().key_press_count, 0);
    QVERIFY(ui.dduconfigure_button->styleSheet().contains(kFramed));
    f.shot(QStringLiteral("ddu_logging_page"));
}

void TestDduLoggingPage::lifeSignFollowsTheCountersEveryTick()
{
    PopupFixture f;
    openLogging(f);
    stopWorkerThreads(); // the counters' owners
    QTableWidget *t = f.ui().t_ipadr_5;
    DDU_MVB_Thread_Life = 255;
    DDU_File_Thread_Life = 0;
    f.tick();
    QCOMPARE(cellText(t, 2, 1), QStringLiteral("FF:00"));
    QCOMPARE(t->item(2, 1)->background().color(), QColor(QStringLiteral("#0f0f0f")));

    // Also while the configure page lies over the page.
    enterCode(f, f.ui().dduconfigure_button, kSecond);
    QVERIFY(f.ui().GConfigure->isVisible());
    DDU_MVB_Thread_Life = 10;
    DDU_File_Thread_Life = 5;
    f.tick();
    QCOMPARE(cellText(t, 2, 1), QStringLiteral("0A:05"));

    // Not once the page is gone.
    f.ui().home->click();
    DDU_MVB_Thread_Life = 1;
    f.tick();
    QCOMPARE(cellText(t, 2, 1), QStringLiteral("0A:05"));
}

void TestDduLoggingPage::codePrompts_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("right");
    for (int stage : {3, 4, 7, 8}) {
        QTest::addRow("stage %d second code", stage) << stage << true;
        QTest::addRow("stage %d first code", stage) << stage << false;
        QTest::addRow("stage %d wrong digits", stage) << stage << false;
    }
}

void TestDduLoggingPage::codePrompts()
{
    QFETCH(int, stage);
    QFETCH(bool, right);
    const QString wrong = QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("first"))
                              ? kFirst
                              : QStringLiteral("7386");
    PopupFixture f;
    openLogging(f);
    Ui_MainWindow &ui = f.ui();
    fillDdsStore();

    // Clear DDS is on the configure page: open that first.
    if (stage == 8) {
        enterCode(f, ui.dduconfigure_button, kSecond);
        QVERIFY(ui.GConfigure->isVisible());
    }
    const int before = screen_id;
    const QString statusBefore = ui.ddsstatus_label->text();
    const struct {
        int stage;
        QAbstractButton *button;
        const char *title;
    } prompts[] = {{3, ui.dduconfigure_button, "DDU CONFIGURE"},
                   {4, ui.ddusettings_button, "DDU SETTINGS"},
                   {7, ui.file_button, "FILE TRANSFER"},
                   {8, ui.clear_button, "CLEAR DDS"}};
    const auto *prompt = std::find_if(std::begin(prompts), std::end(prompts), [&](const auto &p) { return p.stage == stage; });
    prompt->button->click(); // the hidden file_button's slot too
    QVERIFY(ui.Gpassword->isVisible());
    QCOMPARE(PasswordPad_Stage, stage);
    QCOMPARE(ui.pwd_header->text(), QLatin1String(prompt->title));
    QCOMPARE(ui.pwd_info->text(),
             QStringLiteral("Please enter security code and use OK button\nUse C button to clear or cancel"));
    QCOMPARE(screen_id, 46);
    f.type(right ? kSecond : wrong);
    f.padOk();

    if (!right) {
        QVERIFY(ui.Gpassword->isVisible());
        QCOMPARE(ui.pwd_text_maint->text(), QStringLiteral("INVALID PASSWORD"));
        QCOMPARE(ui.GConfigure->isVisible(), stage == 8);
        QVERIFY(!ui.G_ddusettings->isVisible());
        QVERIFY(!ui.Gfile_transfer->isVisible());
        QVERIFY(maintenance_commands::waitUntilIdle(10000));
        QCOMPARE(testsupport::RelocatedTree::size(DDS_File_Path(1)), qint64(3000));
        QCOMPARE(testsupport::RelocatedTree::size(DDS_File_Path(2)), qint64(2000));
        QCOMPARE(dds_info[1].load(), 5);
        QCOMPARE(ui.ddsstatus_label->text(), statusBefore);
        // Its own X goes back to the page with nothing done.
        f.button("pwd_close_button")->click();
        QCOMPARE(screen_id, before);
        QVERIFY(!ui.Gfile_transfer->isVisible());
        QCOMPARE(ui.GConfigure->isVisible(), stage == 8);
        return;
    }

    QVERIFY(!ui.Gpassword->isVisible());
    switch (stage) {
    case 3:
        QCOMPARE(screen_id, 16);
        QVERIFY(ui.GConfigure->isVisible());
        QVERIFY(!ui.Gpassword_blur->isVisible());
        QCOMPARE(ui.GConfigure->geometry(), QRect(12, 12, 770, 610));
        {
            const struct {
                QWidget *widget;
                const char *text;
                QRect place;
            } children[] = {
                {ui.Energy, "Energy", {58, 200, 180, 84}},
                {ui.Select_Cab, "Select CAB", {296, 200, 180, 84}},
                {ui.clear_button, "Clear DDS", {534, 200, 180, 84}},
                {ui.filetransfer_button, "DDS Transfer", {58, 320, 180, 84}},
                {ui.Wheeldia_transfer_button, "Wheel Dia \nTransfer", {296, 320, 180, 84}},
                {ui.dduconfigure_close_button, "Close", {534, 320, 180, 84}},
                {ui.ddsstatus_label, "", {120, 30, 540, 110}}, // room for a wrapped result
            };
            for (const auto &c : children) {
                QVERIFY(c.widget->isVisible());
                QCOMPARE(c.widget->geometry(), c.place);
                const QString text = qobject_cast<QAbstractButton *>(c.widget)
                                         ? qobject_cast<QAbstractButton *>(c.widget)->text()
                                         : qobject_cast<QLabel *>(c.widget)->text();
                QCOMPARE(text, QString::fromUtf8(c.text));
            }
        }
        // The key cursor starts on the page's first button.
        QCOMPARE(f.window->navigation().key_press_count, 0);
        QVERIFY(ui.Energy->styleSheet().contains(kFramed));
        f.shot(QStringLiteral("ddu_configure_page"));
        break;
    case 4:
        QCOMPARE(screen_id, 20);
        QVERIFY(ui.G_ddusettings->isVisible());
        QCOMPARE(ui.G_ddusettings->geometry(), QRect(12, 12, 770, 610));
        QCOMPARE(ui.swupdate_button->text(), QStringLiteral("Software\nUpdate"));
        QCOMPARE(ui.filetransfer_frompendrive_button->geometry(), QRect(296, 200, 180, 84));
        QCOMPARE(ui.filetransfer_topendrive_button->text(), QStringLiteral("File Transfer\nTo Pendrive"));
        QCOMPARE(ui.ddusettings_sdcardcheck_button->geometry(), QRect(296, 320, 180, 84));
        QCOMPARE(ui.pendrivestatus_label->geometry(), QRect(120, 30, 540, 110)); // room for a wrapped result
        QVERIFY(ui.pendrivestatus_label->text().isEmpty());
        f.shot(QStringLiteral("ddu_settings_page"));
        break;
    case 7:
        QCOMPARE(screen_id, 15);
        QVERIFY(ui.Gfile_transfer->isVisible());
        QVERIFY(ui.Gpassword_blur_2->isVisible());
        QVERIFY(blurr_screen_present);
        // The keys move to the pop-up's buttons.
        QCOMPARE(page(*f.window).keyControls(),
                 (std::vector<QAbstractButton *>{ui.topendrive, ui.frompendrive, ui.close_button}));
        QVERIFY(ui.topendrive->styleSheet().contains(kFramed));
        f.shot(QStringLiteral("ddu_file_transfer_popup"));
        // Up and Down stay on the pop-up; nothing under the blur is framed.
        key(*f.window, KeypadKey::Up);
        key(*f.window, KeypadKey::Up);
        QVERIFY(ui.frompendrive->styleSheet().contains(kFramed));
        QVERIFY(!ui.topendrive->styleSheet().contains(kFramed));
        QVERIFY(!ui.ddulogging->styleSheet().contains(QLatin1String("border")));
        // Return closes it as its X does, and leaves the logging page as it was.
        key(*f.window, KeypadKey::Return);
        QVERIFY(!ui.Gfile_transfer->isVisible());
        QVERIFY(!ui.Gpassword_blur_2->isVisible());
        QVERIFY(!blurr_screen_present);
        QVERIFY(ui.t_ipadr_5->isVisible());
        QVERIFY(ui.dduconfigure_button->isVisible());
        QVERIFY(ui.dduconfigure_button->styleSheet().contains(kFramed));
        QVERIFY(!ui.topendrive->styleSheet().contains(kFramed));
        break;
    case 8:
        QCOMPARE(screen_id, 16);
        QTRY_COMPARE(ui.ddsstatus_label->text(), QStringLiteral("All DDS Deleted"));
        QVERIFY(ui.GConfigure->isVisible());
        QVERIFY(!ui.Gmessage->isVisible()); // no confirmation box
        break;
    }
    // Nothing is deleted but by Clear DDS.
    if (stage != 8) {
        QVERIFY(maintenance_commands::waitUntilIdle(10000));
        QCOMPARE(testsupport::RelocatedTree::size(DDS_File_Path(1)), qint64(3000));
        QCOMPARE(dds_info[1].load(), 5);
    }
}

void TestDduLoggingPage::clearDdsEmptiesTheStore()
{
    PopupFixture f;
    openLogging(f);
    Ui_MainWindow &ui = f.ui();
    stopWorkerThreads(); // the recorder writes nothing meanwhile
    fillDdsStore();
    enterCode(f, ui.dduconfigure_button, kSecond);
    enterCode(f, ui.clear_button, kSecond);
    QTRY_COMPARE(ui.ddsstatus_label->text(), QStringLiteral("All DDS Deleted"));
    QCOMPARE(testsupport::RelocatedTree::size(DDS_File_Path(1)), qint64(0));
    QCOMPARE(testsupport::RelocatedTree::size(DDS_File_Path(2)), qint64(0));
    QCOMPARE(dds_info[0].load() + dds_info[1].load() + dds_info[2].load(), 0);
    // The counters were stored as 0.
    dds_info[0] = 9;
    dds_info[1] = 9;
    dds_info[2] = 9;
    file_thread::DDS_INFO_Read();
    QCOMPARE(dds_info[0].load(), 0);
    QCOMPARE(dds_info[1].load(), 0);
    QCOMPARE(dds_info[2].load(), 0);
    f.shot(QStringLiteral("ddu_configure_cleared"));

    // The next opening of the configure page starts with an empty label.
    ui.dduconfigure_close_button->click();
    enterCode(f, ui.dduconfigure_button, kSecond);
    QVERIFY(ui.ddsstatus_label->text().isEmpty());
}

void TestDduLoggingPage::closeReturnsToTheLoggingPage()
{
    PopupFixture f;
    openLogging(f);
    Ui_MainWindow &ui = f.ui();
    for (QAbstractButton *open : {ui.dduconfigure_button, ui.ddusettings_button}) {
        enterCode(f, open, kSecond);
        QWidget *page = open == ui.dduconfigure_button ? static_cast<QWidget *>(ui.GConfigure) : ui.G_ddusettings;
        QVERIFY(page->isVisible());
        (open == ui.dduconfigure_button ? ui.dduconfigure_close_button : ui.ddusettings_close_button)->click();
        QCOMPARE(screen_id, 15);
        QVERIFY(!page->isVisible());
        QVERIFY(!blurr_screen_present);
        QVERIFY(!ui.Gpassword_blur->isVisible());
        QVERIFY(ui.t_ipadr_5->isVisible());
        QVERIFY(ui.dduconfigure_button->isVisible());
        // The key cursor is back on the first code button.
        QCOMPARE(f.window->navigation().key_press_count, 0);
        QVERIFY(ui.dduconfigure_button->styleSheet().contains(kFramed));
    }
}

void TestDduLoggingPage::presenceTests()
{
    PopupFixture f;
    openLogging(f);
    Ui_MainWindow &ui = f.ui();
    enterCode(f, ui.ddusettings_button, kSecond);
    QVERIFY(QDir().mkpath(QFileInfo(platform::pendriveDevice()).absolutePath()));
    QVERIFY(QDir().mkpath(QFileInfo(platform::sdCardDevice()).absolutePath()));
    QFile::remove(platform::pendriveDevice());
    QVERIFY(testsupport::RelocatedTree::write(platform::sdCardDevice(), {}));

    ui.ddusettings_pendrivecheck_button->click();
    QCOMPARE(ui.pendrivestatus_label->text(), QStringLiteral("PENDRIVE NOT DETECTED!"));
    ui.ddusettings_sdcardcheck_button->click();
    QCOMPARE(ui.pendrivestatus_label->text(), QStringLiteral("MICRO SD CARD DETECTED!"));
    f.shot(QStringLiteral("ddu_settings_sdcard"));

    QVERIFY(testsupport::RelocatedTree::write(platform::pendriveDevice(), {}));
    QFile::remove(platform::sdCardDevice());
    ui.ddusettings_pendrivecheck_button->click();
    QCOMPARE(ui.pendrivestatus_label->text(), QStringLiteral("PENDRIVE DETECTED!"));
    ui.ddusettings_sdcardcheck_button->click();
    QCOMPARE(ui.pendrivestatus_label->text(), QStringLiteral("MICRO SD CARD NOT DETECTED!"));
    QCOMPARE(screen_id, 20); // only reported
    QVERIFY(f.sandboxed.records().isEmpty());
}

void TestDduLoggingPage::keysReachOnlyControlsOnShow()
{
    PopupFixture f;
    openLogging(f);
    MainWindow &w = *f.window;
    Ui_MainWindow &ui = f.ui();

    // Every button inside the logging page that the page does not show.
    std::vector<std::unique_ptr<QSignalSpy>> hidden;
    const QList<QAbstractButton *> protectedButtons = {
        ui.Energy, ui.Select_Cab, ui.clear_button, ui.filetransfer_button, ui.Wheeldia_transfer_button,
        ui.dduconfigure_close_button, ui.swupdate_button, ui.filetransfer_frompendrive_button,
        ui.filetransfer_topendrive_button, ui.ddusettings_pendrivecheck_button, ui.ddusettings_sdcardcheck_button,
        ui.ddusettings_close_button, ui.file_button, ui.Calibrate};
    for (QAbstractButton *b : protectedButtons) {
        QVERIFY(!b->isVisible());
        hidden.push_back(std::make_unique<QSignalSpy>(b, &QAbstractButton::clicked));
    }

    // The ring of the page alone: its two code buttons, wrapping.
    QCOMPARE(page(w).keyControls(),
             (std::vector<QAbstractButton *>{ui.dduconfigure_button, ui.ddusettings_button}));
    for (int step = 0; step < 5; ++step) {
        key(w, KeypadKey::Down);
        QCOMPARE(f.window->navigation().key_press_count, (step + 1) % 2);
        for (QAbstractButton *b : protectedButtons)
            QVERIFY2(!b->styleSheet().contains(kFramed), qPrintable(b->objectName()));
    }
    // Enter on each position of the ring: the pad opens for that button's
    // stage, never for a hidden one.
    for (int at : {0, 1}) {
        f.window->navigation().key_press_count = at;
        key(w, KeypadKey::Enter);
        QTRY_VERIFY(ui.Gpassword->isVisible());
        QCOMPARE(PasswordPad_Stage, at == 0 ? 3 : 4);
        key(w, KeypadKey::Return); // Return closes the pad
        QTRY_VERIFY(!ui.Gpassword->isVisible());
    }
    QTRY_VERIFY(animatedclicks::allReleased(w)); // a key press clicks on its release
    for (size_t i = 0; i < hidden.size(); ++i)
        QVERIFY2(hidden[i]->isEmpty(), qPrintable(protectedButtons[int(i)]->objectName()));

    // Behind the code, the ring is the configure page's buttons, and Enter
    // reaches Clear DDS there.
    enterCode(f, ui.dduconfigure_button, kSecond);
    QCOMPARE(page(w).keyControls().size(), size_t(6));
    QCOMPARE(page(w).keyControls()[2], ui.clear_button);
    key(w, KeypadKey::Down);
    key(w, KeypadKey::Down);
    QCOMPARE(f.window->navigation().key_press_count, 2);
    key(w, KeypadKey::Enter);
    QTRY_VERIFY(ui.Gpassword->isVisible());
    QCOMPARE(PasswordPad_Stage, 8);
    ui.pwd_close_button->click();

    // Under the cab page that Select CAB opens over it, the configure page
    // shows dimmed: no key presses its buttons.
    QSignalSpy configureClicks(ui.clear_button, &QAbstractButton::clicked);
    ui.Select_Cab->click();
    QVERIFY(ui.GSelect_Cab->isVisible());
    QVERIFY(ui.GConfigure->isVisible());
    for (int step = 0; step < 6; ++step) {
        key(w, KeypadKey::Down);
        key(w, KeypadKey::Enter);
    }
    QTRY_VERIFY(animatedclicks::allReleased(w));
    QVERIFY(configureClicks.isEmpty());
    QVERIFY(!ui.Gpassword->isVisible());
    for (QAbstractButton *b : page(w).keyControls())
        QVERIFY2(!b->styleSheet().contains(kFramed), qPrintable(b->objectName()));
}

void TestDduLoggingPage::touchesNeverPressHiddenConfigureButtons()
{
    PopupFixture f;
    openLogging(f);
    MainWindow &w = *f.window;
    Ui_MainWindow &ui = f.ui();
    const TouchRows &configureRows = w.registry().touchMap().page(16);
    const auto centreOf = [&](const char *control) {
        for (const TouchRow &row : configureRows)
            if (qstrcmp(row.control, control) == 0)
                return QPoint(row.rect.centreX(), row.rect.centreY());
        return QPoint(-1, -1);
    };
    const QPoint clear = centreOf("clear_button");
    QVERIFY(clear.x() >= 0);

    // The page number says configure page (as after closing the cab page
    // over it), but the page is hidden: nothing is pressed.
    QSignalSpy clicks(ui.clear_button, &QAbstractButton::clicked);
    screen_id = 16;
    w.Touch_Screen_Connect(clear.x(), clear.y());
    QTRY_VERIFY(animatedclicks::allReleased(w));
    QVERIFY(clicks.isEmpty());
    QVERIFY(!ui.Gpassword->isVisible());

    // Opened with the code, the same touch asks for the code of Clear DDS.
    screen_id = 15;
    enterCode(f, ui.dduconfigure_button, kSecond);
    w.Touch_Screen_Connect(clear.x(), clear.y());
    QTRY_COMPARE(clicks.count(), 1);
    QVERIFY(ui.Gpassword->isVisible());
    QCOMPARE(PasswordPad_Stage, 8);
}

QTEST_MAIN(TestDduLoggingPage)
#include "test_ddu_logging_page.moc"
