// The loader thread on real files in a relocated tree: both steps, their
// signals in order (both tables' rows in consecutive blocks), missing
// files, an already loaded variable list, and the ring head that keeps
// queued rows from showing twice.

#include "recorder_fixture.h"

#include "recorder/load_thread.h"
#include "platform/xml_guard.h"
#include "recorder/recorder_io.h"
#include "support/dds_record_maker.h"
#include "support/planted_files.h"

#include <QDir>
#include <QSignalSpy>
#include <QStringEncoder>

class TestLoadThread : public QObject {
    Q_OBJECT

private slots:
    void init() { f.setUp(); Load_File_Step = 0; Total_Table_Row_Variables = 0; }
    void cleanup() { f.tearDown(); }

    void ddsStepSendsRowsInFileOrder_data();
    void ddsStepSendsRowsInFileOrder();
    void ddsRowCells();
    void ringHeadIsTakenWithTheRead();
    void variableStep();
    void variableStepSendsBlocksInListOrder();
    void variableRowsStayWithinTheCount();
    void variableStepAlreadyLoadedOrMissing();
    void ebcdicListAfterAThaiOne();
    void unreadableListsAreRefused_data();
    void unreadableListsAreRefused();
    void plantedListsAreRefused_data() { testsupport::planted::addKindRows(); }
    void plantedListsAreRefused();
    void loadsWaitForTheLoader();
    void interruptedLoadDoesNotComplete();
    void otherStepSendsNothing();
    void blocksLeaveTheSenderWhole();

private:
    // Runs one load and collects its signals, which must all be emitted on
    // this thread, the one that made the loader. The blocks are also spread
    // into cells (row, column, text) in the order they arrived: the
    // diagnosis cells with columns 0 to 11, the variables with their table
    // columns 1 to 6.
    struct Run {
        QList<DiagnosisRowBlock> blocks;
        QList<VariableRowBlock> variableBlocks;
        QList<QList<QVariant>> cells, finished, variables, setup, ended;
    };
    template <typename Block>
    static void spread(const Block &block, int firstColumn, QList<QList<QVariant>> &cells)
    {
        for (int i = 0; i < block.rows.size(); ++i) {
            const auto texts = textsOf(block.rows[i]);
            for (int c = 0; c < int(texts.size()); ++c)
                cells.append({block.firstRow + i, firstColumn + c, texts[c]});
        }
    }
    static VariableRowCells textsOf(const VariableRowCells &row) { return row; }
    // A diagnosis row in the list's columns 0 to 11; column 0, the position,
    // is the page's own and reads "1" for every loaded row.
    static QStringList textsOf(const DiagnosisRow &r)
    {
        return {QStringLiteral("1"), r.timeOn, r.timeOff, r.proc,   r.sub,           r.faultText,
                r.signalName,        r.symptom, r.cause,  r.advice, r.processorName, r.disturbance};
    }
    Run load(int step, Load_Thread *thread = nullptr)
    {
        Load_Thread own;
        Load_Thread *t = thread ? thread : &own;
        QSignalSpy rows(t, &Load_Thread::DDS_Rows_Ready);
        QSignalSpy finished(t, &Load_Thread::DDS_Setup_Finished);
        QSignalSpy variables(t, &Load_Thread::DDU_MVB_Variable_Rows_Ready);
        QSignalSpy setup(t, &Load_Thread::DDU_MVB_Variable_Setup_Ready);
        QSignalSpy ended(t, &Load_Thread::Load_Ended);
        // A listener connected directly runs where the signal is emitted.
        int emittedElsewhere = 0;
        QObject here;
        const auto where = [&emittedElsewhere] {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                ++emittedElsewhere;
        };
        connect(t, &Load_Thread::DDS_Rows_Ready, &here, where, Qt::DirectConnection);
        connect(t, &Load_Thread::DDS_Setup_Finished, &here, where, Qt::DirectConnection);
        connect(t, &Load_Thread::DDU_MVB_Variable_Rows_Ready, &here, where, Qt::DirectConnection);
        connect(t, &Load_Thread::DDU_MVB_Variable_Setup_Ready, &here, where, Qt::DirectConnection);
        connect(t, &Load_Thread::Load_Ended, &here, where, Qt::DirectConnection);
        const int number = t->request(step); // a free loader: it starts now
        [&] { QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000); }();
        [&] { QVERIFY(t->wait(5000)); }();
        // Load_Ended is the last report: nothing follows it.
        QCoreApplication::processEvents();
        [&] { QCOMPARE(ended.size(), 1); }();
        [&] { QCOMPARE(emittedElsewhere, 0); }();
        // Every report carries the load's number; the setup reports are
        // kept as (count, kind).
        Run run{{}, {}, {}, finished, {}, {}, ended};
        for (const QList<QVariant> &signal : finished)
            [&] { QCOMPARE(signal.at(1).toInt(), number); }();
        for (const QList<QVariant> &signal : setup) {
            [&] { QCOMPARE(signal.at(2).toInt(), number); }();
            run.setup.append(signal.mid(0, 2));
        }
        [&] { QCOMPARE(ended.first(), (QList<QVariant>{number, step})); }();
        for (const QList<QVariant> &signal : rows) {
            run.blocks.append(signal.at(0).value<DiagnosisRowBlock>());
            [&] { QCOMPARE(run.blocks.last().load, number); }();
            spread(run.blocks.last(), 0, run.cells);
        }
        for (const QList<QVariant> &signal : variables) {
            run.variableBlocks.append(signal.at(0).value<VariableRowBlock>());
            [&] { QCOMPARE(run.variableBlocks.last().load, number); }();
            spread(run.variableBlocks.last(), 1, run.variables);
        }
        return run;
    }

    RecorderFixture f;
};

