// The RIOM pages' refresh, by the picture each lamp shows: channel and card
// lamps by value, the Comm override per card, the analog texts and units,
// the life-sign blink (only on a new bus pass, one phase per telegram and
// module, kept across page switches), nothing done for a selector of another
// kind, and card 1's Comm showing no data for a stale module telegram.

#include "riom_fixture.h"

#include "shell/row_window.h"
#include "support/memory_port_source.h"

#include <QDir>

namespace {

// The widgets that the refresh may write and what they show.
QStringList pageState(RiomFixture &fx)
{
    QStringList out;
    for (QLabel *l : fx.ui().Gmaint_riom_io->findChildren<QLabel *>())
        out << l->objectName() + '=' + lampColour(l) + '|' + l->text();
    for (QLabel *l : fx.ui().Griominfo_lifesign->findChildren<QLabel *>())
        out << l->objectName() + '=' + lampColour(l);
    return out;
}

QLabel *channelLamp(RiomFixture &fx, int card, int channel, bool input)
{
    const QString name = !input ? QStringLiteral("riom%1%2_status").arg(card).arg(channel)
        : card == 1             ? QStringLiteral("riomi%1_status").arg(channel)
                                : QStringLiteral("riomii%1%2_status").arg(card).arg(channel);
    return fx.window->findChild<QLabel *>(name);
}

QLabel *commLamp(RiomFixture &fx, int card)
{
    return fx.window->findChild<QLabel *>(card == 1 ? QStringLiteral("riom01_status")
                                                    : QString::asprintf("riomi%d01_status", card));
}

QLabel *stsLamp(RiomFixture &fx, int card)
{
    return fx.window->findChild<QLabel *>(card == 1 ? QStringLiteral("riom02_status")
                                                    : QString::asprintf("riomi%d02_status", card));
}

// Every card communicating, so the channel rules show unmasked.
void allCardsTalk(riom::SetView<ProcessImage> s)
{
    for (int g = 1; g <= 5; ++g)
        s.lamps[riom::commLamp(g)] = 1;
}

} // namespace

class TestRiomRefresh : public QObject {
    Q_OBJECT

    // One display for all rows of a table test.
    KeptRiomDisplay &keptDisplay()
    {
        return kept_.row([] { return std::make_unique<KeptRiomDisplay>(); },
                         [](KeptRiomDisplay &d) { d.restore(); });
    }
    RiomFixture &rowDisplay() { return keptDisplay().fx; }

    RowWindow<KeptRiomDisplay> kept_;

private slots:
    void init() { kept_.leaveOtherFunctions(); }
    // The test library frees a function's rows once its last row is done;
    // a worker thread of the kept window that logs meanwhile would read a
    // freed row name, so the workers stop after every row (the window's
    // tick starts them again).
    void cleanup() { stopWorkerThreads(); }
    void cleanupTestCase() { kept_.release(); }
    void lampPictures_data();
    void lampPictures();
    void otherSelectorChangesNothing_data();
    void otherSelectorChangesNothing();
    void commOverridePerCard_data();
    void commOverridePerCard();
    void analogTextsAndUnits_data();
    void analogTextsAndUnits();
    void lifeSignBlinksOnlyOnNewPasses();
    void lifeSignPhasesPerModuleAcrossPageSwitches();
    void versionLifeSign();
    void staleModuleTelegramGreysCard1();
    void picturesLoadedOnce();
};

void TestRiomRefresh::lampPictures_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("card"); // STS and Active lamps
    QTest::newRow("on") << 1 << "yellow" << "green";
    QTest::newRow("off") << 0 << "RIOM" << "RIOM";
    QTest::newRow("no data") << 2 << "nomvb" << "nomvb";
}

