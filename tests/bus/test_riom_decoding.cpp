// The RIOM page step against an in-memory port source: the analog scaling
// and its sign, the choice between sources A and B, the own telegram's bits
// and its staleness, the version texts (byte order, marker, extension,
// blanking after a stale period), one supervision slot per telegram, and
// that only the open page's telegrams are read.

#include "bus/riom_decoding.h"
#include "support/memory_port_source.h"

#include <QtTest>

using namespace riom;

using VersionTexts = QMap<int, QString>; // element -> text; others stay empty

namespace {

const QString kStale = QStringLiteral("????");

// Places the 12-bit analog output `raw` of output k (0-3) into source words.
void putOutput(MemoryPortSource &p, quint16 port, int k, int raw)
{
    quint16 w[kMaxPortWords] = {};
    p.readSink(port, 4, w);
    const int hi = raw >> 4, lo = raw & 0xF;
    switch (k) {
    case 0: w[3] = quint16((w[3] & 0xFF00) | hi); w[4] = quint16((w[4] & 0xFF0F) | (lo << 4)); break;
    case 1: w[4] = quint16((w[4] & 0x00F0) | (hi << 8) | lo); break;
    case 2: w[5] = quint16((w[5] & 0x00FF) | (hi << 8)); w[6] = quint16((w[6] & 0x0FFF) | (lo << 12)); break;
    case 3: w[5] = quint16((w[5] & 0xFF00) | hi); w[6] = quint16((w[6] & 0xF0FF) | (lo << 8)); break;
    }
    for (int i = 0; i < kMaxPortWords; ++i)
        p.setWord(port, i, w[i]);
    p.setFreshness(port, 0);
}

// Places the 12-bit analog input `raw` of input k (0-3) into own words.
void putInput(MemoryPortSource &p, quint16 port, int k, int raw)
{
    quint16 w[kMaxPortWords] = {};
    p.readSink(port, 4, w);
    const int hi = (raw >> 4) & 0xFF, lo = raw & 0xF;
    switch (k) {
    case 0: w[9] = quint16((w[9] & 0x00FF) | (hi << 8)); w[10] = quint16((w[10] & 0x0FFF) | (lo << 12)); break;
    case 1: w[9] = quint16((w[9] & 0xFF00) | hi); w[10] = quint16((w[10] & 0xF0FF) | (lo << 8)); break;
    case 2: w[10] = quint16((w[10] & 0xFF00) | hi); w[11] = quint16((w[11] & 0xFF0F) | (lo << 4)); break;
    case 3: w[11] = quint16((w[11] & 0x00F0) | (hi << 8) | lo); break;
    }
    for (int i = 0; i < kMaxPortWords; ++i)
        p.setWord(port, i, w[i]);
    p.setFreshness(port, 0);
}

struct Bus {
    MemoryPortSource ports;
    PortBank bank;
    ProcessImage img;
    BusWorkingValues work;

    void decode(int select) { decodeRiomPage(bank, ports, img, work, select); }
    SetView<ProcessImage> set(int n) { return setOf(img, n); }
    void word(quint16 port, int index, quint16 value)
    {
        ports.setWord(port, index, value);
        ports.setFreshness(port, 0);
    }
    void lifeSign(quint16 port, int value) { word(port, 0, quint16(value << 8)); }
    // A version telegram: marker, extension and four versions of three words.
    void version(quint16 port, int lifeSign, quint16 marker, int extension, std::array<quint16, 12> words)
    {
        word(port, 0, quint16((lifeSign << 8) | marker));
        word(port, 1, quint16(extension));
        for (int i = 0; i < 12; ++i)
            word(port, 2 + i, words[i]);
    }
};

// Every port each page reads, and the set it decodes into.
struct PageCase {
    int select;
    int set;
    QVector<quint16> ports;
};
const PageCase kPages[] = {
    {1, 1, {1580, 2080, 1080}}, {2, 2, {1660, 2160, 1160}}, {3, 3, {1590, 2090, 1090}},
    {4, 4, {1670, 2170, 1170}}, {5, 1, {1082}},             {6, 2, {1092}},
    {7, 3, {1162}},             {8, 4, {1172}},
};

} // namespace

