// The event record page on a started window: its layout and the stick's
// state, the export folder's name, an export of real parameter logs (links,
// pipes and other files left out) to a stick that is a folder of the
// relocated tree, the progress that follows the logs copied, the
// failures it reports, and the deletion behind the second access code.

#include "shell/shell_fixture.h"

#include "platform/tree_copy.h"
#include "platform/unit_files.h"
#include "screens/maintenance/event_record_page.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/screen_list.h"
#include "shell/maintenance_commands.h"
#include "support/file_tree.h"
#include "support/held_runner.h"
#include "support/log_capture.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace filetree = testsupport::filetree;
using testsupport::HeldRunner;

namespace {

void plugStick(bool present)
{
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), present));
}

// The fault folder's event records and their neighbours; the parameter
// logger is stopped first, so that only these files are there.
void writeLogs()
{
    stopWorkerThreads();
    for (const QString &name : QDir(platform::faultDir()).entryList({"LOCO_*"}, QDir::AllEntries | QDir::System))
        QVERIFY(QFile::remove(platform::faultDir() + name));
    QVERIFY(filetree::make(platform::faultDir(),
                           {"LOCO_DETAILS_04_03_2024.txt=day 4", "LOCO_DETAILS_05_03_2024.txt=day 5",
                            "LOCO_imported=other", "LOCO_link->/etc/passwd", "LOCO_pipe|", "loco_lower=x",
                            // The logger's own bookkeeping beside its logs.
                            QString(platform::unitfiles::kDayLogWriteOrder) + "=day-log write order 1\nrunning 0\n"}));
}

// Opens the page as the maintainer does: the maintenance area (after its
// code), then the menu entry.
EventRecordPage &openPage(MainWindow &w)
{
    w.navigation().we_are_in_home = 0;
    w.maintenance();
    clickNamed(w, "exporteventrecord");
    return w.screens().maintenance().eventRecord();
}

const QString kExportFolder = QStringLiteral("EventData_00000_05032024_130405");

// What the export told its progress: logs copied of those to copy.
using ProgressTold = QList<QPair<int, int>>;

} // namespace

class TestEventRecordPage : public QObject {
    Q_OBJECT

private slots:
    void layoutAndStickState();
    void folderNames_data();
    void folderNames();
    void exportCopiesTheRegularLogs();
    void exportWithoutLogsMakesAnEmptyFolder();
    void progressFollowsTheLogsCopied();
    void exportReportsEachCopiedLog();
    void leftOutLogsAreNamedInOneLine();
    void exportTakesADayFileTheLoggerAppendsTo();
    void aLogTheUnitRemovesDuringTheExportIsLeftOut_data();
    void aLogTheUnitRemovesDuringTheExportIsLeftOut();
    void failedExports_data();
    void failedExports();
    void deletionBehindTheSecondCode();
};

void TestEventRecordPage::layoutAndStickState()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    plugStick(false);
    EventRecordPage &page = openPage(w);

    QCOMPARE(screen_id, 22);
    QVERIFY(ui.GExporteventrecord->isVisible());
    QVERIFY(ui.Gmaint_menu->isVisible());
    QVERIFY(ui.Gmaint_footer->isVisible());
    QCOMPARE(ui.GExporteventrecord->geometry(), QRect(2, 52, 1020, 714));
    const struct {
        QWidget *widget;
        QRect place;
    } layout[] = {
        {ui.l_header_locodetails_foldername, {20, 130, 230, 60}},
        {ui.l_header_locodetails_foldername_value, {250, 130, 500, 60}},
        {ui.l_header_locodetails_destination, {20, 190, 230, 60}},
        {ui.l_header_locodetails_destination_value, {250, 190, 500, 60}},
        {ui.l_header_locodetails_status, {20, 250, 230, 60}},
        {ui.l_header_locodetails_status_value, {250, 250, 500, 60}},
        {ui.l_header_locodetails_progress, {20, 310, 230, 60}},
        {page.progressBar(), {250, 310, 500, 60}},
        {ui.b_exporteventrecord, {20, 430, 190, 60}},
        {ui.b_deleteeventrecord, {230, 430, 190, 60}},
    };
    for (const auto &row : layout) {
        QVERIFY2(row.widget->isVisible(), qPrintable(row.widget->objectName()));
        QCOMPARE(row.widget->geometry(), row.place);
    }
    QCOMPARE(page.progressBar()->value(), 0);
    QVERIFY(!page.progressBar()->isTextVisible());
    QCOMPARE(ui.exporteventrecord->styleSheet(), ui.system->styleSheet());

    // Without a stick Export is offered only once one is there; the tick
    // notices it.
    QCOMPARE(ui.l_header_locodetails_destination_value->text(), QStringLiteral(" Insert USB Memory Stick"));
    QVERIFY(!ui.b_exporteventrecord->isEnabled());
    plugStick(true);
    f.tick();
    QCOMPARE(ui.l_header_locodetails_destination_value->text(), QStringLiteral(" Ready"));
    QVERIFY(ui.b_exporteventrecord->isEnabled());
}

