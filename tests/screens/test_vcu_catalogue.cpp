// The VCU message catalogue: the lookups over a parsed catalogue (first
// match, placeholder, element order, joined lines, unknown numbers, classes)
// and the catalogue file (read only, missing, unreadable, parsed again only
// when it changes, damaged files unknown and logged once).

#include "screens/diagnosis/vcu_message_catalogue.h"
#include "support/largest_catalogue.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <future>


using namespace vcumessages;

// Lets MessageClass be a QTest data column in classes_data and be read back there with QFETCH.
Q_DECLARE_METATYPE(MessageClass)

namespace {

// A catalogue small enough to read in the test; each entry shows one rule.
const char kCatalogue[] = R"(<?xml version="1.0"?>
<Anything>
  <Message>
    <ScreenNumber>20101</ScreenNumber><Subsystem>SS01</Subsystem><FaultCode>F0101P2</FaultCode>
    <Line1>Loco {0:00000} / {0:00000}</Line1><Line2>second {0:00000}</Line2><Line3>third</Line3>
    <PAGE1>advice one</PAGE1><Advice2>advice two</Advice2>
  </Message>
  <Message>
    <ScreenNumber>20101</ScreenNumber><Line1>the second entry of 20101</Line1>
  </Message>
  <Message>
    <Line1>before the number</Line1><ScreenNumber>1203</ScreenNumber><Subsystem>SS12</Subsystem>
    <Line2>after the number</Line2>
  </Message>
  <Message>
    <ScreenNumber> 11003 </ScreenNumber><Line1>plain line</Line1><line2>wrong case</line2>
    <Line4>fourth</Line4><Other><Line3>nested</Line3></Other>
  </Message>
  <Message><ScreenNumber>none</ScreenNumber><Line1>number zero</Line1></Message>
  <Message><ScreenNumber>91</ScreenNumber><Line1>Info {0:00000}</Line1><Line2>slow down</Line2></Message>
  <Message>
    <ScreenNumber>12001</ScreenNumber><Line1>first number</Line1>
    <ScreenNumber>12002</ScreenNumber><Line1>second number</Line1><Line2>&#x4e2d; &amp; more</Line2>
  </Message>
  <Other><Message><ScreenNumber>30000</ScreenNumber></Message></Other>
</Anything>
)";

// The fault lookup builds the same list by hand: the loco shown first, then loco1 and loco2. With
// the shown loco 30002 equal to the last number, the 20101 row expects loco type "2". With 30001,
// or 40000 (equal to neither), it expects "1".
const Locos kLocos{QStringLiteral("30002"), QStringLiteral("30001"), QStringLiteral("30002")};

} // namespace

class TestVcuCatalogue : public QObject {
    Q_OBJECT

private slots:
    // Each slot is one case. A slot ending in _data fills the rows that the slot of the same name
    // without the suffix runs once each.
    void faultLookup_data();
    void faultLookup();
    void keepsOptionalFieldsUnset();
    void informationLookup();
    void classes_data();
    void classes();
    void badDocumentHasNoEntries();
    void fileIsReadOnlyAndKeptUntilItChanges();
    void missingAndUnreadableFiles();
    void damagedFilesAreUnknownAndLoggedOnce_data();
    void damagedFilesAreUnknownAndLoggedOnce();
    void keeperGoneDuringItsParse();
    void keeperStopsItsParseWhenItGoes();
    void abandonedParseLeavesTheFileUnread();
    void largestCatalogueIsKeptWhole();
    void keptElementsAreBoundedByCount_data();
    void keptElementsAreBoundedByCount();
};

