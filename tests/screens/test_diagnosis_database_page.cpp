// The diagnosis database page and its export on a started window: the file
// name by role and locomotive number, the deletion guard, the export
// document and its record selection, and whole exports to a stick that is
// a folder of the relocated tree (its device node a plain file): success,
// and failures that leave the records new.

#include "shell/popup_fixture.h"

#include "screens/diagnosis/diagnosis_database_page.h"
#include "screens/diagnosis/diagnosis_list_page.h"
#include "screens/diagnosis/diagnosis_db_export.h"
#include "screens/diagnosis/diagnosis_screen.h"
#include "screens/screen_list.h"
#include "recorder/dds_store.h"
#include "recorder/file_thread.h"
#include "recorder/recorder_state.h"
#include "shell/maintenance_commands.h"
#include "support/dds_record_maker.h"
#include "support/planted_files.h"

#include <QDir>
#include <QProgressBar>
#include <QTableWidget>

#include <QRegularExpression>
#include <QScopeGuard>

#include <atomic>
#include <numeric>
#include <thread>

namespace {

// Runs `atMount` when the export mounts the stick: the step between the
// snapshot of the records and the copy.
class RunnerWithMountStep : public platform::RecordingRunner {
public:
    std::function<void()> atMount;
    platform::CommandResult run(const QString &program, const QStringList &args, int timeoutMs) override
    {
        if (program == QLatin1String("mount") && atMount)
            atMount();
        return RecordingRunner::run(program, args, timeoutMs);
    }
};

// The export's header as cab 1 of loco 12345 writes it, at a fixed time.
ddsexport::Header cabOneHeader()
{
    ddsexport::Header header;
    header.locoNumber = QStringLiteral("12345");
    header.dduSelect = 1;
    header.now = QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5));
    return header;
}

} // namespace

class TestDiagnosisDatabasePage : public QObject {
    Q_OBJECT

private slots:
    void exportNames_data();
    void exportNames();
    void deletionGuard();
    void fieldConversions();
    void documentOfFiveRecords();
    void saveAllAndSaveNewSelect();
    void exportToTheStick();
    void exportKeepsStoredTicksOff();
    void saveNewSkipsRecordPlaces();
    void deletionMessageStandsOnTop();
    void failedExportKeepsRecordsNew_data();
    void failedExportKeepsRecordsNew();
    void saveAllOverANonFileAtADdsFile_data();
    void saveAllOverANonFileAtADdsFile();
    void exportNeverWritesThroughALink_data();
    void exportNeverWritesThroughALink();
    void exportCopiesOnlyTheFileItWrote_data() { testsupport::planted::addKindRows(); }
    void exportCopiesOnlyTheFileItWrote();
    void saveNewWhileTheRecorderWrites();
    void saveNewAfterARotationHoldsEveryRecordNeverExported();
    void exportMarksOnlyWhatItTook_data();
    void exportMarksOnlyWhatItTook();
    void answeredBoxLeavesTheCursorInTheRing_data();
    void answeredBoxLeavesTheCursorInTheRing();

private:
    static void plugStick(bool present)
    {
        QDir().mkpath(QFileInfo(platform::pendriveDevice()).absolutePath());
        QDir().mkpath(platform::pendriveDir());
        if (present)
            QVERIFY(testsupport::RelocatedTree::write(platform::pendriveDevice(), "node"));
        else
            QFile::remove(platform::pendriveDevice());
    }
    static void storeRecords(int count, int newCount)
    {
        DDS_File_No = 1;
        QVERIFY(testsupport::RelocatedTree::write(DDS_File_Path(1), testsupport::ddsRecords(0, count)));
        QVERIFY(testsupport::RelocatedTree::write(DDS_File_Path(2), {}));
        dds_info[DdsInfo::TotalDDS] = count;
        dds_info[DdsInfo::NewDDS] = newCount;
    }
};

void TestDiagnosisDatabasePage::exportNames_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("loco");
    QTest::addColumn<QString>("name");
    QTest::newRow("DDU1, stale number") << 1 << "????" << "DIAG_DDU1_00000_05032024_130405.xml";
    QTest::newRow("role 3") << 3 << "12345" << "DIAG_DDU1_12345_05032024_130405.xml";
    QTest::newRow("DDU2") << 2 << "12345" << "DIAG_DDU2_12345_05032024_130405.xml";
    QTest::newRow("role 4") << 4 << "7" << "DIAG_DDU2_7_05032024_130405.xml";
    QTest::newRow("no cab keeps the last") << 0 << "12345" << "previous";
}

