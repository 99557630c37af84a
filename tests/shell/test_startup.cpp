// Start-up of the display: the documented order of the constructor's steps
// against a real file tree and the real MVB driver on the controller
// emulator, the saved cab and reverse-wheel settings, the cab pop-up, the
// cab page's save. The DDU display page's controls are tested beside their
// family (tests/screens/test_ddu_display_page.cpp).

#include "shell_fixture.h"

#include "bus/bus_cycle_steps.h"
#include "bus/energy_counters.h"
#include "bus/shared_state.h"
#include "mvb/mvbspc.h"
#include "platform/stop_signals.h"
#include "support/log_capture.h"
#include "support/mvb_emulator.h"

#include <QDir>

#include <csignal>


namespace {

// Waits (processing events) until `done` holds or `ms` have passed.
template <typename F>
bool waitFor(F done, int ms = 60000)
{
    QDeadlineTimer deadline(testsupport::scaledMs(ms));
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// Waits until the bus thread has run `passes` more passes of its loop.
bool idlePasses(int passes)
{
    const int from = DDU_MVB_Thread_Life.load();
    return waitFor([&] {
        const int now = DDU_MVB_Thread_Life.load();
        return now - from >= passes || now < from; // or the heartbeat wrapped round
    });
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void noSavedCabShowsPopupAndBusStaysIdle();
    void popupCabStartsTheBus();
    void cabPageSavesBothSettings();
    void savedCabGoesStraightHome();
    void openRunsNoTickThoughTheFirstImageIsLate();
    void failedActivationLeavesEveryScreenUsable();
    void cabFileRecords_data();
    void cabFileRecords();
    void reverseWheelRecords_data();
    void reverseWheelRecords();
    void saveWithoutChoiceWritesOnlyTheWheelSetting();
    void failedCabWriteIsNotReportedAsSaved();
    void cabAndWheelSettingsChangeTogether_data();
    void cabAndWheelSettingsChangeTogether();
    // Last: a stop signal, once come, stays come in the process.
    void stopIsServedBetweenTheStartPictures();
};

void TestStartup::noSavedCabShowsPopupAndBusStaysIdle()
{
    ShellFixture f(0);
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
    MainWindow &w = f.open();

    // GPIO line 111 became an output driven high, through the runner.
    const QString gpio = platform::gpioDir();
    const QList<platform::CommandRecord> writes = f.runner->records();
    QVERIFY(writes.size() >= 3);
    QCOMPARE(writes.at(0), (platform::CommandRecord{"write", {gpio + "export", "111"}}));
    QCOMPARE(writes.at(1), (platform::CommandRecord{"write", {gpio + "gpio111/direction", "out"}}));
    QCOMPARE(writes.at(2), (platform::CommandRecord{"write", {gpio + "gpio111/value", "1"}}));

    // The window is up before the controller: the bus thread brings it up.
    QVERIFY(waitFor([] { return MVB_HW_Enable.load() == 0; }));
    QCOMPARE(DDU_Select.load(), 0);
    QVERIFY(f.ui().Gselectedcab_active->isVisible());
    QVERIFY(f.ui().Gpassword_blur->isVisible());
    QCOMPARE(f.ui().Gselectedcab_active->geometry(), QRect(267, 259, 490, 250));
    QCOMPARE(f.ui().Gpassword_blur->geometry(), QRect(0, 0, 1024, 768));
    QCOMPARE(screen_id, 45);
    QVERIFY(blurr_screen_present);
    QVERIFY(mvbThread->isRunning());
    QVERIFY(locodataupdatethread->isRunning());

    // Without a cab the bus thread exchanges nothing, however many passes
    // it runs, and the GUI shows no data.
    QVERIFY(idlePasses(20));
    f.tick(3);
    QCOMPARE(publishedImageCount(), quint64(1));
    QCOMPARE(guiImage().MVB_Speed_String, QStringLiteral("???"));
    QCOMPARE(guiImage().MVB_LOCO1_SUB_System[0], 10);
    QVERIFY(emulator.sourceWords(3510).isEmpty());
    QVERIFY(emulator.sourceWords(3610).isEmpty());
    QVERIFY(f.ui().Gselectedcab_active->isVisible());
    Q_UNUSED(w);
}

void TestStartup::popupCabStartsTheBus()
{
    ShellFixture f(0);
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
    MainWindow &w = f.open();
    QVERIFY(waitFor([] { return MVB_HW_Enable.load() == 0; }));

    clickNamed(w, "Cab2A");
    QCOMPARE(DDU_Select.load(), 4);
    QVERIFY(!f.ui().Gselectedcab_active->isVisible());
    QVERIFY(!f.ui().Gpassword_blur->isVisible());
    QCOMPARE(screen_id, 1);
    QVERIFY(!blurr_screen_present);
    // The button names the A end, as the keypad's answer "2A" does.
    QCOMPARE(f.ui().maint_ddu->text(), QStringLiteral("DDU2(a)"));
    QCOMPARE(f.ui().nodeslg1->text(), QStringLiteral("SLG1"));
    // The pop-up completes the cab step as the keypad's answer would.
    QCOMPARE(cab_selected_LPC, 10);

    // The bus thread begins: the role DDU2 sends its key port.
    QVERIFY(waitFor([&] { return publishedImageCount() > 1 && !emulator.sourceWords(3610).isEmpty(); }));
    QVERIFY(emulator.sourceWords(3510).isEmpty());
    // The pop-up does not save the cab.
    QVERIFY(!QFile::exists(f.faultFile("Cab_info")));
}

void TestStartup::cabPageSavesBothSettings()
{
    ShellFixture f(0);
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
    MainWindow &w = f.open();

    w.on_Select_Cab_clicked();
    QVERIFY(f.ui().GSelect_Cab->isVisible());
    QCOMPARE(f.ui().GSelect_Cab->geometry(), QRect(220, 150, 560, 440));
    QCOMPARE(screen_id, 19);
    QCOMPARE(f.ui().Cab_saved->text(), QStringLiteral("CURRENT CAB STATUS: NO CAB"));
    QCOMPARE(f.ui().Cab_present_in_file->text(), QStringLiteral("   CAB SAVED IN FILE: NO CAB"));

    clickNamed(w, "cab1");
    QCOMPARE(f.ui().cab1->styleSheet(), Cab_button_blue);
    QCOMPARE(f.ui().cab2->styleSheet(), Cab_button_normal);
    f.ui().reversewheeldia_cbsave->setChecked(true);
    clickNamed(w, "Save");

    QCOMPARE(f.readFault("Cab_info"), QByteArray("$^1^@\n"));
    QCOMPARE(f.readFault("Reversewheel_info"), QByteArray("$^1^@\n"));
    QCOMPARE(DDU_Select.load(), 3);
    QCOMPARE(reverse_wheel.load(), 1);
    QCOMPARE(cab_saved, 1);
    QVERIFY(f.ui().Gmessage->isVisible());
    QCOMPARE(f.ui().err_txt->text(), QStringLiteral("File Saved"));
    QCOMPARE(f.ui().err_header->text(), QStringLiteral("INFORMATION"));
    // No temporary file is left beside the settings.
    QCOMPARE(QDir(platform::faultDir()).entryList({"Cab_info*", "Reversewheel_info*"}, QDir::Files).size(), 2);

    // The role DDU1 now exchanges its ports.
    QVERIFY(waitFor([&] { return !emulator.sourceWords(3510).isEmpty(); }));

    clickNamed(w, "Close_cabselect");
    QVERIFY(!f.ui().GSelect_Cab->isVisible());
    QCOMPARE(screen_id, 16);

    // The next start reads both back: cab 1 without a pop-up, reverse order.
    f.window.reset();
    stopWorkerThreads();
    DDU_Select.store(0);
    reverse_wheel.store(0);
    cab_selected_LPC = 0;
    MainWindow &again = f.open();
    QCOMPARE(DDU_Select.load(), 3);
    QCOMPARE(cab_selected_LPC, 3);
    QCOMPARE(reverse_wheel.load(), 1);
    QVERIFY(!f.ui().Gselectedcab_active->isVisible());
    Q_UNUSED(again);
}

void TestStartup::savedCabGoesStraightHome()
{
    ShellFixture f(2);
    MainWindow &w = f.open();
    QCOMPARE(DDU_Select.load(), 4);
    QCOMPARE(cab_selected_LPC, 4);
    QCOMPARE(cab_in_file_temp, 2);
    QCOMPARE(screen_id, 1);
    QVERIFY(!blurr_screen_present);
    QVERIFY(!f.ui().Gselectedcab_active->isVisible());
    QVERIFY(!f.ui().Gpassword_blur->isVisible());

    // The first tick at home completes the saved cab and names the rows.
    f.tick();
    QCOMPARE(cab_selected_LPC, 10);
    QCOMPARE(f.ui().maint_ddu->text(), QStringLiteral("DDU2(b)"));
    QCOMPARE(f.ui().nodeslg1->text(), QStringLiteral("VIU1"));
    QCOMPARE(f.ui().nodeslg2->text(), QStringLiteral("VIU2"));
    // The tick after that reports the home page.
    DDU_Current_Screen_NO.store(1234);
    f.tick();
    QCOMPARE(DDU_Current_Screen_NO.load(), 0);
    Q_UNUSED(w);
}

void TestStartup::openRunsNoTickThoughTheFirstImageIsLate()
{
    // The bus thread publishes its first image only after five 100 ms
    // refresh periods (as on a loaded machine): what a test reads straight
    // after open() is still the start-up's state, not a tick's.
    BusCycleSteps late = standardBusCycleSteps();
    late.readEnergyAtStart = [](BusCycleContext &) {
        QThread::msleep(500);
        energy::Read_Enegry();
    };
    mvbThread->useSteps(late);
    ShellFixture f(2);
    datetime_counter.store(0);
    f.open();
    mvbThread->useSteps(standardBusCycleSteps());
    QCOMPARE(datetime_counter.load(), 0);
    QCOMPARE(cab_selected_LPC, 4); // the tick completes it to 10
    QCOMPARE(f.ui().homesub_table->item(0, 0)->font().family(), QStringLiteral("Tahoma"));
}

void TestStartup::failedActivationLeavesEveryScreenUsable()
{
    // The window never waits for the bring-up: it is up while the bus
    // thread still waits for the controller's first reply, held back for as
    // long as the test likes. When the controller then goes away, the
    // bring-up fails on the bus thread and the display shows no data.
    ShellFixture f(1);
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
    MvbEmulator::FaultRule held;
    held.fault = MvbEmulator::Fault::Delay;
    held.delayMs = MvbEmulator::kHeld;
    held.times = -1;
    emulator.addFault(held);
    // Had the window waited for the bring-up, it would not be up before the
    // held reply's ten minutes.
    siu_setReplyTimeout(10 * 60 * 1000);
    LogCapture log;
    f.window = std::make_unique<MainWindow>();
    f.window->show();
    MainWindow &w = *f.window;
    QTRY_VERIFY_WITH_TIMEOUT(emulator.repliesPending(), 60000); // the bring-up waits for its reply
    QVERIFY(w.isVisible());
    QVERIFY(MVB_HW_Enable.load() != 0);
    emulator.stop();
    const auto bringUpFailed = [&] { return log.lines().filter(QStringLiteral("MVB: bring-up failed")).size() > 0; };
    QTRY_VERIFY_WITH_TIMEOUT(bringUpFailed(), 60000);
    siu_setReplyTimeout(kSiuDefaultReplyTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(publishedImageCount() > 0, 60000);
    refreshGuiImage();
    QCOMPARE(MVB_HW_Enable.load(), -1);
    QCOMPARE(guiImage().MVB_Speed_String, QStringLiteral("???"));

    // The screens still open and the tick still runs.
    w.maintenance();
    QVERIFY(f.ui().Gmaint_ddudisp->isVisible());
    QVERIFY(f.ui().Gmaint_menu->isVisible());
    QVERIFY(f.ui().Gmaint_footer->isVisible());
    QCOMPARE(screen_id, 21);
    w.navigation().we_are_in_home = 0;
    f.tick(3);
    QCOMPARE(DDU_Current_Screen_NO.load(), 9999);
    QCOMPARE(f.ui().maint_date->text(), QStringLiteral("05-Mar-2024"));
    QCOMPARE(f.ui().maint_time->text(), QStringLiteral("13:04:05"));
    w.grpbox_setvisible();
    QVERIFY(!f.ui().Gmaint_ddudisp->isVisible());

    // A value written into the image still reaches the home page.
    guiImage().MVB_Loco1_NO_String = QStringLiteral("31001");
    f.tick();
    QCOMPARE(f.ui().l1_locono->text(), QStringLiteral("31001"));
    QCOMPARE(f.ui().datetime->text(), QStringLiteral("05-Mar-2024     13:04:05"));

    // The bus thread runs idle and publishes nothing after its no-data
    // image; a failed activation never restarts it either.
    QVERIFY(mvbThread->isRunning());
    QVERIFY(idlePasses(5));
    QCOMPARE(publishedImageCount(), quint64(1));
    stopThread(mvbThread, 3000);
    f.tick();
    QVERIFY(!mvbThread->isRunning());
}

void TestStartup::cabFileRecords_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<int>("select");
    QTest::addColumn<int>("lpc");
    QTest::addColumn<bool>("popup");
    QTest::newRow("cab 1") << QByteArray("$^1^@\n") << 3 << 3 << false;
    QTest::newRow("cab 2") << QByteArray("$^2^@\n") << 4 << 4 << false;
    QTest::newRow("no cab saved") << QByteArray("$^3^@\n") << 0 << 0 << true;
    QTest::newRow("letter") << QByteArray("$^x^@\n") << 0 << 0 << true;
    QTest::newRow("no leading $") << QByteArray("^1^@\n") << 0 << 0 << true;
    QTest::newRow("empty line") << QByteArray("\n") << 0 << 0 << true;
    QTest::newRow("no closing @") << QByteArray("$^1^\n") << 3 << 3 << false;
    QTest::newRow("four parts") << QByteArray("$^1^@^\n") << 0 << 0 << true;
    QTest::newRow("missing file") << QByteArray() << 0 << 0 << true;
}

void TestStartup::cabFileRecords()
{
    QFETCH(QByteArray, content);
    QFETCH(int, select);
    QFETCH(int, lpc);
    QFETCH(bool, popup);
    ShellFixture f(0);
    if (!content.isEmpty())
        f.writeFault("Cab_info", content);
    f.open();
    QCOMPARE(DDU_Select.load(), select);
    QCOMPARE(cab_selected_LPC, lpc);
    QCOMPARE(f.ui().Gselectedcab_active->isVisible(), popup);
    QCOMPARE(screen_id, popup ? 45 : 1);
}

void TestStartup::reverseWheelRecords_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("expected");
    QTest::newRow("on") << QByteArray("$^1^@\n") << 1;
    QTest::newRow("off") << QByteArray("$^0^@\n") << 0;
    QTest::newRow("other value") << QByteArray("$^5^@\n") << 0;
    QTest::newRow("malformed") << QByteArray("1\n") << 0;
    QTest::newRow("missing file") << QByteArray() << 0;
}

void TestStartup::reverseWheelRecords()
{
    QFETCH(QByteArray, content);
    QFETCH(int, expected);
    ShellFixture f(1);
    if (!content.isEmpty())
        f.writeFault("Reversewheel_info", content);
    LogCapture log;
    f.open();
    QCOMPARE(reverse_wheel.load(), expected);
    // A file it could not read is named in the line that says so.
    const QStringList unread = log.lines().filter(QStringLiteral("Unable to open Reverse Wheel Dia Info file"));
    QCOMPARE(unread, content.isEmpty() ? QStringList{"Unable to open Reverse Wheel Dia Info file "
                                                     + f.faultFile("Reversewheel_info")}
                                       : QStringList{});
}

void TestStartup::saveWithoutChoiceWritesOnlyTheWheelSetting()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    w.on_Select_Cab_clicked();
    QCOMPARE(f.ui().Cab_present_in_file->text(), QStringLiteral("    CAB SAVED IN FILE: 1B"));
    QCOMPARE(f.ui().reversewheeldia_cbsave->isChecked(), false);
    clickNamed(w, "Save");
    // The wheel setting is written before the choice is checked.
    QCOMPARE(f.readFault("Reversewheel_info"), QByteArray("$^0^@\n"));
    QCOMPARE(f.readFault("Cab_info"), QByteArray("$^1^@\n")); // unchanged
    QCOMPARE(blurr_screen_required, 1);
    QCOMPARE(cab_saved, 0);
    QVERIFY(f.ui().Gmessage->isVisible());
    QCOMPARE(f.ui().err_txt->text(), QStringLiteral("Invalid Selection!!!"));
    QCOMPARE(f.ui().err_header->text(), QStringLiteral("ERROR"));
    clickNamed(w, "ok");

