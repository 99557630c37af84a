// The maintainer's signing tool: its key pair and signatures are what the
// unit's software update accepts.

#include "platform/software_update.h"
#include "support/relocated_tree.h"
#include "support/update_stick.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform;
namespace stick = testsupport::updatestick;

namespace {

int runTool(const QStringList &args)
{
    QProcess tool;
    tool.start(QStringLiteral(DDU_UPDATE_SIGN_TOOL), args);
    if (!tool.waitForFinished(30000))
        return -1;
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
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
        QCOMPARE(runTool({"--new-key", secret, pub}), 0);
        QCOMPARE(QFileInfo(secret).size(), qint64(swupdate::kSecretKeyBytes));
        QCOMPARE(QFileInfo(secret).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(QFileInfo(pub).size(), qint64(swupdate::kPublicKeyBytes));
        // An existing key pair is never overwritten.
        const QByteArray secretBytes = stick::readFile(secret);
        QVERIFY(runTool({"--new-key", secret, pub}) != 0);
        QCOMPARE(stick::readFile(secret), secretBytes);

        const QString program = tree.filePath("build/ZELK_DDU");
        const QByteArray release = "\x7f" "ELF signed release";
        QVERIFY(stick::writeFile(program, release));
        QCOMPARE(runTool({"--sign", secret, program}), 0);
        const QByteArray signature = stick::readFile(swupdate::signatureFileOf(program));
        QVERIFY(swupdate::verifySignature(release, signature, stick::readFile(pub)));
        QCOMPARE(runTool({"--verify", pub, program}), 0);

        // The unit with that public key installs the signed program.
        QVERIFY(stick::prepare(QStringLiteral("ZELK_DDU"), "old program"));
        QVERIFY(stick::installKey(stick::readFile(pub)));
        QVERIFY(stick::putOnStick(QStringLiteral("ZELK_DDU"), release, signature));
        QCOMPARE(swupdate::update(QStringLiteral("ZELK_DDU")), swupdate::Outcome::Updated);
        QCOMPARE(stick::readFile(swupdate::installedProgram(QStringLiteral("ZELK_DDU"))), release);

        // A program changed after signing no longer verifies.
        QVERIFY(stick::writeFile(program, release + "patched"));
        QCOMPARE(runTool({"--verify", pub, program}), 1);
    }
};

QTEST_GUILESS_MAIN(UpdateSignTest)
#include "test_update_sign.moc"
