// One stick, one operation: while one operation holds the stick (an update
// whose mount is still on its way, or a mount the test holds itself),
// every other operation that uses the stick (the six transfers, the event
// export, the diagnosis export, the software update) runs no command,
// changes no file on the stick or the unit, and says at its own place that
// the stick is busy.

#include "shell/shell_fixture.h"

#include "platform/pendrive.h"
#include "platform/software_update.h"
#include "recorder/recorder_state.h"
#include "screens/diagnosis/diagnosis_database_page.h"
#include "screens/diagnosis/diagnosis_screen.h"
#include "screens/maintenance/event_record_page.h"
#include "screens/maintenance/ddu_service_pages.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/maintenance/pendrive_transfers.h"
#include "screens/screen_list.h"
#include "shell/maintenance_commands.h"
#include "support/dds_record_maker.h"
#include "support/file_tree.h"

#include <QDir>
#include <QLabel>
#include <QSemaphore>

namespace filetree = testsupport::filetree;

namespace {

// A recording runner whose mount waits until the test lets it go on.
class HeldMountRunner : public platform::RecordingRunner {
public:
    platform::CommandResult run(const QString &program, const QStringList &args, int timeoutMs) override
    {
        if (program == QLatin1String("mount")) {
            entered.release();
            release.tryAcquire(1, testsupport::scaledMs(20000));
        }
        return RecordingRunner::run(program, args, timeoutMs);
    }
    QSemaphore entered;
    QSemaphore release;
};

const QStringList kStick{"qen_new/zelk_new/Wheel_Dia=1", "qen_new/zelk_new/micview/9.xml=9", "zelk_old/",
                         "zelk_new/micview/8.xml=8", "ZELK_DDU=program", "ZELK_DDU_58VQ=program"};

// What the operations could change: the stick, the unit's configuration
// and program files (the recorder's own files aside).
QStringList everythingTouchable()
{
    QStringList all = filetree::snapshot(platform::pendriveDir());
    for (const char *folder : {"file/master", "file/micview", "img"})
        all += filetree::snapshot(platform::qenHome() + QLatin1String(folder));
    for (const char *file : {"file/fault/Wheel_Dia", "ZELK_DDU", "ZELK_DDU_58VQ"})
        all << QLatin1String(file) + QLatin1Char('=')
                   + QString::fromLatin1(testsupport::RelocatedTree::read(platform::qenHome() + QLatin1String(file)));
    return all;
}

// The stick present, a unit with files of its own, an update key
// installed, and the worker threads stopped.
void prepare()
{
    stopWorkerThreads();
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    QVERIFY(filetree::make(platform::pendriveDir(), kStick));
    QVERIFY(filetree::make(platform::qenHome(), {"file/fault/Wheel_Dia=old", "file/micview/1.xml=set1", "img/",
                                                 "ZELK_DDU=running", "ZELK_DDU_58VQ=running"}));
    QVERIFY(QDir().mkpath(QFileInfo(platform::swupdate::updateKeyFile()).path()));
    QVERIFY(testsupport::RelocatedTree::write(platform::swupdate::updateKeyFile(), QByteArray(32, 'k')));
}

} // namespace

class TestStickBusy : public QObject {
    Q_OBJECT

private slots:
    void backupDuringAnUpdateSaysBusy();
    void everyOperationSaysBusyAtItsPlace_data();
    void everyOperationSaysBusyAtItsPlace();
};

// An update, and a backup pressed while the update's mount is on its way:
// the backup says so at once and mounts nothing; the update then ends as
// it would alone, with one mount and one unmount in all.
void TestStickBusy::backupDuringAnUpdateSaysBusy()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    HeldMountRunner held;
    platform::setRunner(&held);
    prepare();
    const QStringList before = everythingTouchable();

    clickNamed(w, "swupdate_button");
    QVERIFY(held.entered.tryAcquire(1, testsupport::scaledMs(20000)));
    clickNamed(w, "filetransfer_topendrive_button");
    QTRY_VERIFY_WITH_TIMEOUT(!w.screens().maintenance().transfers().running(), 20000);
    QCOMPARE(f.ui().pendrivestatus_label->text(), QStringLiteral("PENDRIVE BUSY!"));
    QCOMPARE(everythingTouchable(), before);
    QCOMPARE(held.programs(), QStringList{});

    held.release.release();
    QTRY_VERIFY_WITH_TIMEOUT(f.ui().swupdate_button->isEnabled(), 20000);
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
    QCOMPARE(held.programs(), (QStringList{"mount", "umount"}));
    QVERIFY(f.ui().pendrivestatus_label->text() != QStringLiteral("PENDRIVE BUSY!"));
    platform::setRunner(f.runner.get());
}