void TestRiomRefresh::lampPictures()
{
    QFETCH(int, value);
    QFETCH(QString, channel);
    QFETCH(QString, card);
    KeptRiomDisplay &display = keptDisplay();
    RiomFixture &fx = display.fx;
    for (int select = 1; select <= 4; ++select) {
        display.restore(); // each page as on a new display
        auto s = fx.set(select);
        allCardsTalk(s);
        s.channels.fill(value);
        for (int g = 1; g <= 5; ++g)
            s.lamps[riom::stsLamp(g)] = value;
        s.lamps[riom::LampActiveA] = value;
        s.lamps[riom::LampActiveB] = value;
        fx.riom->open(select);
        for (int g = 1; g <= 4; ++g)
            for (int c = 1; c <= 8; ++c) {
                QCOMPARE(lampColour(channelLamp(fx, g, c, false)), channel);
                QCOMPARE(lampColour(channelLamp(fx, g, c, true)), channel);
            }
        for (int g = 1; g <= 5; ++g) {
            QCOMPARE(lampColour(stsLamp(fx, g)), card);
            QCOMPARE(lampColour(commLamp(fx, g)), QStringLiteral("green"));
        }
        QCOMPARE(lampColour(fx.label("sourceA_status3")), card);
        QCOMPARE(lampColour(fx.label("sourceB_status3")), card);

        // A value outside 0 to 2 leaves every such lamp as it was.
        s.channels.fill(3);
        for (int g = 1; g <= 5; ++g)
            s.lamps[riom::stsLamp(g)] = 3;
        s.lamps[riom::LampActiveA] = 3;
        fx.riom->refreshIoPage();
        QCOMPARE(lampColour(channelLamp(fx, 3, 5, true)), channel);
        QCOMPARE(lampColour(stsLamp(fx, 4)), card);
        QCOMPARE(lampColour(fx.label("sourceA_status3")), card);
    }
}

void TestRiomRefresh::otherSelectorChangesNothing_data()
{
    QTest::addColumn<int>("select");
    for (int s : {0, 5, 8, -1, 9})
        QTest::addRow("%d", s) << s;
}

void TestRiomRefresh::otherSelectorChangesNothing()
{
    QFETCH(int, select);
    RiomFixture &fx = rowDisplay();
    fx.riom->open(1);
    const QStringList before = pageState(fx);
    for (int n = 1; n <= 4; ++n) {
        auto s = fx.set(n);
        allCardsTalk(s);
        s.channels.fill(1);
        s.lamps[riom::LampLifeSignA] = 1;
        s.passes[riom::SourceA] += 5;
        s.analog.fill(QStringLiteral("1.0"));
    }
    riom_io_select.store(select);
    fx.riom->refreshIoPage();
    if (select < 5 || select > 8)
        fx.riom->refreshVersionPage();
    QCOMPARE(pageState(fx), before);
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(fx.riom->phase(n, 0), n == 1 ? 2 : 0);
}

void TestRiomRefresh::commOverridePerCard_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<int>("comm");
    QTest::addColumn<QString>("commLamp");
    QTest::addColumn<bool>("greyed");
    for (int g = 1; g <= 5; ++g) {
        QTest::addRow("card %d Comm 1", g) << g << 1 << "green" << false;
        QTest::addRow("card %d Comm 0", g) << g << 0 << "RIOM" << true;
        QTest::addRow("card %d Comm 2", g) << g << 2 << "nomvb" << true;
        QTest::addRow("card %d Comm 3", g) << g << 3 << "green" << false; // keeps the first refresh's picture
    }
}

void TestRiomRefresh::commOverridePerCard()
{
    QFETCH(int, card);
    QFETCH(int, comm);
    QFETCH(QString, commLamp);
    QFETCH(bool, greyed);
    RiomFixture &fx = rowDisplay();
    auto s = fx.set(3);
    allCardsTalk(s);
    s.channels.fill(1);
    for (int g = 1; g <= 5; ++g)
        s.lamps[riom::stsLamp(g)] = 1;
    s.analog.fill(QStringLiteral("4.0"));
    fx.riom->open(3);
    s.lamps[riom::commLamp(card)] = comm;
    fx.riom->refreshIoPage();
    for (int g = 1; g <= 5; ++g) {
        const bool grey = greyed && g == card;
        QCOMPARE(lampColour(::commLamp(fx, g)), g == card ? commLamp : QStringLiteral("green"));
        QCOMPARE(lampColour(stsLamp(fx, g)), grey ? QStringLiteral("nomvb") : QStringLiteral("green"));
        if (g <= 4) {
            for (int c = 1; c <= 8; ++c) {
                const QString want = grey ? QStringLiteral("nomvb") : QStringLiteral("yellow");
                QCOMPARE(lampColour(channelLamp(fx, g, c, false)), want);
                QCOMPARE(lampColour(channelLamp(fx, g, c, true)), want);
            }
        } else {
            QCOMPARE(fx.label("riom57_txt")->text(), grey ? QStringLiteral("????") : QStringLiteral("4.0 V"));
            QCOMPARE(fx.label("riomi60_txt")->text(), grey ? QStringLiteral("????") : QStringLiteral("4.0 V"));
        }
    }
}

