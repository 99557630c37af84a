// The update's signed statement (a strict text format whose every byte is
// signed), the ordering of version texts, and the check that a file is a
// program for this machine.

#include "platform/program_header.h"
#include "platform/update_statement.h"
#include "support/update_stick.h"

#include <QtTest>

#include <elf.h>

using namespace platform::swupdate;
using testsupport::UpdateKeys;
namespace stick = testsupport::updatestick;

namespace {

// The one release every statement test signs; its version ends in the numbers 0.30, which the
// "version raised" row below edits into 0.31.
const Release kRelease{QStringLiteral("ZELK_DDU"), QStringLiteral("STANDARD"), QStringLiteral("test1 0.30")};

// Takes the bytes by value, so the caller's array is left untouched and calls can be nested, as
// the object-file row does.
QByteArray patched(QByteArray bytes, int offset, char value)
{
    bytes[offset] = value;
    return bytes;
}

} // namespace

// Registering StatementRead lets it serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(platform::swupdate::StatementRead)

class UpdateStatementTest : public QObject {
    Q_OBJECT

private slots:
    void signedStatementReadsBack()
    {
        const UpdateKeys keys = UpdateKeys::make();
        const QByteArray program = stick::program("release");
        const QByteArray file = keys.statement(kRelease, program);
        // The signed text opens with a fixed header line followed by name, edition and version in
        // that order; the rows of changedStatementIsRefused rely on these exact substrings.
        QVERIFY(file.startsWith("DDU update statement 1\nname ZELK_DDU\nedition STANDARD\nversion test1 0.30\n"));

        Statement read;
        QCOMPARE(readStatementFile(file, keys.publicKey, &read), StatementRead::Ok);
        QCOMPARE(read.release.name, kRelease.name);
        QCOMPARE(read.release.edition, kRelease.edition);
        QCOMPARE(read.release.version, kRelease.version);
        QVERIFY(matches(read, program.constData(), program.size()));
        // The program cut short by one byte must fail, and so must the full-length program with
        // its last byte changed.
        QVERIFY(!matches(read, program.constData(), program.size() - 1));
        QByteArray changed = program;
        changed[changed.size() - 1] = 'X';
        QVERIFY(!matches(read, changed.constData(), changed.size()));

        // A freshly made key pair has a different public key, so the same file now parses but
        // fails its signature check.
        QCOMPARE(readStatementFile(file, UpdateKeys::make().publicKey, &read), StatementRead::BadSignature);
    }