// Each row holds the number looked up and the loco shown. Then come what the lookup should return:
// the match, the four lines, the joined fault message, and the loco type, where "" stands for an
// unset type.
void TestVcuCatalogue::faultLookup_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("loco");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("locoType");

    // Two entries carry 20101, and only the first is used. Every placeholder in Line1 becomes the
    // shown loco, while Line2 keeps its placeholder as written. The empty fourth line adds nothing
    // to the joined message.
    QTest::newRow("first match wins; placeholder in every occurrence of Line1 only")
        << 20101 << "30002" << true
        << QStringList{"Loco 30002 / 30002", "second {0:00000}", "third", ""}
        << "Loco 30002 / 30002\nsecond {0:00000}\nthird" << "2";
    QTest::newRow("loco equal to neither number counts as 1")
        << 20101 << "40000" << true << QStringList{"Loco 40000 / 40000", "second {0:00000}", "third", ""}
        << "Loco 40000 / 40000\nsecond {0:00000}\nthird" << "1";
    // Line1 comes before ScreenNumber in this entry, so it is not taken. The first line stays
    // empty, and the message still starts with a newline before Line2.
    QTest::newRow("elements before ScreenNumber are ignored")
        << 1203 << "30001" << true << QStringList{"", "after the number", "", ""} << "\nafter the number" << "";
    // Several things are left out here. Lowercase line2 is not a line, and the Line3 inside Other
    // is ignored because it is nested. The spaces around 11003 do not stop the match. Only the
    // lines that hold text reach the message.
    QTest::newRow("exact names, padded number, nested elements ignored")
        << 11003 << "30001" << true << QStringList{"plain line", "", "", "fourth"} << "plain line\nfourth" << "1";
    QTest::newRow("an entry with two numbers: the elements after the first")
        << 12001 << "30001" << true << QStringList{"first number", "", "", ""} << "first number" << "1";
    QTest::newRow("an entry with two numbers: the elements after the second")
        << 12002 << "30001" << true << QStringList{"second number", QString::fromUtf8("\u4e2d & more"), "", ""}
        << QString::fromUtf8("second number\n\u4e2d & more") << "1";
    // ScreenNumber "none" does not read as a number, so this entry answers to 0 and still matches.
    QTest::newRow("text that is no number reads 0")
        << 0 << "30001" << true << QStringList{"number zero", "", "", ""} << "number zero" << "1";
    // An unmatched number yields screenNumber 0 and three fixed lines built from the loco and the
    // number. The message and the loco type stay empty.
    QTest::newRow("unknown number")
        << 20102 << "30001" << false << QStringList{"Loco No:30001", "Unknown Fault", "Screen Code:20102", ""} << ""
        << "";
    // The Message inside Other is not a direct child of the root, so 30000 stays unknown.
    QTest::newRow("deeper Message is no entry")
        << 30000 << "30001" << false << QStringList{"Loco No:30001", "Unknown Fault", "Screen Code:30000", ""} << ""
        << "";
}

// The fixed document is parsed again for every row. For any parsed catalogue, readable is true
// whether or not an entry matched.
void TestVcuCatalogue::faultLookup()
{
    QFETCH(int, number);
    QFETCH(QString, loco);
    QFETCH(bool, matched);
    QFETCH(QStringList, lines);
    QFETCH(QString, message);
    QFETCH(QString, locoType);

    const Catalogue catalogue = parseCatalogue(kCatalogue);
    const FaultLookup found = lookupFault(catalogue, number, {loco, kLocos.loco1, kLocos.loco2});
    QCOMPARE(found.readable, true);
    QCOMPARE(found.matched, matched);
    QCOMPARE(found.screenNumber, matched ? number : 0);
    QCOMPARE(QStringList(found.lines.begin(), found.lines.end()), lines);
    QCOMPARE(found.faultMessage, message);
    QCOMPARE(found.locoType.value_or(QString()), locoType);
}

// The PAGE1 and Advice2 elements fill the first two pages in document order, and the remaining two
// pages stay empty.
void TestVcuCatalogue::keepsOptionalFieldsUnset()
{
    const Catalogue catalogue = parseCatalogue(kCatalogue);
    const FaultLookup full = lookupFault(catalogue, 20101, kLocos);
    QCOMPARE(full.subsystem.value_or("-"), QString("SS01"));
    QCOMPARE(full.faultCode.value_or("-"), QString("F0101P2"));
    QCOMPARE(QStringList(full.pages.begin(), full.pages.end()), (QStringList{"advice one", "advice two", "", ""}));

    // An entry without the elements leaves the fields to keep their values;
    // so does an unknown number.
    const FaultLookup bare = lookupFault(catalogue, 11003, kLocos);
    // An entry without these elements leaves the optionals empty, not set to "".
    QVERIFY(!bare.subsystem && !bare.faultCode);
    const FaultLookup unknown = lookupFault(catalogue, 5, kLocos);
    QVERIFY(!unknown.subsystem && !unknown.faultCode && !unknown.locoType);
}

// Information entries get no placeholder substitution. For an unknown number, the first line is
// empty rather than naming a loco.
void TestVcuCatalogue::informationLookup()
{
    const Catalogue catalogue = parseCatalogue(kCatalogue);
    const InformationLookup found = lookupInformation(catalogue, 91);
    QVERIFY(found.matched);
    QCOMPARE(found.screenNumber, 91);
    QCOMPARE(QStringList(found.lines.begin(), found.lines.end()),
             (QStringList{"Info {0:00000}", "slow down", "", ""})); // shown unchanged

    const InformationLookup unknown = lookupInformation(catalogue, 94);
    QVERIFY(!unknown.matched);
    QCOMPARE(unknown.screenNumber, 0);
    QCOMPARE(QStringList(unknown.lines.begin(), unknown.lines.end()),
             (QStringList{"", "Unknown Information", "Screen Code:94", ""}));
}