    // "No cab" is saved as 3 and leaves the running role alone.
    clickNamed(w, "nocab");
    clickNamed(w, "Save");
    QCOMPARE(f.readFault("Cab_info"), QByteArray("$^3^@\n"));
    QCOMPARE(DDU_Select.load(), 3);
}

void TestStartup::failedCabWriteIsNotReportedAsSaved()
{
    ShellFixture f(2);
    MainWindow &w = f.open();
    // The fault folder refuses new files: a folder stands in the way of the
    // temporary file's rename.
    QVERIFY(QFile::remove(f.faultFile("Cab_info")));
    QVERIFY(QDir().mkpath(f.faultFile("Cab_info") + "/keep"));
    w.on_Select_Cab_clicked();
    clickNamed(w, "cab1");
    clickNamed(w, "Save");
    QCOMPARE(cab_saved, 0);
    QVERIFY(QFileInfo(f.faultFile("Cab_info")).isDir());
    // The box says that nothing was saved.
    QVERIFY(f.ui().Gmessage->isVisible());
    QCOMPARE(f.ui().err_txt->text(), QStringLiteral("File Not Saved"));
    // The role chosen stays for this run.
    QCOMPARE(DDU_Select.load(), 3);
}

void TestStartup::cabAndWheelSettingsChangeTogether_data()
{
    QTest::addColumn<QString>("blocked"); // the settings file that cannot be written
    QTest::addColumn<QByteArray>("wheelBefore"); // empty: no reverse-wheel file
    QTest::newRow("reverse-wheel file") << "Reversewheel_info" << QByteArray();
    QTest::newRow("cab file, wheel file present") << "Cab_info" << QByteArray("$^0^@\n");
    QTest::newRow("cab file, no wheel file") << "Cab_info" << QByteArray();
}

