// The DDU display page of the maintenance area on a started window: its
// layout and version table, the demonstration switch, restart through the
// command runner (never blocking the GUI, a failure shown) and exit.

#include "shell/shell_fixture.h"

#include "bus/shared_state.h"
#include "platform/edition.h"
#include "shell/maintenance_commands.h"
#include "support/mvb_emulator.h"

#include <QLabel>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTableWidget>

#include <atomic>

namespace {

// A runner whose commands hang until the test lets them go (at most 10 s),
// standing for a reboot command that does not return.
class GatedRunner : public platform::CommandRunner {
public:
    platform::CommandResult run(const QString &, const QStringList &, int) override
    {
        entered.release();
        released.tryAcquire(1, testsupport::scaledMs(10000));
        finished = true;
        platform::CommandResult result;
        result.ok = true;
        return result;
    }
    platform::CommandResult writeFile(const QString &, const QByteArray &) override
    {
        platform::CommandResult result;
        result.ok = true;
        return result;
    }
    QSemaphore entered;
    QSemaphore released;
    std::atomic<bool> finished{false};
};

} // namespace

class TestDduDisplayPage : public QObject {
    Q_OBJECT

private slots:
    void systemControls();
    void restartNeverBlocksTheGuiAndReportsFailure();
    void dduDisplayPage();
    void exitEndsTheLoopAndStopsTheThreads();
    void footerShowsTheIsolationCodeOnThePicture();
};

void TestDduDisplayPage::systemControls()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    w.maintenance();
    auto *circle = w.findChild<QLabel *>("circle_img");
    QVERIFY(circle);

    guiImage().MVB_LOCO2_Show = 3;
    clickNamed(w, "on_button");
    QCOMPARE(MVB_DDU_Simulation.load(), 1);
    QCOMPARE(circle->pixmap().cacheKey(), pictures().picture("green.png").cacheKey());
    QCOMPARE(circle->geometry(), QRect(115, 262, 32, 25));

    w.maintenance();
    QCOMPARE(circle->pixmap().cacheKey(), pictures().picture("green.png").cacheKey());
    clickNamed(w, "off_button");
    QCOMPARE(MVB_DDU_Simulation.load(), 0);
    QCOMPARE(circle->pixmap().cacheKey(), pictures().picture("RIOM.png").cacheKey());
    QCOMPARE(guiImage().MVB_LOCO2_Show, 0);
    QVERIFY(f.ui().Gmaint_ddudisp->isVisible()); // Off stays on the page

    // Restart goes through the runner, which on a PC never reboots.
    f.runner->clearRecords();
    clickNamed(w, "restart_button");
    QTRY_COMPARE(f.runner->programs(), QStringList{"reboot"});
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
    QVERIFY(!f.ui().Gmessage->isVisible());

    // System and DDU Display open the same page.
    w.grpbox_setvisible();
    clickNamed(w, "system");
    QVERIFY(f.ui().Gmaint_ddudisp->isVisible());
    QCOMPARE(screen_id, 21);
    QCOMPARE(f.ui().system->styleSheet(),
             QStringLiteral("font: 75 20pt DejaVu Sans;background-color: rgb(40, 90, 102);color: rgb(122, 122, 122);"));
    QCOMPARE(f.ui().ddulogging->styleSheet(),
             QStringLiteral("font: 75 20pt DejaVu Sans;background-color: rgb(41, 36, 36);color: rgb(122, 122, 122);"));
}

void TestDduDisplayPage::restartNeverBlocksTheGuiAndReportsFailure()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    w.maintenance();

    // A reboot that hangs: the click returns at once, the GUI keeps going.
    GatedRunner gated;
    platform::setRunner(&gated);
    clickNamed(w, "restart_button");
    QVERIFY(gated.entered.tryAcquire(1, testsupport::scaledMs(10000)));
    QVERIFY(!gated.finished);
    w.guiupdate_fun();
    gated.released.release();
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
    QVERIFY(gated.finished);
    QVERIFY(!f.ui().Gmessage->isVisible());

    // A failed reboot is shown to the user, not reported as done.
    platform::setRunner(f.runner.get());
    f.runner->scriptFailure("reboot");
    clickNamed(w, "restart_button");
    QTRY_VERIFY(f.ui().Gmessage->isVisible());
    QCOMPARE(f.ui().err_header->text(), QStringLiteral("ERROR"));
    QCOMPARE(f.ui().err_txt->text(), QStringLiteral("System restart failed"));
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
}

