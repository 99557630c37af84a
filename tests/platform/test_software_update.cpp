// The software update on real files in a relocated tree: only a program of
// this edition, newer than the running one, for this machine and with a
// statement signed with the unit's key replaces the program, atomically and
// with a backup of the program that ran; every refusal leaves the program
// as it was; the stick is mounted read-only and always unmounted.

#include "platform/paths.h"
#include "platform/software_update.h"
#include "support/relocated_tree.h"
#include "support/update_stick.h"

#include <QFile>
#include <QtTest>

#include <elf.h>
#include <sys/stat.h>

using namespace platform;
using testsupport::RelocatedTree;
using testsupport::UpdateKeys;
namespace stick = testsupport::updatestick;
using Outcome = swupdate::Outcome;
using swupdate::Release;

namespace {

// The two program names of the editions; each updating case treats one as the edition being
// updated and expects the other's installed program and stick file to stay as they were.
const QString kStandard = QStringLiteral("ZELK_DDU");
const QString kVariant = QStringLiteral("ZELK_DDU_58VQ");
// Versions are compared past their text prefix: "0.28" counts as the running "test1 0.28"
// (EqualVersion), and "test1 0.9" is older than "test1 0.28" because 9 < 28, part by part, not as
// decimal fractions.
const Release kRunning{kStandard, QStringLiteral("STANDARD"), QStringLiteral("test1 0.28")};
const Release kNext{kStandard, QStringLiteral("STANDARD"), QStringLiteral("test1 0.30")};
const Release kVariantRunning{kVariant, QStringLiteral("VQ"), QStringLiteral("0.29")};
const Release kVariantNext{kVariant, QStringLiteral("VQ"), QStringLiteral("0.31")};
// kOldProgram stands installed before each update and kNewProgram is offered on the stick; the
// OtherMachine and OtherWordSize cases read ELF header bytes of kNewProgram, so stick::program's
// output carries such a header.
const QByteArray kOldProgram = stick::program("old program");
const QByteArray kNewProgram = stick::program("new program, release 2");

// The release is taken by value, so the shared constants are never changed; the copy differs from
// its source only in its version text.
Release withVersion(Release release, const QString &version)
{
    release.version = version;
    return release;
}

// Keeps the setuid, setgid and sticky bits as well (07777), so a stray special bit would fail a
// comparison with 0755; a failing stat gives -1, which no mode equals.
int modeOf(const QString &path)
{
    struct stat entry {};
    return ::stat(QFile::encodeName(path).constData(), &entry) == 0 ? int(entry.st_mode & 07777) : -1;
}

// The mount options come first, then device and mount point, both taken from the relocated paths
// of the tree in force when this is called.
QStringList mountArgs(const QString &options)
{
    return {QStringLiteral("-o"), options, pendriveDevice(), pendriveMount()};
}

// `program` with the header byte at `offset` replaced by `value`.
QByteArray patched(QByteArray program, int offset, char value)
{
    // The byte array is taken by value, so only the copy is patched; the offset must lie inside
    // the program's header bytes.
    program[offset] = value;
    return program;
}

// A program that carries the release mark of `release`, as a build does.
QByteArray markedProgram(const Release &release, const QByteArray &body)
{
    // Puts one line, the mark prefix then "name=… edition=… version=…" and a line feed, before the
    // body. For example, kNext gives the prefix followed by "name=ZELK_DDU edition=STANDARD
    // version=test1 0.30" and a line feed.
    return stick::program(QByteArray(swupdate::kReleaseMarkPrefix) + "name=" + release.name.toLatin1()
                          + " edition=" + release.edition.toLatin1() + " version=" + release.version.toLatin1()
                          + "\n" + body);
}

} // namespace