void TestEventRecordPage::folderNames_data()
{
    QTest::addColumn<QString>("loco");
    QTest::addColumn<QString>("name");
    QTest::newRow("number") << "30210" << "EventData_30210_05032024_130405";
    QTest::newRow("stale") << "????" << "EventData_00000_05032024_130405";
    QTest::newRow("negative") << "-0012" << "EventData_00000_05032024_130405";
    QTest::newRow("a path") << "../x" << "EventData_00000_05032024_130405";
    QTest::newRow("empty") << "" << "EventData_00000_05032024_130405";
}

void TestEventRecordPage::folderNames()
{
    QFETCH(QString, loco);
    QFETCH(QString, name);
    QCOMPARE(eventrecord::folderName(loco, QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5))), name);
}

void TestEventRecordPage::exportCopiesTheRegularLogs()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    plugStick(true);
    QVERIFY(filetree::make(platform::pendriveDir(), {"older/keep=1"}));
    writeLogs();
    EventRecordPage &page = openPage(w);
    f.runner->clearRecords();
    clickNamed(w, "b_exporteventrecord");
    QTRY_VERIFY_WITH_TIMEOUT(!page.exporting(), 20000);

    // Only the regular LOCO_ files, into the new folder; the rest of the
    // stick as it was.
    QCOMPARE(filetree::snapshot(platform::pendriveDir()),
             (QStringList{kExportFolder + "/", kExportFolder + "/LOCO_DETAILS_04_03_2024.txt=day 4",
                          kExportFolder + "/LOCO_DETAILS_05_03_2024.txt=day 5", kExportFolder + "/LOCO_imported=other",
                          "older/", "older/keep=1"}));
    QCOMPARE(Loco_Details, kExportFolder);
    QCOMPARE(ui.l_header_locodetails_foldername_value->text(), " " + kExportFolder);
    // The link and the pipe of a log's name were left out, and the page
    // says so.
    QCOMPARE(ui.l_header_locodetails_status_value->text(), QStringLiteral(" Finished, 2 entries left out"));
    QCOMPARE(ui.l_header_locodetails_destination_value->text(), QStringLiteral(" Ready"));
    QCOMPARE(page.progressBar()->value(), 100);
    QVERIFY(!ui.Gmessage->isVisible());
    QCOMPARE(f.runner->programs(), (QStringList{"mount", "umount"}));
    QVERIFY(f.runner->records().first().args.contains("nosuid,nodev,noexec"));
    // The unit's logs stay.
    QVERIFY(QFile::exists(platform::faultDir() + "LOCO_DETAILS_04_03_2024.txt"));
}

void TestEventRecordPage::exportWithoutLogsMakesAnEmptyFolder()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    plugStick(true);
    writeLogs();
    for (const QString &name : QDir(platform::faultDir()).entryList({"LOCO_*"}, QDir::AllEntries | QDir::System))
        QVERIFY(QFile::remove(platform::faultDir() + name));
    EventRecordPage &page = openPage(w);
    clickNamed(w, "b_exporteventrecord");
    QTRY_VERIFY_WITH_TIMEOUT(!page.exporting(), 20000);
    QCOMPARE(filetree::snapshot(platform::pendriveDir()), QStringList{kExportFolder + "/"});
    QCOMPARE(f.ui().l_header_locodetails_status_value->text(), QStringLiteral(" Finished"));
}