void TestDiagnosisDatabasePage::exportNames()
{
    QFETCH(int, role);
    QFETCH(QString, loco);
    QFETCH(QString, name);
    QCOMPARE(diagnosisExportName(role, loco, QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5)), "previous"), name);
}

void TestDiagnosisDatabasePage::deletionGuard()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    DiagnosisDatabasePage &page = w.screens().diagnosis().database();
    page.open();
    QCOMPARE(screen_id, 12);
    QVERIFY(f.ui().Gdiag_db->isVisible());
    QVERIFY(!f.ui().diag_progressbar->isVisible());
    QCOMPARE(f.ui().t_diagdb->item(3, 1)->text(), QStringLiteral(" Ready to Start"));

    dds_info[DdsInfo::TotalDDS] = 0;
    dds_info[DdsInfo::NewDDS] = 0;
    clickNamed(w, "diag_dbdelete");
    QCOMPARE(f.ui().err_txt->text(), QStringLiteral("No DDS Messages To Delete!!!"));
    QCOMPARE(confirm_flag, 0);

    dds_info[DdsInfo::NewDDS] = 1;
    clickNamed(w, "diag_dbdelete");
    QCOMPARE(f.ui().err_txt->text(), QStringLiteral("Do you really want to delete the \n file?"));
    QCOMPARE(confirm_flag, 2);
}

void TestDiagnosisDatabasePage::fieldConversions()
{
    QString day;
    QCOMPARE(ddsexport::dateTimeOn("05/03/2019 14:07:09", &day), QStringLiteral("2019-03-05T14:07:09"));
    QCOMPARE(day, QStringLiteral("05"));
    QCOMPARE(ddsexport::dateTimeOn("05-03-2019 14:07:09", &day), QStringLiteral("---"));
    QCOMPARE(ddsexport::dateTimeOn("05/03/2019 14:07", &day), QStringLiteral("---"));
    QCOMPARE(ddsexport::dateTimeOff(QString(19, ' '), "05"), QStringLiteral("---"));
    QCOMPARE(ddsexport::dateTimeOff("x6/03/2019 15:00:00", "05"), QStringLiteral("2019-03-05T15:00:00"));
    QCOMPARE(ddsexport::ticksOff("     "), QStringLiteral("0"));
    QCOMPARE(ddsexport::ticksOff("12a"), QStringLiteral("0"));
    QCOMPARE(ddsexport::ticksOff(""), QString(""));
    QCOMPARE(ddsexport::ticksOff("77"), QStringLiteral("77"));
    QCOMPARE(ddsexport::ticksOff("1334 "), QStringLiteral("1334"));
    QCOMPARE(ddsexport::ticksOff("12a  "), QStringLiteral("0"));
}

void TestDiagnosisDatabasePage::documentOfFiveRecords()
{
    QVector<DDS_All_Variable> records;
    for (int i = 0; i < 5; ++i)
        records << testsupport::ddsRecord(i, i == 4);
    ddsexport::Header header;
    header.locoNumber = "12345";
    header.dduSelect = 3;
    header.now = QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5));
    const QByteArray doc = ddsexport::document(header, 5, 2, records);
    QFile golden(QFINDTESTDATA("data/diagnosis_export_5.xml"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(doc), QString::fromUtf8(golden.readAll()));

    header.dduSelect = 0;
    QVERIFY(!ddsexport::document(header, 5, 2, records).contains("<Type>"));
}

void TestDiagnosisDatabasePage::saveAllAndSaveNewSelect()
{
    QVector<DDS_All_Variable> records;
    for (int i = 0; i < 2500; ++i) {
        DDS_All_Variable v;
        v.RefNumber = QString::number(i);
        records << v;
    }
    QVector<int> places(2500);
    std::iota(places.begin(), places.end(), 0);
    QCOMPARE(ddsexport::select(records, places, ddsexport::Mode::All, 2500, 3).size(), 2500);
    const auto three = ddsexport::select(records, places, ddsexport::Mode::New, 2500, 3);
    QCOMPARE(three.size(), 3);
    QCOMPARE(three.first().RefNumber, QStringLiteral("2497"));
    const auto many = ddsexport::select(records, places, ddsexport::Mode::New, 2500, 2100);
    QCOMPARE(many.size(), 2100);
    QCOMPARE(many.first().RefNumber, QStringLiteral("400"));
}

