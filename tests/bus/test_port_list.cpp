// The port list read from port.xml: the rows a file gives (records completed
// by their Fun_Code, nested and duplicate records, values that are not
// numbers), the bound of 200 ports, and the file handling (read-only, a
// missing file is neither created nor taken as a list, a damaged one costs
// neither time nor memory).

#include "bus/port_list.h"
#include "mvb/mvb_fixture.h"
#include "platform/paths.h"
#include "support/telegram_rows.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Registering the vector type lets QTest::addColumn and QFETCH carry whole expected row lists as a
// data column.
Q_DECLARE_METATYPE(QVector<Telegram_Entry>)

namespace {

// Builds one complete Port_Details record with its children in the order Port_No, Port_Type,
// Fun_Code, as Latin-1 bytes ready to be written to port.xml.
QByteArray record(int port, int type, int fCode)
{
    return QStringLiteral("<Port_Details><Port_No>%1</Port_No><Port_Type>%2</Port_Type><Fun_Code>%3</Fun_Code>"
                          "</Port_Details>")
        .arg(port)
        .arg(type)
        .arg(fCode)
        .toLatin1();
}

// Wraps record bytes in an XML declaration and a Ports root element, so each data row only has to
// give the records themselves.
QByteArray document(const QByteArray &body) { return "<?xml version=\"1.0\"?>\n<Ports>" + body + "</Ports>\n"; }

const auto entry = telegramEntry;

// Renders rows as space-separated "port/type/fun" triples, so a failed QCOMPARE prints readable
// text. For example, entry(1020, 0, 4) followed by entry(3510, 1, 1) becomes "1020/0/4 3510/1/1".
QString describe(const QVector<Telegram_Entry> &rows)
{
    QStringList out;
    for (const Telegram_Entry &e : rows)
        out << QStringLiteral("%1/%2/%3").arg(e.Port_No).arg(e.Port_Type).arg(e.Fun_Code);
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestPortList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void rowsOfAFile_data();
    void rowsOfAFile();
    void moreThanTwoHundredPortsAreBounded();
    void missingFileIsNotCreated();
    void damagedFilesListNothing_data();
    void damagedFilesListNothing();
    void sampleTreeListsTheDisplaysPorts();

private:
    // Serves as the platform root for every test in the class. Because port.xml lives under it, no
    // test touches a real installation.
    QTemporaryDir root_;
};

// The override has to be set before platform::masterDir() is created and before any test resolves
// portlist::path().
void TestPortList::initTestCase()
{
    QVERIFY(root_.isValid());
    platform::setRootOverride(root_.path());
    QVERIFY(QDir().mkpath(platform::masterDir()));
}

void TestPortList::cleanupTestCase() { platform::setRootOverride(QString()); }

// Each test starts with reset tables and no port.xml. The file is removed even when it is absent,
// which is why missingFileIsNotCreated needs no setup of its own.
void TestPortList::init()
{
    resetSharedTables();
    QFile::remove(portlist::path());
}

void TestPortList::rowsOfAFile_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("count");
    // The rows in use (count of them): completed rows, then zero rows.
    QTest::addColumn<QVector<Telegram_Entry>>("rows");

