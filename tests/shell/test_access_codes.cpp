// The access codes as the setting file holds them, the maintainer tool that
// changes them, and the maintenance lock's memory of the code that opened
// it. No window: the codes are plain functions over the file tree.

#include "shell/access_codes.h"
#include "shell/globals.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using access_codes::Code;
using access_codes::Source;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// The codes' folder without its final '/', so that a link there is looked
// at itself.
QString codesFolder() { return platform::accessCodesDir().chopped(1); }

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(0);
}

// A setting file with both codes.
QByteArray twoCodes(const char *first, const char *second)
{
    return access_codes::recordLine(Code::First, access_codes::newStoredCode(first)) + '\n'
           + access_codes::recordLine(Code::Second, access_codes::newStoredCode(second)) + '\n';
}

// Where the `n`th '^'-separated field of a record line starts.
qsizetype nthFieldStart(const QByteArray &line, int n)
{
    qsizetype at = 0;
    for (int i = 0; i < n; ++i)
        at = line.indexOf('^', at) + 1;
    return at;
}

} // namespace

class TestAccessCodes : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        platform::setRootOverride(dir.path());
        // A link or a file a case left at the codes' folder goes itself.
        const QFileInfo folder(codesFolder());
        if (folder.isSymLink() || folder.isFile())
            QVERIFY(QFile::remove(folder.filePath()));
        QVERIFY(QDir().mkpath(platform::faultDir()));
        QVERIFY(QDir().mkpath(platform::accessCodesDir()));
        QFile::remove(access_codes::settingFile());
        access_codes::resetAccessState();
        DDU_Maintenance_Password_lock = true;
    }
    void cleanupTestCase() { platform::setRootOverride(QString()); }

    void defaultsApplyWithoutASettingFile_data();
    void defaultsApplyWithoutASettingFile();
    void changedCodeRefusesTheOldDefault();
    void storedFormHoldsNoDigitsOfTheCode();
    void changingOneCodeKeepsTheOther();
    void unreadableRecordsRefuseInsteadOfFallingBack_data();
    void unreadableRecordsRefuseInsteadOfFallingBack();
    void damagedFileFailsClosed_data();
    void damagedFileFailsClosed();
    void settingFileThatCannotBeOpenedRefusesBoth();
    void onlyPadCodesAreAccepted_data();
    void onlyPadCodesAreAccepted();
    void toolReadsTheCodeFromStandardInput();
    void toolRefusesACodeOnTheCommandLine();
    void lockRemembersWhichCodeOpenedIt_data();
    void lockRemembersWhichCodeOpenedIt();
    void oldSettingFileMovesUntilTheCodesAreInTheirFolder_data();
    void oldSettingFileMovesUntilTheCodesAreInTheirFolder();
    void oldFileGoesOnlyOnceTheNewOneHoldsBothCodes_data();
    void oldFileGoesOnlyOnceTheNewOneHoldsBothCodes();
    void codesFolderThatIsNoFolderRefusesBoth_data();
    void codesFolderThatIsNoFolderRefusesBoth();
    void oldFileThatIsNoRegularFileIsNotTaken_data();
    void oldFileThatIsNoRegularFileIsNotTaken();
    void startClosesTheModes();

private:
    QTemporaryDir dir;
};

// No file: the documented defaults, first code for stages 1 and 2, second
// for the others, each refusing the other's digits.
void TestAccessCodes::defaultsApplyWithoutASettingFile_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("wrong");
    for (int stage : {1, 2})
        QTest::addRow("stage %d", stage) << stage << "5062" << "7385";
    for (int stage : {3, 4, 5, 6, 7, 8, 11, 12})
        QTest::addRow("stage %d", stage) << stage << "7385" << "5062";
}