void TestStickBusy::everyOperationSaysBusyAtItsPlace_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("label"); // empty: the message box
    QTest::addColumn<QString>("text");
    QTest::newRow("DDS Transfer") << "filetransfer_button" << "ddsstatus_label" << "Pendrive Busy";
    QTest::newRow("wheel diameter") << "Wheeldia_transfer_button" << "ddsstatus_label" << "PENDRIVE BUSY!";
    QTest::newRow("settings import") << "filetransfer_frompendrive_button" << "pendrivestatus_label"
                                     << "PENDRIVE BUSY!";
    QTest::newRow("settings backup") << "filetransfer_topendrive_button" << "pendrivestatus_label"
                                     << "PENDRIVE BUSY!";
    QTest::newRow("software update") << "swupdate_button" << "pendrivestatus_label" << "PENDRIVE BUSY!";
    QTest::newRow("pop-up backup") << "topendrive" << "" << "Pendrive Busy!!!";
    QTest::newRow("pop-up import") << "frompendrive" << "" << "Pendrive Busy!!!";
    QTest::newRow("event record export") << "b_exporteventrecord" << "" << "Pendrive Busy!!!";
    QTest::newRow("diagnosis export") << "diag_dbsaveall" << "" << "Pendrive Busy!!!";
}

void TestStickBusy::everyOperationSaysBusyAtItsPlace()
{
    QFETCH(QString, button);
    QFETCH(QString, label);
    QFETCH(QString, text);
    ShellFixture f(1);
    MainWindow &w = f.open();
    prepare();
    if (button == "topendrive" || button == "frompendrive") {
        w.screens().maintenance().dduServices().askFileTransfer();
        for (const char digit : {'7', '3', '8', '5'})
            clickNamed(w, QByteArray("b_key").append(digit).constData());
        clickNamed(w, "b_keyOK");
        QVERIFY(f.ui().Gfile_transfer->isVisible());
    } else if (button == "b_exporteventrecord") {
        w.navigation().we_are_in_home = 0;
        w.maintenance();
        clickNamed(w, "exporteventrecord");
    } else if (button == "diag_dbsaveall") {
        DDS_File_No = 1;
        QVERIFY(testsupport::RelocatedTree::write(DDS_File_Path(1), testsupport::ddsRecords(0, 3)));
        QVERIFY(testsupport::RelocatedTree::write(DDS_File_Path(2), {}));
        dds_info[DdsInfo::TotalDDS] = 3;
        dds_info[DdsInfo::NewDDS] = 3;
        w.screens().diagnosis().database().open();
    }
    const QStringList before = everythingTouchable();
    f.runner->clearRecords();

    {
        // Another operation holds the stick.
        platform::pendrive::Mount holder;
        QVERIFY(holder.ok());
        clickNamed(w, button.toLatin1().constData());
        QVERIFY(maintenance_commands::waitUntilIdle(20000));
        if (label.isEmpty()) {
            QTRY_VERIFY(f.ui().Gmessage->isVisible());
            QCOMPARE(f.ui().err_txt->text(), text);
        } else {
            QTRY_COMPARE(w.findChild<QLabel *>(label)->text(), text);
        }
        QCOMPARE(everythingTouchable(), before);
        // Only the holder's own mount ran.
        QCOMPARE(f.runner->programs(), QStringList{"mount"});
    }
    if (button == "diag_dbsaveall")
        QCOMPARE(dds_info[DdsInfo::NewDDS].load(), 3);
    QVERIFY(!w.screens().maintenance().eventRecord().exporting());
    QVERIFY(!w.screens().diagnosis().database().exporting());
}

QTEST_MAIN(TestStickBusy)
#include "test_stick_busy.moc"
