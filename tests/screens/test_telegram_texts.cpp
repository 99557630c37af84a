// The rules of the telegram monitor as plain functions: the direction of a
// listed port (and what the bus thread does with its row) by cab role, port
// and type; and the rows of the three value views for every F-code.

#include "bus/telegram_view.h"
#include "screens/maintenance/telegram_views.h"

#include <QtTest>

using telegramtext::View;
using telegramview::RowWork;

// Declaring both enums as metatypes lets them be data columns, so the rows below can carry a View
// or a RowWork through QFETCH and QTEST.
Q_DECLARE_METATYPE(View)
Q_DECLARE_METATYPE(RowWork)

class TestTelegramTexts : public QObject {
    Q_OBJECT
private slots:
    void direction_data();
    void direction();
    void rowText_data();
    void rowText();
    void rowsAndOffsets_data();
    void rowsAndOffsets();
    void noRowOutsideTheFunctionCodes();
};

// Each row pairs a cab role (select 0 to 4), a port number and a port type with two expectations:
// the direction text shown, and what telegramview::rowWork tells the bus thread to do with that
// port's row.
void TestTelegramTexts::direction_data()
{
    QTest::addColumn<int>("select");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<RowWork>("work");

    const QString sink = QStringLiteral("Sink Port"), source = QStringLiteral("Source Port");
    // A port of sink type is a sink whatever its number and the role.
    for (int select : {0, 1, 2, 3, 4})
        for (int port : {1020, 3510, 3610})
            QTest::addRow("sink %d role %d", port, select) << select << port << 0 << sink << RowWork::Measure;
    // The text alone does not decide the work: type 2 reads as a sink yet is never measured.
    QTest::newRow("type 2 shows as sink, never measured") << 3 << 1105 << 2 << sink << RowWork::Nothing;
    // DDU1: the other display's ports are sinks; its own are sources.
    for (int select : {1, 3}) {
        for (int port : {3610, 3620, 3621})
            QTest::addRow("DDU1(%d) other %d", select, port) << select << port << 1 << sink << RowWork::Measure;
        for (int port : {3010, 3510, 3520, 3521, 3522})
            QTest::addRow("DDU1(%d) own %d", select, port) << select << port << 1 << source << RowWork::OwnSource;
        QTest::addRow("DDU1(%d) unknown source", select) << select << 4000 << 1 << source << RowWork::Nothing;
    }
    for (int select : {2, 4}) {
        for (int port : {3010, 3510, 3520, 3521})
            QTest::addRow("DDU2(%d) other %d", select, port) << select << port << 1 << sink << RowWork::Measure;
        for (int port : {3610, 3620, 3621})
            QTest::addRow("DDU2(%d) own %d", select, port) << select << port << 1 << source << RowWork::OwnSource;
        // DDU1 sends 3522, but DDU2 does not read it.
        QTest::addRow("DDU2(%d) 3522", select) << select << 3522 << 1 << source << RowWork::Nothing;
    }
    // With no cab chosen, a type 1 port has no direction, while a sink-type port still shows as a
    // sink for select 0.
    QTest::newRow("no cab: no direction") << 0 << 3510 << 1 << QString() << RowWork::Nothing;
}

// One port and type go through both the screen's text and the bus thread's rule, so the two cannot
// drift apart unnoticed.
void TestTelegramTexts::direction()
{
    QFETCH(int, select);
    QFETCH(int, port);
    QFETCH(int, type);
    QTEST(telegramtext::directionText(select, port, type), "text");
    Telegram_Entry row;
    row.Port_No = port;
    row.Port_Type = type;
    // Fun_Code is held at 4 for every row, so only the role, port and type vary between cases.
    row.Fun_Code = 4;
    QTEST(telegramview::rowWork(row, select), "work");
}