void TestAccessCodes::defaultsApplyWithoutASettingFile()
{
    QFETCH(int, stage);
    QFETCH(QString, right);
    QFETCH(QString, wrong);
    const Code code = access_codes::codeForStage(stage);
    Source source = Source::Unreadable;
    QVERIFY(access_codes::storedCode(code, &source).isValid());
    QCOMPARE(source, Source::Default);
    QVERIFY(access_codes::matches(code, right));
    QVERIFY(!access_codes::matches(code, wrong));
    QVERIFY(!access_codes::matches(code, QString()));
    QVERIFY(!access_codes::matches(code, right + QLatin1Char('0')));
    QVERIFY(!access_codes::matches(code, right.left(3)));
    QVERIFY(!access_codes::matches(code, QLatin1Char(' ') + right));
    QVERIFY(!QFile::exists(access_codes::settingFile())); // a check writes nothing
}

void TestAccessCodes::changedCodeRefusesTheOldDefault()
{
    QString error;
    QVERIFY2(access_codes::setCode(Code::First, QStringLiteral("918273"), &error), qPrintable(error));
    QVERIFY(!access_codes::matches(Code::First, QStringLiteral("5062")));
    QVERIFY(access_codes::matches(Code::First, QStringLiteral("918273")));
    Source source = Source::Default;
    access_codes::storedCode(Code::First, &source);
    QCOMPARE(source, Source::File);

    // A second change replaces the first one.
    QVERIFY(access_codes::setCode(Code::First, QStringLiteral("44556677"), &error));
    QVERIFY(!access_codes::matches(Code::First, QStringLiteral("918273")));
    QVERIFY(access_codes::matches(Code::First, QStringLiteral("44556677")));
    QCOMPARE(readAll(access_codes::settingFile()).count("$^first^"), 1);
}

void TestAccessCodes::storedFormHoldsNoDigitsOfTheCode()
{
    QVERIFY(access_codes::setCode(Code::Second, QStringLiteral("918273")));
    const QByteArray content = readAll(access_codes::settingFile());
    QVERIFY(!content.contains("918273"));
    QVERIFY(!content.contains("7385"));
    QCOMPARE(QFile::permissions(access_codes::settingFile()) & 0x0077, QFileDevice::Permissions());

    // The first file written holds both records (the other with its
    // default); the changed one: salt and key of the documented sizes, the
    // iteration count.
    const QList<QByteArray> lines = content.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.first().startsWith("$^first^"));
    Code code = Code::None;
    access_codes::StoredCode stored;
    QVERIFY(access_codes::parseRecordLine(lines.last(), &code, &stored));
    QCOMPARE(code, Code::Second);
    QCOMPARE(stored.salt.size(), access_codes::kSaltBytes);
    QCOMPARE(stored.key.size(), access_codes::kKeyBytes);
    QCOMPARE(stored.iterations, access_codes::kIterations);

    // The key is the derivation of the digits with that salt, and the salt
    // is fresh each time: the same code stored twice gives other bytes.
    QCOMPARE(access_codes::deriveCode(QStringLiteral("918273"), stored.salt).key, stored.key);
    QVERIFY(access_codes::setCode(Code::Second, QStringLiteral("918273")));
    QVERIFY(readAll(access_codes::settingFile()) != content);
}

void TestAccessCodes::changingOneCodeKeepsTheOther()
{
    QVERIFY(access_codes::setCode(Code::Second, QStringLiteral("1111")));
    QByteArray secondRecord;
    for (const QByteArray &line : readAll(access_codes::settingFile()).split('\n'))
        if (line.startsWith("$^second^"))
            secondRecord = line;
    QVERIFY(!secondRecord.isEmpty());
    QVERIFY(access_codes::setCode(Code::First, QStringLiteral("2222")));
    const QByteArray content = readAll(access_codes::settingFile());
    QVERIFY(content.contains(secondRecord));
    QVERIFY(access_codes::matches(Code::Second, QStringLiteral("1111")));
    QVERIFY(access_codes::matches(Code::First, QStringLiteral("2222")));

    // Only the second code set: the first keeps its default.
    QFile::remove(access_codes::settingFile());
    QVERIFY(access_codes::setCode(Code::Second, QStringLiteral("1111")));
    QVERIFY(access_codes::matches(Code::First, QStringLiteral("5062")));
}

