// The software update on real files in a relocated tree: only a signed
// plain file of the edition's name within the size bound replaces the
// program, atomically and with a backup; every refusal leaves the program
// as it was; the stick is mounted read-only and always unmounted.

#include "platform/paths.h"
#include "platform/software_update.h"
#include "support/relocated_tree.h"
#include "support/update_stick.h"

#include <QFile>
#include <QtTest>

#include <sys/stat.h>

using namespace platform;
using testsupport::RelocatedTree;
using testsupport::UpdateKeys;
namespace stick = testsupport::updatestick;
using Outcome = swupdate::Outcome;

namespace {

const QString kStandard = QStringLiteral("ZELK_DDU");
const QString kVariant = QStringLiteral("ZELK_DDU_58VQ");
const QByteArray kOldProgram = "\x7f" "ELF old program";
const QByteArray kNewProgram = "\x7f" "ELF new program, release 2";

int modeOf(const QString &path)
{
    struct stat entry {};
    return ::stat(QFile::encodeName(path).constData(), &entry) == 0 ? int(entry.st_mode & 07777) : -1;
}

QStringList mountArgs(const QString &options)
{
    return {QStringLiteral("-o"), options, pendriveDevice(), pendriveMount()};
}

} // namespace

// How a stick or a unit is set up wrongly, for the refusal table.
enum class Fault {
    ForeignKeySignature,
    AlteredProgram,
    MissingSignature,
    NoKeyInstalled,
    DamagedKey,
    Folder,
    Symlink,
    Oversized,
    StagingBlocked,
    MountFails,
    OtherEditionOnly,
    NoPendrive,
};
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Outcome)

class SoftwareUpdateTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { swupdate::setProgramSizeLimit(0); }

    void signedProgramReplacesTheInstalledOne_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("other");
        QTest::newRow("standard edition") << kStandard << kVariant;
        QTest::newRow("variant edition") << kVariant << kStandard;
    }
    void signedProgramReplacesTheInstalledOne()
    {
        QFETCH(QString, name);
        QFETCH(QString, other);
        RelocatedTree tree;
        const UpdateKeys keys = UpdateKeys::make();
        QVERIFY(stick::prepare(name, kOldProgram));
        QVERIFY(stick::writeFile(swupdate::installedProgram(other), "other edition, installed"));
        QVERIFY(stick::installKey(keys.publicKey));
        QVERIFY(stick::putOnStick(name, kNewProgram, keys.sign(kNewProgram)));
        QVERIFY(stick::putOnStick(other, "other edition, new", keys.sign("other edition, new")));

        QCOMPARE(swupdate::update(name), Outcome::Updated);

        QCOMPARE(stick::readFile(swupdate::installedProgram(name)), kNewProgram);
        QCOMPARE(modeOf(swupdate::installedProgram(name)), 0755);
        QCOMPARE(stick::readFile(swupdate::backupFile(name)), kOldProgram);
        QVERIFY(!QFileInfo::exists(swupdate::stagingFile(name)));
        QCOMPARE(stick::readFile(swupdate::installedProgram(other)), QByteArray("other edition, installed"));
        const QList<CommandRecord> expected{{QStringLiteral("mount"), mountArgs(QStringLiteral("ro,nosuid,nodev,noexec"))},
                                            {QStringLiteral("umount"), {pendriveMount()}}};
        QCOMPARE(tree.runner().records(), expected);

        // A second update keeps the program it replaces as the backup.
        const QByteArray third = "\x7f" "ELF release 3";
        QVERIFY(stick::putOnStick(name, third, keys.sign(third)));
        QCOMPARE(swupdate::update(name), Outcome::Updated);
        QCOMPARE(stick::readFile(swupdate::installedProgram(name)), third);
        QCOMPARE(stick::readFile(swupdate::backupFile(name)), kNewProgram);
    }

    void programAtTheSizeBoundIsTaken()
    {
        RelocatedTree tree;
        const UpdateKeys keys = UpdateKeys::make();
        QVERIFY(stick::prepare(kStandard, kOldProgram));
        QVERIFY(stick::installKey(keys.publicKey));
        const QByteArray program(1024, 'p');
        QVERIFY(stick::putOnStick(kStandard, program, keys.sign(program)));
        swupdate::setProgramSizeLimit(program.size());
        QCOMPARE(swupdate::update(kStandard), Outcome::Updated);
        QCOMPARE(stick::readFile(swupdate::installedProgram(kStandard)), program);
    }

    void refusedUpdateLeavesTheProgram_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QStringList>("commands");
        const QStringList mounted{QStringLiteral("mount"), QStringLiteral("umount")};
        QTest::newRow("signed with another key") << Fault::ForeignKeySignature << Outcome::BadSignature << mounted;
        QTest::newRow("program altered after signing") << Fault::AlteredProgram << Outcome::BadSignature << mounted;
        QTest::newRow("no signature") << Fault::MissingSignature << Outcome::NoSignature << mounted;
        QTest::newRow("no key installed") << Fault::NoKeyInstalled << Outcome::NoKey << QStringList();
        QTest::newRow("damaged key") << Fault::DamagedKey << Outcome::NoKey << QStringList();
        QTest::newRow("folder of the name") << Fault::Folder << Outcome::NotPlainFile << mounted;
        QTest::newRow("link to a signed file") << Fault::Symlink << Outcome::NotPlainFile << mounted;
        QTest::newRow("larger than the bound") << Fault::Oversized << Outcome::TooLarge << mounted;
        QTest::newRow("staging place blocked") << Fault::StagingBlocked << Outcome::InstallFailed << mounted;
        QTest::newRow("mount fails") << Fault::MountFails << Outcome::MountFailed << QStringList{QStringLiteral("mount")};
        QTest::newRow("other edition's file only") << Fault::OtherEditionOnly << Outcome::NotPresent << mounted;
        QTest::newRow("no pendrive") << Fault::NoPendrive << Outcome::NoPendrive << QStringList();
    }
    void refusedUpdateLeavesTheProgram()
    {
        QFETCH(Fault, fault);
        QFETCH(Outcome, outcome);
        QFETCH(QStringList, commands);
        RelocatedTree tree;
        const UpdateKeys keys = UpdateKeys::make();
        QVERIFY(stick::prepare(kStandard, kOldProgram));
        QVERIFY(stick::installKey(keys.publicKey));
        QVERIFY(stick::putOnStick(kStandard, kNewProgram, keys.sign(kNewProgram)));
        const QString onStick = pendriveDir() + kStandard;

        switch (fault) {
        case Fault::ForeignKeySignature:
            QVERIFY(stick::putOnStick(kStandard, kNewProgram, UpdateKeys::make().sign(kNewProgram)));
            break;
        case Fault::AlteredProgram:
            QVERIFY(stick::writeFile(onStick, kNewProgram + "!"));
            break;
        case Fault::MissingSignature:
            QVERIFY(QFile::remove(swupdate::signatureFileOf(onStick)));
            break;
        case Fault::NoKeyInstalled:
            QVERIFY(QFile::remove(swupdate::updateKeyFile()));
            break;
        case Fault::DamagedKey:
            QVERIFY(stick::installKey(keys.publicKey.left(31)));
            break;
        case Fault::Folder:
            QVERIFY(QFile::remove(onStick));
            QVERIFY(QDir().mkpath(onStick));
            break;
        case Fault::Symlink:
            QVERIFY(stick::writeFile(tree.filePath("elsewhere"), kNewProgram));
            QVERIFY(QFile::remove(onStick));
            QVERIFY(QFile::link(tree.filePath("elsewhere"), onStick));
            break;
        case Fault::Oversized:
            swupdate::setProgramSizeLimit(kNewProgram.size() - 1);
            break;
        case Fault::StagingBlocked:
            QVERIFY(QDir().mkpath(swupdate::stagingFile(kStandard)));
            break;
        case Fault::MountFails:
            tree.runner().scriptFailure(QStringLiteral("mount"));
            break;
        case Fault::OtherEditionOnly:
            QVERIFY(QFile::remove(onStick));
            QVERIFY(QFile::remove(swupdate::signatureFileOf(onStick)));
            QVERIFY(stick::putOnStick(kVariant, kNewProgram, keys.sign(kNewProgram)));
            break;
        case Fault::NoPendrive:
            QVERIFY(QFile::remove(pendriveDevice()));
            break;
        }

        QCOMPARE(swupdate::update(kStandard), outcome);

        QCOMPARE(stick::readFile(swupdate::installedProgram(kStandard)), kOldProgram);
        QVERIFY(!QFileInfo::exists(swupdate::backupFile(kStandard)));
        QVERIFY(!QFileInfo(swupdate::stagingFile(kStandard)).isFile());
        QVERIFY(!QFileInfo::exists(swupdate::installedProgram(kVariant)));
        QCOMPARE(tree.runner().programs(), commands);
    }
};

QTEST_GUILESS_MAIN(SoftwareUpdateTest)
#include "test_software_update.moc"