// The rows pin every class edge. 0 to 99 is Information and 100 to 10000 is Isolation, so 10000 is
// still in that range. From 10001 on, the class is Fault.
void TestVcuCatalogue::classes_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<MessageClass>("cls");
    QTest::addColumn<QString>("title");
    QTest::newRow("0") << 0 << MessageClass::Information << "Information Message";
    QTest::newRow("99") << 99 << MessageClass::Information << "Information Message";
    QTest::newRow("100") << 100 << MessageClass::Isolation << "Isolation Message";
    QTest::newRow("9999") << 9999 << MessageClass::Isolation << "Isolation Message";
    QTest::newRow("10000") << 10000 << MessageClass::Isolation << "Isolation Message";
    QTest::newRow("10001") << 10001 << MessageClass::Fault << "Fault Message";
    QTest::newRow("65535") << 65535 << MessageClass::Fault << "Fault Message";
}

void TestVcuCatalogue::classes()
{
    QFETCH(int, number);
    QFETCH(MessageClass, cls);
    QFETCH(QString, title);
    QCOMPARE(classOf(number), cls);
    QCOMPARE(classTitle(classOf(number)), title);
}

// When the document is cut, all of it is dropped, including the entries read before the cut.
// Lookups then fall back to the unknown lines. Empty input also parses to no entries.
void TestVcuCatalogue::badDocumentHasNoEntries()
{
    QByteArray cut(kCatalogue);
    cut.chop(20); // the end of the document is missing
    const Catalogue catalogue = parseCatalogue(cut);
    QVERIFY(catalogue.isEmpty());
    QCOMPARE(lookupFault(catalogue, 20101, kLocos).lines[1], QString("Unknown Fault"));
    QVERIFY(parseCatalogue(QByteArray()).isEmpty());
}

// The read-only permissions show that the file is opened for reading only. parses() counts real
// parses: two lookups against an unchanged file cost one parse.
void TestVcuCatalogue::fileIsReadOnlyAndKeptUntilItChanges()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MessagesVCUB.xml");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kCatalogue);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    CatalogueFile file(path);
    QVERIFY(lookupFault(file, 20101, kLocos).matched);
    QVERIFY(lookupFault(file, 1203, kLocos).matched);
    QCOMPARE(file.parses(), 1);

    // A new catalogue delivered in place of the old one is read at once.
    QByteArray changed(kCatalogue);
    changed.replace("<ScreenNumber>1203</ScreenNumber>", "<ScreenNumber>1204</ScreenNumber>");
    // The old file is removed before the new one is written, so the new catalogue stands at the
    // same name as a new file.
    QFile::remove(path);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(changed);
    }
    QVERIFY(!lookupFault(file, 1203, kLocos).matched);
    QVERIFY(lookupFault(file, 1204, kLocos).matched);
    QCOMPARE(file.parses(), 2);
}

// A missing file counts as readable with no entries. A path that cannot be opened is reported as
// unreadable, and its lines are left empty.
void TestVcuCatalogue::missingAndUnreadableFiles()
{
    QTemporaryDir dir;
    // Missing: every number is unknown, and no file is made.
    CatalogueFile missing(dir.filePath("MessagesVCUB.xml"));
    const FaultLookup none = lookupFault(missing, 20101, kLocos);
    QVERIFY(none.readable);
    QCOMPARE(none.lines[1], QString("Unknown Fault"));
    QVERIFY(!QFile::exists(dir.filePath("MessagesVCUB.xml")));

    // Unreadable (here a folder in its place): nothing to show, not even the
    // unknown lines.
    QVERIFY(QDir(dir.path()).mkdir("folder.xml"));
    CatalogueFile unreadable(dir.filePath("folder.xml"));
    // ignoreMessage expects this debug line exactly once, and the case fails if it never comes.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("unable to open xml file"));
    const FaultLookup nothing = lookupFault(unreadable, 20101, kLocos);
    QVERIFY(!nothing.readable);
    QVERIFY(!nothing.matched);
    QCOMPARE(QStringList(nothing.lines.begin(), nothing.lines.end()), (QStringList{"", "", "", ""}));
}