void TestDiagnosisDatabasePage::exportToTheStick()
{
    ShellFixture f(1);
    MainWindow &w = f.open();
    DiagnosisDatabasePage &page = w.screens().diagnosis().database();
    storeRecords(6, 2);
    plugStick(true);
    page.open();
    const QString name = filename_diag;
    QVERIFY(name.startsWith("DIAG_DDU"));
    f.runner->clearRecords();
    clickNamed(w, "diag_dbsavenew");
    QTRY_VERIFY_WITH_TIMEOUT(!page.exporting(), 20000);
    QCOMPARE(status_diagdb, QStringLiteral(" Finished"));
    QCOMPARE(dds_info[DdsInfo::NewDDS].load(), 0);
    QCOMPARE(dds_info[DdsInfo::TotalDDS].load(), 6);
    const QByteArray onStick = testsupport::RelocatedTree::read(platform::pendriveDir() + name);
    QCOMPARE(onStick.count("<FaultList>"), 2);
    QVERIFY(onStick.contains("<RefNumber>6</RefNumber>"));
    QVERIFY(!QFile::exists(platform::faultDir() + name));
    QVERIFY(testsupport::RelocatedTree::read(DDS_Reference_Dir()).contains("<NewDDS>0</NewDDS>"));
    // Mounted without set-user-id, devices or programs, and unmounted.
    QCOMPARE(f.runner->programs(), (QStringList{"mount", "umount"}));
    QVERIFY(f.runner->records().first().args.contains("nosuid,nodev,noexec"));
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
}

// Exports four records whose fault went, as the recorder stored them, and
// gives the document that reached the stick.
static QByteArray exportedToStick(ShellFixture &f, const QByteArray &store, int total, int newCount, const char *button)
{
    MainWindow &w = *f.window;
    DiagnosisDatabasePage &page = w.screens().diagnosis().database();
    DDS_File_No = 1;
    testsupport::RelocatedTree::write(DDS_File_Path(1), store);
    testsupport::RelocatedTree::write(DDS_File_Path(2), {});
    dds_info[DdsInfo::TotalDDS] = total;
    dds_info[DdsInfo::NewDDS] = newCount;
    QDir().mkpath(QFileInfo(platform::pendriveDevice()).absolutePath());
    QDir().mkpath(platform::pendriveDir());
    testsupport::RelocatedTree::write(platform::pendriveDevice(), "node");
    page.open();
    const QString name = filename_diag;
    clickNamed(w, button);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!page.exporting(), 20000); }();
    maintenance_commands::waitUntilIdle(10000);
    return testsupport::RelocatedTree::read(platform::pendriveDir() + name);
}

void TestDiagnosisDatabasePage::exportKeepsStoredTicksOff()
{
    // Ticks off as the recorder stores them when a fault goes: left-aligned
    // in their blank-padded field.
    ShellFixture f(1);
    f.open();
    QByteArray store;
    const QStringList ticks{"1334", "7", "65535", "20"};
    for (int i = 0; i < ticks.size(); ++i) {
        DDS_All_Variable gone = testsupport::ddsRecord(i, true);
        gone.TicksOff = ticks[i];
        store += ddsrecord::build(gone);
    }
    // Read back from the store, the field still carries its blanks.
    QCOMPARE(testsupport::RelocatedTree::write(DDS_File_Path(1), store), true);
    QCOMPARE(ddsstore::readRecords(1).first().TicksOff.size(), kTicksOffWidth);

    const QByteArray doc = exportedToStick(f, store, 4, 4, "diag_dbsaveall");
    QCOMPARE(doc.count("<FaultList>"), 4);
    for (const QString &t : ticks)
        QVERIFY2(doc.contains("<TicksOff>" + t.toUtf8() + "</TicksOff>"), qPrintable(t));
}

void TestDiagnosisDatabasePage::saveNewSkipsRecordPlaces()
{
    // Six records, the second unreadable, the newest two not yet exported:
    // Save New writes records 5 and 6 (by their place in the file), not
    // only the last one.
    ShellFixture f(1);
    f.open();
    QByteArray store = testsupport::ddsRecords(0, 6);
    store[Max_DDS_Char] = 'X'; // record 2 no longer starts with "$"
    const QByteArray doc = exportedToStick(f, store, 6, 2, "diag_dbsavenew");
    QCOMPARE(doc.count("<FaultList>"), 2);
    QVERIFY(doc.contains("<RefNumber>5</RefNumber>"));
    QVERIFY(doc.contains("<RefNumber>6</RefNumber>"));
}

