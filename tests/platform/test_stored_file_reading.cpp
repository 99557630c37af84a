// The shared reading helpers for stored files: bounded small-file reads,
// XML read without recursion, and stop signals turned into an event-loop
// call.
#include "platform/small_file.h"
#include "platform/stop_request.h"
#include "platform/stop_signals.h"
#include "platform/xml_reading.h"
#include "support/stderr_capture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace platform;

namespace {

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QByteArray nested(int levels, const QByteArray &inner = "x")
{
    return QByteArray("<r>").repeated(levels) + inner + QByteArray("</r>").repeated(levels);
}

// Reads through the helper up to the root's first child.
void toSecondElement(QXmlStreamReader &xml, int &depth)
{
    while (!xml.atEnd() && !(xml.isStartElement() && depth == 2))
        readNextBounded(xml, depth);
}

// The tokens a reader gives, each with its name, text and attributes, up to
// its end or its first error; through the guard when `guarded`.
QStringList tokensOf(QXmlStreamReader &xml, bool guarded)
{
    QStringList tokens;
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = guarded ? readNextBounded(xml, depth) : xml.readNext();
        if (token == QXmlStreamReader::Invalid)
            break;
        QString line = xml.tokenString() + u' ' + xml.name().toString() + u' ' + xml.text().toString();
        for (const QXmlStreamAttribute &attribute : xml.attributes())
            line += u' ' + attribute.qualifiedName().toString() + u'=' + attribute.value().toString();
        tokens << line;
    }
    return tokens;
}

// What Qt alone reads of `document`.
QStringList qtTokensOf(const QByteArray &document)
{
    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&buffer);
    return tokensOf(xml, false);
}

} // namespace

class StoredFileReadingTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    void cleanup() { setSmallFileLimit(0); }

    void smallFilesAreReadWithinTheirLimit_data()
    {
        QTest::addColumn<int>("size"); // -1: no file
        QTest::addColumn<int>("state");
        QTest::newRow("missing") << -1 << int(SmallFile::Missing);
        QTest::newRow("empty") << 0 << int(SmallFile::Read);
        QTest::newRow("at the limit") << 100 << int(SmallFile::Read);
        QTest::newRow("one byte over") << 101 << int(SmallFile::Unreadable);
        QTest::newRow("far over") << 3 * 1024 * 1024 << int(SmallFile::Unreadable);
    }
    void smallFilesAreReadWithinTheirLimit()
    {
        QFETCH(int, size);
        QFETCH(int, state);
        setSmallFileLimit(100);
        const QString path = tmp.filePath("Loco_Number");
        QFile::remove(path);
        if (size >= 0)
            writeAll(path, QByteArray(size, '7'));
        QByteArray content = "old";
        QCOMPARE(int(readSmallFile(path, &content)), state);
        QCOMPARE(content.size(), state == int(SmallFile::Read) ? size : 0);
    }

    void aFolderIsUnreadable()
    {
        QVERIFY(QDir().mkpath(tmp.filePath("Cab_info")));
        QByteArray content;
        QCOMPARE(readSmallFile(tmp.filePath("Cab_info"), &content), SmallFile::Unreadable);
    }

    // Any file with its own bound: over it is TooLarge, never read whole.
    void boundedFilesTellTooLargeApart_data()
    {
        QTest::addColumn<int>("size"); // -1: no file
        QTest::addColumn<int>("state");
        QTest::newRow("missing") << -1 << int(BoundedRead::Missing);
        QTest::newRow("at the bound") << 1000 << int(BoundedRead::Read);
        QTest::newRow("one byte over") << 1001 << int(BoundedRead::TooLarge);
        QTest::newRow("far over") << 4 * 1024 * 1024 << int(BoundedRead::TooLarge);
    }
    void boundedFilesTellTooLargeApart()
    {
        QFETCH(int, size);
        QFETCH(int, state);
        const QString path = tmp.filePath("catalogue.xml");
        QFile::remove(path);
        if (size >= 0)
            writeAll(path, QByteArray(size, '<'));
        QByteArray content = "old";
        QCOMPARE(int(readBoundedFile(path, 1000, &content)), state);
        QCOMPARE(content.size(), state == int(BoundedRead::Read) ? size : 0);
        QVERIFY(QDir().mkpath(tmp.filePath("folder.xml")));
        QCOMPARE(readBoundedFile(tmp.filePath("folder.xml"), 1000, &content), BoundedRead::Unreadable);
    }

    // A text over its bound is an error on the reader, whether it comes in
    // one piece or in many (entities, children).
    void elementTextStopsAtItsBound_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("tooLong");
        QTest::newRow("at the bound") << QByteArray("<a><b>") + QByteArray(100, 'x') + "</b></a>" << false;
        QTest::newRow("one over") << QByteArray("<a><b>") + QByteArray(101, 'x') + "</b></a>" << true;
        QTest::newRow("over in pieces") << QByteArray("<a><b>") + QByteArray("&amp;<c>xx</c>").repeated(40) + "</b></a>"
                                        << true;
    }
    void elementTextStopsAtItsBound()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, tooLong);
        XmlReader reader(document);
        QXmlStreamReader &xml = reader.xml();
        int depth = 0;
        toSecondElement(xml, depth);
        const QString text = elementText(xml, 100);
        QCOMPARE(xml.hasError(), tooLong);
        QVERIFY(text.size() <= 100);
    }

    void defaultLimitComesBack()
    {
        const qint64 normal = smallFileLimit();
        setSmallFileLimit(10);
        QCOMPARE(smallFileLimit(), qint64(10));
        setSmallFileLimit(0);
        QCOMPARE(smallFileLimit(), normal);
        QCOMPARE(firstLine("$^1^@\nrest"), QByteArray("$^1^@"));
        QCOMPARE(firstLine("no feed"), QByteArray("no feed"));
    }

    // The loop gives the text that Qt's recursive reader gives, for the
    // shapes the program's files have.
    void elementTextMatchesTheRecursiveRead_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("plain") << QByteArray("<a><b>text</b></a>");
        QTest::newRow("children") << QByteArray("<a><b>one<c>two</c>three<d/></b></a>");
        QTest::newRow("entities") << QByteArray("<a><b>x &amp; y &lt;z&gt;</b></a>");
        QTest::newRow("cdata and comment") << QByteArray("<a><b><![CDATA[<raw>]]><!-- no -->end</b></a>");
        QTest::newRow("empty") << QByteArray("<a><b/></a>");
        QTest::newRow("nested within the bound") << QByteArray("<a><b>") + nested(kMaxXmlDepth - 3) + "</b></a>";
    }
    void elementTextMatchesTheRecursiveRead()
    {
        QFETCH(QByteArray, document);
        XmlReader reader(document);
        QXmlStreamReader &ours = reader.xml();
        QXmlStreamReader qts(document);
        int depth = 0;
        toSecondElement(ours, depth);
        qts.readNextStartElement();
        qts.readNextStartElement();
        QCOMPARE(elementText(ours), qts.readElementText(QXmlStreamReader::IncludeChildElements));
        QVERIFY(!ours.hasError());
        QVERIFY(ours.isEndElement());
        QCOMPARE(ours.name(), QStringView(u"b"));
    }

    // Tens of thousands of levels: an error, no crash, in a bounded time.
    void deepNestingIsAnErrorNotACrash()
    {
        const QByteArray deep = "<a><b>" + nested(100000) + "</b></a>";
        XmlReader textReader(deep);
        QXmlStreamReader &text = textReader.xml();
        int textDepth = 0;
        toSecondElement(text, textDepth);
        elementText(text);
        QVERIFY(text.hasError());

        XmlReader tokenReader(deep);
        QXmlStreamReader &tokens = tokenReader.xml();
        int depth = 0;
        int deepest = 0;
        while (!tokens.atEnd()) {
            readNextBounded(tokens, depth);
            deepest = std::max(deepest, depth);
        }
        QVERIFY(tokens.hasError());
        QCOMPARE(deepest, kMaxXmlDepth + 1);
    }

    // No file of the program needs an entity: a document whose DTD declares
    // one (used or not, internal, external or a parameter entity), or that
    // refers to one the reader cannot resolve, is an error on the reader,
    // whether the reference comes between the elements or in a text read
    // whole. The predefined entities, character references and a bare
    // DOCTYPE stay. Nothing is expanded on the way: no token's text is
    // longer than the document.
    void entitiesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("refused");
        const QByteArray body = "<r><a>x</a><b>&amp;&lt;&gt;&quot;&apos;&#65;&#x42;</b></r>";
        QTest::newRow("no DTD, predefined and character references") << body << false;
        QTest::newRow("bare DOCTYPE") << "<?xml version=\"1.0\"?><!DOCTYPE r>" + body << false;
        QTest::newRow("DOCTYPE naming an external DTD") << "<!DOCTYPE r SYSTEM \"r.dtd\">" + body << false;
        QTest::newRow("DTD of attribute defaults only") << "<!DOCTYPE r [<!ATTLIST a n CDATA \"1\">]>" + body
                                                        << true;
        QTest::newRow("entity holding markup, used")
            << QByteArray("<!DOCTYPE r [<!ENTITY m \"<a/><a/><a/>\">]><r>&m;&m;<b>x</b></r>") << true;
        QTest::newRow("entity declared, never used") << "<!DOCTYPE r [<!ENTITY m \"x\">]>" + body << true;
        QTest::newRow("empty entity") << QByteArray("<!DOCTYPE r [<!ENTITY m \"\">]><r>&m;<b>&m;</b></r>") << true;
        QTest::newRow("external entity")
            << QByteArray("<!DOCTYPE r [<!ENTITY m SYSTEM \"file:///etc/passwd\">]><r><b>&m;</b></r>") << true;
        QTest::newRow("parameter entity") << "<!DOCTYPE r [<!ENTITY % p \"x\">]>" + body << true;
        QTest::newRow("parameter entity expanded in the DTD")
            << "<!DOCTYPE r [<!ENTITY % d \"<!-- " + QByteArray(4000, 'x') + " -->\">" + QByteArray("%d;").repeated(500)
                   + "]>" + body
            << true;
        const QString wide = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE r [<!ENTITY m \"<a/>\">]><r>&m;</r>";
        QTest::newRow("entity in a UTF-16 document")
            << QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2)
            << true;
        QTest::newRow("unresolved reference between elements")
            << QByteArray("<!DOCTYPE r SYSTEM \"r.dtd\"><r>&m;<b>x</b></r>") << true;
        QTest::newRow("unresolved reference in a text")
            << QByteArray("<!DOCTYPE r SYSTEM \"r.dtd\"><r><b>x&m;y</b></r>") << true;
    }
    void entitiesAreRefused()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, refused);
        // As the program's readers go: token by token, and the texts of the
        // root's children read whole.
        XmlReader reader(document);
        QXmlStreamReader &xml = reader.xml();
        int depth = 0;
        qsizetype longest = 0;
        QStringList texts;
        while (!xml.atEnd()) {
            const auto token = readNextBounded(xml, depth);
            longest = std::max(longest, xml.text().size());
            if (token == QXmlStreamReader::StartElement && depth == 2) {
                texts << elementText(xml);
                --depth;
            }
        }
        QVERIFY2(xml.hasError() == refused, qPrintable(xml.errorString()));
        QVERIFY(longest <= document.size());
        if (!refused)
            QCOMPARE(texts, QStringList({"x", "&<>\"'AB"}));
    }

    // The byte guard: what no file of the program uses is refused before
    // the parser sees it, each with its reason as the reader's error; what
    // the files use, and the edges of each bound, pass. The scanner's
    // verdict does not depend on how the bytes come in chunks.
    void guardRefusesWhatNoFileUses_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("refusal"); // empty: read

        const auto attributes = [](int n, const QByteArray &value = "1") {
            QByteArray tag = "<a";
            for (int i = 0; i < n; ++i)
                tag += " n" + QByteArray::number(i) + "=\"" + value + "\"";
            return "<r>" + tag + ">x</a></r>";
        };
        const auto tagOf = [](qint64 bytes) { // an empty element's tag of `bytes` bytes
            return "<r><" + QByteArray(bytes - 3, 'a') + "/></r>";
        };
        const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        QTest::newRow("a file as the program writes it")
            << declaration + "<!-- c -->\n<r>\n    <a>x &amp; <![CDATA[<y>]]></a>\n</r>\n" << QString();
        QTest::newRow("attributes at the bound") << attributes(kMaxXmlAttributes) << QString();
        QTest::newRow("one attribute over") << attributes(kMaxXmlAttributes + 1) << "attributes";
        QTest::newRow("tags at the bound one after another")
            << "<r>" + attributes(kMaxXmlAttributes).repeated(3) + "</r>" << QString();
        QTest::newRow("116,495 attributes in one tag") << attributes(116495) << "attributes";
        QTest::newRow("'=' and '>' inside values count for nothing")
            << attributes(kMaxXmlAttributes, "=>=>='=>") << QString();
        QTest::newRow("namespace declarations are attributes")
            << "<r" + QByteArray(" xmlns:p=\"u\"").repeated(kMaxXmlAttributes + 1) + "/>" << "attributes";
        QTest::newRow("start tag at the bound") << tagOf(kMaxXmlTagBytes) << QString();
        QTest::newRow("start tag one byte over") << tagOf(kMaxXmlTagBytes + 1) << "start tag longer";
        QTest::newRow("end tag over") << "<r></r" + QByteArray(kMaxXmlTagBytes, ' ') + ">" << "end tag longer";
        QTest::newRow("text at the bound") << "<r>" + QByteArray(kMaxXmlTokenBytes, 'x') + "</r>" << QString();
        QTest::newRow("text one byte over") << "<r>" + QByteArray(kMaxXmlTokenBytes + 1, 'x') + "</r>"
                                            << "text longer";
        QTest::newRow("comment over") << "<r><!--" + QByteArray(kMaxXmlTokenBytes, 'c') + "--></r>"
                                      << "comment longer";
        QTest::newRow("CDATA over") << "<r><![CDATA[" + QByteArray(kMaxXmlTokenBytes, ']') + "]]></r>"
                                    << "CDATA section longer";
        QTest::newRow("instruction over") << "<r><?p " + QByteArray(kMaxXmlTokenBytes, '?') + "?></r>"
                                          << "processing instruction longer";
        QTest::newRow("blank internal subset") << QByteArray("<!DOCTYPE r [ \n\t ]><r/>") << QString();
        QTest::newRow("'[' and '>' in a quoted system name") << QByteArray("<!DOCTYPE r SYSTEM \"a[>\"><r/>")
                                                             << QString();
        QTest::newRow("element, notation, attributes without defaults, comment, instruction")
            << QByteArray("<!DOCTYPE r [<!ELEMENT r (a)*><!ATTLIST r i ID #REQUIRED k (x|y) #IMPLIED>"
                          "<!NOTATION n SYSTEM \"a>b\"><!-- a <!ELEMENT> --><?p ]> ?>]><r i=\"1\"/>")
            << QString();
        QTest::newRow("20,000 default attributes")
            << "<!DOCTYPE r [" + QByteArray("<!ATTLIST r a CDATA \"d\">").repeated(20000) + "]><r/>" << "default";
        QTest::newRow("a #FIXED default") << QByteArray("<!DOCTYPE r [<!ATTLIST r a CDATA #FIXED 'd'>]><r/>")
                                          << "default";
        QTest::newRow("an entity declaration") << QByteArray("<!DOCTYPE r [<!ENTITY e \"x\">]><r/>") << "entity";
        QTest::newRow("a parameter entity declaration")
            << QByteArray("<!DOCTYPE r [<!ENTITY % e \"<!ELEMENT r ANY>\">]><r/>") << "entity";
        QTest::newRow("parameter entity reference") << QByteArray("<!DOCTYPE r [%p;]><r/>") << "parameter entity";
        QTest::newRow("parameter entity in a declaration")
            << QByteArray("<!DOCTYPE r [<!ELEMENT r %p;>]><r/>") << "parameter entity";
        QTest::newRow("a conditional section") << QByteArray("<!DOCTYPE r [<![INCLUDE[]]>]><r/>") << "does not read";
        QTest::newRow("a tag in the subset") << QByteArray("<!DOCTYPE r [<r>]><r/>") << "tag";
        QTest::newRow("DOCTYPE with declarations over")
            << "<!DOCTYPE r [" + QByteArray("<!ELEMENT r ANY>").repeated(kMaxXmlTagBytes / 16) + "]><r/>"
            << "DOCTYPE longer";
        QTest::newRow("DOCTYPE over") << "<!DOCTYPE r [" + QByteArray(kMaxXmlTagBytes, ' ') + "]><r/>"
                                      << "DOCTYPE longer";
        QTest::newRow("declaration outside a DTD") << QByteArray("<r><!ELEMENT r ANY></r>") << "Markup";
        QTest::newRow("NUL byte") << QByteArray("<r>x\0y</r>", 11) << "NUL";
        QTest::newRow("UTF-16 by its mark") << QByteArray("\xFF\xFE<\0r\0/\0>\0", 10) << "UTF-16";
        QTest::newRow("UTF-16 big-endian by its mark") << QByteArray("\xFE\xFF\0<\0r\0/\0>", 10) << "UTF-16";
        QTest::newRow("UTF-32 big-endian by its mark") << QByteArray("\0\0\xFE\xFF\0\0\0<", 8) << "UTF-32";
        QTest::newRow("UTF-16 without a mark") << QByteArray("<\0r\0/\0>\0", 8) << "NUL";
        QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF<r/>") << QString();
        QTest::newRow("utf-8 in small letters") << QByteArray("<?xml version='1.0' encoding='utf-8'?><r/>")
                                                << QString();
        QTest::newRow("a single-byte encoding declared")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>") << QString();
        for (const char *name : {"UTF-16", "utf-16le", "UTF-32", "UTF-7", "Shift_JIS", "IBM037", "ISO-2022-JP"}) {
            QTest::addRow("%s declared", name)
                << "<?xml version=\"1.0\" encoding=\"" + QByteArray(name) + "\"?><r/>" << "'" + QString::fromLatin1(name) + "'";
        }
        QTest::newRow("an encoding Qt does not know")
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-none\"?><r/>") << "'x-none'";
        // Qt takes the last encoding named: in UTF-7, "+ADw-" is '<', "+AD0AIgAi-" is '=""', so
        // the tag's 9 attributes are all text to a scanner that read only the first.
        const QByteArray hiddenTag = "+ADw-a" + QByteArray(" n+AD0AIgAi-").repeated(kMaxXmlAttributes + 1) + "/+AD4-";
        QTest::newRow("UTF-8 named, then UTF-7")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\" encoding=\"UTF-7\"?><r>" + hiddenTag + "</r>" << "encoding";
        QTest::newRow("UTF-8 named twice")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" encoding='utf-8'?><r/>") << QString();
    }
    void guardRefusesWhatNoFileUses()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, refusal);
        XmlReader reader(document);
        QXmlStreamReader &xml = reader.xml();
        int depth = 0;
        while (!xml.atEnd())
            readNextBounded(xml, depth);
        if (refusal.isEmpty()) {
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        } else {
            QVERIFY2(xml.hasError() && xml.errorString().contains(refusal), qPrintable(xml.errorString()));
        }

        XmlTokenScanner whole, byByte;
        whole.scan(document.constData(), document.size());
        for (const char c : document)
            byByte.scan(&c, 1);
        QCOMPARE(byByte.refusal(), whole.refusal());
        QCOMPARE(whole.refusal().isEmpty(), refusal.isEmpty());
    }

    // Each encoding is judged on its own, whatever was judged before it in
    // the process. Qt gives many converters no name (decoder.name() is null):
    // the rows alternate between ones that pass and ones refused, so each
    // kind is judged right after the other. Beside them, single-byte code
    // pages whose control bytes are pictures (IBM437, IBM850) pass, and
    // every multi-byte or stateful encoding stays refused, those whose
    // markup bytes alone would read as ASCII (EUC-*, ISO-2022-CN) included.
    void encodingVerdictIsItsOwn_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<bool>("readable");
        const std::pair<const char *, bool> rows[] = {
            {"ibm-1025", false}, // EBCDIC
            {"TIS-620", true},
            {"ibm-930", false}, // EBCDIC with shifts to double bytes
            {"windows-874", true},
            {"cp933", false},
            {"cp737", true}, // a DOS code page: pictures for control bytes
            {"ibm-1364", false},
            {"IBM1098", true},
            {"IMAP-mailbox-name", false},
            {"cp1125", true},
            {"x-UTF-16LE-BOM", false},
            {"DOS-720", true},
            {"LMBCS-1", false},
            {"ISO-8859-11", true},
            {"ISCII,version=0", false},
            {"ibm-867", true},
            {"EUC-TW", false},
            {"IBM437", true},
            {"ibm-1133", false}, // single-byte, but byte 0xDF reads as 'k'
            {"IBM850", true},
            {"GSM0338", false}, // single-byte, but byte 0x00 reads as '@'
            {"cp1131", true},
            {"hp-roman8", false}, // byte 0xA9 reads as '`'
            {"UTF8", true},
            {"EUC-KR", false},
            {"ISO-2022-CN", false},
            {"Adobe-Standard-Encoding", false}, // '\'' reads as U+2019
            {"IBM037", false},
        };
        for (const auto &[name, readable] : rows)
            QTest::newRow(name) << QByteArray(name) << readable;
    }
    void encodingVerdictIsItsOwn()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(bool, readable);
        // A converter this machine has: a refusal of a name Qt does not know
        // would show nothing.
        QVERIFY(QStringDecoder(encoding.constData()).isValid());
        QCOMPARE(asciiTransparent(QString::fromLatin1(encoding)), readable);

        XmlReader reader("<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<r/>");
        const QStringList tokens = tokensOf(reader.xml(), true);
        if (readable) {
            QVERIFY2(!reader.xml().hasError(), qPrintable(reader.xml().errorString()));
            QVERIFY(tokens.contains(QStringLiteral("StartElement r ")));
        } else {
            QVERIFY2(reader.xml().errorString().contains("'" + QString::fromLatin1(encoding) + "'"),
                     qPrintable(reader.xml().errorString()));
        }
    }

    // Spellings are endless: past the verdicts kept, each name is judged
    // afresh, and judged right.
    void encodingVerdictsPastTheKeptOnes()
    {
        for (int i = 0; i < kMaxKeptEncodingVerdicts; ++i) {
            const QByteArray separators(i % 40 + 1, i < 40 ? '-' : '_');
            const QByteArray sound = "UTF" + separators + "8", ebcdic = "ibm" + separators + "1025";
            QVERIFY(QStringDecoder(ebcdic.constData()).isValid());
            QVERIFY2(asciiTransparent(QString::fromLatin1(sound)), sound.constData());
            QVERIFY2(!asciiTransparent(QString::fromLatin1(ebcdic)), ebcdic.constData());
        }
    }

    // Qt takes the encoding from the document's first instruction only:
    // later instructions with the target "xml", however many names they
    // give, cost no judgment, and the guard hands Qt what it reads alone.
    void onlyTheFirstDeclarationIsJudged_data()
    {
        QTest::addColumn<QByteArray>("later");
        QTest::newRow("spellings of a code page that passes") << QByteArray("IBM437");
        QTest::newRow("spellings of an encoding refused") << QByteArray("UTF-7");
    }
    void onlyTheFirstDeclarationIsJudged()
    {
        QFETCH(QByteArray, later);
        QByteArray document = "<?xml version=\"1.0\" encoding=\"IBM437\"?><r>";
        constexpr int kDeclarations = 500;
        for (int i = 0; i < kDeclarations; ++i) {
            // Separators the converters' names ignore: a name never judged.
            const QByteArray separators = QByteArray(i % 40 + 1, '-') + QByteArray(i / 40 + 1, '_');
            document += "<?XmL encoding=\"" + later.left(3) + separators + later.mid(3) + "\"?>";
        }
        document += "</r>";
        const int before = encodingJudgments();
        XmlReader reader(document);
        const QStringList guarded = tokensOf(reader.xml(), true);
        QVERIFY2(encodingJudgments() - before <= 1, qPrintable(QString::number(encodingJudgments() - before)));
        QCOMPARE(guarded, qtTokensOf(document));
    }

    // Documents as other tools write them: read through the guard, Qt gives
    // the same tokens as it gives reading them alone.
    void guardReadsWhatQtReads_data()
    {
        QTest::addColumn<QByteArray>("document");
        const auto declared = [](const QByteArray &encoding, const QByteArray &body) {
            return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\r\n" + body;
        };
        const QByteArray ports = "<Ports>\r\n  <Port_Details><Port_No>1</Port_No><Name>Tr\xE9teau</Name></Port_Details>\r\n</Ports>";
        QTest::newRow("UTF8") << declared("UTF8", "<r>caf\xC3\xA9</r>");
        QTest::newRow("utf_8") << declared("utf_8", "<r>caf\xC3\xA9</r>");
        QTest::newRow("ISO-8859-1, a port list") << declared("ISO-8859-1", ports);
        QTest::newRow("latin1, in small letters") << declared("latin1", ports);
        QTest::newRow("ISO-8859-15, the euro sign") << declared("ISO-8859-15", "<r>5 \xA4 \xBD</r>");
        QTest::newRow("windows-1252, quotes and the euro sign") << declared("windows-1252", "<r>\x93x\x94 \x80 \x81</r>");
        QTest::newRow("cp1252") << declared("cp1252", "<r>\x80</r>");
        QTest::newRow("US-ASCII") << declared("US-ASCII", "<r>plain</r>");
        QTest::newRow("ISO-8859-5") << declared("ISO-8859-5", "<r>\xB0\xB1</r>");
        QTest::newRow("UTF-8 byte-order mark") << "\xEF\xBB\xBF" + declared("UTF-8", "<r>caf\xC3\xA9</r>");
        QTest::newRow("UTF-8 byte-order mark, no declaration") << QByteArray("\xEF\xBB\xBF<r>caf\xC3\xA9</r>");
        QTest::newRow("a DOCTYPE declaring its elements")
            << declared("UTF-8", "<!DOCTYPE Ports [\r\n  <!ELEMENT Ports (Port_Details)*>\r\n"
                                 "  <!ELEMENT Port_Details (Port_No, Name)>\r\n  <!ELEMENT Port_No (#PCDATA)>\r\n"
                                 "  <!ATTLIST Port_Details id ID #REQUIRED kind (a|b) #IMPLIED>\r\n"
                                 "  <!-- written by a tool -->\r\n  <?tool v1?>\r\n]>\r\n"
                                 "<Ports><Port_Details id=\"p1\"><Port_No>1</Port_No></Port_Details></Ports>");
        QTest::newRow("a notation and an external DTD's name")
            << QByteArray("<!DOCTYPE r SYSTEM \"r.dtd\" [<!NOTATION png PUBLIC \"-//x//png\">]><r/>");
        // A comment or an instruction inside the DTD is text the parser
        // skips, whatever words it holds: no entity is declared.
        QTest::newRow("a DTD comment naming an entity declaration")
            << QByteArray("<!DOCTYPE r [<!-- <!ENTITY e \"x\"> was dropped --><!ELEMENT r ANY>]><r>x</r>");
        QTest::newRow("a DTD instruction naming an entity declaration")
            << QByteArray("<!DOCTYPE r [<?tool <!ENTITY e \"x\">?>]><r>x</r>");
        QTest::newRow("comments, CDATA, instructions and references")
            << declared("ISO-8859-1", "<!-- made by a tool --><?xml-stylesheet href=\"s.xsl\"?>"
                                      "<r><![CDATA[<a> & \xE9]]>&lt;&#233;&#x20AC;<!----><?p?></r>");
    }
    void guardReadsWhatQtReads()
    {
        QFETCH(QByteArray, document);
        const QStringList alone = qtTokensOf(document);
        XmlReader reader(document);
        const QStringList guarded = tokensOf(reader.xml(), true);
        QVERIFY2(!reader.xml().hasError(), qPrintable(reader.xml().errorString()));
        QCOMPARE(guarded, alone);
        QCOMPARE(guarded.last(), QStringLiteral("EndDocument  "));
    }

    // A sound document followed by stray bytes the guard refuses (a power
    // cut's zero fill, a stray "<!", a DTD after the root...): the parser
    // reads every token before them, then the read fails.
    void guardHandsOnWhatComesBeforeARefusal_data()
    {
        QTest::addColumn<QByteArray>("sound");
        QTest::addColumn<QByteArray>("stray");
        QTest::addColumn<QString>("refusal");
        const QByteArray counters = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DDS_REFERENCE>\n    <RTN>\n"
                                    "        <RefNumber>7</RefNumber>\n        <TotalDDS>30</TotalDDS>\n"
                                    "        <NewDDS>12</NewDDS>\n    </RTN>\n</DDS_REFERENCE>\n";
        QTest::newRow("zero fill") << counters << QByteArray(4096, '\0') << "NUL";
        QTest::newRow("a stray <!") << counters << QByteArray("<!x") << "Markup";
        QTest::newRow("a stray <! at the end") << counters << QByteArray("<!") << "Premature end";
        QTest::newRow("a DTD after the root") << counters << QByteArray("<!DOCTYPE r [<!ENTITY e \"x\">]>")
                                              << "entity";
        QTest::newRow("a tag of many attributes after the root")
            << counters << "<a" + QByteArray(" n=\"1\"").repeated(kMaxXmlAttributes + 1) + "/>" << "attributes";
        // Qt refuses a declaration after the first instruction itself, and
        // takes no encoding from it.
        QTest::newRow("a UTF-16 declaration after the root")
            << counters << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") << "XML declaration not at start";
        const QByteArray records = "<r>" + QByteArray("<a>1</a>").repeated(3000);
        QTest::newRow("zero fill past the first chunks") << records << QByteArray(100, '\0') << "NUL";
        QTest::newRow("a long text mid-document")
            << records << "<a>" + QByteArray(kMaxXmlTokenBytes + 1, 'x') + "</a></r>" << "text longer";
    }
    void guardHandsOnWhatComesBeforeARefusal()
    {
        QFETCH(QByteArray, sound);
        QFETCH(QByteArray, stray);
        QFETCH(QString, refusal);
        QStringList expected = qtTokensOf(sound);
        expected.removeAll(QStringLiteral("EndDocument  "));
        XmlReader reader(sound + stray);
        QXmlStreamReader &xml = reader.xml();
        QStringList guarded = tokensOf(xml, true);
        QVERIFY2(xml.hasError() && xml.errorString().contains(refusal), qPrintable(xml.errorString()));
        // Of a long text cut at the bound Qt gave the part it had.
        if (guarded.size() > expected.size() && guarded.last().startsWith(QLatin1String("Characters")))
            guarded.removeLast();
        if (guarded.size() > expected.size() && guarded.last().startsWith(QLatin1String("StartElement a")))
            guarded.removeLast();
        QCOMPARE(guarded, expected);
    }

    // Once the program stops, a read ends at its next token with an error,
    // whatever the document holds: the tokens read before stay read.
    void aStopEndsTheReadAtItsNextToken()
    {
        QByteArray document = "<r>";
        for (int i = 0; i < 1000; ++i)
            document += "<a>x</a>";
        document += "</r>";
        XmlReader reader(document);
        QXmlStreamReader &xml = reader.xml();
        int depth = 0;
        int tokens = 0;
        while (tokens < 10 && !xml.atEnd() && readNextBounded(xml, depth) != QXmlStreamReader::Invalid)
            ++tokens;
        QCOMPARE(tokens, 10);
        platform::requestStop(1000);
        const auto withdraw = qScopeGuard([] { platform::withdrawStop(); });
        QCOMPARE(readNextBounded(xml, depth), QXmlStreamReader::Invalid);
        QVERIFY2(xml.errorString().contains(QLatin1String("stops")), qPrintable(xml.errorString()));
    }

    // A reader made past XmlReader reads no token, however it was made.
    void readersPastTheGuardAreRefused()
    {
        const QByteArray document = "<r><a>x</a></r>";
        QBuffer buffer;
        buffer.setData(document);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QXmlStreamReader fromArray(document), fromDevice(&buffer);
        for (QXmlStreamReader *xml : {&fromArray, &fromDevice}) {
            int depth = 0;
            QCOMPARE(readNextBounded(*xml, depth), QXmlStreamReader::Invalid);
            QVERIFY(xml->errorString().contains(QLatin1String("guard")));
        }
    }

    // A file read in parts goes through the same guard as an array.
    void filesAreReadThroughTheGuard()
    {
        const QString path = tmp.filePath("guarded.xml");
        writeAll(path, "<r>" + QByteArray(20000, ' ') + QByteArray("<a n=\"1\" m=\"2\"/>").repeated(3) + "<a"
                           + QByteArray(" n=\"1\"").repeated(kMaxXmlAttributes + 1) + "/></r>");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        XmlReader reader(file);
        QXmlStreamReader &xml = reader.xml();
        int depth = 0;
        int elements = 0;
        while (!xml.atEnd())
            elements += readNextBounded(xml, depth) == QXmlStreamReader::StartElement ? 1 : 0;
        QVERIFY(xml.errorString().contains(QLatin1String("attributes")));
        QVERIFY(elements <= 4); // the refused tag never came
    }

    // Before any stop: an object gone puts the default action back. (The
    // program's stop, once begun, lasts to the process's end: this runs
    // before the functions that begin it.)
    void stopSignalsLeaveTheDefaultActionWhenNoStopCame()
    {
        {
            StopSignals stops([](int) {});
            QVERIFY(stops.isInstalled());
        }
        for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction now;
            QCOMPARE(::sigaction(signo, nullptr, &now), 0);
            QVERIFY(now.sa_handler == SIG_DFL);
        }
    }

    // The first stop signal reaches the event loop; any after it, while the
    // object stands or once it is gone, is only noted: the process lives on
    // to its own end and exit status.
    void aStopSignalReachesTheEventLoopAndLaterOnesAreNoted()
    {
        int received = 0;
        {
            StopSignals stops([&received](int s) { received = s; });
            QVERIFY(stops.isInstalled());
            // Up: a signal stops in order (before, it ends the process).
            StopSignals::orderlyFromNow();
            QCOMPARE(::raise(SIGTERM), 0); // the process lives on: the handler only notes it
            QTRY_COMPARE_WITH_TIMEOUT(received, int(SIGTERM), 5000);
            received = 0;
            QCOMPARE(::raise(SIGHUP), 0);
            QCOMPARE(::raise(SIGINT), 0);
            QCoreApplication::processEvents();
            QCOMPARE(received, 0);
        }
        for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction now;
            QCOMPARE(::sigaction(signo, nullptr, &now), 0);
            QVERIFY(now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN);
            QCOMPARE(::raise(signo), 0);
        }
        QCOMPARE(received, 0);
    }

    // Signals that come in the exit's last moments, after its count line,
    // are said at a falling pace with the count so far: a storm writes a
    // few lines, not one a signal. (Runs after the stop begun above.)
    void signalsAfterTheExitsCountAreSaidAtAFallingPace()
    {
        StderrCapture capture;
        QVERIFY(capture.capturing());
        StopSignals::sayCountAtTheExit();
        for (int i = 0; i < 1000; ++i)
            ::raise(SIGHUP);
        StopSignals::sayCountAtTheExit(); // once only
        const QList<QByteArray> lines = capture.written().split('\n');
        int countLines = 0;
        QList<qint64> since;
        const QRegularExpression after(QStringLiteral("noted, (\\d+) since the stop$"));
        for (const QByteArray &line : lines) {
            countLines += line.contains("more stop signals received while stopping") ? 1 : 0;
            const QRegularExpressionMatch match = after.match(QString::fromUtf8(line));
            if (match.hasMatch())
                since << match.captured(1).toLongLong();
        }
        QCOMPARE(countLines, 1);
        // Powers of two only, rising, the last within a factor two of all.
        QVERIFY2(!since.isEmpty() && since.size() <= 11, qPrintable(QString::number(since.size())));
        for (qsizetype i = 0; i < since.size(); ++i) {
            QVERIFY((since[i] & (since[i] - 1)) == 0);
            QVERIFY(i == 0 || since[i] > since[i - 1]);
        }
        QVERIFY(since.last() >= 512);
    }
};

QTEST_GUILESS_MAIN(StoredFileReadingTest)
#include "test_stored_file_reading.moc"
