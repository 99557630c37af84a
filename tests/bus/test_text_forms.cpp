// The text forms the decoders write, against the documented examples and the
// edges where a formatting call could go wrong (padding, truncation, signs).

#include "bus/text_forms.h"

#include <QtTest>

// Each slot pair works as a QtTest data table plus a test slot: QtTest runs the slot once per row
// of its _data table, and the slot fetches that row's columns by name.
class TestTextForms : public QObject {
    Q_OBJECT
private slots:
    void integerForms_data();
    void integerForms();
    void realForms_data();
    void realForms();
    void versionForms_data();
    void versionForms();
};

void TestTextForms::integerForms_data()
{
    QTest::addColumn<QString>("form");
    // The value column is qint64, so one column can hold negative decimals and loco numbers longer
    // than five digits.
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("decimal 612") << "decimal" << qint64(612) << "612";
    QTest::newRow("decimal 0") << "decimal" << qint64(0) << "0";
    QTest::newRow("decimal negative") << "decimal" << qint64(-35) << "-35";
    QTest::newRow("hex 3A") << "hex" << qint64(0x3A) << "3A";
    // The literal's leading zeros do not show in the expected text, so hex output has no fixed
    // width.
    QTest::newRow("hex no leading zeros") << "hex" << qint64(0x00AB) << "AB";
    QTest::newRow("hex zero") << "hex" << qint64(0) << "0";
    QTest::newRow("hex word") << "hex" << qint64(0xFFFF) << "FFFF";
    // Loco numbers are zero-padded to five digits, so 1234 becomes "01234".
    QTest::newRow("loco 1234") << "loco" << qint64(1234) << "01234";
    QTest::newRow("loco 0") << "loco" << qint64(0) << "00000";
    QTest::newRow("loco 5 digits") << "loco" << qint64(30001) << "30001";
    // Five digits is only a minimum: 654321 is expected whole, not cut to "54321".
    QTest::newRow("loco never cut") << "loco" << qint64(654321) << "654321";
}

void TestTextForms::integerForms()
{
    QFETCH(QString, form);
    QFETCH(qint64, value);
    QFETCH(QString, expected);
    QString text;
    if (form == "decimal")
        text = textform::decimal(value);
    else if (form == "hex")
        text = textform::upperHex(quint32(value));
    else
        text = textform::locoNumber(value);
    QCOMPARE(text, expected);
}

void TestTextForms::realForms_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one decimal 25.0") << "one" << 25.0 << "25.0";
    QTest::newRow("one decimal rounds") << "one" << 25.06 << "25.1";
    QTest::newRow("one decimal negative") << "one" << -3.24 << "-3.2";
    QTest::newRow("two decimals -12.00") << "two" << -12.0 << "-12.00";
    QTest::newRow("two decimals small") << "two" << 0.005 << "0.01";
    // 5000 / 1024 is 4.8828125, and to six significant digits that is 4.88281.
    QTest::newRow("six significant 4.88281") << "six" << 5.0 * 1000.0 / 1024.0 << "4.88281";
    QTest::newRow("six significant drops zeros") << "six" << 3.8 << "3.8";
    QTest::newRow("six significant whole") << "six" << 5.0 << "5";
    QTest::newRow("six significant zero") << "six" << 0.0 << "0";
    // Below a certain size the expected form changes to an exponent with at least two digits.
    QTest::newRow("six significant exponent") << "six" << 0.0000123 << "1.23e-05";
}

void TestTextForms::realForms()
{
    QFETCH(QString, form);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QString text;
    if (form == "one")
        text = textform::oneDecimal(value);
    else if (form == "two")
        text = textform::twoDecimals(value);
    else
        text = textform::sixSignificant(value);
    QCOMPARE(text, expected);
}

void TestTextForms::versionForms_data()
{
    QTest::addColumn<bool>("byteForm");
    QTest::addColumn<uint>("word");
    QTest::addColumn<QString>("expected");
    // The top 12 bits are the major part and the low 4 bits the minor part, padded to two digits.
    // So 0x123 gives 0x12 = 18 and 3, written "18.03", and 0xFFFF gives "4095.15".
    QTest::newRow("version 0x123") << false << 0x123u << "18.03";
    QTest::newRow("version low bits padded") << false << 0x010u << "1.00";
    QTest::newRow("version low 15") << false << 0x01Fu << "1.15";
    QTest::newRow("version zero") << false << 0u << "0.00";
    QTest::newRow("version top") << false << 0xFFFFu << "4095.15";
    // The byte form writes the high byte, a dot, then the low byte, with no padding: 0x0102 gives
    // "1.2".
    QTest::newRow("byte version 0x0102") << true << 0x0102u << "1.2";
    QTest::newRow("byte version no padding") << true << 0x0A00u << "10.0";
    QTest::newRow("byte version top") << true << 0xFFFFu << "255.255";
}

void TestTextForms::versionForms()
{
    QFETCH(bool, byteForm);
    QFETCH(uint, word);
    QFETCH(QString, expected);
    // The table stores words as uint, and each row fits in the 16 bits the formatters take.
    const quint16 w = quint16(word);
    QCOMPARE(byteForm ? textform::byteVersion(w) : textform::version(w), expected);
}

QTEST_GUILESS_MAIN(TestTextForms)
#include "test_text_forms.moc"