void TestRiomRefresh::analogTextsAndUnits_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("O1 negative") << 0 << "riom57_txt" << "-3.0" << "-3.0 V";
    QTest::newRow("O2 stale") << 1 << "riom58_txt" << "????" << "????";
    QTest::newRow("O3 empty") << 2 << "riom59_txt" << "" << " V";
    QTest::newRow("O4") << 3 << "riom60_txt" << "20.0" << "20.0 V";
    QTest::newRow("l1 mA") << 4 << "riomi57_txt" << "4" << "4 mA";
    QTest::newRow("l2 V") << 5 << "riomi58_txt" << "-10.2" << "-10.2 V";
    QTest::newRow("l3 mA") << 6 << "riomi59_txt" << "-20.8" << "-20.8 mA";
    QTest::newRow("l4 three marks") << 7 << "riomi60_txt" << "???" << "??? V";
}

void TestRiomRefresh::analogTextsAndUnits()
{
    QFETCH(int, k);
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    RiomFixture &fx = rowDisplay();
    auto s = fx.set(2);
    s.lamps[riom::commLamp(5)] = 1;
    s.analog.fill(QStringLiteral("1.5"));
    s.analog[k] = text;
    fx.riom->open(2);
    QCOMPARE(fx.window->findChild<QLabel *>(label)->text(), shown);
}

void TestRiomRefresh::lifeSignBlinksOnlyOnNewPasses()
{
    RiomFixture fx;
    auto s = fx.set(1);
    fx.riom->open(1); // all zero: lamp 2 red, phase 2
    QCOMPARE(lampColour(fx.label("sourceA_status1")), QStringLiteral("RIOMS"));
    QCOMPARE(lampColour(fx.label("sourceA_status2")), QStringLiteral("red"));
    QCOMPARE(fx.riom->phase(1, 0), 2);

    // A moving life sign with a new bus pass at every refresh: 1, 0, 1, 0, 1.
    s.lamps[riom::LampLifeSignA] = 1;
    const int phases[] = {1, 0, 1, 0, 1};
    for (int want : phases) {
        ++s.passes[riom::SourceA];
        fx.riom->refreshIoPage();
        QCOMPARE(fx.riom->phase(1, 0), want);
        QCOMPARE(lampColour(fx.label("sourceA_status1")), want == 0 ? QStringLiteral("red") : QStringLiteral("RIOMS"));
        QCOMPARE(lampColour(fx.label("sourceA_status2")), want == 0 ? QStringLiteral("RIOMS") : QStringLiteral("red"));
    }
    // No pass since (bus idle): the life sign still says 1, but nothing moves.
    for (int i = 0; i < 3; ++i) {
        fx.riom->refreshIoPage();
        QCOMPARE(fx.riom->phase(1, 0), 1);
    }
    // Source B's pair and the module's own have phases of their own.
    QCOMPARE(fx.riom->phase(1, 1), 2);
    QCOMPARE(fx.riom->phase(1, 2), 2);
    s.lamps[riom::LampLifeSignOwn] = 1;
    ++s.passes[riom::OwnTelegram];
    fx.riom->refreshIoPage();
    QCOMPARE(fx.riom->phase(1, 2), 1);
    QCOMPARE(fx.riom->phase(1, 0), 1);
    // An unchanged or lost life sign stops the blink with lamp 2 red.
    for (int state : {0, 2}) {
        s.lamps[riom::LampLifeSignA] = state;
        ++s.passes[riom::SourceA];
        fx.riom->refreshIoPage();
        QCOMPARE(fx.riom->phase(1, 0), 2);
        QCOMPARE(lampColour(fx.label("sourceA_status2")), QStringLiteral("red"));
    }
}

void TestRiomRefresh::lifeSignPhasesPerModuleAcrossPageSwitches()
{
    RiomFixture fx;
    for (int n = 1; n <= 4; ++n)
        fx.set(n).lamps[riom::LampLifeSignB] = 1;
    const auto pass = [&fx](int n) {
        ++fx.set(n).passes[riom::SourceB];
        fx.riom->refreshIoPage();
    };
    fx.riom->open(1); // no pass yet: phase stays 0 (left red)
    pass(1);          // 1
    pass(1);          // 0
    QCOMPARE(fx.riom->phase(1, 1), 0);
    fx.riom->open(3);
    pass(3); // 1
    QCOMPARE(fx.riom->phase(3, 1), 1);
    QCOMPARE(fx.riom->phase(1, 1), 0);
    fx.riom->open(1); // reopening without a pass keeps the phase
    QCOMPARE(fx.riom->phase(1, 1), 0);
    QCOMPARE(lampColour(fx.label("sourceB_status1")), QStringLiteral("red"));
    pass(1);
    QCOMPARE(fx.riom->phase(1, 1), 1);
    QCOMPARE(fx.riom->phase(3, 1), 1);
    // The version page's pair of set 1 is a phase of its own.
    QCOMPARE(fx.riom->phase(1, 3), 0);
}