void TestDiagnosisDatabasePage::deletionMessageStandsOnTop()
{
    // A confirmed deletion from the database page: "File Deleted" is what
    // a maintainer sees and touches, not the reloaded page under it.
    PopupFixture f(1);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    DDS_File_No = 1;
    QVERIFY(testsupport::RelocatedTree::write(DDS_File_Path(1), testsupport::ddsRecords(0, 3)));
    dds_info[DdsInfo::TotalDDS] = 3;
    dds_info[DdsInfo::NewDDS] = 3;
    w.screens().diagnosis().database().open();
    clickNamed(w, "diag_dbdelete");
    ui.ok->click(); // YES
    QVERIFY(ui.Gpassword->isVisible());
    f.type(QStringLiteral("7385"));
    f.padOk();
    QTRY_COMPARE(ui.err_txt->text(), QStringLiteral("File Deleted"));
    QTRY_COMPARE(dds_info[DdsInfo::TotalDDS].load(), 0);
    QVERIFY(ui.Gdiag_db->isVisible());
    // What lies on top at the box's text and at its OK button.
    for (QWidget *w : {static_cast<QWidget *>(ui.err_txt), static_cast<QWidget *>(ui.ok)}) {
        const QPoint centre = w->mapTo(ui.centralWidget, w->rect().center());
        QWidget *top = ui.centralWidget->childAt(centre);
        QVERIFY2(top && (top == ui.Gmessage || ui.Gmessage->isAncestorOf(top)),
                 qPrintable(top ? top->objectName() : QStringLiteral("nothing")));
    }
}

void TestDiagnosisDatabasePage::failedExportKeepsRecordsNew_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("step");
    QTest::newRow("mount fails") << "mount" << "mounting the pendrive";
    QTest::newRow("stick folder gone") << "folder" << "copying to the pendrive";
    QTest::newRow("unmount fails") << "umount" << "unmounting the pendrive";
    QTest::newRow("no cab") << "name" << "";
}

void TestDiagnosisDatabasePage::failedExportKeepsRecordsNew()
{
    QFETCH(QString, fault);
    QFETCH(QString, step);
    ShellFixture f(1);
    MainWindow &w = f.open();
    DiagnosisDatabasePage &page = w.screens().diagnosis().database();
    storeRecords(4, 3);
    plugStick(true);
    page.open();
    if (fault == "mount" || fault == "umount")
        f.runner->scriptFailure(fault);
    else if (fault == "folder")
        QVERIFY(QDir(platform::pendriveDir()).removeRecursively());
    else
        filename_diag.clear();
    clickNamed(w, "diag_dbsaveall");
    QTRY_VERIFY_WITH_TIMEOUT(!page.exporting(), 20000);
    QCOMPARE(dds_info[DdsInfo::NewDDS].load(), 3);
    if (step.isEmpty()) {
        QCOMPARE(f.ui().err_txt->text(), QStringLiteral("No Cab Selected: Export Not Possible"));
    } else {
        QCOMPARE(status_diagdb, QStringLiteral(" Failed"));
        QCOMPARE(f.ui().err_txt->text(), QStringLiteral("Export Failed: ") + step);
    }
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
}

// A pipe or a folder at the older DDS file: Save All ends at once, says it
// failed, writes nothing to the stick and leaves the records new.
void TestDiagnosisDatabasePage::saveAllOverANonFileAtADdsFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("a pipe") << int(testsupport::planted::Kind::Pipe);
    QTest::newRow("a folder") << int(testsupport::planted::Kind::Folder);
}