// A record that names a code but cannot be read, a code the file does not
// name, or a file that cannot be opened, refuses every entry for that code;
// the default never comes back.
void TestAccessCodes::unreadableRecordsRefuseInsteadOfFallingBack_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("firstRefused");
    QTest::addColumn<bool>("secondRefused");
    const QByteArray good = access_codes::recordLine(Code::Second, access_codes::newStoredCode("7385")) + '\n';
    QTest::newRow("truncated first record") << QByteArray("$^first^pbkdf2-sha256^10000^abc\n") + good << true << false;
    QTest::newRow("bad base64") << QByteArray("$^first^pbkdf2-sha256^10000^!!!!^????^@\n") << true << true;
    QTest::newRow("short salt") << QByteArray("$^first^pbkdf2-sha256^10000^AAAA^") +
                                       QByteArray(32, 'a').toBase64() + "^@\n"
                                << true << true;
    QTest::newRow("iterations too few") << access_codes::recordLine(Code::First, access_codes::newStoredCode("1357", 1))
                                        << true << true;
    QTest::newRow("other method") << QByteArray(access_codes::recordLine(Code::First, access_codes::newStoredCode("1357")))
                                         .replace("pbkdf2-sha256", "plain")
                                  << true << true;
    QTest::newRow("second record broken, first absent") << QByteArray("$^second^x^@\n") << true << true;
}

// A file that exists but was emptied, cut or changed refuses the codes it
// no longer holds whole: neither the maintainer's code nor the default opens.
void TestAccessCodes::damagedFileFailsClosed_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<bool>("secondStillOpens");
    QTest::newRow("emptied") << 0 << false;
    QTest::newRow("cut inside the first record") << 1 << false;
    QTest::newRow("first record's name changed") << 2 << true;
    QTest::newRow("a key character changed") << 3 << true;
    QTest::newRow("first record gone") << 4 << true;
    QTest::newRow("only blank lines") << 5 << false;
}

void TestAccessCodes::damagedFileFailsClosed()
{
    QFETCH(int, damage);
    QFETCH(bool, secondStillOpens);
    QVERIFY(access_codes::setCode(Code::First, QStringLiteral("918273")));
    // The first record first, then the second (with its default), as the
    // damages below expect.
    QList<QByteArray> lines = readAll(access_codes::settingFile()).trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    if (!lines.first().startsWith("$^first^"))
        std::swap(lines[0], lines[1]);
    QByteArray content = lines.join('\n') + '\n';
    QVERIFY(content.startsWith("$^first^"));
    const qsizetype firstEnd = content.indexOf('\n') + 1;
    switch (damage) {
    case 0: content.clear(); break;
    case 1: content.truncate(firstEnd / 2); break;
    case 2: content[4] = 'R'; break; // "$^fiRst^"
    case 3: {
        // The key's first character: all six of its bits are key bits (the
        // last one may carry only padding bits, which decoding ignores).
        const qsizetype key = nthFieldStart(content, 5);
        content[key] = content[key] == 'A' ? 'g' : 'A';
        break;
    }
    case 4: content.remove(0, firstEnd); break;
    case 5: content = "\n\n  \n"; break;
    }
    writeAll(access_codes::settingFile(), content);
    Source source = Source::Default;
    access_codes::storedCode(Code::First, &source);
    if (damage != 3)
        QCOMPARE(source, Source::Unreadable);
    QVERIFY(!access_codes::matches(Code::First, QStringLiteral("5062")));
    QVERIFY(!access_codes::matches(Code::First, QStringLiteral("918273")));
    QCOMPARE(access_codes::matches(Code::Second, QStringLiteral("7385")), secondStillOpens);
}

void TestAccessCodes::unreadableRecordsRefuseInsteadOfFallingBack()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, firstRefused);
    QFETCH(bool, secondRefused);
    writeAll(access_codes::settingFile(), content);
    QCOMPARE(access_codes::matches(Code::First, QStringLiteral("5062")), !firstRefused);
    QCOMPARE(access_codes::matches(Code::Second, QStringLiteral("7385")), !secondRefused);
    if (firstRefused)
        QVERIFY(!access_codes::matches(Code::First, QStringLiteral("1357")));
}

