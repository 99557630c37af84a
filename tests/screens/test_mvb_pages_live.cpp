// The MVB freshness and telegram pages on a started display, fed by the
// real bus thread (the MVB driver on the controller emulator, the scripted
// vehicle sending its ports) and the port list read at start-up from the
// sample tree's port.xml. The pages open through their menu entries, the
// tick keeps them live, their buttons and the bezel keys reach them, and
// leaving the telegram page stops the bus thread's copy.

#include "shell/shell_fixture.h"

#include "bus/own_ports.h"
#include "bus/shared_state.h"
#include "bus/shared_tables.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/screen_list.h"
#include "shell/screen_ids.h"
#include "support/mvb_emulator.h"
#include "support/scripted_vehicle.h"

#include <QTableWidget>

namespace {

QString cell(QTableWidget *t, int row, int column)
{
    const QTableWidgetItem *item = t->item(row, column);
    return item ? item->text() : QString();
}

// The row of `port` in a port list table (column 0), or -1.
int rowOf(QTableWidget *t, int port)
{
    for (int r = 0; r < t->rowCount(); ++r)
        if (cell(t, r, 0) == QString::number(port))
            return r;
    return -1;
}

// A button under the key cursor wears the frame.
bool framed(const QAbstractButton *b) { return b->styleSheet().contains(QLatin1String("rgb(212, 212, 212)")); }

} // namespace

class TestMvbPagesLive : public QObject {
    Q_OBJECT

private slots:
    void pagesShowTheVehicle();
    void keysReachThePageButtons();
};

void TestMvbPagesLive::pagesShowTheVehicle()
{
    ShellFixture f(1);
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
    ScriptedVehicle vehicle(emulator);
    QVERIFY(vehicle.load(QStringLiteral("0 loco 31005 31006\n0 speed 42 42 0\n0 catenary 25\n0 battery 110\n")));
    vehicle.publish();
    MainWindow &w = f.open();
    // The bus thread brings the controller up after the window is open.
    QTRY_VERIFY_WITH_TIMEOUT(MVB_HW_Enable.load() == 0, 60000);
    QVERIFY(port_buffer_count.load() > 10); // the sample list, read at start-up

    const auto runUntil = [&](auto done, int ms = 60000) {
        QDeadlineTimer deadline(testsupport::scaledMs(ms));
        while (!done() && !deadline.hasExpired()) {
            vehicle.step(100);
            QTest::qWait(20);
        }
        return done();
    };
    Ui_MainWindow &ui = f.ui();

    // ---- Freshness: the menu entry opens it; the tick keeps the ages live.
    w.navigation().we_are_in_home = 0; // as the maintenance access does
    clickNamed(w, "mvbfreshness");
    QCOMPARE(screen_id, int(screen_no::MvbFreshness));
    QVERIFY(ui.GMVBFreshness->isVisible() && ui.Gmaint_menu->isVisible() && ui.Gmaint_footer->isVisible());
    QTableWidget *fresh = ui.tmvbfreshness;
    QCOMPARE(fresh->rowCount(), port_buffer_count.load());
    const int speedRow = rowOf(fresh, 1020); // sent by ICP1
    QVERIFY(speedRow >= 0);
    const auto age = [&](int column) { return cell(fresh, speedRow, column).toInt(); };
    QVERIFY2(runUntil([&] { return !cell(fresh, speedRow, 1).isEmpty() && age(1) <= 500; }),
             qPrintable(cell(fresh, speedRow, 1) + " / " + cell(fresh, speedRow, 2)));
    // This display's own source ports in the role DDU1, sent every cycle:
    // 0 in both columns, never the age of a port never received.
    for (int port : {3010, 3510, 3520, 3521, 3522}) {
        const int row = rowOf(fresh, port);
        QVERIFY2(row >= 0, qPrintable(QString::number(port)));
        QVERIFY2(runUntil([&] { return cell(fresh, row, 1) == "0" && cell(fresh, row, 2) == "0"; }, 3000),
                 qPrintable(QStringLiteral("%1: %2 / %3").arg(port).arg(cell(fresh, row, 1), cell(fresh, row, 2))));
    }

    // ICP1 falls silent: its port ages past 10000 ms on the page.
    QVERIFY(vehicle.append(QStringLiteral("%1 stop icp1").arg(vehicle.elapsedMs())));
    vehicle.step(0);
    vehicle.step(11000);
    QVERIFY2(runUntil([&] { return age(1) > 10000; }),
             qPrintable(QStringLiteral("%1 shown, %2 measured, select %3, %4 rows")
                            .arg(cell(fresh, speedRow, 1))
                            .arg(Telegram_Details.row(speedRow).Freshness)
                            .arg(DDU_Select.load())
                            .arg(Telegram_Details.rows(port_buffer_count.load()).size())));
    QVERIFY(age(2) >= age(1));

    // Reset Max: every maximum is that of a port never received until the
    // port is measured again; then it regrows from the next silence only,
    // well below the old one.
    QVERIFY(vehicle.append(QStringLiteral("%1 start icp1").arg(vehicle.elapsedMs())));
    QVERIFY(runUntil([&] { return age(1) <= 1000; }));
    QVERIFY(age(2) > 10000);
    clickNamed(w, "bmvbfreh_reset");
    for (int r = 0; r < fresh->rowCount(); ++r)
        QCOMPARE(cell(fresh, r, 2), QStringLiteral("65535"));
    QVERIFY(runUntil([&] { return age(2) <= 1000; }));
    QVERIFY(vehicle.append(QStringLiteral("%1 stop icp1").arg(vehicle.elapsedMs())));
    QVERIFY(runUntil([&] { return age(1) >= 2000; }));
    QVERIFY2(age(2) >= age(1) && age(2) < 10000, qPrintable(cell(fresh, speedRow, 2)));
    QVERIFY(vehicle.append(QStringLiteral("%1 start icp1").arg(vehicle.elapsedMs())));

    // The arrows and a click move the cursor row.
    clickNamed(w, "bmvbfreh_bottom");
    QCOMPARE(w.screens().maintenance().freshness().cursor(), fresh->rowCount() - 1);
    emit fresh->cellClicked(speedRow, 2); // as a touch on the row
    QCOMPARE(w.screens().maintenance().freshness().cursor(), speedRow);

    // ---- Telegram: the menu entry opens it in the binary view.
    clickNamed(w, "mvbtelegram");
    QCOMPARE(screen_id, int(screen_no::MvbTelegram));
    QVERIFY(ui.GMVBTelegram->isVisible() && !ui.GMVBFreshness->isVisible());
    MvbTelegramPage &telegram = w.screens().maintenance().telegram();
    QCOMPARE(telegram.view(), telegramtext::View::Binary);
    QTableWidget *list = ui.tmvbtelegram;
    QCOMPARE(rowOf(list, 1020), speedRow); // one port list for both pages
    emit list->cellClicked(speedRow, 0);
    QCOMPARE(ui.mvbtele_portname_value->text(), QStringLiteral("1020"));
    QCOMPARE(ui.mvbtele_porttype_value->text(), QStringLiteral("Sink Port"));

    // The word view shows the four first words the vehicle sends on 1020.
    clickNamed(w, "bmvbtele_word");
    QCOMPARE(telegram.view(), telegramtext::View::Word);
    QCOMPARE(telegram.dataRows(), 4); // F-code 4: 16 words, four a row
    const auto sentRow = [&] {
        const QVector<quint16> sent = vehicle.portWords(1020);
        QStringList words;
        for (int k = 0; k < 4; ++k)
            words << QStringLiteral("%1").arg(ownport::Byte_Swap(sent.value(k)), 4, 16, QLatin1Char('0')).toUpper();
        return words.join(QStringLiteral("  "));
    };
    QTableWidget *details = ui.tmvbtelegram_details;
    QVERIFY2(runUntil([&] { return cell(details, 1, 1) == sentRow(); }),
             qPrintable(cell(details, 1, 1) + " / " + sentRow()));
    QVERIFY(port_buffer_view.load() == 1);

    // Byte and binary views of the same port.
    clickNamed(w, "bmvbtele_byte");
    QCOMPARE(telegram.dataRows(), 4);
    QVERIFY(runUntil([&] { return cell(details, 1, 1).count(QLatin1Char(' ')) >= 6; }));
    clickNamed(w, "bmvbtele_bin");
    QCOMPARE(telegram.dataRows(), 16);
    QVERIFY(runUntil([&] { return cell(details, 16, 1).size() == 19; })); // "bbbbbbbb   bbbbbbbb"

    // Leaving the page stops the copy; coming back keeps the port.
    clickNamed(w, "mvbfreshness");
    QCOMPARE(port_buffer_view.load(), 0);
    clickNamed(w, "mvbtelegram");
    QCOMPARE(ui.mvbtele_portname_value->text(), QStringLiteral("1020"));
    QCOMPARE(telegram.view(), telegramtext::View::Binary);
    emulator.stop();
}

