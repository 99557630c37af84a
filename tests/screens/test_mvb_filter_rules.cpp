// The rules of the browser's three filters over a plain list of variables:
// which rows each filter shows, the exclusive "ALL" box of the processor
// filter and the telegram filter's list of at most twenty ticked ports.

#include "screens/maintenance/mvb_filter_rules.h"

#include <QtTest>

using namespace mvbfilter;

Q_DECLARE_METATYPE(std::vector<bool>)
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(mvbfilter::ProcessorTicks)

namespace {

const QStringList kProcessorNames = {"ALL",  "ACI1", "ACI2",   "ACI3",   "DDU1",   "DDU2",   "ICP1",
                                     "ICP2", "IGW",  "RBU1",   "RBU2",   "RBU3",   "RBU4",   "RIOM1A",
                                     "RIOM1B", "RIOM2A", "RIOM2B", "VIU1", "VIU2"};

const std::vector<Variable> kVariables = {
    {"ICP1_STATUS-510", "TractionEffort"},     // 0
    {"ICP2_STATUS-3510", "BrakePipePressure"}, // 1
    {"RIOM1A_IO-5100", "door_left_closed"},    // 2
    {"XICP1Y_DIAG-620", "LineVoltage"},        // 3: ICP1 inside a longer word
    {"icp1_lower-621", "lowercase telegram"},  // 4
    {"ICP1_ICP2_BOTH-700", "Both names"},      // 5
    {"VIU2_DATA-511", "ViuLifeSign"},          // 6
};

ProcessorTicks ticked(std::initializer_list<const char *> names)
{
    ProcessorTicks ticks{};
    for (const char *name : names)
        ticks[size_t(kProcessorNames.indexOf(QLatin1String(name)))] = true;
    return ticks;
}

std::vector<bool> rowsShown(std::initializer_list<int> rows)
{
    std::vector<bool> shown(kVariables.size(), false);
    for (int r : rows)
        shown[size_t(r)] = true;
    return shown;
}

} // namespace

class TestMvbFilterRules : public QObject {
    Q_OBJECT

private slots:
    void processorFilter_data();
    void processorFilter();
    void allIsExclusive();
    void telegramFilter_data();
    void telegramFilter();
    void tickListKeepsTwentyAndAgreesWithTheTicks();
    void nameSearch_data();
    void nameSearch();
};

void TestMvbFilterRules::processorFilter_data()
{
    QTest::addColumn<ProcessorTicks>("ticks");
    QTest::addColumn<std::vector<bool>>("shown");
    QTest::newRow("ALL alone") << ticked({"ALL"}) << rowsShown({0, 1, 2, 3, 4, 5, 6});
    QTest::newRow("ALL with processors") << ticked({"ALL", "VIU2"}) << rowsShown({0, 1, 2, 3, 4, 5, 6});
    QTest::newRow("ICP1: not ICP2, not lower case, inside a word")
        << ticked({"ICP1"}) << rowsShown({0, 3, 5});
    QTest::newRow("two names, a row matching both once") << ticked({"ICP1", "ICP2"}) << rowsShown({0, 1, 3, 5});
    QTest::newRow("RIOM1A") << ticked({"RIOM1A"}) << rowsShown({2});
    QTest::newRow("a processor no telegram names") << ticked({"RBU4"}) << rowsShown({});
    QTest::newRow("nothing ticked hides all") << ticked({}) << rowsShown({});
}

void TestMvbFilterRules::processorFilter()
{
    QFETCH(ProcessorTicks, ticks);
    QFETCH(std::vector<bool>, shown);
    QCOMPARE(byProcessor(kVariables, ticks, kProcessorNames), shown);
}