void TestAccessCodes::settingFileThatCannotBeOpenedRefusesBoth()
{
    // A folder where the file should be: it exists, but cannot be read.
    QVERIFY(QDir().mkpath(access_codes::settingFile()));
    QVERIFY(!access_codes::matches(Code::First, QStringLiteral("5062")));
    QVERIFY(!access_codes::matches(Code::Second, QStringLiteral("7385")));
    QString error;
    QVERIFY(!access_codes::setCode(Code::First, QStringLiteral("1234"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QDir(access_codes::settingFile()).removeRecursively());
}

void TestAccessCodes::onlyPadCodesAreAccepted_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("four digits") << "0000" << true;
    QTest::newRow("twelve digits") << "123456789012" << true;
    QTest::newRow("three digits") << "123" << false;
    QTest::newRow("thirteen digits") << "1234567890123" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("letter") << "12a4" << false;
    QTest::newRow("space") << "12 45" << false;
    QTest::newRow("other digits") << QStringLiteral("12\u0663\u0664") << false;
}

void TestAccessCodes::onlyPadCodesAreAccepted()
{
    QFETCH(QString, digits);
    QFETCH(bool, accepted);
    QString error;
    QCOMPARE(access_codes::setCode(Code::First, digits, &error), accepted);
    QCOMPARE(error.isEmpty(), accepted);
    // A refused code leaves the setting as it was.
    QCOMPARE(QFile::exists(access_codes::settingFile()), accepted);
}

void TestAccessCodes::toolReadsTheCodeFromStandardInput()
{
    QProcess tool;
    tool.start(QStringLiteral(DDU_ACCESS_CODES_TOOL),
               {QStringLiteral("--root"), dir.path(), QStringLiteral("--set"), QStringLiteral("second")});
    QVERIFY(tool.waitForStarted(testsupport::scaledMs(5000)));
    tool.write("24681357\n");
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished(testsupport::scaledMs(10000)));
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(access_codes::matches(Code::Second, QStringLiteral("24681357")));
    QVERIFY(!access_codes::matches(Code::Second, QStringLiteral("7385")));
    QVERIFY(!tool.readAllStandardError().contains("24681357"));

    // A code the pad cannot type changes nothing.
    const QByteArray before = readAll(access_codes::settingFile());
    tool.start(QStringLiteral(DDU_ACCESS_CODES_TOOL),
               {QStringLiteral("--root"), dir.path(), QStringLiteral("--set"), QStringLiteral("first")});
    QVERIFY(tool.waitForStarted(testsupport::scaledMs(5000)));
    tool.write("12ab\n");
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished(testsupport::scaledMs(10000)));
    QCOMPARE(tool.exitCode(), 1);
    QCOMPARE(readAll(access_codes::settingFile()), before);
}

void TestAccessCodes::toolRefusesACodeOnTheCommandLine()
{
    QProcess tool;
    tool.start(QStringLiteral(DDU_ACCESS_CODES_TOOL), {QStringLiteral("--root"), dir.path(), QStringLiteral("--set"),
                                                       QStringLiteral("first"), QStringLiteral("24681357")});
    QVERIFY(tool.waitForStarted(testsupport::scaledMs(5000)));
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished(testsupport::scaledMs(10000)));
    QCOMPARE(tool.exitCode(), 2);
    QVERIFY(!QFile::exists(access_codes::settingFile()));
}

// Which actions skip the pad after an unlock: a first-code unlock only the
// first-code ones, a second-code unlock all three; a relock by the refresh
// tick (the flag alone) forgets the code.
void TestAccessCodes::lockRemembersWhichCodeOpenedIt_data()
{
    QTest::addColumn<int>("openedBy");
    QTest::addColumn<bool>("relocked");
    QTest::addColumn<QString>("skips"); // stages 1, 2, 5: '1' skips the pad
    QTest::newRow("locked") << 0 << false << "000";
    QTest::newRow("first code") << 1 << false << "110";
    QTest::newRow("second code") << 2 << false << "111";
    QTest::newRow("second code, relocked") << 2 << true << "000";
}