void TestStartup::cabAndWheelSettingsChangeTogether()
{
    QFETCH(QString, blocked);
    QFETCH(QByteArray, wheelBefore);
    ShellFixture f(2);
    QFile::remove(f.faultFile("Reversewheel_info"));
    if (!wheelBefore.isEmpty())
        f.writeFault("Reversewheel_info", wheelBefore);
    MainWindow &w = f.open();
    const QByteArray cabBefore = f.readFault("Cab_info");
    // A folder stands where the blocked file's new copy must be renamed to.
    QFile::remove(f.faultFile(blocked));
    QVERIFY(QDir().mkpath(f.faultFile(blocked) + "/keep"));
    const bool cabBlocked = blocked == QLatin1String("Cab_info");

    w.on_Select_Cab_clicked();
    clickNamed(w, "cab1");
    f.ui().reversewheeldia_cbsave->setChecked(true);
    clickNamed(w, "Save");

    QCOMPARE(f.ui().err_txt->text(), QStringLiteral("File Not Saved"));
    QCOMPARE(cab_saved, 0);
    // Neither file changed, and the reverse-wheel setting is the old one.
    if (!cabBlocked)
        QCOMPARE(f.readFault("Cab_info"), cabBefore);
    QCOMPARE(QFile::exists(f.faultFile("Reversewheel_info")), cabBlocked ? !wheelBefore.isEmpty() : true);
    if (cabBlocked)
        QCOMPARE(f.readFault("Reversewheel_info"), wheelBefore);
    QCOMPARE(reverse_wheel.load(), 0);
    // A failed reverse-wheel save sets no cab; a failed cab record keeps
    // the chosen role for this run.
    QCOMPARE(DDU_Select.load(), cabBlocked ? 3 : 4);
}