void TestDiagnosisDatabasePage::saveAllOverANonFileAtADdsFile()
{
    QFETCH(int, kind);
    ShellFixture f(1);
    MainWindow &w = f.open();
    DiagnosisDatabasePage &page = w.screens().diagnosis().database();
    storeRecords(4, 3);
    QVERIFY(testsupport::planted::plant(testsupport::planted::Kind(kind), DDS_File_Path(2)));
    plugStick(true);
    page.open();

    clickNamed(w, "diag_dbsaveall");
    // Only a guard against a hang; an export that waits on the pipe is
    // freed so that the test ends.
    QDeadlineTimer guard(testsupport::scaledMs(10000));
    while (page.exporting() && !guard.hasExpired())
        QTest::qWait(20);
    const bool ended = !page.exporting();
    while (page.exporting()) {
        testsupport::planted::unblockPipe(DDS_File_Path(2));
        QTest::qWait(50);
    }
    QVERIFY2(ended, "Save All waited on DDS_fault2");

    QCOMPARE(status_diagdb, QStringLiteral(" Failed"));
    QCOMPARE(f.ui().err_txt->text(), QStringLiteral("Export Failed: reading the DDS files"));
    QCOMPARE(dds_info[DdsInfo::NewDDS].load(), 3);
    QCOMPARE(QDir(platform::pendriveDir()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
}

// A link on the stick at the export's temporary or final name, pointing at
// a unit file outside the stick: the export does not write through it,
// says it failed, and leaves the records new.
void TestDiagnosisDatabasePage::exportNeverWritesThroughALink_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("link at the temporary name") << ".part";
    QTest::newRow("link at the final name") << "";
}

void TestDiagnosisDatabasePage::exportNeverWritesThroughALink()
{
    QFETCH(QString, suffix);
    ShellFixture f(1);
    MainWindow &w = f.open();
    DiagnosisDatabasePage &page = w.screens().diagnosis().database();
    storeRecords(4, 3);
    plugStick(true);
    page.open();
    const QString outside = f.dir.filePath("update_key.pub");
    QVERIFY(testsupport::RelocatedTree::write(outside, "key bytes"));
    QVERIFY(QFile::link(outside, platform::pendriveDir() + filename_diag + suffix));

    clickNamed(w, "diag_dbsaveall");
    QTRY_VERIFY_WITH_TIMEOUT(!page.exporting(), 20000);

    QCOMPARE(testsupport::RelocatedTree::read(outside), QByteArray("key bytes"));
    QCOMPARE(QFileInfo(platform::pendriveDir() + filename_diag + suffix).symLinkTarget(), outside);
    QCOMPARE(dds_info[DdsInfo::NewDDS].load(), 3);
    QCOMPARE(status_diagdb, QStringLiteral(" Failed"));
    QCOMPARE(f.ui().err_txt->text(), QStringLiteral("Export Failed: copying to the pendrive"));
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
}

// Something put in place of the export's local file between its write and
// its copy (here while the stick is mounted): a pipe, a link to a unit file
// elsewhere, a folder. The copy opens the name without waiting and without
// following a link, so nothing but the file the export wrote goes to the
// stick: the export fails at its copy and the records stay new.
void TestDiagnosisDatabasePage::exportCopiesOnlyTheFileItWrote()
{
    QFETCH(int, kind);
    ShellFixture f(1);
    storeRecords(4, 3);
    plugStick(true);
    const QString name = QStringLiteral("DIAG_DDU1_12345_05032024_130405.xml");
    const QString local = platform::faultDir() + name;
    const QString outside = f.dir.filePath("update_key.pub");

    // The mount is the step between the write and the copy.
    RunnerWithMountStep runner;
    runner.atMount = [&] { QVERIFY(testsupport::planted::plant(testsupport::planted::Kind(kind), local, outside)); };
    platform::setRunner(&runner);
    const auto restore = qScopeGuard([&] { platform::setRunner(f.runner.get()); });

    const ddsexport::Header header = cabOneHeader();
    ddsexport::Outcome outcome;
    QVERIFY2(testsupport::planted::endsWithin(
                 testsupport::scaledMs(10000),
                 [&] { outcome = ddsexport::run(header, ddsexport::Mode::New, name, {}, {}); },
                 [&] { testsupport::planted::unblockPipe(local); }),
             "the copy waited on the pipe");

    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.failedStep, ddsexport::failedStepText(ddsexport::Step::Copy));
    QVERIFY2(!QFileInfo::exists(platform::pendriveDir() + name), "something else went to the stick");
    if (testsupport::planted::Kind(kind) == testsupport::planted::Kind::Link)
        QCOMPARE(testsupport::RelocatedTree::read(outside), testsupport::planted::kLinkTarget);
    QCOMPARE(dds_info[DdsInfo::NewDDS].load(), 3);
}

// The reference numbers of the records an export document holds.
static QList<int> exportedRefNumbers(const QByteArray &doc)
{
    static const QRegularExpression ref(QStringLiteral("<RefNumber>(\\d+)</RefNumber>"));
    QList<int> out;
    for (auto it = ref.globalMatch(QString::fromUtf8(doc)); it.hasNext();)
        out << it.next().captured(1).toInt();
    return out;
}