// How a stick or a unit is set up wrongly, for the refusal table.
enum class Fault {
    // Each fault is set up by the switch in refusedUpdateLeavesTheProgram, over a stick that
    // otherwise holds a newer program of this edition, validly signed.
    ForeignKeySignature,
    AlteredProgram,
    AlteredStatement,
    BareSignature,
    MissingSignature,
    NoKeyInstalled,
    DamagedKey,
    Folder,
    Symlink,
    Oversized,
    StagingBlocked,
    MountFails,
    OtherEditionOnly,
    OtherEditionRenamed,
    EditionNotOfTheName,
    OlderVersion,
    EqualVersion,
    EmptyFile,
    NotAProgram,
    OtherMachine,
    OtherWordSize,
    NoPendrive,
};
// Registered so that Fault, Outcome and Release can be QTest data columns and be fetched with
// QFETCH.
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Release)

class SoftwareUpdateTest : public QObject {
    Q_OBJECT

private slots:
    // Puts the size bound back to 0 after every case, so that a bound set by one case (Oversized,
    // the bound case) does not reach the next.
    void cleanup() { swupdate::setProgramSizeLimit(0); }

    // Both editions are updated in turn, each with the other's name as `other`.
    void signedProgramReplacesTheInstalledOne_data()
    {
        QTest::addColumn<Release>("running");
        QTest::addColumn<Release>("next");
        QTest::addColumn<QString>("other");
        QTest::newRow("standard edition") << kRunning << kNext << kVariant;
        QTest::newRow("variant edition") << kVariantRunning << kVariantNext << kStandard;
    }
    void signedProgramReplacesTheInstalledOne()
    {
        QFETCH(Release, running);
        QFETCH(Release, next);
        QFETCH(QString, other);
        const QString name = running.name;
        // The relocated tree gives a recording runner, so mount and umount are only recorded,
        // never run.
        RelocatedTree tree;
        const UpdateKeys keys = UpdateKeys::make();
        QVERIFY(stick::prepare(name, kOldProgram));
        QVERIFY(stick::writeFile(swupdate::installedProgram(other), "other edition, installed"));
        QVERIFY(stick::installKey(keys.publicKey));
        QVERIFY(stick::putOnStick(name, kNewProgram, keys.statement(next, kNewProgram)));
        const QByteArray otherProgram = stick::program("other edition, new");
        // The other edition's program is validly signed and newer still (9.9), yet it must be
        // neither installed nor allowed to touch this edition's files.
        QVERIFY(stick::putOnStick(other, otherProgram, keys.statement({other, "VQ", "9.9"}, otherProgram)));
        swupdate::startUp(name);

        QCOMPARE(swupdate::update(running), Outcome::Updated);

        QCOMPARE(stick::readFile(swupdate::installedProgram(name)), kNewProgram);
        QCOMPARE(modeOf(swupdate::installedProgram(name)), 0755);
        QCOMPARE(stick::readFile(swupdate::backupFile(name)), kOldProgram);
        QVERIFY(!QFileInfo::exists(swupdate::stagingFile(name)));
        QCOMPARE(stick::readFile(swupdate::installedProgram(other)), QByteArray("other edition, installed"));
        // The stick is mounted read-only, with no set-id, device or exec use, then unmounted, and
        // no other command is run.
        const QList<CommandRecord> expected{{QStringLiteral("mount"), mountArgs(QStringLiteral("ro,nosuid,nodev,noexec"))},
                                            {QStringLiteral("umount"), {pendriveMount()}}};
        QCOMPARE(tree.runner().records(), expected);
    }

    // The bound includes its own value: a limit equal to the program's size still updates, while
    // Oversized sets size − 1 and gets TooLarge.
    void programAtTheSizeBoundIsTaken()
    {
        RelocatedTree tree;
        const UpdateKeys keys = UpdateKeys::make();
        QVERIFY(stick::prepare(kStandard, kOldProgram));
        QVERIFY(stick::installKey(keys.publicKey));
        const QByteArray program = stick::program(QByteArray(1024, 'p'));
        QVERIFY(stick::putOnStick(kStandard, program, keys.statement(kNext, program)));
        swupdate::setProgramSizeLimit(program.size());
        QCOMPARE(swupdate::update(kRunning), Outcome::Updated);
        QCOMPARE(stick::readFile(swupdate::installedProgram(kStandard)), program);
    }