void TestAccessCodes::lockRemembersWhichCodeOpenedIt()
{
    QFETCH(int, openedBy);
    QFETCH(bool, relocked);
    QFETCH(QString, skips);
    if (openedBy != 0)
        access_codes::unlockMaintenance(Code(openedBy));
    QCOMPARE(DDU_Maintenance_Password_lock, openedBy == 0);
    if (relocked)
        DDU_Maintenance_Password_lock = true;
    const int stages[] = {1, 2, 5};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(access_codes::stageOpenWithoutPad(stages[i]), skips.at(i) == QLatin1Char('1'));
    // The other stages always ask.
    for (int stage : {3, 4, 6, 7, 8, 11, 12})
        QVERIFY(!access_codes::stageOpenWithoutPad(stage));
    if (relocked) {
        // Opening again with the first code does not bring the second back.
        access_codes::unlockMaintenance(Code::First);
        QVERIFY(!access_codes::stageOpenWithoutPad(5));
    }
}

// The file older programs kept in the fault folder moves into the codes'
// folder whenever that folder holds no codes file yet, however far an
// earlier start got before a power cut; until then both codes are refused,
// never the defaults. Once the folder holds the codes, a file in the fault
// folder came with an import: removed, never read. The start leaves the
// folder readable by its owner only and the file too.
void TestAccessCodes::oldSettingFileMovesUntilTheCodesAreInTheirFolder_data()
{
    QTest::addColumn<QString>("before");    // what an earlier start left at the codes' folder
    QTest::addColumn<QString>("firstCode"); // the first code after the start
    QTest::addColumn<QString>("log");
    QTest::newRow("first start after an older program") << "nothing" << "1234" << "Access codes moved from";
    QTest::newRow("cut after making the folder") << "empty folder" << "1234" << "Access codes moved from";
    QTest::newRow("cut while writing the new file") << "temporary file" << "1234" << "Access codes moved from";
    QTest::newRow("cut before removing the old file") << "moved codes" << "1234" << "Access codes: removed";
    QTest::newRow("a later start, the old file came with an import") << "unit's codes" << "2468"
                                                                     << "Access codes: removed";
}

void TestAccessCodes::oldSettingFileMovesUntilTheCodesAreInTheirFolder()
{
    QFETCH(QString, before);
    QFETCH(QString, firstCode);
    QFETCH(QString, log);
    const QString folder = codesFolder();
    const QString old = platform::faultDir() + "access_codes";
    const QByteArray oldCodes = twoCodes("1234", "7385");
    QVERIFY(QDir(folder).removeRecursively());
    if (before != "nothing") {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    }
    if (before == "temporary file")
        writeAll(access_codes::settingFile() + ".0badf00d.tmp", oldCodes.left(20));
    const QByteArray unitCodes = before == "moved codes" ? oldCodes : twoCodes("2468", "7385");
    if (before == "moved codes" || before == "unit's codes")
        writeAll(access_codes::settingFile(), unitCodes);
    writeAll(old, oldCodes);
    const bool interrupted = before != "moved codes" && before != "unit's codes";
    if (interrupted) {
        // Before the start moves it: neither the codes nor the defaults.
        QVERIFY(!access_codes::matches(Code::First, "1234"));
        QVERIFY(!access_codes::matches(Code::First, "5062"));
        QVERIFY(!access_codes::matches(Code::Second, "7385"));
    }

    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^" + log));
    QVERIFY(access_codes::moveOldSettingFile());

    QVERIFY(!QFile::exists(old));
    // Nothing but the codes: a temporary file a cut copy left goes too.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"access_codes"});
    QCOMPARE(readAll(access_codes::settingFile()), interrupted ? oldCodes : unitCodes);
    QCOMPARE(modeOf(folder), mode_t(0700));
    QCOMPARE(modeOf(access_codes::settingFile()), mode_t(0600));
    QVERIFY(access_codes::matches(Code::First, firstCode));
    QVERIFY(!access_codes::matches(Code::First, "5062"));
    QVERIFY(access_codes::matches(Code::Second, "7385"));

    // The next start changes nothing.
    QVERIFY(access_codes::moveOldSettingFile());
    QVERIFY(access_codes::matches(Code::First, firstCode));
}