    const Telegram_Entry zero{};
    QTest::newRow("three records") << document(record(1020, 0, 4) + record(3510, 1, 1) + record(1105, 0, 1)) << 3
                                   << QVector<Telegram_Entry>{entry(1020, 0, 4), entry(3510, 1, 1),
                                                              entry(1105, 0, 1)};
    // Its values are overwritten by the next record's; the last row stays 0.
    QTest::newRow("missing Fun_Code")
        << document("<Port_Details><Port_No>77</Port_No><Port_Type>1</Port_Type></Port_Details>"
                    + record(1020, 0, 4) + record(1500, 0, 3))
        << 3 << QVector<Telegram_Entry>{entry(1020, 0, 4), entry(1500, 0, 3), zero};
    // Completes its row early: its port and type land in the next row, where
    // the next record overwrites them.
    QTest::newRow("Fun_Code first")
        << document("<Port_Details><Fun_Code>2</Fun_Code><Port_No>3010</Port_No><Port_Type>1</Port_Type>"
                    "</Port_Details>"
                    + record(1000, 0, 3))
        << 2 << QVector<Telegram_Entry>{entry(0, 0, 2), entry(1000, 0, 3)};
    // The first record's type 1 is left in row 2. The next record sets only port 19 and Fun_Code
    // 3, so row 2 becomes 19/1/3.
    QTest::newRow("Fun_Code first, next record without a type")
        << document("<Port_Details><Fun_Code>2</Fun_Code><Port_No>3010</Port_No><Port_Type>1</Port_Type>"
                    "</Port_Details><Port_Details><Port_No>19</Port_No><Fun_Code>3</Fun_Code></Port_Details>")
        << 2 << QVector<Telegram_Entry>{entry(0, 0, 2), entry(19, 1, 3)};
    // Counted, not read.
    QTest::newRow("nested record")
        << document("<Group>" + record(1810, 0, 4) + "</Group>" + record(1310, 0, 4)) << 2
        << QVector<Telegram_Entry>{entry(1310, 0, 4), zero};
    // Identical records are kept as separate rows, not merged.
    QTest::newRow("duplicates") << document(record(1020, 0, 4) + record(1020, 0, 4)) << 2
                                << QVector<Telegram_Entry>{entry(1020, 0, 4), entry(1020, 0, 4)};
    // Only the exact-case names Port_No, Port_Type and Fun_Code are read. Name, port_no, Other and
    // the comment are all ignored, so the record gives 19/0/3.
    QTest::newRow("other children, comments, case")
        << document("<!-- list --><Port_Details><Name>x</Name><port_no>5</port_no><Port_No>19</Port_No>"
                    "<Port_Type>0</Port_Type><Fun_Code>3</Fun_Code></Port_Details><Other/>")
        << 1 << QVector<Telegram_Entry>{entry(19, 0, 3)};
    // Hex and words read as 0, while the spaces around " 4 " are tolerated and give 4.
    QTest::newRow("not decimal numbers")
        << document("<Port_Details><Port_No>0x10</Port_No><Port_Type>one</Port_Type><Fun_Code> 4 </Fun_Code>"
                    "</Port_Details>")
        << 1 << QVector<Telegram_Entry>{entry(0, 0, 4)};
    // A truncated document still reads successfully, as rowsOfAFile's QVERIFY demands, but it
    // yields no rows.
    QTest::newRow("not well-formed") << QByteArray("<Ports><Port_Details>") << 0 << QVector<Telegram_Entry>{};
    QTest::newRow("empty file") << QByteArray() << 0 << QVector<Telegram_Entry>{};
}

// Five 9/9/9 rows are planted first. The row at index count must then be a default entry, which
// proves the read cleared old rows past the new count. For "three records", row 3 turns from 9/9/9
// into 0/0/0.
void TestPortList::rowsOfAFile()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, count);
    QFETCH(QVector<Telegram_Entry>, rows);

    // A previous list is replaced whole.
    Telegram_Details.setRows(QVector<Telegram_Entry>(5, entry(9, 9, 9)));
    port_buffer_count.store(5);

    QFile f(portlist::path());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(xml);
    f.close();
    // Every data row of this test, including the damaged and empty files, expects the read to
    // succeed.
    QVERIFY(portlist::Read_Port_Data_BUFFER());
    QCOMPARE(port_buffer_count.load(), count);
    QCOMPARE(describe(Telegram_Details.rows(count)), describe(rows));
    QCOMPARE(describe({Telegram_Details.row(count)}), describe({Telegram_Entry{}}));
}

// The file holds 201 records for ports 1000 to 1200. The first 200 rows are kept, so the last kept
// port is 1199, and a warning is logged.
void TestPortList::moreThanTwoHundredPortsAreBounded()
{
    QByteArray body;
    for (int i = 0; i < 201; ++i)
        body += record(1000 + i, 0, 4);
    QFile f(portlist::path());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(document(body));
    f.close();

    // The capture is installed before the read so that the bound's warning is collected.
    LogCapture log;
    QVERIFY(portlist::Read_Port_Data_BUFFER());
    QCOMPARE(port_buffer_count.load(), TelegramTable::kRows);
    const QVector<Telegram_Entry> rows = Telegram_Details.rows(TelegramTable::kRows);
    QCOMPARE(rows.first().Port_No, 1000);
    QCOMPARE(rows.last().Port_No, 1199);
    QVERIFY2(log.lines().join('\n').contains("port.xml lists 201 ports; the first 200 are used"),
             qPrintable(log.lines().join('\n')));

    // The parser reports what the file holds, the list stays bounded.
    const portlist::Parsed parsed = portlist::parse(document(body + "<G>" + record(1, 0, 1) + "</G>"));
    // listed counts every Port_Details, including the one nested in G, giving 202. completed
    // counts the 201 top-level records that were read. count and rows stop at 200.
    QCOMPARE(parsed.listed, 202);
    QCOMPARE(parsed.completed, 201);
    QCOMPARE(parsed.count, 200);
    QCOMPARE(parsed.rows.size(), 200);
}

// init has removed the file. The read must fail, log the path, create nothing, and leave the
// one-row list as it was.
void TestPortList::missingFileIsNotCreated()
{
    Telegram_Details.setRows({entry(1020, 0, 4)});
    port_buffer_count.store(1);
    LogCapture log;
    QVERIFY(!portlist::Read_Port_Data_BUFFER());
    QVERIFY(!QFile::exists(portlist::path()));
    QVERIFY2(log.lines().contains(QStringLiteral("unable to open xml file ") + portlist::path()),
             qPrintable(log.lines().join(QLatin1Char('\n'))));
    // The list keeps what it had.
    QCOMPARE(port_buffer_count.load(), 1);
    QCOMPARE(Telegram_Details.row(0).Port_No, 1020);
}