void TestLoadThread::ddsStepSendsRowsInFileOrder_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("inOlder");
    QTest::addColumn<int>("inCurrent");
    QTest::addColumn<bool>("olderMissing");
    QTest::newRow("10 records, older file missing") << 1 << 0 << 10 << true;
    QTest::newRow("2000 + 5 across both files") << 1 << 2000 << 5 << false;
    QTest::newRow("current file 2") << 2 << 3 << 4 << false;
    QTest::newRow("both empty") << 1 << 0 << 0 << false;
}

void TestLoadThread::ddsStepSendsRowsInFileOrder()
{
    QFETCH(int, current);
    QFETCH(int, inOlder);
    QFETCH(int, inCurrent);
    QFETCH(bool, olderMissing);
    DDS_File_No = current;
    const int older = current == 1 ? 2 : 1;
    if (!olderMissing)
        f.write(DDS_File_Path(older), testsupport::ddsRecords(0, inOlder));
    else
        QFile::remove(DDS_File_Path(older));
    f.write(DDS_File_Path(current), testsupport::ddsRecords(inOlder, inCurrent));

    const Run run = load(loadstep::DiagnosisRecords);
    const int rows = inOlder + inCurrent;
    QCOMPARE(run.cells.size(), rows * 12);
    // Blocks follow on from each other, none empty or over the block size.
    int next = 0;
    for (const DiagnosisRowBlock &block : run.blocks) {
        QCOMPARE(block.firstRow, next);
        QVERIFY(!block.rows.isEmpty() && block.rows.size() <= Load_Thread::kRowsPerBlock);
        next += block.rows.size();
    }
    QCOMPARE(next, rows);
    QCOMPARE(run.finished.size(), 1);
    QCOMPARE(run.finished.at(0).at(0).toInt(), rows);
    // Row r is record r, older file first; every row's columns come 0 to 11.
    for (int r = 0; r < rows; r += qMax(1, rows / 50)) {
        for (int c = 0; c < 12; ++c) {
            const auto &cell = run.cells.at(r * 12 + c);
            QCOMPARE(cell.at(0).toInt(), r);
            QCOMPARE(cell.at(1).toInt(), c);
        }
        QCOMPARE(run.cells.at(r * 12 + 10).at(2).toString(), QStringLiteral("P%1").arg(r));
    }
    QVERIFY(run.variables.isEmpty());
}

void TestLoadThread::ddsRowCells()
{
    DDS_File_No = 1;
    DDS_All_Variable gone = testsupport::ddsRecord(6, true);
    f.write(DDS_File_Path(1), testsupport::ddsRecords(6, 1) + ddsrecord::build(gone));
    const Run run = load(loadstep::DiagnosisRecords);
    QCOMPARE(run.cells.size(), 24);
    QStringList active, patched;
    for (int c = 0; c < 12; ++c) {
        active << run.cells.at(c).at(2).toString();
        patched << run.cells.at(12 + c).at(2).toString();
    }
    QCOMPARE(active, (QStringList{"1", "05/03/2019 14:00:06", "---", "VCU", "S6", "0007: Fault text 6", "SIG_6",
                                  "Symptom 6", "Cause 6", "Advice 6", "P6", "7"}));
    QCOMPARE(patched.at(2), QStringLiteral("05/03/2019 15:00:00"));
}