// The recorder writes a burst of records through its drain while Save New
// exports run one after the other: every record ends in exactly one
// export, none is marked exported without being in one, and NewDDS comes
// back to 0 after the last export.
void TestDiagnosisDatabasePage::saveNewWhileTheRecorderWrites()
{
    ShellFixture f(1);
    DDS_File_No = 1;
    QVERIFY(testsupport::RelocatedTree::write(DDS_File_Path(1), {}));
    QVERIFY(testsupport::RelocatedTree::write(DDS_File_Path(2), {}));
    DDU_Select = 1;
    plugStick(true);

    constexpr int kRecords = 120;
    std::atomic<bool> recording{true};
    std::thread recorder([&recording] {
        for (int i = 0; i < kRecords;) {
            // Bursts of a few events, as the bus thread queues them.
            for (int burst = 0; burst < 4 && i < kRecords; ++burst, ++i) {
                DDS_File_Entry e;
                e.State = 1;
                e.FaultNumber = QString::number(i % 50 + 1);
                e.MVBDev = QStringLiteral("FLG1");
                e.DateTimeOn = QStringLiteral("05/03/2019 14:%1:%2")
                                   .arg(i / 60, 2, 10, QLatin1Char('0'))
                                   .arg(i % 60, 2, 10, QLatin1Char('0'));
                e.DisturbanceCounter = QStringLiteral("1");
                File_Details.push(e);
            }
            file_thread::drainEvents();
        }
        recording = false;
    });

    const ddsexport::Header header = cabOneHeader();
    QList<QByteArray> documents;
    bool last = false;
    while (!last) {
        last = !recording.load();
        const QString name = QStringLiteral("save_new_%1.xml").arg(documents.size());
        const ddsexport::Outcome outcome = ddsexport::run(header, ddsexport::Mode::New, name, {}, {});
        QVERIFY2(outcome.ok, qPrintable(outcome.failedStep));
        documents << testsupport::RelocatedTree::read(platform::pendriveDir() + name);
    }
    recorder.join();

    QMap<int, int> timesExported;
    for (const QByteArray &doc : std::as_const(documents))
        for (int ref : exportedRefNumbers(doc))
            ++timesExported[ref];
    QCOMPARE(dds_info[DdsInfo::TotalDDS].load(), kRecords);
    QList<int> missing, twice;
    for (int ref = 1; ref <= kRecords; ++ref) {
        if (timesExported.value(ref) == 0)
            missing << ref;
        else if (timesExported.value(ref) > 1)
            twice << ref;
    }
    QVERIFY2(missing.isEmpty() && twice.isEmpty(),
             qPrintable(QStringLiteral("%1 exports; never exported: %2; exported twice: %3")
                            .arg(documents.size())
                            .arg(QDebug::toString(missing), QDebug::toString(twice))));
    QCOMPARE(dds_info[DdsInfo::NewDDS].load(), 0);
}

// A maintainer exports the new records, then more records come than a file
// holds, so the store rotates twice and the second rotation empties a file
// that held more new records than a file's worth. Every record the store
// keeps came after the export: the next Save New holds each of them.
void TestDiagnosisDatabasePage::saveNewAfterARotationHoldsEveryRecordNeverExported()
{
    ShellFixture f(1);
    DDS_File_No = 1;
    QVERIFY(testsupport::RelocatedTree::write(DDS_File_Path(1), {}));
    QVERIFY(testsupport::RelocatedTree::write(DDS_File_Path(2), {}));
    for (auto &counter : dds_info)
        counter = 0;
    plugStick(true);
    // The records come through the recorder's write group, as a drain
    // writes them.
    int written = 0;
    const auto recordMore = [&written](int count) {
        file_thread::WriteGroup drain;
        for (int i = 0; i < count; ++i)
            file_thread::DDS_Record_Write(testsupport::ddsRecord(written++), count - 1 - i);
    };
    const ddsexport::Header header = cabOneHeader();
    const auto saveNew = [&header](const QString &name) {
        const ddsexport::Outcome outcome = ddsexport::run(header, ddsexport::Mode::New, name, {}, {});
        return outcome.ok ? exportedRefNumbers(testsupport::RelocatedTree::read(platform::pendriveDir() + name))
                          : QList<int>{};
    };

    constexpr int kExported = 1496;
    recordMore(kExported);
    QCOMPARE(saveNew(QStringLiteral("first.xml")).size(), kExported);
    recordMore(2519);

    QList<int> held;
    for (const DDS_All_Variable &v : ddsstore::readAll())
        held << v.RefNumber.toInt();
    QCOMPARE(held.size(), dds_info[DdsInfo::TotalDDS].load());
    QVERIFY2(held.first() > kExported, "the store still holds an exported record");
    QCOMPARE(dds_info[DdsInfo::NewDDS].load(), held.size());
    QCOMPARE(saveNew(QStringLiteral("second.xml")), held);
    QCOMPARE(dds_info[DdsInfo::NewDDS].load(), 0);
}

// What happens to the store while an export copies (here while the stick
// is mounted, between the export's read of the store and its marking).
enum class DuringCopy { Records, DeletionThenRecords, RecordsThenCopyFails };
Q_DECLARE_METATYPE(DuringCopy)
Q_DECLARE_METATYPE(ddsexport::Mode)

