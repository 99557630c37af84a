// Power cuts while the counter files are written: a helper process appends
// counter records and is killed with SIGKILL at random moments; after every
// kill a start must read the last counters the helper reported written (or
// the one it was writing), with both counters from the same record.
#include "bus/energy_counters.h"
#include "bus/shared_state.h"
#include "platform/paths.h"
#include "support/killed_child.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace energy;

namespace {

EnergyCounter fromTotal(qint64 total)
{
    return {int(total % 1000), int(total / 1000 % 1000), int(total / 1000000)};
}

// Fills a counter file with copies of one record up to just under its limit,
// so that the helper's first writes cross it and start the file afresh.
bool fillToLimit(int kind, qint64 total)
{
    const QByteArray record = energyRecord(fromTotal(total), fromTotal(2 * total));
    QFile f(energyFilePath(kind));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && f.write(record.repeated(int(energySizeLimit(kind) / kRecordBytes))) > 0;
}

bool everyLineIsARecord(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = f.readAll();
    if (!all.isEmpty() && !all.endsWith('\n'))
        return false;
    for (const QByteArray &line : all.split('\n')) {
        EnergyCounter c, r;
        if (!line.isEmpty() && (line.size() != kRecordBytes - 1 || !parseEnergyRecord(line, c, r)))
            return false;
    }
    return true;
}

} // namespace

class EnergyPowerCutTest : public QObject {
    Q_OBJECT

private slots:
    void lastReportedCountersSurviveEveryKill()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        platform::setRootOverride(tmp.path());
        QVERIFY(QDir().mkpath(platform::faultDir()));
        resetSharedState();
        resetEnergyState();
        QVERIFY(fillToLimit(kEngFile, 1));
        QVERIFY(fillToLimit(kEngFileDuplicate, 1));

        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo() << "seed" << seed;
        QRandomGenerator random(seed);

        qint64 reported = 1;
        int rounds = 0;
        QElapsedTimer budget;
        budget.start();
        while (rounds < 30 && budget.elapsed() < 25000) {
            ++rounds;
            // Now and then kill during the start-up read itself.
            const int minReports = random.bounded(5) == 0 ? 0 : 1;
            const int killAfterMs = random.bounded(60);
            const KilledChildRound round =
                runAndKill(QStringLiteral(ENERGY_WRITER_CHILD), {tmp.path()}, minReports, killAfterMs);
            QVERIFY2(round.error.isEmpty(), qPrintable(round.error));
            QVERIFY2(round.started, "the helper reported no write");
            if (!round.reports.isEmpty())
                reported = round.last().toLongLong();

            // The next start.
            resetEnergyState();
            Read_Enegry();
            const KeptEnergy kept = keptEnergy();
            const QString where = QStringLiteral("round %1, reported %2, read %3")
                                      .arg(rounds)
                                      .arg(reported)
                                      .arg(kept.File_Energy_Consumbed);
            QVERIFY2(kept.File_Energy_Consumbed == reported || kept.File_Energy_Consumbed == reported + 1,
                     qPrintable(where));
            QVERIFY2(kept.regenerated == fromTotal(2 * kept.File_Energy_Consumbed), qPrintable(where));
            QVERIFY2(everyLineIsARecord(energyFilePath(kEngFile)), qPrintable(where));
            QVERIFY2(everyLineIsARecord(energyFilePath(kEngFileDuplicate)), qPrintable(where));
            reported = kept.File_Energy_Consumbed;
        }
        QVERIFY(rounds >= 10);
        // Both files crossed their size limits and were started afresh: the
        // filling records (total 1) are gone.
        for (int kind : {kEngFile, kEngFileDuplicate}) {
            QFile f(energyFilePath(kind));
            QVERIFY(f.open(QIODevice::ReadOnly));
            EnergyCounter c, r;
            QVERIFY(parseEnergyRecord(f.readLine(), c, r));
            QVERIFY(c.total() > 1);
        }
        platform::setRootOverride(QString());
    }
};

QTEST_GUILESS_MAIN(EnergyPowerCutTest)
#include "test_energy_power_cut.moc"