void TestDduDisplayPage::dduDisplayPage()
{
    ShellFixture f(1);
    // The driver names its version once the bus thread has brought the
    // controller up.
    MvbEmulator emulator;
    QVERIFY(emulator.start());
    qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
    const auto unsetTty = qScopeGuard([] { qunsetenv("DDU_MVB_TTY"); });
    MainWindow &w = f.open();
    QTRY_VERIFY_WITH_TIMEOUT(MVB_HW_Enable.load() == 0, 60000);
    w.maintenance();
    QCOMPARE(f.ui().Gmaint_ddudisp->geometry(), QRect(2, 52, 1020, 714));
    QCOMPARE(f.ui().Gmaint_menu->geometry(), QRect(795, 52, 227, 630));
    QCOMPARE(f.ui().Gmaint_footer->geometry(), QRect(2, 681, 1020, 85));
    auto *t = w.findChild<QTableWidget *>("t_DDU");
    QVERIFY(t);
    QCOMPARE(t->rowCount(), 3);
    const QString version = edition::kVariant ? QStringLiteral("0.29") : QStringLiteral("test1 0.28");
    const QStringList expected = {edition::kVersionLabel, version, "Linux", "3.60", "MVB", "2.1.1"};
    QStringList shown;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            shown << t->item(r, c)->text();
    QCOMPARE(shown, expected);
    QCOMPARE(t->item(0, 1)->font().pointSize(), 21);
    QCOMPARE(t->item(2, 1)->foreground().color(), QColor("#666666"));
    QCOMPARE(w.findChild<QLabel *>("dduver_text")->text(), QStringLiteral("Demo/Simulation mode"));
    for (const char *name : {"restart_button", "exit_app", "on_button", "off_button"})
        QVERIFY2(w.findChild<QWidget *>(name)->isVisible(), name);
}

void TestDduDisplayPage::exitEndsTheLoopAndStopsTheThreads()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    QVERIFY(mvbThread->isRunning());
    w.maintenance();
    QTimer::singleShot(0, &w, [&] { clickNamed(w, "exit_app"); });
    QCOMPARE(QCoreApplication::exec(), 0);
    stopWorkerThreads();
    QVERIFY(!mvbThread->isRunning());
    QVERIFY(!locodataupdatethread->isRunning());
}

// The maintenance footer lays the locomotive's number and isolation code,
// in black, over the locomotive's picture: the code's whole box lies on the
// picture of the sample tree, none of it on the footer's black, where the
// code would not show.
void TestDduDisplayPage::footerShowsTheIsolationCodeOnThePicture()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    w.maintenance();
    QVERIFY(ui.Gmaint_footer->isVisible());
    QTRY_VERIFY(!ui.maint_loco_img1->pixmap().isNull());
    // The footer as it stands under the texts.
    for (QLabel *text : {ui.maint_iso1, ui.maint_locono1, ui.maint_cab1})
        text->hide();
    const QImage footer = ui.Gmaint_footer->grab().toImage();
    const QRect code = ui.maint_iso1->geometry();
    QVERIFY(footer.rect().contains(code));
    int onBlack = 0;
    for (int y = code.top(); y <= code.bottom(); ++y)
        for (int x = code.left(); x <= code.right(); ++x)
            onBlack += footer.pixelColor(x, y) == QColor(Qt::black);
    QVERIFY2(onBlack == 0, qPrintable(QStringLiteral("%1 of the %2 pixels of the isolation code's box lie on the "
                                                     "footer's black")
                                          .arg(onBlack)
                                          .arg(code.width() * code.height())));
}

QTEST_MAIN(TestDduDisplayPage)
#include "test_ddu_display_page.moc"