void TestLoadThread::ringHeadIsTakenWithTheRead()
{
    // Two rows queued before the load: their records are in the files.
    DDS_File_No = 1;
    f.write(DDS_File_Path(1), testsupport::ddsRecords(0, 2));
    DDS_Table_Update row;
    row.state = 1;
    QVERIFY(dds_table_update.push(row));
    QVERIFY(dds_table_update.push(row));
    Load_Thread thread;
    load(loadstep::DiagnosisRecords, &thread);
    QCOMPARE(thread.loadedRingHead(), dds_table_update.head());
    QVERIFY(thread.loadedRingHead() != dds_table_update.tail());
}

void TestLoadThread::variableStep()
{
    f.write(platform::masterDir() + "ProcessVariables.xml",
            "<?xml version=\"1.0\"?><List>"
            "<ProVar><Telegram>T1-100</Telegram><Name>A</Name><Type>BIT</Type><Port>100</Port><ByteOff>0</ByteOff>"
            "<BitOff>1</BitOff></ProVar>"
            "<ProVar><Telegram>T1-100</Telegram><Name>B</Name><Other>x</Other></ProVar>"
            "<ProVar><Telegram>T2-200</Telegram><Name>C</Name><Type>WORD</Type><Port>200</Port><ByteOff>2</ByteOff>"
            "<BitOff>0</BitOff></ProVar></List>");
    const Run run = load(loadstep::ProcessVariables);
    QCOMPARE(run.setup.size(), 2);
    QCOMPARE(run.setup.first(), (QList<QVariant>{3, 1}));
    QCOMPARE(run.setup.last(), (QList<QVariant>{3, 2}));
    QCOMPARE(run.variableBlocks.size(), 1);
    QCOMPARE(run.variables.size(), 12);
    QCOMPARE(run.variables.at(0), (QList<QVariant>{0, 1, QStringLiteral("T1-100")}));
    QCOMPARE(run.variables.at(5), (QList<QVariant>{0, 6, QStringLiteral("1")}));
    // The ProVar without BitOff shares its row with the next one: the later
    // fields win, the fields only it had stay.
    QCOMPARE(run.variables.at(6), (QList<QVariant>{1, 1, QStringLiteral("T2-200")}));
    QCOMPARE(run.variables.at(7), (QList<QVariant>{1, 2, QStringLiteral("C")}));
    QCOMPARE(run.variables.last(), (QList<QVariant>{1, 6, QStringLiteral("0")}));
    QVERIFY(run.cells.isEmpty());

    // A last entry without BitOff still makes its row, with its fields only.
    f.write(platform::masterDir() + "ProcessVariables.xml",
            "<?xml version=\"1.0\"?><List><ProVar><Telegram>T1-100</Telegram><Name>A</Name><BitOff>1</BitOff>"
            "</ProVar><ProVar><Name>B</Name><Type>BIT</Type></ProVar></List>");
    const Run tail = load(loadstep::ProcessVariables);
    QCOMPARE(tail.setup.last(), (QList<QVariant>{2, 2}));
    QCOMPARE(tail.variableBlocks.size(), 1);
    const VariableRowBlock &block = tail.variableBlocks.first();
    QCOMPARE(block.rows.size(), 2);
    QCOMPARE(block.rows[0], (VariableRowCells{{"T1-100", "A", {}, {}, {}, "1"}}));
    QCOMPARE(block.rows[1], (VariableRowCells{{{}, "B", "BIT", {}, {}, {}}}));
}

void TestLoadThread::variableStepSendsBlocksInListOrder()
{
    // 250 variables: blocks of 100, 100 and 50 consecutive rows between the
    // Counted and the Finished report.
    QByteArray xml = "<?xml version=\"1.0\"?><List>";
    for (int i = 0; i < 250; ++i)
        xml += QStringLiteral("<ProVar><Telegram>T%1</Telegram><Name>V%1</Name><Type>BIT</Type><Port>%1</Port>"
                              "<ByteOff>0</ByteOff><BitOff>%2</BitOff></ProVar>")
                   .arg(i)
                   .arg(i % 16)
                   .toUtf8();
    f.write(platform::masterDir() + "ProcessVariables.xml", xml + "</List>");
    const Run run = load(loadstep::ProcessVariables);
    QCOMPARE(run.setup, (QList<QList<QVariant>>{{250, 1}, {250, 2}}));
    QCOMPARE(run.variableBlocks.size(), 3);
    int next = 0;
    for (const VariableRowBlock &block : run.variableBlocks) {
        QCOMPARE(block.firstRow, next);
        for (int i = 0; i < block.rows.size(); ++i) {
            QCOMPARE(block.rows[i][1], QStringLiteral("V%1").arg(next + i));
            QCOMPARE(block.rows[i][5], QString::number((next + i) % 16));
        }
        next += block.rows.size();
    }
    QCOMPARE(next, 250);
    QCOMPARE(run.variableBlocks.last().rows.size(), 50);
}