// The bar follows the logs copied, not the time: it stays empty however
// many ticks pass while a slow stick is still being mounted, and is full
// once every log is copied, while the stick is still being unmounted.
void TestEventRecordPage::progressFollowsTheLogsCopied()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    HeldRunner heldMount(QStringLiteral("mount"));
    platform::setRunner(&heldMount);
    plugStick(true);
    writeLogs();
    EventRecordPage &page = openPage(w);
    clickNamed(w, "b_exporteventrecord");

    QVERIFY(page.exporting());
    QCOMPARE(ui.l_header_locodetails_status_value->text(), QStringLiteral(" Copying Database"));
    QVERIFY(heldMount.entered.tryAcquire(1, testsupport::scaledMs(20000)));
    f.tick(150);
    QCOMPARE(page.progressBar()->value(), 0);
    // A second press while the copy runs starts nothing.
    clickNamed(w, "b_exporteventrecord");
    heldMount.release.release();
    QTRY_VERIFY_WITH_TIMEOUT(!page.exporting(), 20000);
    QCOMPARE(page.progressBar()->value(), 100);
    QCOMPARE(ui.l_header_locodetails_status_value->text(), QStringLiteral(" Finished, 2 entries left out"));
    f.tick(3);
    QCOMPARE(page.progressBar()->value(), 100);
    QCOMPARE(heldMount.programs(), (QStringList{"mount", "umount"}));
    QVERIFY(maintenance_commands::waitUntilIdle(10000));

    // Every log copied, the unmount still on its way: the bar is full
    // while the page still says it is copying.
    HeldRunner heldUnmount(QStringLiteral("umount"));
    platform::setRunner(&heldUnmount);
    clickNamed(w, "b_exporteventrecord");
    QVERIFY(heldUnmount.entered.tryAcquire(1, testsupport::scaledMs(20000)));
    QTRY_COMPARE(page.progressBar()->value(), 100);
    QVERIFY(page.exporting());
    QCOMPARE(ui.l_header_locodetails_status_value->text(), QStringLiteral(" Copying Database"));
    heldUnmount.release.release();
    QTRY_VERIFY_WITH_TIMEOUT(!page.exporting(), 20000);
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
    platform::setRunner(f.runner.get());
}

