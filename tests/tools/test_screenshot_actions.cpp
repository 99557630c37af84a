// The picture tool runs its clicks and actions in the order they stand on
// the command line, whichever option gives them.

#include "ordered_actions.h"

#include <QtTest>

class TestScreenshotActions : public QObject {
    Q_OBJECT

private slots:
    void actionsKeepTheirOrder_data();
    void actionsKeepTheirOrder();
};

void TestScreenshotActions::actionsKeepTheirOrder_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("actions");
    // Actions from --act and --click come out in their command-line order, and --live, --box and
    // --out take no part in the list.
    QTest::newRow("ticks, then the display")
        << QStringList{"ddu_screenshot", "--live", "8",          "--box", "Gmaint_mvbvariables",
                       "--act",          "tick:t_mvbvar:10", "--act", "tick:t_mvbvar:12",
                       "--click",        "mvbvar_display",   "--out", "shot.png"}
        << QStringList{"tick:t_mvbvar:10", "tick:t_mvbvar:12", "click:mvbvar_display"};
    // Traced: "--click a,b" splits at the comma into click:a and click:b, "--act=cell:t:1:2" is
    // kept as it stands, and the single-dash "-click=c" still counts, giving click:c last.
    QTest::newRow("clicks around an action")
        << QStringList{"ddu_screenshot", "--click", "a,b", "--act=cell:t:1:2", "-click=c", "--root", "x"}
        << QStringList{"click:a", "click:b", "cell:t:1:2", "click:c"};
    QTest::newRow("none") << QStringList{"ddu_screenshot", "--root", "x", "--out", "y"} << QStringList{};
}

void TestScreenshotActions::actionsKeepTheirOrder()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, actions);
    // The whole list is compared, so a lost, doubled or reordered action fails the row.
    QCOMPARE(orderedActions(arguments), actions);
}

QTEST_GUILESS_MAIN(TestScreenshotActions)
#include "test_screenshot_actions.moc"
