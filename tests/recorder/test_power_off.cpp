// Power-off stamps and the condition files on real files.
#include "recorder_fixture.h"
#include "support/planted_files.h"
#include "support/promise_time.h"
#include "support/limited_log.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <functional>

namespace {

// Builds one whole stamp line as the stamp files hold it: stamp(1600000000) is "$^1600000000^@\n",
// 2 + 10 + 3 = 15 bytes, the size stampFileSizeLimits adds per stamp.
QByteArray stamp(quint32 t) { return "$^" + QByteArray::number(t) + "^@\n"; }

// Fixes the platform clock at the given second since the epoch; the stamp writes read this clock,
// so each test decides which second a write falls in.
void setNow(qint64 secs) { platform::setFixedNow(QDateTime::fromSecsSinceEpoch(secs)); }

// Sets the node text in the bus image and publishes the image, the only way these tests hand a
// node number to the stamp writes.
void setNode(const QString &text)
{
    busImage().MVB_ICP1_Node_String = text;
    publishImage();
}

} // namespace

// Each test function and data row runs on real files that the fixture makes and removes, so no row
// sees another's stamps or condition files.
class PowerOffTest : public QObject {
    Q_OBJECT
    RecorderFixture fx;

private slots:
    // QTest calls init before every function and every data row, so each row starts from the
    // fixture's fresh files and state.
    void init() { fx.setUp(); }
    void cleanup() { fx.tearDown(); }

    // ---- Stamps ----

    void stampFileCheckCutsATornStamp()
    {
        // Two whole stamps followed by a lone "$", as left by a write cut short.
        fx.write(DDS_DateTime_Dir(), stamp(1600000000) + stamp(1600000050) + "$");
        QTest::ignoreMessage(QtDebugMsg, "DateTime ALL is not ok 31");
        // The first check cuts the file back to its whole stamps; the second call, on the cut
        // file, reports it as fine.
        file_thread::DateTime_File_Check(1);
        QCOMPARE(fx.read(DDS_DateTime_Dir()), stamp(1600000000) + stamp(1600000050));
        QTest::ignoreMessage(QtDebugMsg, "DateTime ALL is ok");
        file_thread::DateTime_File_Check(1);
        QTest::ignoreMessage(QtDebugMsg, "DateTime ALL is ok");
        // Checking a missing duplicate makes it as an empty file, size 0.
        file_thread::DateTime_File_Check(2); // missing: created empty
        QCOMPARE(fx.size(DDS_DateTime_Duplicate_Dir()), qint64(0));
    }