// The worker tells the copied logs out of the regular ones, first none,
// then after each copy.
void TestEventRecordPage::exportReportsEachCopiedLog()
{
    ShellFixture f(1);
    plugStick(true);
    writeLogs();
    QList<QPair<int, int>> told;
    const eventrecord::ExportResult result =
        eventrecord::exportLogs(kExportFolder, maintenance_commands::parameterLogs(),
                                [&told](int copied, int total) { told.append({copied, total}); });
    QVERIFY(result.ok);
    QCOMPARE(result.copied, 3);
    QCOMPARE(result.leftOut, 2); // the link and the pipe
    QCOMPARE(told, (QList<QPair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
}

// What stands among the logs and is no regular file (links of a log's name,
// however many) is left out and said once: its count and the first names.
void TestEventRecordPage::leftOutLogsAreNamedInOneLine()
{
    ShellFixture f(1);
    plugStick(true);
    writeLogs();
    QStringList links;
    for (int i = 0; i < 40; ++i)
        links << QStringLiteral("LOCO_link%1->/etc/passwd").arg(i, 2, 10, QLatin1Char('0'));
    QVERIFY(filetree::make(platform::faultDir(), links));
    LogCapture log;
    const eventrecord::ExportResult result =
        eventrecord::exportLogs(kExportFolder, maintenance_commands::parameterLogs(), {});
    QVERIFY(result.ok);
    QCOMPARE(result.copied, 3);
    QCOMPARE(result.leftOut, 42);
    const QStringList leftOut = log.lines().filter(QStringLiteral("left out"));
    QCOMPARE(leftOut.size(), 1);
    QVERIFY2(leftOut.first().contains(QStringLiteral("42: ")) && leftOut.first().contains(QStringLiteral("LOCO_link"))
                 && leftOut.first().contains(QStringLiteral(" and 37 more")),
             qPrintable(leftOut.first()));
}

// Today's day file grows a line a second while the export copies it: it is
// copied as it stood when its copy began, up to its last whole line, and
// the export goes on to the next file.
void TestEventRecordPage::exportTakesADayFileTheLoggerAppendsTo()
{
    ShellFixture f(1);
    plugStick(true);
    writeLogs();
    const QString today = platform::faultDir() + "LOCO_DETAILS_04_03_2024.txt";
    QVERIFY(filetree::make(platform::faultDir(), {"LOCO_DETAILS_04_03_2024.txt=$line 1#\n$line 2#\n$line"}));
    int appended = 0;
    // The logger ends its line and writes on after each read, the read that
    // found the end included.
    platform::treecopy::setReadHook([&](const QString &source, qint64 bytesRead) {
        if (source != today || (appended > 3 && bytesRead > 0))
            return;
        QFile file(source);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write(appended++ == 0 ? " 3#\n" : "$line 4#\n") > 0);
    });
    const eventrecord::ExportResult result =
        eventrecord::exportLogs(kExportFolder, maintenance_commands::parameterLogs(), {});
    platform::treecopy::setReadHook({});

    QVERIFY2(result.ok, qPrintable(result.failedStep));
    QCOMPARE(result.copied, 3);
    QVERIFY(appended > 0);
    const QString exported = platform::pendriveDir() + kExportFolder + "/";
    QCOMPARE(filetree::snapshot(exported).filter("DETAILS"),
             (QStringList{"LOCO_DETAILS_04_03_2024.txt=$line 1#\n$line 2#\n", "LOCO_DETAILS_05_03_2024.txt=day 5"}));
}

// The logger removes a day file for room, or the deletion removes the
// records, after the export listed them and while it copies the first: a
// log gone at its open is left out and named in the one left-out line, the
// export goes on, and the others are copied whole.
void TestEventRecordPage::aLogTheUnitRemovesDuringTheExportIsLeftOut_data()
{
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<ProgressTold>("told");
    QTest::newRow("a day file the logger removes for room")
        << QStringList{"LOCO_DETAILS_05_03_2024.txt"} << ProgressTold{{0, 3}, {1, 3}, {1, 2}, {2, 2}};
    QTest::newRow("the records the deletion removes")
        << QStringList{"LOCO_DETAILS_05_03_2024.txt", "LOCO_imported"}
        << ProgressTold{{0, 3}, {1, 3}, {1, 2}, {1, 1}};
}

void TestEventRecordPage::aLogTheUnitRemovesDuringTheExportIsLeftOut()
{
    QFETCH(QStringList, removed);
    QFETCH(ProgressTold, told);
    ShellFixture f(1);
    plugStick(true);
    writeLogs();
    const QStringList logs = maintenance_commands::parameterLogs();
    const QString first = platform::faultDir() + "LOCO_DETAILS_04_03_2024.txt";
    platform::treecopy::setReadHook([&](const QString &source, qint64) {
        if (source != first)
            return;
        for (const QString &name : std::as_const(removed))
            QFile::remove(platform::faultDir() + name);
    });
    LogCapture log;
    ProgressTold progress;
    const eventrecord::ExportResult result =
        eventrecord::exportLogs(kExportFolder, logs, [&progress](int copied, int total) { progress.append({copied, total}); });
    platform::treecopy::setReadHook({});

    QVERIFY2(result.ok, qPrintable(result.failedStep));
    QCOMPARE(result.copied, 3 - int(removed.size()));
    QCOMPARE(result.leftOut, 2 + int(removed.size())); // the link, the pipe and what went
    QCOMPARE(progress, told);
    const QStringList leftOut = log.lines().filter(QStringLiteral("left out"));
    QVERIFY2(leftOut.size() == 1, qPrintable(log.lines().join('\n')));
    for (const QString &name : std::as_const(removed))
        QVERIFY2(leftOut.first().contains(name), qPrintable(leftOut.first()));
    QStringList expected{"LOCO_DETAILS_04_03_2024.txt=day 4", "LOCO_DETAILS_05_03_2024.txt=day 5",
                         "LOCO_imported=other"};
    for (const QString &name : std::as_const(removed))
        expected.removeIf([&name](const QString &entry) { return entry.startsWith(name + "="); });
    QCOMPARE(filetree::snapshot(platform::pendriveDir() + kExportFolder), expected);
}

void TestEventRecordPage::failedExports_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("programs");
    QTest::newRow("no stick") << "stick" << "Insert Pendrive!!!" << QStringList{};
    QTest::newRow("mount fails") << "mount" << "Export Failed: mounting the pendrive" << QStringList{"mount"};
    QTest::newRow("folder taken") << "folder" << "Export Failed: making the folder"
                                  << QStringList{"mount", "umount"};
    QTest::newRow("unmount fails") << "umount" << "Export Failed: unmounting the pendrive"
                                   << QStringList{"mount", "umount"};
}

