// A wrapping label given a text with a word wider than itself: the word
// gets break opportunities, after its '/', '_' and '.' first, and the text
// then lays out within the label's width, none of it cut; a text whose
// words fit, or a label that does not wrap, gets the text as it stands.

#include "ui/form_fonts.h"
#include "ui/text_resolution.h"
#include "ui/wrapped_text.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

class TestWrappedText : public QObject {
    Q_OBJECT
private slots:
    void longWordsBreakShortTextsStand_data();
    void longWordsBreakShortTextsStand();
};

void TestWrappedText::longWordsBreakShortTextsStand_data()
{
    QTest::addColumn<bool>("wraps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("atSeparatorsOnly"); // every break follows a '/', '_' or '.'
    const QString path = QStringLiteral("Transfer Failed: fault/DIAG_DDU1_12345_05032024_130405.xml not a file");
    QTest::newRow("words that fit") << true << "Transfer Failed: fault/DDS_fault2 not a file" << false << true;
    QTest::newRow("a path wider than the label") << true << path << true << true;
    QTest::newRow("a name with no separator in it")
        << true << "Transfer Failed: img/" + QString(60, QLatin1Char('W')) + ".png not a file" << true << false;
    // A letter and its accent stay together.
    QTest::newRow("accented letters") << true << "img/" + QString(40, QLatin1Char('e')).replace(QStringLiteral("e"), QStringLiteral("e\u0301"))
                                      << true << false;
    QTest::newRow("a label that does not wrap") << false << path << false << true;
}

void TestWrappedText::longWordsBreakShortTextsStand()
{
    QFETCH(bool, wraps);
    QFETCH(QString, text);
    QFETCH(bool, changed);
    QFETCH(bool, atSeparatorsOnly);
    QLabel label;
    label.setStyleSheet(QStringLiteral("font: 17pt \"Ubuntu\";"));
    label.setWordWrap(wraps);
    label.setGeometry(0, 0, 240, 400);
    wrappedtext::setText(label, text);
    const QString shown = label.text();
    QCOMPARE(wrappedtext::plain(shown), text);
    QCOMPARE(shown != text, changed);
    if (!wraps)
        return;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i] != wrappedtext::kBreak)
            continue;
        QVERIFY2(i > 0 && i + 1 < shown.size(), "a break inside a word");
        QVERIFY2(shown[i + 1].category() != QChar::Mark_NonSpacing, "a break between a letter and its accent");
        if (atSeparatorsOnly)
            QVERIFY(QStringLiteral("/_.").contains(shown[i - 1]));
    }
    // As the label lays it out: no line wider than the label.
    const int room = label.contentsRect().width();
    const QRect needed = label.fontMetrics().boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, shown);
    QVERIFY2(needed.width() <= room, qPrintable(QStringLiteral("%1 > %2").arg(needed.width()).arg(room)));
}

int main(int argc, char **argv)
{
    useFormTextResolution();
    QApplication app(argc, argv);
    useFormFonts();
    TestWrappedText test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_wrapped_text.moc"