// A stop signal that comes between two pictures of the start is served
// before the next one is read: the event loop is turned one pass at a time
// (a pass serves what was posted before it), and the signal comes once the
// first picture is shown. The stop is served, the pictures after it are
// never read, and the start's pictures do not count as shown.
void TestStartup::stopIsServedBetweenTheStartPictures()
{
    ShellFixture f(2);
    int served = 0;
    const platform::StopSignals stopSignals([&served](int) { ++served; });
    QVERIFY(stopSignals.isInstalled());
    platform::StopSignals::orderlyFromNow();
    f.window = std::make_unique<MainWindow>();
    f.window->show();
    f.window->showStartPictures();
    const auto firstShown = [&f] { return !f.ui().tebe_img->pixmap().isNull(); };
    QDeadlineTimer deadline(testsupport::scaledMs(30000));
    while (!firstShown() && !deadline.hasExpired())
        QCoreApplication::processEvents();
    QVERIFY(firstShown());
    QCOMPARE(::raise(SIGTERM), 0);
    QVERIFY(platform::StopSignals::arrived());
    QTRY_COMPARE(served, 1);
    QVERIFY(f.ui().tebe_w->pixmap().isNull());
    QVERIFY(f.ui().tebe_x->pixmap().isNull());
    const std::initializer_list<QAbstractButton *> icons{f.ui().maintenance, f.ui().uparr, f.ui().downarr,
                                                         f.ui().fault_button, f.ui().info_button};
    for (QAbstractButton *button : icons)
        QVERIFY2(button->icon().isNull(), qPrintable(button->objectName()));
    QVERIFY(!f.window->startPicturesShown());
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