void TestLoadThread::variableStepAlreadyLoadedOrMissing()
{
    Total_Table_Row_Variables = 5;
    Run run = load(loadstep::ProcessVariables);
    QCOMPARE(run.setup.size(), 1);
    QCOMPARE(run.setup.first(), (QList<QVariant>{0, 3}));

    Total_Table_Row_Variables = 0;
    const QString list = platform::masterDir() + "ProcessVariables.xml";
    QFile::remove(list);
    // The line names the list it misses.
    QTest::ignoreMessage(QtDebugMsg, qPrintable("unable to open xml file " + list));
    run = load(loadstep::ProcessVariables);
    QCOMPARE(run.setup, (QList<QList<QVariant>>{{0, int(variablesetup::Missing)}}));
    QVERIFY(run.variables.isEmpty());
}

void TestLoadThread::variableRowsStayWithinTheCount()
{
    // The table holds the counted rows: a ProVar of many BitOffs, each of
    // which would close a row, sends no more than the count.
    f.write(platform::masterDir() + "ProcessVariables.xml",
            "<List><ProVar><Name>A</Name>" + QByteArray("<BitOff>1</BitOff>").repeated(1000)
                + "</ProVar><ProVar><Name>B</Name><BitOff>2</BitOff></ProVar></List>");
    const Run run = load(loadstep::ProcessVariables);
    QCOMPARE(run.setup, (QList<QList<QVariant>>{{2, int(variablesetup::Counted)}, {2, int(variablesetup::Finished)}}));
    int rows = 0;
    for (const VariableRowBlock &block : run.variableBlocks)
        rows += int(block.rows.size());
    QCOMPARE(rows, 2);
}

// Qt names neither decoder (decoder.name() is null): a list in TIS-620 is
// read, and then one in EBCDIC, whose markup a scan of its bytes never
// sees, is still refused. Read, its DTD would give each of its 6,355
// elements 3,000 default attributes (19,065,000), all within the guard's
// text bound.
void TestLoadThread::ebcdicListAfterAThaiOne()
{
    const QString path = platform::masterDir() + "ProcessVariables.xml";
    f.write(path, "<?xml version=\"1.0\" encoding=\"TIS-620\"?>\n<List><ProVar><Telegram>T1-100</Telegram>"
                  "<Name>\xA1\xA2</Name><BitOff>1</BitOff></ProVar></List>");
    const Run thai = load(loadstep::ProcessVariables);
    QCOMPARE(thai.setup, (QList<QList<QVariant>>{{1, int(variablesetup::Counted)}, {1, int(variablesetup::Finished)}}));
    QCOMPARE(thai.variableBlocks.first().rows[0][1], QStringLiteral("\u0E01\u0E02"));

    QString body = QStringLiteral("<!DOCTYPE List [<!ATTLIST v");
    for (int i = 0; i < 3000; ++i)
        body += QStringLiteral(" %1%2%3 CDATA ''").arg(QChar('a' + i / 676), QChar('a' + i / 26 % 26), QChar('a' + i % 26));
    body += QStringLiteral(">]><List>") + QStringLiteral("<v/>").repeated(6355) + QStringLiteral("</List>");
    QStringEncoder ebcdic("ibm-1025");
    const QByteArray encoded = ebcdic.encode(body);
    QVERIFY(!ebcdic.hasError());
    QVERIFY(encoded.size() <= platform::kMaxXmlTokenBytes);
    f.write(path, "<?xml version=\"1.0\" encoding=\"ibm-1025\"?>" + encoded);
    Total_Table_Row_Variables = 0;
    const Run refused = load(loadstep::ProcessVariables);
    QCOMPARE(refused.setup, (QList<QList<QVariant>>{{0, int(variablesetup::Unreadable)}}));
    QVERIFY(refused.variableBlocks.isEmpty());
}