void TestDiagnosisDatabasePage::exportMarksOnlyWhatItTook_data()
{
    QTest::addColumn<ddsexport::Mode>("mode");
    QTest::addColumn<int>("older");   // records in the older file (2)
    QTest::addColumn<int>("current"); // records in the current file (1)
    QTest::addColumn<int>("newCount");
    QTest::addColumn<DuringCopy>("during");
    QTest::addColumn<int>("written"); // records the recorder writes during the copy
    const auto New = ddsexport::Mode::New;
    const auto All = ddsexport::Mode::All;
    const auto records = DuringCopy::Records;
    QTest::newRow("no rotation, none written") << New << 0 << 1000 << 400 << records << 0;
    QTest::newRow("no rotation, 5 written") << New << 0 << 1000 << 400 << records << 5;
    QTest::newRow("rotation: 3935 none exported, 80 written") << New << 2000 << 1935 << 3935 << records << 80;
    QTest::newRow("rotation: 1999 + 2000, 2500 new, 1 written") << New << 2000 << 1999 << 2500 << records << 1;
    QTest::newRow("Save All, rotation, 20 written") << All << 2000 << 1990 << 3990 << records << 20;
    QTest::newRow("two rotations: the newest record taken is gone")
        << New << 2000 << 1990 << 50 << records << 2020;
    QTest::newRow("store deleted, then 3 written") << New << 0 << 1000 << 400 << DuringCopy::DeletionThenRecords << 3;
    QTest::newRow("copy fails across a rotation")
        << New << 2000 << 1999 << 2500 << DuringCopy::RecordsThenCopyFails << 1;
}

// An export whose copy spans a rotation of the store, beside ones whose
// copy does not: after it, the records new are exactly those written after
// the newest record it took that the store still holds, whatever the
// rotation did to NewDDS meanwhile; the next Save New offers each of them
// once. A failed copy marks nothing.
void TestDiagnosisDatabasePage::exportMarksOnlyWhatItTook()
{
    QFETCH(ddsexport::Mode, mode);
    QFETCH(int, older);
    QFETCH(int, current);
    QFETCH(int, newCount);
    QFETCH(DuringCopy, during);
    QFETCH(int, written);
    ShellFixture f(1);
    DDS_File_No = 1;
    QVERIFY(testsupport::RelocatedTree::write(DDS_File_Path(2), testsupport::ddsRecords(0, older)));
    QVERIFY(testsupport::RelocatedTree::write(DDS_File_Path(1), testsupport::ddsRecords(older, current)));
    dds_info[DdsInfo::RefNumber] = older + current;
    dds_info[DdsInfo::TotalDDS] = older + current;
    dds_info[DdsInfo::NewDDS] = newCount;
    plugStick(true);
    const QString name = QStringLiteral("DIAG_DDU1_12345_05032024_130405.xml");

    QList<int> writtenRefs; // the records written during the copy, by reference number
    int leftByRecorder = -1; // NewDDS as the recorder left it as the copy went on
    RunnerWithMountStep runner;
    runner.atMount = [&] {
        if (during == DuringCopy::DeletionThenRecords)
            QVERIFY(file_thread::DDS_Delete_All());
        // As the recorder's drain writes them.
        file_thread::WriteGroup drain;
        for (int i = 0; i < written; ++i) {
            file_thread::DDS_Record_Write(testsupport::ddsRecord(50000 + i), written - 1 - i);
            writtenRefs << dds_info[DdsInfo::RefNumber].load();
        }
        leftByRecorder = dds_info[DdsInfo::NewDDS].load();
        if (during == DuringCopy::RecordsThenCopyFails)
            QVERIFY(QDir().mkpath(platform::pendriveDir() + name)); // no file can stand there
    };
    platform::setRunner(&runner);
    const auto restore = qScopeGuard([&] { platform::setRunner(f.runner.get()); });

    const ddsexport::Header header = cabOneHeader();
    const ddsexport::Outcome outcome = ddsexport::run(header, mode, name, {}, {});
    platform::setRunner(f.runner.get());

    // Every record written during the copy that the store still holds.
    QList<int> held;
    for (const DDS_All_Variable &v : ddsstore::readAll())
        held << v.RefNumber.toInt();
    QCOMPARE(held.size(), dds_info[DdsInfo::TotalDDS].load());
    QList<int> heldOfCopy;
    for (int ref : std::as_const(held))
        if (writtenRefs.contains(ref))
            heldOfCopy << ref;
    const auto onDisk = [] {
        return testsupport::RelocatedTree::read(DDS_Reference_Dir())
            .contains(QByteArray("<NewDDS>") + QByteArray::number(dds_info[DdsInfo::NewDDS].load()) + "</NewDDS>");
    };

    if (during == DuringCopy::RecordsThenCopyFails) {
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.failedStep, ddsexport::failedStepText(ddsexport::Step::Copy));
        QCOMPARE(dds_info[DdsInfo::NewDDS].load(), leftByRecorder);
        return;
    }
    QVERIFY2(outcome.ok, qPrintable(outcome.failedStep));
    QCOMPARE(dds_info[DdsInfo::NewDDS].load(), int(heldOfCopy.size()));
    QVERIFY2(onDisk(), "the bookkeeping does not hold NewDDS as it stands");
    if (heldOfCopy.isEmpty())
        return;
    const QString next = QStringLiteral("next.xml");
    const ddsexport::Outcome again = ddsexport::run(header, ddsexport::Mode::New, next, {}, {});
    QVERIFY2(again.ok, qPrintable(again.failedStep));
    QCOMPARE(exportedRefNumbers(testsupport::RelocatedTree::read(platform::pendriveDir() + next)), heldOfCopy);
    QCOMPARE(dds_info[DdsInfo::NewDDS].load(), 0);
}