void TestRiomRefresh::versionLifeSign()
{
    RiomFixture fx;
    auto s = fx.set(3); // RIOM 2A's version page
    s.lamps[riom::LampVersionLifeSign] = 1;
    fx.riom->open(7);
    // No pass yet: phase 0 stays, left red.
    QCOMPARE(lampColour(fx.ui().riominfo_status1), QStringLiteral("red"));
    const int phases[] = {1, 0, 1, 0};
    for (int want : phases) {
        ++s.passes[riom::VersionTelegram];
        fx.riom->refreshVersionPage();
        QCOMPARE(fx.riom->phase(3, 3), want);
        QCOMPARE(lampColour(fx.ui().riominfo_status2), want == 1 ? QStringLiteral("red") : QStringLiteral("RIOMS"));
    }
    s.lamps[riom::LampVersionLifeSign] = 2;
    fx.riom->refreshVersionPage();
    QCOMPARE(fx.riom->phase(3, 3), 2);
    QCOMPARE(lampColour(fx.ui().riominfo_status2), QStringLiteral("red"));
    QCOMPARE(fx.riom->phase(3, 2), 0); // the I/O page's pairs are untouched
}

void TestRiomRefresh::staleModuleTelegramGreysCard1()
{
    // Through the bus step: a module whose own telegram is stale while its
    // sources talk shows card 1's Comm as no data, not as communicating.
    RiomFixture fx;
    MemoryPortSource ports;
    PortBank bank;
    BusWorkingValues work;
    ports.set(1580, {0x0100});
    ports.set(2080, {0x0100});
    ports.set(1080, {0x0100, 0x031E, 0x001F, 0, 0xFF00});
    riom::decodeRiomPage(bank, ports, guiImage(), work, 1);
    fx.riom->open(1);
    QCOMPARE(lampColour(commLamp(fx, 1)), QStringLiteral("green"));
    QCOMPARE(lampColour(channelLamp(fx, 1, 8, false)), QStringLiteral("yellow"));

    ports.stale(1080);
    riom::decodeRiomPage(bank, ports, guiImage(), work, 1);
    fx.riom->refreshIoPage();
    for (int g = 1; g <= 5; ++g) {
        QCOMPARE(lampColour(commLamp(fx, g)), QStringLiteral("nomvb")); // card 1 as well
        QCOMPARE(lampColour(stsLamp(fx, g)), QStringLiteral("nomvb"));
    }
    QCOMPARE(lampColour(channelLamp(fx, 1, 8, false)), QStringLiteral("nomvb"));
    QCOMPARE(fx.label("riomi57_txt")->text(), QStringLiteral("????"));
    // Card 5 has no data either, so its outputs show none though source A is fresh.
    QCOMPARE(fx.label("riom57_txt")->text(), QStringLiteral("????"));
    QCOMPARE(guiImage().RIOM_INFO_34_Volt_Curnt_Status_String1[0], QStringLiteral("0.0"));
}

void TestRiomRefresh::picturesLoadedOnce()
{
    // The pictures are read from the image folder once: with the folder
    // emptied after the first refresh, later refreshes still show every state.
    RiomFixture fx;
    auto s = fx.set(4);
    allCardsTalk(s);
    s.channels.fill(1);
    fx.riom->open(4);
    s.channels.fill(0);
    s.channels[5] = 2;
    s.lamps[riom::LampLifeSignA] = 1;
    ++s.passes[riom::SourceA];
    fx.riom->refreshIoPage(); // every picture of the page has now been used
    QDir img(platform::imgDir());
    for (const char *f : {"yellow.png", "green.png", "RIOM.png", "ledsmall_nomvb.png", "red.png", "RIOMS.png"})
        QVERIFY(img.remove(QLatin1String(f)));
    s.channels.fill(1);
    s.channels[6] = 2;
    ++s.passes[riom::SourceA];
    fx.riom->refreshIoPage();
    QCOMPARE(lampColour(channelLamp(fx, 1, 1, false)), QStringLiteral("yellow"));
    QCOMPARE(lampColour(channelLamp(fx, 1, 7, false)), QStringLiteral("nomvb"));
    QCOMPARE(lampColour(fx.label("sourceA_status1")), QStringLiteral("red"));
}

QTEST_MAIN(TestRiomRefresh)
#include "test_riom_refresh.moc"