    // The later of the two last stamps wins. When the duplicate's is later or equal, it is taken
    // plus 3. A file whose last line is damaged counts as 0. So "duplicate later" gives 1600000090
    // + 3 = 1600000093, and two empty files give 0 + 3 = 3.
    void powerOffTimeIsTheLaterStamp_data()
    {
        QTest::addColumn<QByteArray>("first");     // DateTimeOff
        QTest::addColumn<QByteArray>("duplicate"); // DateTimeOff_Duplicate
        QTest::addColumn<quint32>("read");
        QTest::newRow("first later") << stamp(1600000000) + stamp(1600000100) << stamp(1600000050) << 1600000100u;
        QTest::newRow("duplicate later: plus 3") << stamp(1600000000) << stamp(1600000040) + stamp(1600000090)
                                                 << 1600000093u;
        QTest::newRow("equal: plus 3") << stamp(1600000000) << stamp(1600000000) << 1600000003u;
        QTest::newRow("both empty: 3") << QByteArray() << QByteArray() << 3u;
        QTest::newRow("two parts count 0") << QByteArray("$^1700000000\n") << stamp(1600000000) << 1600000003u;
        QTest::newRow("first part not $ counts 0") << QByteArray("#^1600000000^@\n") << QByteArray() << 3u;
        QTest::newRow("implausibly early stamp counts 0") << QByteArray("$^99^@\n") << QByteArray() << 3u;
        // 4294967295 counts as 0, so the first file's 1600000000 is the later stamp and is taken
        // as it is; adding 3 to the quint32 maximum would wrap to 2.
        QTest::newRow("largest stamp is damaged, no wrap")
            << stamp(1600000000) << QByteArray("$^4294967295^@\n") << 1600000000u;
        // 4102444801 counts as 0, so the duplicate's 1600000000 wins and gains 3.
        QTest::newRow("stamp after 2100 is damaged") << QByteArray("$^4102444801^@\n") << stamp(1600000000)
                                                     << 1600000003u;
        QTest::newRow("too many digits") << QByteArray("$^99999999999^@\n") << stamp(1600000000) << 1600000003u;
    }
    // Each row writes both files, even empty ones, so a row never reads the previous row's stamps.
    void powerOffTimeIsTheLaterStamp()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, duplicate);
        QFETCH(quint32, read);
        fx.write(DDS_DateTime_Dir(), first);
        fx.write(DDS_DateTime_Duplicate_Dir(), duplicate);
        file_thread::DateTime_Read();
        QCOMPARE(datetime_linux_Read.load(), read);
    }

    void powerOffTimeWithoutStampFiles()
    {
        // A value that no read would give shows that, with neither file, the power-off time is
        // left untouched.
        datetime_linux_Read = 77;
        // Each file it cannot read is named.
        QTest::ignoreMessage(QtDebugMsg, qPrintable("Unable to open Read Date Time file " + DDS_DateTime_Dir()));
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable("Unable to open Read Date Time file " + DDS_DateTime_Duplicate_Dir()));
        file_thread::DateTime_Read();
        QCOMPARE(datetime_linux_Read.load(), 77u);
    }

    // With one file missing, it counts as 0. The duplicate alone gives 1600000050 + 3. The first
    // alone gives 1600000100, with no 3 added.
    void powerOffTimeFromTheOneReadableStampFile()
    {
        fx.write(DDS_DateTime_Duplicate_Dir(), stamp(1600000000) + stamp(1600000050));
        QTest::ignoreMessage(QtDebugMsg, qPrintable("Unable to open Read Date Time file " + DDS_DateTime_Dir()));
        file_thread::DateTime_Read(); // DateTimeOff missing
        QCOMPARE(datetime_linux_Read.load(), 1600000053u);

        QVERIFY(QFile::remove(DDS_DateTime_Duplicate_Dir()));
        fx.write(DDS_DateTime_Dir(), stamp(1600000100));
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable("Unable to open Read Date Time file " + DDS_DateTime_Duplicate_Dir()));
        file_thread::DateTime_Read(); // DateTimeOff_Duplicate missing
        QCOMPARE(datetime_linux_Read.load(), 1600000100u);
    }

    // Each stamp file starts afresh with its own last stamp, so a restart
    // before the first new stamp still finds the previous power-off time.
    void startUpKeepsTheLastStampOfEachFile()
    {
        // The duplicate ends in the torn "$^16", so only its whole stamp 1600000050 can be kept.
        fx.write(DDS_DateTime_Dir(), stamp(1599999000) + stamp(1600000000));
        fx.write(DDS_DateTime_Duplicate_Dir(), stamp(1600000050) + "$^16");
        file_thread::startUp();
        // 1600000053 is the duplicate's 1600000050 plus 3, since it is later than the first file's
        // 1600000000.
        QCOMPARE(datetime_linux_Read.load(), 1600000053u);
        QCOMPARE(fx.read(DDS_DateTime_Dir()), stamp(1600000000));
        QCOMPARE(fx.read(DDS_DateTime_Duplicate_Dir()), stamp(1600000050));
        // Start-up clears both remembered write times, so the first stamp after it is not held
        // back by an earlier second.
        QCOMPARE(datetime_linux_file1.load(), 0u);
        QCOMPARE(datetime_linux_file2.load(), 0u);

        // A quick restart: the same power-off time again.
        resetRecorderState();
        // The files now hold one stamp each, so a second start-up finds the same power-off time.
        file_thread::startUp();
        QCOMPARE(datetime_linux_Read.load(), 1600000053u);

        // A file without a valid stamp starts empty.
        fx.write(DDS_DateTime_Dir(), "$^4294967295^@\n");
        file_thread::startUp();
        QCOMPARE(fx.size(DDS_DateTime_Dir()), qint64(0));
    }

    void stampRules()
    {
        const qint64 t = 1700000000;
        // An unset clock writes nothing.
        setNow(1514764800);
        file_thread::DateTime_Write(1);
        file_thread::DateTime_Write(2);
        QCOMPARE(fx.size(DDS_DateTime_Dir()), qint64(-1));
        QCOMPARE(fx.size(DDS_DateTime_Duplicate_Dir()), qint64(-1));

        // The duplicate at T, then the first file in the same second: only
        // the duplicate is stamped; 50 s later the duplicate is stamped again.
        setNow(t);
        // The duplicate written at t takes the second, so the first file's write in that same
        // second is held back.
        file_thread::DateTime_Write(2);
        file_thread::DateTime_Write(1);
        QCOMPARE(fx.read(DDS_DateTime_Duplicate_Dir()), stamp(t));
        QCOMPARE(fx.size(DDS_DateTime_Dir()), qint64(-1));
        QCOMPARE(datetime_linux_file1.load(), quint32(t)); // remembered though not written
        // Fifty seconds on, the duplicate appends its stamp after the one it had.
        setNow(t + 50);
        file_thread::DateTime_Write(2);
        QCOMPARE(fx.read(DDS_DateTime_Duplicate_Dir()), stamp(t) + stamp(t + 50));
        // At t + 51 the first file is a second past the duplicate's stamp. It is made, holding
        // only this stamp.
        setNow(t + 51);
        file_thread::DateTime_Write(1);
        QCOMPARE(fx.read(DDS_DateTime_Dir()), stamp(t + 51));
    }

    void nodeNumbersThatStopTheStamps_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("stamped");
        for (const char *quiet : {"600", "601", "605", "612", "613"})
            QTest::newRow(quiet) << QString(quiet) << false;
        QTest::newRow("????") << "????" << true;
        QTest::newRow("602") << "602" << true;
        QTest::newRow("empty") << "" << true;
    }
    void nodeNumbersThatStopTheStamps()
    {
        QFETCH(QString, node);
        QFETCH(bool, stamped);
        setNode(node);
        file_thread::DateTime_Write(1);
        file_thread::DateTime_Write(2);
        // kFixedNow is the fixture's fixed second, so a stamped file holds exactly one known line.
        const QByteArray expected = stamped ? stamp(quint32(kFixedNow)) : QByteArray();
        QCOMPARE(fx.read(DDS_DateTime_Dir()), expected);
        // The duplicate comes in the same second as the first file, so it stays empty even in rows
        // that stamp.
        QCOMPARE(fx.read(DDS_DateTime_Duplicate_Dir()), QByteArray());
    }

    void stampFileSizeLimits()
    {
        // 1000005 bytes is over the first file's bound of 1000000 but under the duplicate's bound
        // of 2000000.
        const QByteArray big(1000005, 'x');
        fx.write(DDS_DateTime_Dir(), big);
        fx.write(DDS_DateTime_Duplicate_Dir(), big);
        file_thread::DateTime_Write(1); // above 1000000: started afresh with this stamp
        QCOMPARE(fx.read(DDS_DateTime_Dir()), stamp(quint32(kFixedNow)));
        setNow(kFixedNow + 1);
        file_thread::DateTime_Write(2); // below its own limit of 2000000
        // The duplicate keeps its content and appends: 1000005 + 15 = 1000020 bytes.
        QCOMPARE(fx.size(DDS_DateTime_Duplicate_Dir()), qint64(big.size() + 15));
        // Fifty seconds on, the restarted first file appends normally.
        setNow(kFixedNow + 50);
        file_thread::DateTime_Write(1);
        QCOMPARE(fx.read(DDS_DateTime_Dir()), stamp(quint32(kFixedNow)) + stamp(quint32(kFixedNow + 50)));
    }

    // ---- What is no stamp file ----

    // A pipe, a link or a folder at DateTimeOff: the start-up and the stamp
    // writes pass it by at once, write nothing through a link, and the
    // power-off time comes from the duplicate.
    void stampFileThatIsNoRegularFile_data()
    {
        // One row for each planted kind: a pipe, a link and a folder.
        testsupport::planted::addKindRows();
    }
    void stampFileThatIsNoRegularFile()
    {
        using namespace testsupport::planted;
        QFETCH(int, kind);
        const QString path = DDS_DateTime_Dir();
        const QString outside = fx.tmp->filePath(QStringLiteral("ZELK_DDU"));
        // Unblocking the pipe is the release endsWithin uses should a call hang, so a failing row
        // still ends.
        const auto unblock = [path] { unblockPipe(path); };
        const int guardMs = testsupport::scaledMs(10000); // only against a hang
        fx.write(DDS_DateTime_Duplicate_Dir(), stamp(1600000050));
        QVERIFY(plant(Kind(kind), path, outside));

        QVERIFY2(endsWithin(guardMs, [] { file_thread::startUp(); }, unblock), "the start-up waited on DateTimeOff");
        // DateTimeOff counts as having no stamp, so the duplicate's 1600000050 wins and gains 3.
        QCOMPARE(datetime_linux_Read.load(), 1600000053u);
        // Through a link, the start-up neither cuts nor empties the target: it still holds
        // kLinkTarget.
        if (Kind(kind) == Kind::Link) // not cut to whole stamps through the link
            QCOMPARE(fx.read(outside), kLinkTarget);

        // Planted again during the run: the stamp is not written there.
        QVERIFY(plant(Kind(kind), path, outside));
        QVERIFY2(endsWithin(guardMs, [] { file_thread::DateTime_Write(1); }, unblock),
                 "the stamp write waited on DateTimeOff");
        if (Kind(kind) == Kind::Link) {
            QCOMPARE(fx.read(outside), kLinkTarget);
            QVERIFY(QFileInfo(path).isSymLink());
        }
        // A second on, so the duplicate is not held back by the first file's attempt in kFixedNow.
        setNow(kFixedNow + 1);
        file_thread::DateTime_Write(2); // the duplicate still takes its stamps
        QCOMPARE(fx.read(DDS_DateTime_Duplicate_Dir()), stamp(1600000050) + stamp(quint32(kFixedNow + 1)));
    }

    // With the card's folder gone every pass fails to stamp both files for
    // as long as it lasts: each file is one report naming it, said a few
    // times an hour, with every pass counted.
    void stampFilesThatCannotBeMadeForAnHour()
    {
        testsupport::LimitedLog log;
        const QString folder = QFileInfo(DDS_DateTime_Dir()).absolutePath();
        QCOMPARE(QFileInfo(DDS_DateTime_Duplicate_Dir()).absolutePath(), folder);
        // A plain file takes the folder's place, so neither stamp file can be created.
        QVERIFY(QDir(folder).removeRecursively());
        fx.write(folder, "a file where the folder was");
        // One pass every 50 s for an hour gives 72 passes. Each pass tries both files.
        const int passes = 3600 / 50;
        for (int pass = 0; pass < passes; ++pass) {
            // The duplicate a second on: in the same second it waits.
            platform::advanceFixedNow(49 * 1000);
            file_thread::DateTime_Write(1);
            platform::advanceFixedNow(1000);
            file_thread::DateTime_Write(2);
            // Lets the limiter write whatever report is due after each pass.
            log.limiter.reportDue();
        }
        // After a quiet spell the limiter writes out the last count it held back.
        platform::advanceFixedNow(platform::LogLimiter::kReportQuietMs);
        log.limiter.reportDue();
        const testsupport::Written written = log.written();
        const QByteArray all = written.lines.join('\n');
        for (const QString &path : {DDS_DateTime_Dir(), DDS_DateTime_Duplicate_Dir()}) {
            const QByteArray text = "ddu.recorder: Unable to open DDS Fault file " + path.toUtf8();
            int lines = 0;
            qint64 times = 0;
            for (const QByteArray &line : written.lines) {
                // A report is either the bare line or that line followed by " (" and a count of
                // repeats; timesIn reads how many passes the line stands for.
                if (line == text || line.startsWith(text + " (")) {
                    ++lines;
                    times += testsupport::Written::timesIn(line);
                }
            }
            QVERIFY2(lines >= 2 && lines <= 6, all.constData());
            // Every failed pass is counted, 72 per file, though only 2 to 6 lines are written.
            QCOMPARE(times, qint64(passes));
        }
        // Both stamp paths lie in the folder, so this equality holds only if every "Unable to
        // open" line names one of them.
        QCOMPARE(written.linesWith("Unable to open"), written.linesWith("Unable to open DDS Fault file " + folder.toUtf8()));
    }

    // The recorder thread itself over a pipe at DateTimeOff: its start-up
    // ends and a stop ends the thread within the program's 2 s.
    void recorderThreadIsNotHeldByAPipeAtTheStampFile()
    {
        const QString path = DDS_DateTime_Dir();
        fx.write(DDS_DateTime_Duplicate_Dir(), stamp(1600000000) + stamp(1600000050));
        QVERIFY(testsupport::planted::plant(testsupport::planted::Kind::Pipe, path));
        file_thread recorder;
        // Should the thread wait on the pipe, it is freed so the test ends.
        const auto release = qScopeGuard([&] {
            while (!recorder.stop(100))
                testsupport::planted::unblockPipe(path);
        });
        recorder.start();
        // The start-up's last step keeps only the duplicate's last stamp.
        QTRY_VERIFY_WITH_TIMEOUT(fx.read(DDS_DateTime_Duplicate_Dir()) == stamp(1600000050),
                                 testsupport::scaledMs(10000));
        QCOMPARE(datetime_linux_Read.load(), 1600000053u);
        QElapsedTimer stopping;
        stopping.start();
        // The program's promise, not stretched under load.
        QVERIFY2(recorder.stop(testsupport::promiseMs(2000)), qPrintable(QString::number(stopping.elapsed())));
    }

    // ---- Condition files ----

    void locoNumber_data()
    {
        // Only a three-part "$^n^@" line yields a number, including a negative one. Any other
        // shape, or a part that is not a number, gives 0.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("number");
        QTest::newRow("three parts") << QByteArray("$^31234^@\n") << 31234;
        QTest::newRow("negative") << QByteArray("$^-5^@\n") << -5;
        QTest::newRow("two parts") << QByteArray("$^31234\n") << 0;
        QTest::newRow("first part not $") << QByteArray("#^31234^@\n") << 0;
        QTest::newRow("empty first line") << QByteArray("\n$^1^@\n") << 0;
        QTest::newRow("empty file") << QByteArray() << 0;
        QTest::newRow("not a number") << QByteArray("$^abc^@\n") << 0;
    }
    void locoNumber()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, number);
        fx.write(Loco_No_Dir(), content);
        // A preset that no row expects shows that the read itself wrote the 0.
        File_Loco_No = 999;
        file_thread::LocoNo_Read();
        QCOMPARE(File_Loco_No.load(), number);
    }

    void locoNumberWithoutFile()
    {
        // With no file, the loco number keeps its earlier 17 and the missing path is logged.
        File_Loco_No = 17;
        QTest::ignoreMessage(QtDebugMsg, qPrintable("Unable to open Read DDS Fault file " + Loco_No_Dir()));
        file_thread::LocoNo_Read();
        QCOMPARE(File_Loco_No.load(), 17);
    }

    // Exactly six values are needed: five make all six 0. A part that is not a number zeroes only
    // its own motor.
    void wheelDiameters_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<int>>("values");
        QTest::newRow("six values") << QByteArray("$^1092^1092^1090^1088^1091^1092^@\n")
                                    << QList<int>{1092, 1092, 1090, 1088, 1091, 1092};
        QTest::newRow("five values: all 0") << QByteArray("$^1092^1092^1090^1088^1091^@\n")
                                            << QList<int>{0, 0, 0, 0, 0, 0};
        QTest::newRow("abc as the third") << QByteArray("$^1092^1092^abc^1088^1091^1092^@\n")
                                          << QList<int>{1092, 1092, 0, 1088, 1091, 1092};
        QTest::newRow("empty") << QByteArray() << QList<int>{0, 0, 0, 0, 0, 0};
    }
    void wheelDiameters()
    {
        QFETCH(QByteArray, content);
        QFETCH(QList<int>, values);
        fx.write(WheelDia_Dir(), content);
        // Presetting 5 shows that every zero comes from the read.
        File_Motor11 = File_Motor12 = File_Motor13 = File_Motor21 = File_Motor22 = File_Motor23 = 5;
        file_thread::WheelDia_Read();
        QCOMPARE((QList<int>{File_Motor11, File_Motor12, File_Motor13, File_Motor21, File_Motor22, File_Motor23}),
                 values);
    }

    void conditionFilesAreWrittenWhole()
    {
        File_Loco_No = 31234;
        file_thread::LocoNo_Write();
        QCOMPARE(fx.read(Loco_No_Dir()), QByteArray("$^31234^@\n"));
        File_Motor11 = 1092;
        File_Motor12 = 1092;
        File_Motor13 = 1090;
        File_Motor21 = 1088;
        File_Motor22 = 1091;
        File_Motor23 = 1092;
        file_thread::WheelDia_Write();
        QCOMPARE(fx.read(WheelDia_Dir()), QByteArray("$^1092^1092^1090^1088^1091^1092^@\n"));
        // Replacing an existing file works the same way and leaves nothing beside it.
        File_Loco_No = 7;
        file_thread::LocoNo_Write();
        QCOMPARE(fx.read(Loco_No_Dir()), QByteArray("$^7^@\n"));
        // Only the two condition files remain, so rewriting an existing file leaves no temporary
        // copy beside it.
        QCOMPARE(QDir(platform::faultDir()).entryList(QDir::Files), (QStringList{"Loco_Number", "Wheel_Dia"}));

        File_Loco_No = 0;
        // condition_read reads both files back and gives the values just written.
        file_thread::condition_read();
        QCOMPARE(File_Loco_No.load(), 7);
        QCOMPARE(File_Motor21.load(), 1088);
    }

    void wheelFileFromTwoThreadsAlwaysParses()
    {
        // The GUI and the bus thread both save the diameters; a third thread
        // keeps reading the file. Every read must find a whole line.
        std::atomic<bool> done{false};
        std::atomic<int> reads{0};
        std::atomic<int> broken{0};
        // Each writer saves 300 diameter pairs from its own base, 1000 or 2000, so the two threads
        // overlap on the same file.
        auto writer = [&](int base) {
            for (int i = 0; i < 300; ++i) {
                File_Motor11 = base + i;
                File_Motor23 = base + i;
                file_thread::WheelDia_Write();
            }
        };
        std::unique_ptr<QThread> reader(QThread::create([&] {
            while (!done) {
                QFile file(WheelDia_Dir());
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray line = file.readAll();
                ++reads;
                // A whole line "$^a^b^c^d^e^f^@\n" splits at '^' into 8 parts: "$", six values and
                // "@\n".
                if (line.split('^').size() != 8 || !line.startsWith("$^") || !line.endsWith("^@\n"))
                    ++broken;
            }
        }));
        std::unique_ptr<QThread> gui(QThread::create(writer, 1000));
        std::unique_ptr<QThread> bus(QThread::create(writer, 2000));
        // Written once before any thread starts, so the reader's first open finds a whole file.
        file_thread::WheelDia_Write();
        reader->start();
        gui->start();
        bus->start();
        QVERIFY(gui->wait(testsupport::scaledMs(30000)));
        QVERIFY(bus->wait(testsupport::scaledMs(30000)));
        // Set only after both writers have ended, so the reader checks every write they made.
        done = true;
        QVERIFY(reader->wait(testsupport::scaledMs(30000)));
        // Guards against a pass that checked nothing because the reader never managed to open the
        // file.
        QVERIFY(reads > 0);
        QCOMPARE(broken.load(), 0);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(PowerOffTest)
#include "test_power_off.moc"
