// A name from a stick put into a line of the log stands as it is: the
// line that says what a copy left out names the first few, and a name
// that holds "%1" or "%2" changes neither itself nor the count or the
// other names around it.
#include "support/test_time.h"

#include "platform/tree_copy.h"

#include <QtTest>

using namespace platform;

class NamesInLinesTest : public QObject {
    Q_OBJECT

private slots:
    void leftOutNamesStandAsTheyAre_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("line");
        QTest::newRow("a name holding %1") << QStringList{QStringLiteral("e000_%1")} << QStringLiteral("1: e000_%1");
        QTest::newRow("names holding %1 and %2")
            << QStringList{QStringLiteral("e000_%1"), QStringLiteral("e001_%2")}
            << QStringLiteral("2: e000_%1, e001_%2");
        QTest::newRow("more names than are shown, each a marker")
            << QStringList{QStringLiteral("%1"), QStringLiteral("%2"), QStringLiteral("%3"), QStringLiteral("%4"),
                           QStringLiteral("%5"), QStringLiteral("%6"), QStringLiteral("%7")}
            << QStringLiteral("7: %1, %2, %3, %4, %5 and 2 more");
        QTest::newRow("a name holding %99 and a percent sign")
            << QStringList{QStringLiteral("a%99"), QStringLiteral("100%"), QStringLiteral("b"), QStringLiteral("c"),
                           QStringLiteral("d"), QStringLiteral("e")}
            << QStringLiteral("6: a%99, 100%, b, c, d and 1 more");
    }
    void leftOutNamesStandAsTheyAre()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, line);
        QCOMPARE(treecopy::countAndFirst(names), line);
    }
};

QTEST_GUILESS_MAIN(NamesInLinesTest)
#include "test_names_in_lines.moc"