void TestDiagnosisDatabasePage::answeredBoxLeavesTheCursorInTheRing_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("answer");
    for (const char *page : {"database", "details"})
        for (const char *answer : {"Enter", "Return", "pointer"})
            QTest::addRow("%s page, %s", page, answer) << QString::fromLatin1(page) << QString::fromLatin1(answer);
}

void TestDiagnosisDatabasePage::answeredBoxLeavesTheCursorInTheRing()
{
    // With rows in the diagnosis list, answering a box hands the page
    // beneath the list's cursor (8, level 2); the database and details pages
    // have four controls each. The page's ring takes a cursor in its own
    // bounds, highlights one of its controls, and the keys go on working.
    QFETCH(QString, page);
    QFETCH(QString, answer);
    ShellFixture f(1);
    storeRecords(3, 3);
    MainWindow &w = f.open();
    Ui_MainWindow &ui = f.ui();
    DiagnosisListPage &list = w.screens().diagnosis().list();
    list.open();
    QTRY_VERIFY_WITH_TIMEOUT(list.loaded(), 20000);
    QCOMPARE(ui.t_diagnosis->rowCount(), 3);
    QList<QAbstractButton *> ring;
    if (page == QLatin1String("database")) {
        plugStick(false);
        clickNamed(w, "diag_db");
        QVERIFY(ui.Gdiag_db->isVisible());
        clickNamed(w, "diag_dbsavenew"); // no stick
        QTRY_COMPARE(ui.err_txt->text(), QStringLiteral("Insert Pendrive!!!"));
        ring = {ui.diag_dbsaveall, ui.diag_dbsavenew, ui.diag_dbdelete, ui.diag_dbback};
    } else {
        clickNamed(w, "diag_details");
        QVERIFY(ui.Gdiag_details->isVisible());
        w.error_show(QStringLiteral("Notice"), 2);
        ring = {ui.diag_detailsymp, ui.diag_detailcause, ui.diag_detailadvice, ui.diag_detailsback};
    }
    QVERIFY(ui.Gmessage->isVisible());

    if (answer == QLatin1String("pointer")) {
        ui.ok->click();
    } else {
        w.navigation().post(answer == QLatin1String("Enter") ? KeypadKey::Enter : KeypadKey::Return);
        w.Key_Pressed_Function();
    }
    QVERIFY(!ui.Gmessage->isVisible());
    QWidget *const pageBox = page == QLatin1String("database") ? ui.Gdiag_db : ui.Gdiag_details;
    QVERIFY(pageBox->isVisible());
    const auto framed = [&ring] {
        QList<QAbstractButton *> out;
        for (QAbstractButton *b : ring)
            if (b->styleSheet().contains(QLatin1String("border:2px solid")))
                out << b;
        return out;
    };
    const int at = w.navigation().key_press_count;
    QVERIFY2(at >= 0 && at < ring.size(), qPrintable(QString::number(at)));
    QCOMPARE(framed(), QList<QAbstractButton *>{ring[at]});
    // Down moves on within the ring.
    w.navigation().post(KeypadKey::Down);
    w.Key_Pressed_Function();
    QCOMPARE(w.navigation().key_press_count, (at + 1) % int(ring.size()));
    QVERIFY(pageBox->isVisible());
}

QTEST_MAIN(TestDiagnosisDatabasePage)
#include "test_diagnosis_database_page.moc"