void TestMvbFilterRules::allIsExclusive()
{
    // "ALL" ticked clears every processor; ticking it off changes nothing
    // else.
    QCOMPARE(afterProcessorClick(ticked({"ALL", "ICP1", "VIU2"}), 0), ticked({"ALL"}));
    QCOMPARE(afterProcessorClick(ticked({"ICP1"}), 0), ticked({"ICP1"}));
    // A processor box unticks "ALL", whether it was ticked on or off.
    QCOMPARE(afterProcessorClick(ticked({"ALL", "ICP1"}), 7), ticked({"ICP1"}));
    QCOMPARE(afterProcessorClick(ticked({"ALL"}), 7), ticked({}));
    // Any number of processors may stay ticked together.
    QCOMPARE(afterProcessorClick(ticked({"ICP1", "ICP2", "IGW"}), 9), ticked({"ICP1", "ICP2", "IGW"}));

    QVERIFY(!anyTicked(ticked({})));
    QVERIFY(anyTicked(ticked({"VIU2"})));
}

void TestMvbFilterRules::telegramFilter_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<std::vector<int>>("ports");
    QTest::addColumn<std::vector<bool>>("shown");
    QTest::newRow("510: not 3510, not 5100") << false << std::vector<int>{510} << rowsShown({0});
    QTest::newRow("3510") << false << std::vector<int>{3510} << rowsShown({1});
    QTest::newRow("5100") << false << std::vector<int>{5100} << rowsShown({2});
    QTest::newRow("several") << false << std::vector<int>{511, 620, 700} << rowsShown({3, 5, 6});
    QTest::newRow("51 ends no text") << false << std::vector<int>{51} << rowsShown({});
    QTest::newRow("ALL") << true << std::vector<int>{510} << rowsShown({0, 1, 2, 3, 4, 5, 6});
    QTest::newRow("nothing ticked, ALL off") << false << std::vector<int>{} << rowsShown({});
}

void TestMvbFilterRules::telegramFilter()
{
    QFETCH(bool, all);
    QFETCH(std::vector<int>, ports);
    QFETCH(std::vector<bool>, shown);
    QCOMPARE(byTelegram(kVariables, all, ports), shown);
}

void TestMvbFilterRules::tickListKeepsTwentyAndAgreesWithTheTicks()
{
    TelegramTicks ticks;
    for (int row = 0; row < TelegramTicks::kSlots; ++row)
        QVERIFY(ticks.tick(row * 2));
    QCOMPARE(ticks.count(), 20);
    // A twenty-first port is refused and the list stays as it was.
    QVERIFY(!ticks.tick(1));
    QVERIFY(!ticks.listed(1));
    QCOMPARE(ticks.count(), 20);
    // A port already listed stays ticked and listed with every slot used:
    // a click beside its box leaves list and tick in agreement.
    QVERIFY(ticks.tick(4));
    QVERIFY(ticks.listed(4));
    QCOMPARE(ticks.count(), 20);

    // An untick frees its slot; the next tick takes the first free slot.
    ticks.untick(0);
    ticks.untick(6);
    QCOMPARE(ticks.count(), 18);
    QVERIFY(ticks.tick(41));
    QCOMPARE(ticks.rows().front(), 41);
    QVERIFY(ticks.tick(43));
    QCOMPARE(ticks.rows()[3], 43);
    // Unticking a row that is not listed changes nothing.
    ticks.untick(99);
    QCOMPARE(ticks.count(), 20);

    ticks.clear();
    QCOMPARE(ticks.count(), 0);
    QVERIFY(ticks.rows().empty());
}

void TestMvbFilterRules::nameSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::vector<bool>>("shown");
    QTest::newRow("lower finds upper") << "tractioneffort" << rowsShown({0});
    QTest::newRow("upper finds lower") << "DOOR_LEFT" << rowsShown({2});
    QTest::newRow("middle of a word") << "PIPEPRESS" << rowsShown({1});
    QTest::newRow("several names") << "E" << rowsShown({0, 1, 2, 3, 4, 5, 6});
    QTest::newRow("longer than every name") << "TractionEffortTractionEffortTractionEffort" << rowsShown({});
    QTest::newRow("a space inside") << "case tel" << rowsShown({4});
}

void TestMvbFilterRules::nameSearch()
{
    QFETCH(QString, text);
    QFETCH(std::vector<bool>, shown);
    QCOMPARE(byName(kVariables, text), shown);
}

QTEST_APPLESS_MAIN(TestMvbFilterRules)
#include "test_mvb_filter_rules.moc"