    // The backup always holds the program that ran before the last update:
    // a second update before a restart, of the same or of another file,
    // does not push it out; after a restart the program that then ran is
    // the one kept.
    void backupKeepsTheProgramThatRan()
    {
        RelocatedTree tree;
        const UpdateKeys keys = UpdateKeys::make();
        const QString installed = swupdate::installedProgram(kStandard);
        const QString backup = swupdate::backupFile(kStandard);
        QVERIFY(stick::prepare(kStandard, kOldProgram));
        // The backup starts with other content, so the checks below show that the update writes
        // over it.
        QVERIFY(stick::writeFile(backup, "the release before"));
        QVERIFY(stick::installKey(keys.publicKey));
        swupdate::startUp(kStandard);

        QVERIFY(stick::putOnStick(kStandard, kNewProgram, keys.statement(kNext, kNewProgram)));
        QCOMPARE(swupdate::update(kRunning), Outcome::Updated);
        QCOMPARE(stick::readFile(backup), kOldProgram);

        // The same stick again: nothing changes.
        QCOMPARE(swupdate::update(kRunning), Outcome::AlreadyInstalled);
        // Neither the installed program nor the backup is touched when the stick offers the
        // release already installed.
        QCOMPARE(stick::readFile(installed), kNewProgram);
        QCOMPARE(stick::readFile(backup), kOldProgram);

        // Another release before a restart replaces the one that never ran.
        const QByteArray third = stick::program("release 3");
        // 0.31 is newer than the installed 0.30, so it is taken even though 0.28 is still the one
        // running; the backup keeps the 0.28 program.
        QVERIFY(stick::putOnStick(kStandard, third, keys.statement(withVersion(kNext, "test1 0.31"), third)));
        QCOMPARE(swupdate::update(kRunning), Outcome::Updated);
        QCOMPARE(stick::readFile(installed), third);
        QCOMPARE(stick::readFile(backup), kOldProgram);

        // After a restart the program that runs then becomes the backup.
        swupdate::startUp(kStandard);
        // After the restart, 0.31 runs, and the offered "test1 1.0" is newer than it (1 > 0 in the
        // first part).
        const Release thirdRunning = withVersion(kNext, "test1 0.31");
        const QByteArray fourth = stick::program("release 4");
        QVERIFY(stick::putOnStick(kStandard, fourth, keys.statement(withVersion(kNext, "test1 1.0"), fourth)));
        QCOMPARE(swupdate::update(thirdRunning), Outcome::Updated);
        QCOMPARE(stick::readFile(installed), fourth);
        QCOMPARE(stick::readFile(backup), third);
    }

    // An update installed but not yet run counts as well as the running
    // release: a signed release older than it is refused (no roll-back
    // before the restart), the same release again changes nothing, a newer
    // one replaces it. The backup keeps the program that ran throughout.
    void pendingUpdateIsNotRolledBack_data()
    {
        // Running is 0.28 and pending is 0.30: 0.29 is newer than the running release but older
        // than the pending one, so it is refused.
        QTest::addColumn<QString>("offered");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("between running and pending") << "test1 0.29" << Outcome::OlderVersion;
        QTest::newRow("the pending release rebuilt") << "test1 0.30" << Outcome::AlreadyInstalled;
        QTest::newRow("newer than the pending one") << "test1 0.31" << Outcome::Updated;
    }
    void pendingUpdateIsNotRolledBack()
    {
        QFETCH(QString, offered);
        QFETCH(Outcome, outcome);
        RelocatedTree tree;
        const UpdateKeys keys = UpdateKeys::make();
        // Both programs carry the release mark, as every program a build makes does.
        const QByteArray running = markedProgram(kRunning, "running");
        const QByteArray pending = markedProgram(kNext, "pending");
        QVERIFY(stick::prepare(kStandard, running));
        QVERIFY(stick::installKey(keys.publicKey));
        swupdate::startUp(kStandard);
        QVERIFY(stick::putOnStick(kStandard, pending, keys.statement(kNext, pending)));
        QCOMPARE(swupdate::update(kRunning), Outcome::Updated);

        const Release offeredRelease = withVersion(kNext, offered);
        const QByteArray program = markedProgram(offeredRelease, "offered");
        QVERIFY(stick::putOnStick(kStandard, program, keys.statement(offeredRelease, program)));
        QCOMPARE(swupdate::update(kRunning), outcome);

        const QByteArray installed = stick::readFile(swupdate::installedProgram(kStandard));
        // The installed program changes only when the outcome is Updated; otherwise the pending
        // program stays.
        QCOMPARE(installed, outcome == Outcome::Updated ? program : pending);
        QCOMPARE(stick::readFile(swupdate::backupFile(kStandard)), running);
    }

