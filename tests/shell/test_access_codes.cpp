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
    void oldSettingFileMovesOnceAndNeverAgain_data();
    void oldSettingFileMovesOnceAndNeverAgain();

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

// The file older programs kept in the fault folder: moved into the codes'
// folder at the first start, with its codes; once that folder is there, a
// file in the fault folder came with an import and is removed, never read;
// a file that could not be moved refuses both codes rather than letting
// the defaults in.
void TestAccessCodes::oldSettingFileMovesOnceAndNeverAgain_data()
{
    QTest::addColumn<QString>("atCodesFolder"); // "": nothing, "folder", "file"
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QString>("firstCode");     // the first code afterwards, "" when refused
    QTest::addColumn<QString>("log");
    QTest::newRow("first start after an older program") << "" << true << "1234" << "Access codes moved from";
    QTest::newRow("a later start, the file came with an import") << "folder" << false << "5062"
                                                                 << "Access codes: removed";
    QTest::newRow("the folder cannot be made") << "file" << false << "" << "Access codes: cannot make";
}

void TestAccessCodes::oldSettingFileMovesOnceAndNeverAgain()
{
    QFETCH(QString, atCodesFolder);
    QFETCH(bool, moved);
    QFETCH(QString, firstCode);
    QFETCH(QString, log);
    const QString folder = platform::accessCodesDir().chopped(1);
    QVERIFY(QDir(folder).removeRecursively());
    if (atCodesFolder == "folder")
        QVERIFY(QDir().mkpath(folder));
    else if (atCodesFolder == "file")
        writeAll(folder, "not a folder");
    const QString old = platform::faultDir() + "access_codes";
    const QByteArray record = access_codes::recordLine(Code::First, access_codes::newStoredCode("1234")) + '\n'
                              + access_codes::recordLine(Code::Second, access_codes::newStoredCode("7385")) + '\n';
    writeAll(old, record);

    QTest::ignoreMessage(firstCode.isEmpty() ? QtWarningMsg : QtInfoMsg, QRegularExpression("^" + log));
    QCOMPARE(access_codes::moveOldSettingFile(), atCodesFolder != "file");

    QCOMPARE(readAll(access_codes::settingFile()), moved ? record : QByteArray());
    QCOMPARE(QFile::exists(old), atCodesFolder == "file");
    if (firstCode.isEmpty()) {
        QVERIFY(!access_codes::matches(Code::First, "1234"));
        QVERIFY(!access_codes::matches(Code::First, "5062"));
        QVERIFY(!access_codes::matches(Code::Second, "7385"));
        QFile::remove(folder);
        QFile::remove(old);
        return;
    }
    QVERIFY(access_codes::matches(Code::First, firstCode));
    QVERIFY(!access_codes::matches(Code::First, firstCode == "1234" ? "5062" : "1234"));
    QVERIFY(access_codes::matches(Code::Second, "7385"));
    if (moved) {
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(folder).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
    }
    // The next start changes nothing.
    QVERIFY(access_codes::moveOldSettingFile());
    QVERIFY(access_codes::matches(Code::First, firstCode));
}

QTEST_GUILESS_MAIN(TestAccessCodes)
#include "test_access_codes.moc"