    // Every change of a signed statement is refused: as malformed where the
    // format is broken, as unsigned where it still parses.
    void changedStatementIsRefused_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<StatementRead>("result");
        const auto malformed = StatementRead::Malformed;
        // The edit keeps the format valid, so only the signature can catch it.
        QTest::newRow("version raised") << QByteArray("0.30\n") << QByteArray("0.31\n") << StatementRead::BadSignature;
        QTest::newRow("edition changed")
            << QByteArray("edition STANDARD") << QByteArray("edition VQ") << StatementRead::BadSignature;
        // QByteArray::replace changes every occurrence, so this turns each line ending of the file
        // into CR LF.
        QTest::newRow("carriage returns") << QByteArray("\n") << QByteArray("\r\n") << malformed;
        QTest::newRow("header of another format")
            << QByteArray("statement 1") << QByteArray("statement 2") << malformed;
        QTest::newRow("keys swapped") << QByteArray("name ZELK_DDU\nedition STANDARD")
                                      << QByteArray("edition STANDARD\nname ZELK_DDU") << malformed;
        QTest::newRow("line added") << QByteArray("version") << QByteArray("comment x\nversion") << malformed;
        QTest::newRow("two spaces after a key") << QByteArray("name ") << QByteArray("name  ") << malformed;
        QTest::newRow("hash in capitals") << QByteArray("blake2b ") << QByteArray("BLAKE2B ") << malformed;
        QTest::newRow("length with a leading zero") << QByteArray("length ") << QByteArray("length 0") << malformed;
        QTest::newRow("control character in the version")
            << QByteArray("test1 ") << QByteArray("test1\t") << malformed;
        QTest::newRow("version without numbers") << QByteArray("test1 0.30") << QByteArray("test1 new") << malformed;
        QTest::newRow("name with a slash") << QByteArray("name ZELK_DDU") << QByteArray("name ../ZELK_DDU") << malformed;
        QTest::newRow("text after the signature") << QByteArray("signature ") << QByteArray("signature 00") << malformed;
    }
    void changedStatementIsRefused()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(StatementRead, result);
        const UpdateKeys keys = UpdateKeys::make();
        const QByteArray file = keys.statement(kRelease, stick::program("release"));
        // Without this guard, a row whose text is absent would test the untouched file.
        QVERIFY(file.contains(from));
        Statement read;
        // The copy is needed because file is const and replace edits in place.
        QCOMPARE(readStatementFile(QByteArray(file).replace(from, to), keys.publicKey, &read), result);
    }

    void statementFileIsBounded()
    {
        const UpdateKeys keys = UpdateKeys::make();
        const QByteArray file = keys.statement(kRelease, stick::program("release"));
        Statement read;
        // Even a file missing only its final byte is malformed, not merely unsigned.
        QCOMPARE(readStatementFile(file.left(file.size() - 1), keys.publicKey, &read), StatementRead::Malformed);
        // Appending kStatementLimit bytes pushes any statement past the limit, whatever its own
        // size.
        QCOMPARE(readStatementFile(file + QByteArray(kStatementLimit, '\n'), keys.publicKey, &read),
                 StatementRead::Malformed);
        // Empty input is refused as malformed before any signature is checked.
        QCOMPARE(readStatementFile(QByteArray(), keys.publicKey, &read), StatementRead::Malformed);
        // A release the format cannot carry is not signed at all.
        QVERIFY(keys.statement({"ZELK DDU", "STANDARD", "0.30"}, "x").isEmpty());
        // A lower-case edition cannot be carried, so nothing is signed.
        QVERIFY(keys.statement({"ZELK_DDU", "standard", "0.30"}, "x").isEmpty());
        // A newline inside the version would smuggle in a line of its own, so the release is
        // refused.
        QVERIFY(keys.statement({"ZELK_DDU", "STANDARD", "0.30\nname X"}, "x").isEmpty());
    }

    void versionsCompareByNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        // A major of -1 marks the rows for which versionNumber must return no value.
        QTest::newRow("standard") << "test1 0.28" << 0 << 28;
        QTest::newRow("variant") << "0.29" << 0 << 29;
        QTest::newRow("several words before") << "build 7 rc 2.10" << 2 << 10;
        QTest::newRow("no numbers") << "test1" << -1 << -1;
        QTest::newRow("leading zero") << "0.028" << -1 << -1;
        QTest::newRow("numbers not last") << "0.28 beta" << -1 << -1;
        QTest::newRow("no minor") << "1." << -1 << -1;
        QTest::newRow("signed") << "-1.2" << -1 << -1;
        QTest::newRow("too many digits") << "123456.1" << -1 << -1;
        QTest::newRow("three parts") << "1.2.3" << -1 << -1;
    }
    void versionsCompareByNumbers()
    {
        QFETCH(QString, text);
        QFETCH(int, major);
        QFETCH(int, minor);
        const auto number = versionNumber(text);
        // A value must be present exactly when the row expects numbers.
        QCOMPARE(number.has_value(), major >= 0);
        if (number) {
            QCOMPARE(number->major, major);
            QCOMPARE(number->minor, minor);
        }
    }

    void versionOrder()
    {
        // Numbers, not text: 0.9 comes before 0.28, the words before do not count.
        QVERIFY(*versionNumber("test1 0.9") < *versionNumber("0.28"));
        // The minor number starts again under a larger major, so 1.0 ranks above 0.99.
        QVERIFY(*versionNumber("0.99") < *versionNumber("1.0"));
        QVERIFY(*versionNumber("test1 0.28") == *versionNumber("0.28"));
        // The order is strict: equal versions are not less than each other.
        QVERIFY(!(*versionNumber("0.28") < *versionNumber("0.28")));
    }

    void programForThisMachine_data()
    {
        // A real program of this machine; each row alters its own copy.
        const QByteArray own = stick::program("body");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("runs");
        QTest::newRow("this machine's program") << own << true;
        // By the ELF layout, offset EI_NIDENT + 2 is the first byte of e_machine, so adding one
        // names another machine.
        QTest::newRow("other machine") << patched(own, EI_NIDENT + 2, own[EI_NIDENT + 2] + 1) << false;
        QTest::newRow("other word size")
            << patched(own, EI_CLASS, own[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64) << false;
        QTest::newRow("other byte order")
            << patched(own, EI_DATA, own[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB) << false;
        // Rewrites both bytes of e_type, the field right after e_ident, so the file no longer
        // declares itself an executable.
        QTest::newRow("object file, not a program") << patched(patched(own, EI_NIDENT, ET_REL), EI_NIDENT + 1, 0)
                                                     << false;
        // EI_NIDENT is 16, so 19 bytes keep e_ident, e_type and only the first byte of e_machine.
        QTest::newRow("header cut short") << own.left(EI_NIDENT + 3) << false;
        QTest::newRow("script") << QByteArray("#!/bin/sh\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void programForThisMachine()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, runs);
        // Only the file's bytes are passed in, so a script or an empty array must be refused by
        // the check itself.
        QCOMPARE(platform::runsOnThisMachine(file), runs);
    }
};

// Produces a main that runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(UpdateStatementTest)
#include "test_update_statement.moc"
