// The maintainer's signing tool: its key pair and statements are what the
// unit's software update accepts, for the program as built.

#include "platform/edition.h"
#include "platform/software_update.h"
#include "support/relocated_tree.h"
#include "support/update_stick.h"

#include <QProcess>
#include <QtTest>

using namespace platform;
namespace stick = testsupport::updatestick;

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray output;
};

ToolRun runTool(const QStringList &args)
{
    QProcess tool;
    tool.start(QStringLiteral(DDU_UPDATE_SIGN_TOOL), args);
    if (!tool.waitForFinished(testsupport::scaledMs(30000)) || tool.exitStatus() != QProcess::NormalExit)
        return {};
    return {tool.exitCode(), tool.readAllStandardOutput()};
}

// The running release with the minor version one lower.
swupdate::Release previousRelease()
{
    swupdate::Release release = swupdate::thisRelease();
    const auto number = swupdate::versionNumber(release.version);
    release.version = release.version.section(QLatin1Char(' '), 0, -2, QString::SectionIncludeTrailingSep)
        + QStringLiteral("%1.%2").arg(number->major).arg(number->minor - 1);
    return release;
}

// A program file of this machine carrying `release` as its mark.
QByteArray markedProgram(const swupdate::Release &release)
{
    return stick::program("code ") + swupdate::kReleaseMarkPrefix
        + QStringLiteral("name=%1 edition=%2 version=%3\n").arg(release.name, release.edition, release.version).toLatin1()
        + "more code";
}

// The program as built (a stand-in of this machine when the build has none,
// or when its build is larger than any update the unit takes, as a
// sanitizer build with its debug information is).
QByteArray builtProgram()
{
    const QString built = QStringLiteral(DDU_PROGRAM_DIR "/") + QLatin1String(edition::kProgramFile);
    if (QFileInfo(built).size() <= swupdate::programSizeLimit())
        return stick::readFile(built);
    return markedProgram(swupdate::thisRelease());
}

} // namespace

class UpdateSignTest : public QObject {
    Q_OBJECT

private slots:
    void signedProgramIsInstalledByTheUnit()
    {
        testsupport::RelocatedTree tree;
        const QString secret = tree.filePath("update.key");
        const QString pub = tree.filePath("update.pub");
        QCOMPARE(runTool({"--new-key", secret, pub}).exitCode, 0);
        QCOMPARE(QFileInfo(secret).size(), qint64(swupdate::kSecretKeyBytes));
        QCOMPARE(QFileInfo(secret).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(QFileInfo(pub).size(), qint64(swupdate::kPublicKeyBytes));
        // An existing key pair is never overwritten.
        const QByteArray secretBytes = stick::readFile(secret);
        QVERIFY(runTool({"--new-key", secret, pub}).exitCode != 0);
        QCOMPARE(stick::readFile(secret), secretBytes);

        // The program as built names its own release.
        const swupdate::Release own = swupdate::thisRelease();
        const QString program = tree.filePath("build/" + own.name);
        const QByteArray release = builtProgram();
        QVERIFY(!release.isEmpty());
        QVERIFY(stick::writeFile(program, release));
        QCOMPARE(runTool({"--sign", secret, program}).exitCode, 0);
        const QByteArray statementFile = stick::readFile(swupdate::signatureFileOf(program));
        swupdate::Statement statement;
        QCOMPARE(swupdate::readStatementFile(statementFile, stick::readFile(pub), &statement),
                 swupdate::StatementRead::Ok);
        QCOMPARE(statement.release.version, own.version);
        const ToolRun verified = runTool({"--verify", pub, program});
        QCOMPARE(verified.exitCode, 0);
        QCOMPARE(verified.output,
                 QStringLiteral("name %1\nedition %2\nversion %3\n").arg(own.name, own.edition, own.version).toLatin1());
        // Naming the same release again changes nothing.
        QCOMPARE(runTool({"--sign", secret, program, "--edition", own.edition, "--version", own.version}).exitCode, 0);
        QCOMPARE(stick::readFile(swupdate::signatureFileOf(program)), statementFile);

        // The unit with that public key installs the signed program.
        // A unit running the version before installs the signed program.
        QVERIFY(stick::prepare(own.name, "old program"));
        QVERIFY(stick::installKey(stick::readFile(pub)));
        QVERIFY(stick::putOnStick(own.name, release, statementFile));
        QCOMPARE(swupdate::update(previousRelease()), swupdate::Outcome::Updated);
        QCOMPARE(stick::readFile(swupdate::installedProgram(own.name)), release);

        // A program changed after signing no longer verifies.
        QVERIFY(stick::writeFile(program, release + "patched"));
        QCOMPARE(runTool({"--verify", pub, program}).exitCode, 1);
    }

    // A statement no unit would take, or one the tool cannot make, is not
    // written.
    void mistakenSigningWritesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("content");
        const QByteArray program = stick::program("release");
        const QStringList standard{"--name", "ZELK_DDU", "--edition", "STANDARD", "--version", "test1 0.30"};
        QTest::newRow("edition not of the name")
            << "ZELK_DDU" << QStringList{"--name", "ZELK_DDU", "--edition", "VQ", "--version", "0.30"} << program;
        QTest::newRow("name of no edition")
            << "ZELK" << QStringList{"--name", "ZELK", "--edition", "STANDARD", "--version", "0.30"} << program;
        QTest::newRow("file named otherwise") << "ZELK_DDU-0.30" << standard << program;
        QTest::newRow("version without numbers")
            << "ZELK_DDU" << QStringList{"--name", "ZELK_DDU", "--edition", "STANDARD", "--version", "test1"}
            << program;
        QTest::newRow("option missing") << "ZELK_DDU" << standard.mid(0, 4) << program;
        QTest::newRow("option twice")
            << "ZELK_DDU" << QStringList{"--name", "ZELK_DDU", "--name", "ZELK_DDU", "--version", "0.30"} << program;
        QTest::newRow("empty program") << "ZELK_DDU" << standard << QByteArray();
        const QByteArray marked = markedProgram({"ZELK_DDU", "STANDARD", "test1 0.30"});
        QTest::newRow("version not the program's own")
            << "ZELK_DDU" << QStringList{"--version", "test1 0.31"} << marked;
        QTest::newRow("edition not the program's own") << "ZELK_DDU" << QStringList{"--edition", "VQ"} << marked;
        QTest::newRow("no mark, nothing given") << "ZELK_DDU" << QStringList() << program;
        QTest::newRow("two different marks")
            << "ZELK_DDU" << QStringList() << marked + markedProgram({"ZELK_DDU", "STANDARD", "test1 0.31"});
    }
    void mistakenSigningWritesNothing()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, content);
        testsupport::RelocatedTree tree;
        const QString secret = tree.filePath("update.key");
        QCOMPARE(runTool({"--new-key", secret, tree.filePath("update.pub")}).exitCode, 0);
        const QString program = tree.filePath(file);
        QVERIFY(stick::writeFile(program, content));

        QVERIFY(runTool(QStringList{"--sign", secret, program} + options).exitCode != 0);
        QVERIFY(!QFileInfo::exists(swupdate::signatureFileOf(program)));
    }
};

QTEST_GUILESS_MAIN(UpdateSignTest)
#include "test_update_sign.moc"