    // A staging file left by a power cut goes at the start, with a log line;
    // one that is a link goes without its target being touched.
    void startUpRemovesAnUnfinishedUpdate_data()
    {
        // The leftover staging entry is either a truncated copy of the program or a link to
        // another unit file.
        QTest::addColumn<bool>("link");
        QTest::newRow("partly written file") << false;
        QTest::newRow("link to a unit file") << true;
    }
    void startUpRemovesAnUnfinishedUpdate()
    {
        QFETCH(bool, link);
        RelocatedTree tree;
        QVERIFY(stick::prepare(kStandard, kOldProgram));
        const QString staging = swupdate::stagingFile(kStandard);
        // The file the link leads to must keep its content, showing that removal deletes the link
        // itself and never follows it.
        const QString target = tree.filePath("unit_file");
        QVERIFY(stick::writeFile(target, "unit file"));
        if (link)
            QVERIFY(QFile::link(target, staging));
        else
            QVERIFY(stick::writeFile(staging, kNewProgram.left(20)));

        // QTest fails the case if this warning is not emitted, so the removal is required to log
        // it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Removed .*ZELK_DDU\\.new left by a software update")));
        swupdate::startUp(kStandard);

        // exists() follows links, so isSymLink is also checked to catch a link left in place.
        QVERIFY(!QFileInfo(staging).exists() && !QFileInfo(staging).isSymLink());
        QCOMPARE(stick::readFile(target), QByteArray("unit file"));
        QCOMPARE(stick::readFile(swupdate::installedProgram(kStandard)), kOldProgram);
        // startUp mounts nothing: the runner records no command.
        QVERIFY(tree.runner().records().isEmpty());
    }