void TestEventRecordPage::failedExports()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(QStringList, programs);
    ShellFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    plugStick(true);
    writeLogs();
    EventRecordPage &page = openPage(w);
    if (fault == "stick")
        plugStick(false);
    else if (fault == "folder")
        QVERIFY(testsupport::RelocatedTree::write(platform::pendriveDir() + kExportFolder, "a file"));
    else
        f.runner->scriptFailure(fault);
    f.runner->clearRecords();
    clickNamed(w, "b_exporteventrecord");
    QTRY_VERIFY_WITH_TIMEOUT(!page.exporting(), 20000);

    QTRY_VERIFY(ui.Gmessage->isVisible());
    QCOMPARE(ui.err_header->text(), QStringLiteral("ERROR"));
    QCOMPARE(ui.err_txt->text(), message);
    QCOMPARE(page.progressBar()->value(), 0);
    QCOMPARE(f.runner->programs(), programs);
    if (fault != "stick")
        QCOMPARE(ui.l_header_locodetails_status_value->text(), QStringLiteral(" Failed"));
    // Copied, but the stick may not be pulled yet: still a failure.
    QCOMPARE(QFileInfo(platform::pendriveDir() + kExportFolder).isDir(), fault == "umount");
}

void TestEventRecordPage::deletionBehindTheSecondCode()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    // A runner that performs the removal inside the tree.
    platform::RecordingRunner performing(f.dir.path());
    platform::setRunner(&performing);
    plugStick(true);
    writeLogs();
    EventRecordPage &page = openPage(w);
    clickNamed(w, "b_exporteventrecord");
    QTRY_VERIFY_WITH_TIMEOUT(!page.exporting(), 20000);
    QCOMPARE(page.progressBar()->value(), 100);

    clickNamed(w, "b_deleteeventrecord");
    QVERIFY(ui.Gpassword->isVisible());
    QCOMPARE(ui.pwd_header->text(), QStringLiteral("DELETE EVENT RECORD"));
    QCOMPARE(PasswordPad_Stage, 12);
    // The second access code at its documented default, typed on the pad.
    for (const char digit : {'7', '3', '8', '5'})
        clickNamed(w, QByteArray("b_key").append(digit).constData());
    clickNamed(w, "b_keyOK");

    QTRY_VERIFY(ui.Gmessage->isVisible());
    QCOMPARE(ui.err_header->text(), QStringLiteral("DELETE EVENT RECORD"));
    QCOMPARE(ui.err_txt->text(), QStringLiteral("File Deleted"));
    QCOMPARE(page.progressBar()->value(), 0);
    // Every LOCO_ entry is gone, the other files stay.
    const QStringList left =
        QDir(platform::faultDir()).entryList({"LOCO_*"}, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::CaseSensitive);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    QVERIFY(QFile::exists(platform::faultDir() + "loco_lower"));
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
    platform::setRunner(f.runner.get());
}

QTEST_MAIN(TestEventRecordPage)
#include "test_event_record_page.moc"