void TestVcuCatalogue::damagedFilesAreUnknownAndLoggedOnce_data()
{
    const QByteArray good(kCatalogue);
    const QByteArray line1("<Line1>Loco {0:00000} / {0:00000}</Line1>");
    // Every variant below replaces this element. If it were absent, the variants would equal the
    // good document and their rows would prove nothing.
    QVERIFY(good.contains(line1));
    QByteArray nested = good;
    nested.replace(line1, "<Line1>" + QByteArray("<a>").repeated(60000) + "x" + QByteArray("</a>").repeated(60000)
                              + "</Line1>");
    QByteArray longText = good;
    // The text is one character longer than kMaxTextChars, the largest that is kept.
    longText.replace(line1, "<Line1>" + QByteArray(kMaxTextChars + 1, 'x') + "</Line1>");
    // Each 18-byte element would expand to 4000 characters: within the text
    // bound one by one, 8.8 MB together from a file of 40 kB. No entity is
    // expanded: the document is refused for declaring it.
    QByteArray expanded = good;
    expanded.replace("<?xml version=\"1.0\"?>",
                     "<?xml version=\"1.0\"?><!DOCTYPE Anything [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>");
    expanded.replace(line1, QByteArray("<Line1>&e;</Line1>").repeated(2200));
    QByteArray oversized = good;
    // The comment alone is kMaxCatalogueBytes long, so the file goes over that bound by the size
    // of the rest of the document.
    oversized.replace("<Anything>", "<Anything><!--" + QByteArray(kMaxCatalogueBytes, ' ') + "-->");

    QTest::addColumn<QByteArray>("content");
    QTest::newRow("60000 levels inside Line1") << nested;
    QTest::newRow("a text over the bound") << longText;
    QTest::newRow("larger than the bound") << oversized;
    QTest::newRow("an entity expanding to texts over the bound") << expanded;
}

// A damaged file behaves like one with no entries. Lookups stay readable but unmatched, and they
// show the unknown lines with the number asked for.
void TestVcuCatalogue::damagedFilesAreUnknownAndLoggedOnce()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath("MessagesVCUB.xml");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), qint64(content.size()));
    }
    const QRegularExpression logLine("is damaged|Damaged file");
    // The expected warning must appear once. failOnWarning turns any repeat of it into a failure.
    QTest::ignoreMessage(QtWarningMsg, logLine);
    QTest::failOnWarning(logLine); // a second line fails
    CatalogueFile file(path);
    for (int number : {20101, 1203, 20101}) {
        const FaultLookup found = lookupFault(file, number, kLocos);
        QVERIFY(found.readable);
        QVERIFY(!found.matched);
        QCOMPARE(found.lines[1], QString("Unknown Fault"));
        QCOMPARE(found.lines[2], QString("Screen Code:%1").arg(number));
    }
    QCOMPARE(lookupInformation(file, 91).lines[1], QString("Unknown Information"));
    // Four lookups led to one parse, so a damaged file is not parsed again while it stays
    // unchanged.
    QCOMPARE(file.parses(), 1);
}

// The display stops while the catalogue is parsed: the keeper waits for
// its worker, and the parse's end, handed over after the keeper has gone,
// never reaches it.
void TestVcuCatalogue::keeperGoneDuringItsParse()
{
    // The keeper takes a hook that runs on its worker before the parse. Here the hook signals
    // started and then holds the worker until release or for 60 seconds.
    QTemporaryDir dir;
    const QString path = dir.filePath("MessagesVCUB.xml");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kCatalogue);
    f.close();
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    int ended = 0;
    {
        // started is captured by reference and outlives the keeper, because the keeper's scope
        // closes inside this function.
        CatalogueKeeper keeper(path, [&started, released] {
            started.set_value();
            released.wait_for(std::chrono::seconds(60));
        });
        keeper.setWhenParsed([&ended] { ++ended; });
        // The parse is under way as soon as the keeper is built, before any lookup is made.
        QVERIFY(keeper.parsing());
        QCOMPARE(started.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
        release.set_value(); // the worker parses and hands its end over while the keeper goes
    }
    // Any end that was handed over is delivered here. ended stays 0, showing that it never reached
    // the gone keeper. anyParsing being false shows that the destructor waited for its worker.
    QCoreApplication::processEvents();
    QCOMPARE(ended, 0);
    QVERIFY(!CatalogueKeeper::anyParsing());
}

namespace {

// Writes the whole content, and a short write fails the check on its size.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(content), qint64(content.size()));
}

} // namespace

