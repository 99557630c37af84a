// Address/UB builds only: starts a child that leaks (planted_leak) and checks
// its exit as the tests that start our programs do. The leak is reported at
// the child's exit, so the check must fail this test.
#include "support/child_exit.h"

#include <QtTest>

class ChildReport : public QObject {
    Q_OBJECT

private slots:
    void childsReportFailsTheTest()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QStringLiteral(PLANTED_LEAK), {});
        QVERIFY2(child.waitForStarted(30000), qPrintable(child.errorString()));
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(testsupport::stopAndCheckExit(child, 10000), QString());
    }
};

QTEST_GUILESS_MAIN(ChildReport)
#include "child_report.moc"