class TestRiomDecoding : public QObject {
    Q_OBJECT
private slots:
    void readsOnlyTheOpenPagesTelegrams();
    void noPageChangesNothing_data();
    void noPageChangesNothing();
    void analogOutputs_data();
    void analogOutputs();
    void analogInputs_data();
    void analogInputs();
    void outputsFromTheFreshSource_data();
    void outputsFromTheFreshSource();
    void ownTelegramBits();
    void channelBitsByCardAndChannel();
    void staleOwnTelegram();
    void versionTexts_data();
    void versionTexts();
    void versionStaleThenBlanks();
    void oneSupervisionSlotPerTelegram();
};

void TestRiomDecoding::readsOnlyTheOpenPagesTelegrams()
{
    for (const PageCase &page : kPages) {
        Bus bus;
        for (quint16 port : page.ports)
            bus.lifeSign(port, 7);
        bus.decode(page.select);
        QCOMPARE(bus.ports.reads(), page.ports.size());
        QCOMPARE(bus.bank.reads(), page.ports.size());
        // Only the page's set moved; the pass count of each telegram read is 1.
        for (int n = 1; n <= kSets; ++n) {
            const auto &passes = bus.set(n).passes;
            const quint32 total = passes[0] + passes[1] + passes[2] + passes[3];
            QCOMPARE(total, n == page.set ? quint32(page.ports.size()) : 0u);
        }
    }
}

void TestRiomDecoding::noPageChangesNothing_data()
{
    QTest::addColumn<int>("select");
    for (int s : {0, 9, -1, 100})
        QTest::addRow("%d", s) << s;
}

void TestRiomDecoding::noPageChangesNothing()
{
    QFETCH(int, select);
    Bus bus;
    bus.lifeSign(1080, 3);
    bus.decode(select);
    QCOMPARE(bus.ports.reads(), 0);
    for (int n = 1; n <= kSets; ++n) {
        const auto s = bus.set(n);
        QVERIFY(std::all_of(s.channels.begin(), s.channels.end(), [](int v) { return v == 0; }));
        QVERIFY(std::all_of(s.lamps.begin(), s.lamps.end(), [](int v) { return v == 0; }));
        QVERIFY(std::all_of(s.analog.begin(), s.analog.end(), [](const QString &t) { return t.isNull(); }));
    }
}

void TestRiomDecoding::analogOutputs_data()
{
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("raw");
    QTest::addColumn<QString>("text");
    for (int k = 0; k < 4; ++k) {
        QTest::addRow("O%d all bits", k + 1) << k << 4095 << "20.0";
        QTest::addRow("O%d 2048", k + 1) << k << 2048 << "10.0";
        QTest::addRow("O%d 1", k + 1) << k << 1 << "0.0";
        QTest::addRow("O%d 0x123", k + 1) << k << 0x123 << "1.4"; // 291 * 10 / 2048 = 1.42
    }
}

void TestRiomDecoding::analogOutputs()
{
    QFETCH(int, output);
    QFETCH(int, raw);
    QFETCH(QString, text);
    Bus bus;
    putOutput(bus.ports, 1580, output, raw);
    bus.decode(1);
    const auto &analog = bus.set(1).analog;
    QCOMPARE(analog[output], text);
    // The neighbours read no bit of this output.
    for (int k = 0; k < 4; ++k)
        if (k != output)
            QCOMPARE(analog[k], QStringLiteral("0.0"));
}