void TestPortList::damagedFilesListNothing_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("read"); // false: refused, the old list kept
    QTest::addColumn<QString>("logged");
    // One good record is followed by 100000 unclosed Port_No tags. The read is expected to finish
    // with an empty list, through the final else branch of damagedFilesListNothing.
    QTest::newRow("nested without end")
        << document(record(1020, 0, 4) + "<Port_Details>" + QByteArray("<Port_No>").repeated(100000)) << true
        << QString();
    // A value nested 100000 levels deep inside Port_No, with every level closed, is also expected
    // to end in an empty list.
    QTest::newRow("nested and closed") << document("<Port_Details><Port_No>" + QByteArray("<a>").repeated(100000)
                                                   + "1" + QByteArray("</a>").repeated(100000)
                                                   + "</Port_No><Fun_Code>4</Fun_Code></Port_Details>")
                                       << true << QString();
    // The comment body has kMaxPortListBytes bytes. Replacing "--" with "-x" keeps its length and
    // keeps the comment legal XML, so only the file's size makes it refused.
    QTest::newRow("larger than the bound")
        << document(record(1020, 0, 4) + "<!--" + QByteArray(portlist::kMaxPortListBytes, '-').replace("--", "-x")
                    + "-->")
        << false << QStringLiteral("Damaged file");
    // Far over the value's bound, within the 64 KiB any text run may have
    // (a longer one makes the file damaged).
    QTest::newRow("a value over the bound reads 0")
        << document("<Port_Details><Port_No>" + QByteArray(60000, '1') + "</Port_No><Fun_Code>4</Fun_Code>"
                    "</Port_Details>")
        << true << QString();
}

// A one-row list of 1020/0/4 with count 1 is planted, so every case can tell whether the old list
// was kept or replaced.
void TestPortList::damagedFilesListNothing()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, read);
    QFETCH(QString, logged);
    Telegram_Details.setRows({entry(1020, 0, 4)});
    port_buffer_count.store(1);
    QFile f(portlist::path());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Checking the byte count ensures the large cases really reached the file before the read.
    QCOMPARE(f.write(xml), qint64(xml.size()));
    f.close();

    LogCapture log;
    QCOMPARE(portlist::Read_Port_Data_BUFFER(), read);
    // The log is checked only for cases that name a message.
    if (!logged.isEmpty())
        QVERIFY2(log.lines().join('\n').contains(logged), qPrintable(log.lines().join('\n')));
    if (!read) {
        QCOMPARE(port_buffer_count.load(), 1); // the old list stays
    } else if (QTest::currentDataTag() == QByteArray("a value over the bound reads 0")) {
        QCOMPARE(port_buffer_count.load(), 1);
        QCOMPARE(describe(Telegram_Details.rows(1)), describe({entry(0, 0, 4)}));
    } else {
        QCOMPARE(port_buffer_count.load(), 0); // not well-formed: an empty list
    }
}

// The path comes from DDU_TEST_SOURCE_DIR. When that variable is unset the path starts at /tools
// and the load is expected to fail.
void TestPortList::sampleTreeListsTheDisplaysPorts()
{
    const QString file = QString::fromLocal8Bit(qgetenv("DDU_TEST_SOURCE_DIR"))
        + QStringLiteral("/tools/sample_tree/data/home/qen/file/master/port.xml");
    // load takes the file and the destination table and counter directly, unlike
    // Read_Port_Data_BUFFER, which uses portlist::path().
    QVERIFY(portlist::load(file, Telegram_Details, port_buffer_count));
    const int count = port_buffer_count.load();
    QVERIFY(count > 40 && count <= TelegramTable::kRows);
    QSet<int> ports, sources;
    for (const Telegram_Entry &e : Telegram_Details.rows(count)) {
        QVERIFY(e.Fun_Code >= 0 && e.Fun_Code <= 4);
        ports << e.Port_No;
        if (e.Port_Type == 1)
            sources << e.Port_No;
    }
    // The set of Port_Type 1 ports must match exactly. The listed sinks below only have to appear
    // among all ports.
    QCOMPARE(sources, (QSet<int>{3010, 3510, 3520, 3521, 3522, 3610, 3620, 3621}));
    for (int sink : {1000, 1500, 1020, 1520, 3501, 3601, 3511, 3611})
        QVERIFY2(ports.contains(sink), qPrintable(QString::number(sink)));
}

// The guiless main creates only a QCoreApplication, which is enough for file, XML and log tests.
QTEST_GUILESS_MAIN(TestPortList)
#include "test_port_list.moc"