void TestMvbPagesLive::keysReachThePageButtons()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    const auto pass = [&](KeypadKey pressed) {
        w.navigation().post(pressed);
        w.Key_Pressed_Function();
    };

    // As the maintenance access does once the code is accepted.
    w.navigation().we_are_in_home = 0;
    // The opener frames the first button of the freshness ring.
    clickNamed(w, "mvbfreshness");
    QVERIFY(framed(ui.bmvbfreh_top));
    pass(KeypadKey::Down);
    QVERIFY(framed(ui.bmvbfreh_up) && !framed(ui.bmvbfreh_top));
    // Four downs reach Reset Max, a fifth wraps to the first button.
    for (int i = 0; i < 3; ++i)
        pass(KeypadKey::Down);
    QVERIFY(framed(ui.bmvbfreh_reset));
    pass(KeypadKey::Down);
    QVERIFY(framed(ui.bmvbfreh_top));
    // Enter on Down moves the cursor row (the press clicks 100 ms later).
    pass(KeypadKey::Down);
    pass(KeypadKey::Down);
    pass(KeypadKey::Enter);
    QTRY_COMPARE(w.screens().maintenance().freshness().cursor(), 1);
    // Return climbs to the maintenance menu, on the page's own entry.
    pass(KeypadKey::Return);
    QVERIFY(!framed(ui.bmvbfreh_down));
    QCOMPARE(ui.mvbfreshness->styleSheet(), Key_submenu_select_border_Style);

    // The telegram ring: Enter on Word changes the view and keeps the frame
    // on the button, over its new look.
    clickNamed(w, "mvbtelegram");
    QVERIFY(framed(ui.bmvbtele_top));
    for (int i = 0; i < 6; ++i)
        pass(KeypadKey::Down);
    QVERIFY(framed(ui.bmvbtele_word));
    pass(KeypadKey::Enter);
    QTRY_COMPARE(w.screens().maintenance().telegram().view(), telegramtext::View::Word);
    QVERIFY(framed(ui.bmvbtele_word));
    QVERIFY(ui.bmvbtele_word->styleSheet().contains(QLatin1String("241, 241, 195")));
    QVERIFY(!ui.bmvbtele_bin->styleSheet().contains(QLatin1String("241, 241, 195")));
}

QTEST_MAIN(TestMvbPagesLive)
#include "test_mvb_pages_live.moc"