void TestTelegramTexts::rowText_data()
{
    QTest::addColumn<View>("view");
    QTest::addColumn<int>("fCode");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");

    // Binary rows show one word, high byte first: 0x12AB becomes 00010010, three spaces, then
    // 10101011.
    const QString bin12AB = QStringLiteral("00010010   10101011");
    for (int f = 0; f <= 4; ++f)
        QTest::addRow("binary F%d", f) << View::Binary << f << 1 << bin12AB;
    // F4 has 16 binary rows, one per word, so row 16 shows word 15 (0x8001).
    QTest::newRow("binary F4 last row") << View::Binary << 4 << 16 << QStringLiteral("10000000   00000001");

    // Byte rows hold four words, low byte first: 0x12AB prints as "AB  12". F0 and F1 carry fewer
    // than four words, so their rows end in padding spaces.
    QTest::newRow("byte F0") << View::Byte << 0 << 1 << QStringLiteral("AB  12") + QString(38, ' ');
    QTest::newRow("byte F1") << View::Byte << 1 << 1 << QStringLiteral("AB  12  CD  00") + QString(26, ' ');
    for (int f = 2; f <= 4; ++f)
        QTest::addRow("byte F%d", f) << View::Byte << f << 1 << QStringLiteral("AB  12  CD  00  00  00  FF  0F");
    // Row 4 covers words 12 to 15; only word 15 is nonzero, and it prints as "01  80".
    QTest::newRow("byte F4 row 4") << View::Byte << 4 << 4 << QStringLiteral("00  00  00  00  00  00  01  80");

    QTest::newRow("word F0") << View::Word << 0 << 1 << QStringLiteral("12AB") + QString(32, ' ');
    QTest::newRow("word F1") << View::Word << 1 << 1 << QStringLiteral("12AB  00CD") + QString(21, ' ');
    for (int f = 2; f <= 4; ++f)
        QTest::addRow("word F%d", f) << View::Word << f << 1 << QStringLiteral("12AB  00CD  0000  0FFF");
    // Row 2 covers words 4 to 7, all zero here.
    QTest::newRow("word F3 row 2") << View::Word << 3 << 2 << QStringLiteral("0000  0000  0000  0000");
    QTest::newRow("word F4 row 4") << View::Word << 4 << 4 << QStringLiteral("0000  0000  0000  8001");

    // F2 has four binary rows, so row 5 is past its end. Rows count from 1, so row 0 is empty too.
    QTest::newRow("row past F2") << View::Binary << 2 << 5 << QString();
    QTest::newRow("row 0") << View::Word << 4 << 0 << QString();
}

void TestTelegramTexts::rowText()
{
    QFETCH(View, view);
    QFETCH(int, fCode);
    QFETCH(int, row);
    // The words start at zero, so only the four set here show in any row.
    telegramtext::Words words{};
    words[0] = 0x12AB;
    words[1] = 0x00CD;
    words[3] = 0x0FFF;
    words[15] = 0x8001;
    QTEST(telegramtext::rowText(view, fCode, row, words), "text");
}

void TestTelegramTexts::rowsAndOffsets_data()
{
    QTest::addColumn<View>("view");
    QTest::addColumn<QVector<int>>("rows"); // data rows for F = 0..4
    QTest::addColumn<QString>("lastOffset");  // offset of the last row at F = 4
    // F-code f holds 2^f words: one binary row each, or four to a row in the byte and word views,
    // rounded up (1, 1, 1, 2, 4). An offset is (row − 1) times the bytes a row covers: binary row
    // 16 is 15 × 2 = 30 = 0X1E, and byte row 4 is 3 × 8 = 24 = 0X18.
    QTest::newRow("binary") << View::Binary << QVector<int>{1, 2, 4, 8, 16} << QStringLiteral("0X1E");
    QTest::newRow("byte") << View::Byte << QVector<int>{1, 1, 1, 2, 4} << QStringLiteral("0X18");
    QTest::newRow("word") << View::Word << QVector<int>{1, 1, 1, 2, 4} << QStringLiteral("0X18");
}

void TestTelegramTexts::rowsAndOffsets()
{
    QFETCH(View, view);
    QFETCH(QVector<int>, rows);
    QVector<int> got;
    for (int f = 0; f <= 4; ++f)
        got << telegramtext::rowCount(view, f);
    QCOMPARE(got, rows);
    QCOMPARE(telegramtext::offsetText(view, 1), QStringLiteral("0X00"));
    QTEST(telegramtext::offsetText(view, rows.last()), "lastOffset");
    QVERIFY(!telegramtext::headerText(view).isEmpty());
    QVERIFY(!telegramtext::placeholderText(view).isEmpty());
}

// F-codes outside 0 to 4 yield no rows and no text, even for row 1. Row 17 lies past the largest
// table of 16 rows.
void TestTelegramTexts::noRowOutsideTheFunctionCodes()
{
    telegramtext::Words words{};
    for (View view : {View::Binary, View::Byte, View::Word}) {
        for (int f : {-1, 5, 9, 1000}) {
            QCOMPARE(telegramtext::rowCount(view, f), 0);
            QVERIFY(telegramtext::rowText(view, f, 1, words).isEmpty());
            QVERIFY(telegramtext::rowText(view, f, 17, words).isEmpty());
        }
    }
}

QTEST_GUILESS_MAIN(TestTelegramTexts)
#include "test_telegram_texts.moc"