void TestRiomDecoding::analogInputs_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("raw");
    QTest::addColumn<QString>("text");
    QTest::newRow("l1 mA most negative") << 0 << 0x800 << "-20.8"; // -2048 * 20 / 1966
    QTest::newRow("l1 mA most positive") << 0 << 0x7FF << "20.8";
    QTest::newRow("l1 mA 983") << 0 << 983 << "10.0";
    QTest::newRow("l2 V most positive") << 1 << 0x7FF << "10.2"; // 2047 * 10 / 2000
    QTest::newRow("l2 V -1000") << 1 << (4096 - 1000) << "-5.0";
    QTest::newRow("l3 mA -983") << 2 << (4096 - 983) << "-10.0";
    QTest::newRow("l3 mA 1966") << 2 << 1966 << "20.0";
    QTest::newRow("l4 V 0x800") << 3 << 0x800 << "-10.2";
    QTest::newRow("l4 V 400") << 3 << 400 << "2.0";
}

void TestRiomDecoding::analogInputs()
{
    QFETCH(int, input);
    QFETCH(int, raw);
    QFETCH(QString, text);
    Bus bus;
    putInput(bus.ports, 1090, input, raw);
    bus.decode(3);
    const auto &analog = bus.set(3).analog;
    QCOMPARE(analog[4 + input], text);
    for (int k = 0; k < 4; ++k)
        if (k != input)
            QCOMPARE(analog[4 + k], QStringLiteral("0.0"));
}

void TestRiomDecoding::outputsFromTheFreshSource_data()
{
    QTest::addColumn<bool>("aFresh");
    QTest::addColumn<bool>("bFresh");
    QTest::addColumn<QString>("o1");
    QTest::addColumn<int>("lifeA");
    QTest::addColumn<int>("lifeB");
    QTest::newRow("both fresh: A") << true << true << "10.0" << 1 << 1;
    QTest::newRow("A only") << true << false << "10.0" << 1 << 2;
    QTest::newRow("B only") << false << true << "5.0" << 2 << 1;
    QTest::newRow("neither") << false << false << kStale << 2 << 2;
}

void TestRiomDecoding::outputsFromTheFreshSource()
{
    QFETCH(bool, aFresh);
    QFETCH(bool, bFresh);
    QFETCH(QString, o1);
    QFETCH(int, lifeA);
    QFETCH(int, lifeB);
    Bus bus;
    // A fresh pass of both first, so a stale source has last values to keep.
    putOutput(bus.ports, 2160, 0, 1024);
    putOutput(bus.ports, 1660, 0, 2048);
    bus.lifeSign(1660, 4);
    bus.lifeSign(2160, 4);
    bus.decode(2);
    bus.lifeSign(1660, 5);
    bus.lifeSign(2160, 5);
    if (!aFresh)
        bus.ports.stale(1660);
    if (!bFresh)
        bus.ports.stale(2160);
    bus.decode(2);
    const auto s = bus.set(2);
    QCOMPARE(s.analog[0], o1);
    for (int k = 1; k < 4; ++k)
        QCOMPARE(s.analog[k], (aFresh || bFresh) ? QStringLiteral("0.0") : kStale);
    QCOMPARE(s.lamps[LampLifeSignA], lifeA);
    QCOMPARE(s.lamps[LampLifeSignB], lifeB);
    QCOMPARE(s.lamps[commLamp(1)], kNoMvbData); // the own telegram was never sent
}

void TestRiomDecoding::ownTelegramBits()
{
    Bus bus;
    bus.word(1170, 1, 0x0301); // sources active; bit 0 is no card's Comm
    bus.word(1170, 2, 0x0015); // STS of cards 1, 3, 5
    bus.decode(4);
    const auto &l = bus.set(4).lamps;
    QCOMPARE(l[LampActiveA], 1);
    QCOMPARE(l[LampActiveB], 1);
    QCOMPARE(l[commLamp(1)], 1);
    for (int card = 2; card <= 5; ++card)
        QCOMPARE(l[commLamp(card)], 0);
    const int sts[] = {1, 0, 1, 0, 1};
    for (int card = 1; card <= 5; ++card)
        QCOMPARE(l[stsLamp(card)], sts[card - 1]);

    bus.word(1170, 1, 0x001E); // Comm of cards 2-5, neither source active
    bus.decode(4);
    QCOMPARE(l[LampActiveA], 0);
    QCOMPARE(l[LampActiveB], 0);
    for (int card = 2; card <= 5; ++card)
        QCOMPARE(l[commLamp(card)], 1);
}