    // The commands column lists what the runner must record. Key faults are refused before any
    // mount, a failed mount gets no umount, and every other refusal still unmounts.
    void refusedUpdateLeavesTheProgram_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QStringList>("commands");
        const QStringList mounted{QStringLiteral("mount"), QStringLiteral("umount")};
        QTest::newRow("signed with another key") << Fault::ForeignKeySignature << Outcome::BadSignature << mounted;
        QTest::newRow("program altered after signing") << Fault::AlteredProgram << Outcome::BadSignature << mounted;
        QTest::newRow("statement altered after signing")
            << Fault::AlteredStatement << Outcome::BadSignature << mounted;
        QTest::newRow("bare signature of the bytes") << Fault::BareSignature << Outcome::BadSignature << mounted;
        QTest::newRow("no signature") << Fault::MissingSignature << Outcome::NoSignature << mounted;
        QTest::newRow("no key installed") << Fault::NoKeyInstalled << Outcome::NoKey << QStringList();
        QTest::newRow("damaged key") << Fault::DamagedKey << Outcome::NoKey << QStringList();
        QTest::newRow("folder of the name") << Fault::Folder << Outcome::NotPlainFile << mounted;
        QTest::newRow("link to a signed file") << Fault::Symlink << Outcome::NotPlainFile << mounted;
        QTest::newRow("larger than the bound") << Fault::Oversized << Outcome::TooLarge << mounted;
        QTest::newRow("staging place blocked") << Fault::StagingBlocked << Outcome::InstallFailed << mounted;
        QTest::newRow("mount fails") << Fault::MountFails << Outcome::MountFailed << QStringList{QStringLiteral("mount")};
        QTest::newRow("other edition's file only") << Fault::OtherEditionOnly << Outcome::NotPresent << mounted;
        QTest::newRow("other edition's program renamed")
            << Fault::OtherEditionRenamed << Outcome::WrongEdition << mounted;
        QTest::newRow("statement of the other edition")
            << Fault::EditionNotOfTheName << Outcome::WrongEdition << mounted;
        QTest::newRow("older version") << Fault::OlderVersion << Outcome::OlderVersion << mounted;
        QTest::newRow("running version") << Fault::EqualVersion << Outcome::AlreadyInstalled << mounted;
        QTest::newRow("empty file, validly signed") << Fault::EmptyFile << Outcome::Empty << mounted;
        QTest::newRow("not a program") << Fault::NotAProgram << Outcome::NotForThisMachine << mounted;
        QTest::newRow("program of another machine") << Fault::OtherMachine << Outcome::NotForThisMachine << mounted;
        QTest::newRow("program of another word size")
            << Fault::OtherWordSize << Outcome::NotForThisMachine << mounted;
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
        QVERIFY(stick::putOnStick(kStandard, kNewProgram, keys.statement(kNext, kNewProgram)));
        const QString onStick = pendriveDir() + kStandard;
        // A signed program of this edition put in place of the one above.
        const auto replaceWith = [&](const Release &release, const QByteArray &program) {
            return stick::putOnStick(kStandard, program, keys.statement(release, program));
        };