// The old file is removed only once the codes' file reads back with both
// codes. A codes' file that came out empty or damaged (a move cut short on a
// storage that kept the name but not the data) is written again from a
// complete old file; an old file that lacks a code is never copied over a
// codes' file, only where none stands yet, and stays. Each case holds at
// the next start as well.
void TestAccessCodes::oldFileGoesOnlyOnceTheNewOneHoldsBothCodes_data()
{
    const QByteArray both = twoCodes("1234", "2468");
    const QByteArray firstOnly = both.left(both.indexOf('\n') + 1);
    const QByteArray secondOnly = both.mid(both.indexOf('\n') + 1);
    QTest::addColumn<QByteArray>("codesFile"); // "-": none
    QTest::addColumn<QByteArray>("oldFile");
    QTest::addColumn<QByteArray>("codesFileAfter");
    QTest::addColumn<bool>("oldKept");
    QTest::addColumn<bool>("firstWorks"); // 1234
    QTest::addColumn<bool>("secondWorks"); // 2468
    QTest::newRow("empty codes file") << QByteArray() << both << both << false << true << true;
    QTest::newRow("codes file cut inside a record") << both.left(40) << both << both << false << true << true;
    QTest::newRow("codes file of zero bytes where records were")
        << QByteArray(both.size(), '\0') << both << both << false << true << true;
    QTest::newRow("codes file with one code") << secondOnly << both << both << false << true << true;
    QTest::newRow("old file lacks a code, no codes file yet")
        << QByteArray("-") << firstOnly << firstOnly << true << true << false;
    QTest::newRow("old file lacks a code, codes file empty") << QByteArray() << firstOnly << QByteArray() << true
                                                              << false << false;
    QTest::newRow("old file empty, codes file with one code") << secondOnly << QByteArray() << secondOnly << true
                                                               << false << true;
}

void TestAccessCodes::oldFileGoesOnlyOnceTheNewOneHoldsBothCodes()
{
    QFETCH(QByteArray, codesFile);
    QFETCH(QByteArray, oldFile);
    QFETCH(QByteArray, codesFileAfter);
    QFETCH(bool, oldKept);
    QFETCH(bool, firstWorks);
    QFETCH(bool, secondWorks);
    const QString old = platform::faultDir() + "access_codes";
    if (codesFile != "-")
        writeAll(access_codes::settingFile(), codesFile);
    writeAll(old, oldFile);

    for (int start = 0; start < 2; ++start) {
        if (start == 0 && !oldKept)
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Access codes moved from"));
        if (oldKept)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Access codes: .* does not hold both codes; it is kept"));
        QVERIFY(access_codes::moveOldSettingFile());
        QCOMPARE(QFile::exists(old), oldKept);
        if (oldKept)
            QCOMPARE(readAll(old), oldFile);
        QCOMPARE(readAll(access_codes::settingFile()), codesFileAfter);
        QCOMPARE(access_codes::matches(Code::First, "1234"), firstWorks);
        QCOMPARE(access_codes::matches(Code::Second, "2468"), secondWorks);
        // Never the defaults while a file stands.
        QVERIFY(!access_codes::matches(Code::First, "5062"));
        QVERIFY(!access_codes::matches(Code::Second, "7385"));
    }
    QFile::remove(old);
}

// Whatever stands at the codes' folder's name that is no folder of its own
// (a file, a link of any kind) refuses both codes, at the start and at every
// check; nothing is moved through it, read through it or written through it.
void TestAccessCodes::codesFolderThatIsNoFolderRefusesBoth_data()
{
    QTest::addColumn<QString>("atFolder");
    QTest::addColumn<bool>("oldFile"); // an older program's file in the fault folder
    QTest::newRow("a file") << "file" << false;
    QTest::newRow("a file, the old file beside") << "file" << true;
    QTest::newRow("a dangling link") << "dangling link" << false;
    QTest::newRow("a dangling link, the old file beside") << "dangling link" << true;
    QTest::newRow("a link to a folder with codes") << "link elsewhere" << false;
    QTest::newRow("a link to an empty folder, the old file beside") << "link to empty" << true;
}