void TestRiomDecoding::channelBitsByCardAndChannel()
{
    // One bit at a time: it must light exactly its own element.
    struct Bit {
        int word, bit, element;
    };
    const Bit bits[] = {
        {4, 8, 0},   {4, 15, 7},  // card 1 outputs 1 and 8
        {5, 0, 8},   {5, 7, 15},  // card 2 outputs
        {7, 8, 16},  {7, 15, 23}, // card 3 outputs
        {8, 0, 24},  {8, 7, 31},  // card 4 outputs
        {3, 8, 32},  {3, 15, 39}, // card 1 inputs
        {4, 0, 40},  {4, 7, 47},  // card 2 inputs
        {6, 8, 48},  {6, 15, 55}, // card 3 inputs
        {7, 0, 56},  {7, 7, 63},  // card 4 inputs
    };
    for (const Bit &b : bits) {
        Bus bus;
        bus.word(1080, b.word, quint16(1u << b.bit));
        bus.decode(1);
        const auto &ch = bus.set(1).channels;
        for (int e = 0; e < kChannels; ++e)
            QVERIFY2(ch[e] == (e == b.element ? 1 : 0),
                     qPrintable(QStringLiteral("w%1 bit %2: element %3").arg(b.word).arg(b.bit).arg(e)));
    }
}

void TestRiomDecoding::staleOwnTelegram()
{
    Bus bus;
    bus.word(1080, 1, 0x031E);
    bus.word(1080, 2, 0x001F);
    bus.word(1080, 4, 0xFFFF);
    putInput(bus.ports, 1080, 0, 983);
    bus.lifeSign(1580, 1);
    bus.decode(1);
    QCOMPARE(bus.set(1).analog[4], QStringLiteral("10.0"));
    QCOMPARE(bus.set(1).lamps[commLamp(1)], 1);

    bus.ports.stale(1080);
    bus.lifeSign(1580, 2);
    bus.decode(1);
    const auto s = bus.set(1);
    for (int k = 4; k < 8; ++k)
        QCOMPARE(s.analog[k], kStale);
    QVERIFY(std::all_of(s.channels.begin(), s.channels.end(), [](int v) { return v == kNoMvbData; }));
    for (int lamp : {1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14})
        QCOMPARE(s.lamps[lamp], kNoMvbData);
    QCOMPARE(s.lamps[commLamp(1)], kNoMvbData);   // card 1 Comm: no data, not on
    QCOMPARE(s.lamps[LampLifeSignA], 1);          // source A follows its own telegram
    QCOMPARE(s.analog[0], QStringLiteral("0.0")); // outputs still from source A
}

void TestRiomDecoding::versionTexts_data()
{
    QTest::addColumn<quint16>("marker");
    QTest::addColumn<int>("extension");
    QTest::addColumn<VersionTexts>("texts");
    QTest::newRow("extension 3") << quint16(0x50) << 3
                                 << VersionTexts{{3, "1.0.12"}, {11, "2.1.0"}, {19, "3.0.65535"}, {27, "-"}};
    QTest::newRow("extension 0 keeps its D2000 version")
        << quint16(0x50) << 0
        << VersionTexts{{0, "1.0.12"}, {8, "2.1.0"}, {16, "3.0.65535"}, {24, "4.256.258"}};
    QTest::newRow("extension 7") << quint16(0x50) << 7
                                 << VersionTexts{{7, "1.0.12"}, {15, "2.1.0"}, {23, "3.0.65535"}, {31, "-"}};
    QTest::newRow("extension 8 ignored") << quint16(0x50) << 8 << VersionTexts{};
    QTest::newRow("no marker") << quint16(0x51) << 3 << VersionTexts{};
    QTest::newRow("marker in the high byte") << quint16(0x5000) << 3 << VersionTexts{};
}