void TestLoadThread::unreadableListsAreRefused_data()
{
    QTest::addColumn<QByteArray>("list");
    const QByteArray entry = "<ProVar><Telegram>T-1</Telegram><Name>A</Name><BitOff>0</BitOff></ProVar>";
    QByteArray many = "<List>";
    for (int i = 0; i <= variablelist::kMaxVariables; ++i)
        many += "<ProVar/>";
    QByteArray deep;
    for (int i = 0; i < 100; ++i)
        deep += "<a>";
    QTest::newRow("over the size bound")
        << "<List>" + entry + QByteArray(int(variablelist::kMaxBytes), ' ') + "</List>";
    QTest::newRow("more variables than the bound") << many + "</List>";
    QTest::newRow("a field over its bound")
        << "<List><ProVar><Name>" + QByteArray(variablelist::kMaxFieldChars + 1, 'x') + "</Name></ProVar></List>";
    QTest::newRow("nested too deep") << "<List>" + entry + deep + "</List>";
    QTest::newRow("broken") << "<List>" + entry + "<ProVar><Name>B</Type></ProVar></List>";
}

void TestLoadThread::unreadableListsAreRefused()
{
    // Nothing of a damaged list reaches the table: one Unreadable report.
    QFETCH(QByteArray, list);
    f.write(platform::masterDir() + "ProcessVariables.xml", list);
    const Run run = load(loadstep::ProcessVariables);
    QCOMPARE(run.setup, (QList<QList<QVariant>>{{0, int(variablesetup::Unreadable)}}));
    QVERIFY(run.variableBlocks.isEmpty());

    // A folder where the list should be is no list either.
    QFile::remove(platform::masterDir() + "ProcessVariables.xml");
    QVERIFY(QDir().mkpath(platform::masterDir() + "ProcessVariables.xml"));
    const Run folder = load(loadstep::ProcessVariables);
    QCOMPARE(folder.setup, (QList<QList<QVariant>>{{0, int(variablesetup::Unreadable)}}));
    QVERIFY(QDir(platform::masterDir() + "ProcessVariables.xml").removeRecursively());

    // Just within the bounds, a list is read.
    f.write(platform::masterDir() + "ProcessVariables.xml",
            "<List><ProVar><Name>" + QByteArray(variablelist::kMaxFieldChars, 'x') + "</Name><BitOff>1</BitOff>"
            "</ProVar></List>");
    const Run within = load(loadstep::ProcessVariables);
    QCOMPARE(within.setup, (QList<QList<QVariant>>{{1, 1}, {1, 2}}));
    QCOMPARE(within.variableBlocks.first().rows[0][1].size(), variablelist::kMaxFieldChars);
}

// A pipe, a link or a folder at the list's name is no list: refused at
// once (the loader, and the diagnosis list's loads queued behind it, never
// wait on a pipe) and never read through a link, even one to a good list.
void TestLoadThread::plantedListsAreRefused()
{
    QFETCH(int, kind);
    const QString path = platform::masterDir() + "ProcessVariables.xml";
    const QString goodList = f.tmp->filePath("elsewhere.xml");
    QVERIFY(testsupport::planted::plant(testsupport::planted::Kind(kind), path, goodList));
    f.write(goodList, "<List><ProVar><Telegram>T-1</Telegram><Name>A</Name><BitOff>0</BitOff></ProVar></List>");
    // Only a guard against a loader that waits: the test still ends.
    const testsupport::planted::PipeRelease release({path}, testsupport::scaledMs(5000));
    const Run run = load(loadstep::ProcessVariables);
    QVERIFY2(!release.freed(), "the loader waited on the pipe");
    QCOMPARE(run.setup, (QList<QList<QVariant>>{{0, int(variablesetup::Unreadable)}}));
    QVERIFY(run.variableBlocks.isEmpty());
}