        switch (fault) {
        case Fault::ForeignKeySignature:
            // A fresh key pair, not the installed one, signs the statement.
            QVERIFY(stick::putOnStick(kStandard, kNewProgram, UpdateKeys::make().statement(kNext, kNewProgram)));
            break;
        case Fault::AlteredProgram:
            // The old signature stays while the program gains one byte.
            QVERIFY(stick::writeFile(onStick, kNewProgram + "!"));
            break;
        case Fault::AlteredStatement: {
            // The statement is signed for 0.27 and then edited to 0.99, so raising the version
            // breaks the signature: the outcome is BadSignature, not OlderVersion.
            const QByteArray signedText = keys.statement(withVersion(kNext, "test1 0.27"), kNewProgram);
            QVERIFY(stick::putOnStick(kStandard, kNewProgram, QByteArray(signedText).replace("0.27", "0.99")));
            break;
        }
        case Fault::BareSignature: {
            // A libsodium detached signature over the program bytes alone, made with the unit's
            // own secret key. It is still refused, as the signature must cover a statement.
            QByteArray signature(crypto_sign_BYTES, '\0');
            crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                                 reinterpret_cast<const unsigned char *>(kNewProgram.constData()),
                                 static_cast<unsigned long long>(kNewProgram.size()),
                                 reinterpret_cast<const unsigned char *>(keys.secretKey.constData()));
            QVERIFY(stick::putOnStick(kStandard, kNewProgram, signature));
            break;
        }
        case Fault::MissingSignature:
            QVERIFY(QFile::remove(swupdate::signatureFileOf(onStick)));
            break;
        case Fault::NoKeyInstalled:
            QVERIFY(QFile::remove(swupdate::updateKeyFile()));
            break;
        case Fault::DamagedKey:
            // The installed key is one byte short of the 32 bytes of a libsodium signing public
            // key.
            QVERIFY(stick::installKey(keys.publicKey.left(31)));
            break;
        case Fault::Folder:
            QVERIFY(QFile::remove(onStick));
            QVERIFY(QDir().mkpath(onStick));
            break;
        case Fault::Symlink:
            QVERIFY(stick::writeFile(tree.filePath("elsewhere"), kNewProgram));
            QVERIFY(QFile::remove(onStick));
            // The stick's name is a link to a correctly signed copy; the link alone is enough to
            // refuse it.
            QVERIFY(QFile::link(tree.filePath("elsewhere"), onStick));
            break;
        case Fault::Oversized:
            // One byte under the new program's size.
            swupdate::setProgramSizeLimit(kNewProgram.size() - 1);
            break;
        case Fault::StagingBlocked:
            // A folder stands at the staging name; the check below uses isFile because that folder
            // is still there afterwards.
            QVERIFY(QDir().mkpath(swupdate::stagingFile(kStandard)));
            break;
        case Fault::MountFails:
            tree.runner().scriptFailure(QStringLiteral("mount"));
            break;
        case Fault::OtherEditionOnly:
            QVERIFY(QFile::remove(onStick));
            QVERIFY(QFile::remove(swupdate::signatureFileOf(onStick)));
            // Only the variant's program is on the stick; a newer, signed program under the other
            // name is not offered to this edition.
            QVERIFY(stick::putOnStick(kVariant, kNewProgram, keys.statement(kVariantNext, kNewProgram)));
            break;
        case Fault::OtherEditionRenamed:
            // The variant's program and its statement, put under this edition's name.
            QVERIFY(replaceWith(kVariantNext, kNewProgram));
            break;
        case Fault::EditionNotOfTheName:
            // The statement names this program but claims the variant's edition.
            QVERIFY(replaceWith({kStandard, QStringLiteral("VQ"), QStringLiteral("0.31")}, kNewProgram));
            break;
        case Fault::OlderVersion:
            QVERIFY(replaceWith(withVersion(kNext, "test1 0.9"), kNewProgram));
            break;
        case Fault::EqualVersion:
            // Without the "test1 " prefix the release still counts as the running 0.28.
            QVERIFY(replaceWith(withVersion(kNext, "0.28"), kNewProgram));
            break;
        case Fault::EmptyFile:
            QVERIFY(replaceWith(kNext, QByteArray()));
            break;
        case Fault::NotAProgram:
            // A shell script is not an ELF program, so it is refused; the runner only records
            // commands, so the script's text is never run.
            QVERIFY(replaceWith(kNext, "#!/bin/sh\nrm -rf /home/qen\n"));
            break;
        case Fault::OtherMachine: {
            // EI_NIDENT + 2 is the first byte of the ELF machine field, after the 16 identity
            // bytes and the 2-byte type. The other of ARM and x86-64 is chosen, so the byte always
            // changes.
            const char otherMachine = kNewProgram[EI_NIDENT + 2] == char(EM_ARM) ? char(EM_X86_64) : char(EM_ARM);
            QVERIFY(replaceWith(kNext, patched(kNewProgram, EI_NIDENT + 2, otherMachine)));
            break;
        }
        case Fault::OtherWordSize: {
            // Flips the ELF class byte between 32-bit and 64-bit.
            const char otherClass = kNewProgram[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64;
            QVERIFY(replaceWith(kNext, patched(kNewProgram, EI_CLASS, otherClass)));
            break;
        }
        case Fault::NoPendrive:
            // With the pendrive device gone, nothing is mounted: no command is recorded.
            QVERIFY(QFile::remove(pendriveDevice()));
            break;
        }
        swupdate::startUp(kStandard);

        QCOMPARE(swupdate::update(kRunning), outcome);

        // Whatever the refusal: the old program stays, no backup is made, no staged file remains,
        // and nothing appears under the other edition's name.
        QCOMPARE(stick::readFile(swupdate::installedProgram(kStandard)), kOldProgram);
        QVERIFY(!QFileInfo::exists(swupdate::backupFile(kStandard)));
        QVERIFY(!QFileInfo(swupdate::stagingFile(kStandard)).isFile());
        QVERIFY(!QFileInfo::exists(swupdate::installedProgram(kVariant)));
        QCOMPARE(tree.runner().programs(), commands);
    }
};

QTEST_GUILESS_MAIN(SoftwareUpdateTest)
#include "test_software_update.moc"