void TestAccessCodes::codesFolderThatIsNoFolderRefusesBoth()
{
    QFETCH(QString, atFolder);
    QFETCH(bool, oldFile);
    const QString folder = codesFolder();
    const QString elsewhere = dir.filePath("elsewhere");
    const QString old = platform::faultDir() + "access_codes";
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QDir(elsewhere).removeRecursively());
    QVERIFY(QDir().mkpath(elsewhere));
    if (atFolder == "file")
        writeAll(folder, twoCodes("1234", "7385"));
    else if (atFolder == "dangling link")
        QVERIFY(QFile::link(dir.filePath("nowhere"), folder));
    else
        QVERIFY(QFile::link(elsewhere, folder));
    if (atFolder == "link elsewhere")
        writeAll(elsewhere + "/access_codes", twoCodes("1234", "7385"));
    if (oldFile)
        writeAll(old, twoCodes("1234", "7385"));

    auto bothRefused = [] {
        for (const char *first : {"1234", "5062"})
            if (access_codes::matches(Code::First, first))
                return false;
        return !access_codes::matches(Code::Second, "7385");
    };
    QVERIFY(bothRefused());
    const QRegularExpression noFolder("^Access codes: .* is no folder");
    QTest::ignoreMessage(QtWarningMsg, noFolder);
    QVERIFY(!access_codes::moveOldSettingFile());
    QVERIFY(bothRefused());
    QTest::ignoreMessage(QtWarningMsg, noFolder);
    QString error;
    QVERIFY(!access_codes::setCode(Code::First, "4444", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(bothRefused());

    // Left as it was: the thing at the folder's name, the folder it leads
    // to, the old file.
    QCOMPARE(QFileInfo(folder).isSymLink(), atFolder != "file");
    QCOMPARE(QDir(elsewhere).entryList(QDir::Files),
             atFolder == "link elsewhere" ? QStringList{"access_codes"} : QStringList());
    QCOMPARE(QFile::exists(old), oldFile);
    QFile::remove(folder);
    QFile::remove(old);
}

// An older program's file that is a link or a pipe cannot be moved: it is
// left where it is and both codes are refused until a maintainer removes it.
void TestAccessCodes::oldFileThatIsNoRegularFileIsNotTaken_data()
{
    QTest::addColumn<bool>("fifo"); // else a link to a file with codes
    QTest::newRow("a link") << false;
    QTest::newRow("a pipe") << true;
}

void TestAccessCodes::oldFileThatIsNoRegularFileIsNotTaken()
{
    QFETCH(bool, fifo);
    const QString old = platform::faultDir() + "access_codes";
    const QString target = dir.filePath("codes_elsewhere");
    writeAll(target, twoCodes("1234", "7385"));
    if (fifo)
        QVERIFY(::mkfifo(QFile::encodeName(old).constData(), 0600) == 0);
    else
        QVERIFY(QFile::link(target, old));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(fifo ? "^Not read, no regular file" : "^Not read, a link"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Access codes: .* cannot be read; not moved"));
    QVERIFY(!access_codes::moveOldSettingFile());
    QVERIFY(!QFile::exists(access_codes::settingFile()));
    for (const char *first : {"1234", "5062"})
        QVERIFY(!access_codes::matches(Code::First, first));
    QVERIFY(!access_codes::matches(Code::Second, "7385"));
    QVERIFY(QFileInfo(old).isSymLink() != fifo);
    QVERIFY(QFile::remove(old));
    QVERIFY(access_codes::matches(Code::First, "5062")); // nothing left: the defaults
}

// A folder and a file that a hand or an older tool left open to others are
// closed at the start.
void TestAccessCodes::startClosesTheModes()
{
    QVERIFY(access_codes::setCode(Code::First, "918273"));
    QVERIFY(::chmod(QFile::encodeName(codesFolder()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(access_codes::settingFile()).constData(), 0644) == 0);
    QVERIFY(access_codes::moveOldSettingFile());
    QCOMPARE(modeOf(codesFolder()), mode_t(0700));
    QCOMPARE(modeOf(access_codes::settingFile()), mode_t(0600));
    QVERIFY(access_codes::matches(Code::First, "918273"));
}

QTEST_GUILESS_MAIN(TestAccessCodes)
#include "test_access_codes.moc"