// The display stops while a large catalogue is parsed: the keeper stops
// the parse at its next element instead of waiting for its end.
void TestVcuCatalogue::keeperStopsItsParseWhenItGoes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MessagesVCUB.xml");
    // The largest accepted document is used, so the parse is still running when the keeper goes.
    writeFile(path, testsupport::largestCatalogue().document);
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The keeper's going is expected to log the stop at info level, once.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("parse stopped"));
    {
        CatalogueKeeper keeper(path, [&started, released] {
            started.set_value();
            released.wait_for(std::chrono::seconds(60));
        });
        QCOMPARE(started.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
        // A million elements take far longer than the keeper takes to go.
        release.set_value();
    }
    // No worker outlives its keeper, even when the keeper stopped the parse rather than waiting
    // for it.
    QVERIFY(!CatalogueKeeper::anyParsing());
}

void TestVcuCatalogue::abandonedParseLeavesTheFileUnread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MessagesVCUB.xml");
    writeFile(path, kCatalogue);
    CatalogueFile file(path);
    // The flag is already set before the call, so the parse is abandoned before it yields a
    // catalogue.
    const std::atomic<bool> stopping{true};
    QCOMPARE(file.current(&stopping), nullptr);
    // An abandoned parse is not counted, and it leaves the file marked as changed. The next lookup
    // therefore parses it.
    QCOMPARE(file.parses(), 0);
    QVERIFY(file.changedSinceRead()); // the next look reads it
    QVERIFY(lookupFault(file, 20101, kLocos).matched);
    QCOMPARE(file.parses(), 1);
}

// The largest catalogue accepted, parsed as it is read: every entry kept,
// the first and the last found with their texts.
void TestVcuCatalogue::largestCatalogueIsKeptWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MessagesVCUB.xml");
    const testsupport::LargestCatalogue largest = testsupport::largestCatalogue();
    // The document is exactly kMaxCatalogueBytes long, which shows that the byte bound is
    // inclusive.
    QCOMPARE(qint64(largest.document.size()), kMaxCatalogueBytes);
    writeFile(path, largest.document);
    CatalogueFile file(path);
    const Catalogue *catalogue = file.current();
    QVERIFY(catalogue);
    QCOMPARE(catalogue->entryCount(), qsizetype(largest.messages));
    // Numbers run consecutively from kFirstNumber. For example, with kFirstNumber 1000 and 3
    // messages, last is 1002 and 1003 must be unknown.
    const int last = testsupport::LargestCatalogue::kFirstNumber + largest.messages - 1;
    for (int number : {int(testsupport::LargestCatalogue::kFirstNumber), last}) {
        const FaultLookup found = lookupFault(file, number, kLocos);
        QVERIFY(found.matched);
        QCOMPARE(found.lines[0], QStringLiteral("message %1").arg(number));
        QCOMPARE(found.faultMessage.count(QLatin1Char('\n')), 100); // its hundred empty Line2
    }
    QVERIFY(!lookupFault(file, last + 1, kLocos).matched);
}

// However the document comes (parseCatalogue takes any size), no more
// than kMaxCatalogueElements elements are kept: one more makes it damaged.
void TestVcuCatalogue::keptElementsAreBoundedByCount_data()
{
    // qsizetype matches the type of kMaxCatalogueElements, so QFETCH reads the column back with
    // the same type.
    QTest::addColumn<qsizetype>("elements");
    QTest::addColumn<bool>("kept");
    QTest::newRow("at the bound") << kMaxCatalogueElements << true;
    QTest::newRow("one over") << kMaxCatalogueElements + 1 << false;
}

// The document has one ScreenNumber and elements − 1 empty Line2, so the kept elements number
// exactly the row's count. Past the bound, the whole catalogue is dropped and the error text names
// the elements.
void TestVcuCatalogue::keptElementsAreBoundedByCount()
{
    QFETCH(qsizetype, elements);
    QFETCH(bool, kept);
    // One message: its ScreenNumber and the shortest kept elements.
    const QByteArray document = "<Messages><Message><ScreenNumber>7</ScreenNumber>"
                                + QByteArray("<Line2/>").repeated(elements - 1) + "</Message></Messages>";
    QString error;
    const Catalogue catalogue = parseCatalogue(document, &error);
    QCOMPARE(catalogue.entryCount(), kept ? 1 : 0);
    QCOMPARE(error.contains(QLatin1String("elements")), !kept);
}

// QTEST_GUILESS_MAIN gives the test a QCoreApplication. The processEvents call in
// keeperGoneDuringItsParse needs it to deliver queued ends.
QTEST_GUILESS_MAIN(TestVcuCatalogue)
#include "test_vcu_catalogue.moc"
