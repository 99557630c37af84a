// The RIOM I/O page in demonstration mode, fed by the window's own bus
// thread without any controller: the demonstration's life signs of RIOM 1A
// make the page's life-sign pairs change sides, as a module's moving life
// sign does on the live bus.

#include "riom_fixture.h"

#include <QSet>

class TestRiomDemonstration : public QObject {
    Q_OBJECT

private slots:
    void lifeSignsBlink();
};

void TestRiomDemonstration::lifeSignsBlink()
{
    RiomFixture f;
    f.openPage(1); // RIOM 1A, the set the demonstration writes
    MVB_DDU_Simulation.store(1);

    QSet<QString> left[3];
    const char *const leftLamps[3] = {"sourceA_status1", "sourceB_status1", "sourceC_status1"};
    auto blinked = [&] {
        bool all = true;
        for (int i = 0; i < 3; ++i) {
            left[i].insert(lampColour(f.label(leftLamps[i])));
            all = all && left[i].contains(QStringLiteral("red")) && left[i].contains(QStringLiteral("RIOMS"));
        }
        return all;
    };
    // Sets 1 and 3 move the life signs; a whole round of six sets is enough.
    QTRY_VERIFY2_WITH_TIMEOUT(blinked(),
                              qPrintable(QStringLiteral("A %1, B %2, own %3")
                                             .arg(QStringList(left[0].values()).join(','),
                                                  QStringList(left[1].values()).join(','),
                                                  QStringList(left[2].values()).join(','))),
                              15000);
    MVB_DDU_Simulation.store(0);
}

QTEST_MAIN(TestRiomDemonstration)
#include "test_riom_demonstration.moc"