void TestRiomDecoding::versionTexts()
{
    QFETCH(quint16, marker);
    QFETCH(int, extension);
    QFETCH(VersionTexts, texts);
    Bus bus;
    bus.version(1162, 9, marker, extension,
                {0x0100, 0x0000, 0x0C00, 0x0200, 0x0100, 0x0000, 0x0300, 0x0000, 0xFFFF, 0x0400, 0x0001, 0x0201});
    bus.decode(7); // RIOM 2A's version page: set 3
    const auto s = bus.set(3);
    for (int e = 0; e < kVersionTexts; ++e)
        QCOMPARE(s.versions[e], texts.value(e));
    QCOMPARE(s.lamps[LampVersionLifeSign], 1);
    QCOMPARE(bus.set(2).versions[extension & 7], QString()); // set 2 untouched
}

void TestRiomDecoding::versionStaleThenBlanks()
{
    Bus bus;
    const std::array<quint16, 12> v = {0x0100, 0, 0x0C00, 0x0100, 0, 0x0C00, 0x0100, 0, 0x0C00, 0x0100, 0, 0x0C00};
    bus.version(1092, 1, 0x50, 2, v);
    bus.decode(6);
    QCOMPARE(bus.set(2).versions[2], QStringLiteral("1.0.12"));

    bus.ports.stale(1092);
    bus.decode(6);
    const auto s = bus.set(2);
    QVERIFY(std::all_of(s.versions.begin(), s.versions.end(), [](const QString &t) { return t == kStale; }));
    QCOMPARE(s.lamps[LampVersionLifeSign], kNoMvbData);

    // The first fresh read blanks everything, then fills its own extension.
    bus.version(1092, 2, 0x50, 5, v);
    bus.decode(6);
    for (int e = 0; e < kVersionTexts; ++e) {
        const QString want = (e == 5 || e == 13 || e == 21) ? QStringLiteral("1.0.12")
            : e == 29                                        ? QStringLiteral("-")
                                                             : QStringLiteral(" ");
        QCOMPARE(s.versions[e], want);
    }
    QCOMPARE(s.lamps[LampVersionLifeSign], 1);

    // Later fresh reads do not blank again: extension 5 stays.
    bus.version(1092, 3, 0x50, 6, v);
    bus.decode(6);
    QCOMPARE(bus.set(2).versions[5], QStringLiteral("1.0.12"));
    QCOMPARE(bus.set(2).versions[6], QStringLiteral("1.0.12"));
}

void TestRiomDecoding::oneSupervisionSlotPerTelegram()
{
    // Every one of the 16 telegrams carries the life sign 5 and is read once:
    // each first reading is a change from the start value 0. A slot shared by
    // two telegrams would find 5 already there and report no change.
    Bus bus;
    for (const PageCase &page : kPages)
        for (quint16 port : page.ports)
            bus.lifeSign(port, 5);
    for (int select : {3, 2, 1, 4, 6, 7, 5, 8}) {
        bus.decode(select);
        const auto &l = bus.set(setOfPage(select)).lamps;
        if (isIoPage(select)) {
            QCOMPARE(l[LampLifeSignA], 1);
            QCOMPARE(l[LampLifeSignB], 1);
            QCOMPARE(l[LampLifeSignOwn], 1);
        } else {
            QCOMPARE(l[LampVersionLifeSign], 1);
        }
    }
    // The second reading of an unchanged life sign is no change.
    bus.decode(2);
    QCOMPARE(bus.set(2).lamps[LampLifeSignA], 0);
    QCOMPARE(bus.set(2).lamps[LampLifeSignOwn], 0);
}

QTEST_APPLESS_MAIN(TestRiomDecoding)
#include "test_riom_decoding.moc"