void TestLoadThread::loadsWaitForTheLoader()
{
    // A load asked for while another runs starts when it ends; each load's
    // reports carry its own number, and each ends with Load_Ended in the
    // order asked.
    DDS_File_No = 1;
    f.write(DDS_File_Path(1), testsupport::ddsRecords(0, 4));
    f.write(platform::masterDir() + "ProcessVariables.xml",
            "<List><ProVar><Name>A</Name><BitOff>1</BitOff></ProVar></List>");
    Load_Thread thread;
    QSignalSpy finished(&thread, &Load_Thread::DDS_Setup_Finished);
    QSignalSpy setup(&thread, &Load_Thread::DDU_MVB_Variable_Setup_Ready);
    // Counted here, in this thread, as the pages count them.
    QList<QList<QVariant>> ended;
    QObject here;
    QObject::connect(&thread, &Load_Thread::Load_Ended, &here,
                     [&ended](int load, int step) { ended.append({load, step}); });
    // The store's lock holds the records load inside its read, so the loads
    // asked for after it find the loader busy however fast it runs.
    QMutexLocker hold(&recorderio::storeMutex());
    const int records = thread.request(loadstep::DiagnosisRecords);
    const int variables = thread.request(loadstep::ProcessVariables);
    QCOMPARE(thread.request(loadstep::ProcessVariables), variables); // already waiting
    QVERIFY(records != variables);
    hold.unlock();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 20000);
    QCOMPARE(ended.at(0), (QList<QVariant>{records, int(loadstep::DiagnosisRecords)}));
    QCOMPARE(ended.at(1), (QList<QVariant>{variables, int(loadstep::ProcessVariables)}));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first(), (QList<QVariant>{4, records}));
    QCOMPARE(setup.last(), (QList<QVariant>{1, int(variablesetup::Finished), variables}));

    // Dropped waiting loads never start.
    QVERIFY(thread.wait(5000));
    QCoreApplication::processEvents();
    hold.relock();
    thread.request(loadstep::DiagnosisRecords);
    thread.request(loadstep::ProcessVariables);
    thread.dropWaiting();
    hold.unlock();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 3, 20000);
    QCOMPARE(ended.last().at(1).toInt(), int(loadstep::DiagnosisRecords));
    QVERIFY(thread.wait(5000));
    QCoreApplication::processEvents();
    QCOMPARE(ended.size(), 3);
    QVERIFY(!thread.isRunning());
}

void TestLoadThread::interruptedLoadDoesNotComplete()
{
    // Stopped during its read, a DDS load ends without completing. The
    // store's lock holds the load at its read until the stop is asked for.
    DDS_File_No = 1;
    f.write(DDS_File_Path(1), testsupport::ddsRecords(0, Load_Thread::kRowsPerBlock * 3));
    Load_Thread thread;
    QSignalSpy finished(&thread, &Load_Thread::DDS_Setup_Finished);
    QSignalSpy ended(&thread, &Load_Thread::Load_Ended);
    QMutexLocker hold(&recorderio::storeMutex());
    const int number = thread.request(loadstep::DiagnosisRecords);
    thread.requestInterruption();
    hold.unlock();
    QVERIFY(thread.wait(testsupport::scaledMs(20000)));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QCOMPARE(ended.first().at(0).toInt(), number);
    QVERIFY(finished.isEmpty());
}

void TestLoadThread::otherStepSendsNothing()
{
    f.write(DDS_File_Path(1), testsupport::ddsRecords(0, 3));
    const Run run = load(0);
    QVERIFY(run.cells.isEmpty() && run.finished.isEmpty() && run.variables.isEmpty() && run.setup.isEmpty());
    QCOMPARE(run.ended.size(), 1);
    QCOMPARE(Load_Thread::Get_DDS_File_Dir(2), DDS_File_Path(2));
    QCOMPARE(Load_Thread::Change_File_No(1), 2);
    QCOMPARE(Load_Thread::Change_File_No(3), 3);
}

// A block handed on holds its rows alone: the loader keeps no share of what
// the GUI thread shares on into its table cells, so the loader never
// releases rows on its thread after handing them over.
void TestLoadThread::blocksLeaveTheSenderWhole()
{
    QList<VariableRowBlock> handed;
    QStringList shared;
    RowBlockSender<VariableRowCells> sender(
        2,
        [&](auto &&block) {
            handed.append(std::move(block));
            if (!handed.last().rows.isDetached())
                shared.append(QStringLiteral("block from row %1").arg(handed.last().firstRow));
        },
        7);
    for (int row = 0; row < 5; ++row)
        sender.add({QString::number(row)});
    sender.flush();
    QCOMPARE(shared, QStringList());
    QCOMPARE(handed.size(), 3);
    for (int i = 0; i < handed.size(); ++i) {
        QCOMPARE(handed[i].firstRow, 2 * i);
        QCOMPARE(handed[i].load, 7);
        QCOMPARE(handed[i].rows.size(), i < 2 ? 2 : 1);
        QCOMPARE(handed[i].rows.first()[0], QString::number(2 * i));
    }
}

QTEST_GUILESS_MAIN(TestLoadThread)
#include "test_load_thread.moc"
