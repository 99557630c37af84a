// The pendrive transfers: for each, a stick tree and a unit tree in a
// relocated tree (the stick a folder, its device node a plain file, mount
// and unmount recorded by the runner), then the unit and stick trees
// afterwards, the text shown and the commands run. Links and pipes on the
// stick are never carried; failed steps are reported as failures. Then the
// six buttons of a started window, each landing its text where its page
// shows it.

#include "shell/shell_fixture.h"

#include "screens/maintenance/ddu_service_pages.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/maintenance/pendrive_transfers.h"
#include "screens/screen_list.h"
#include "bus/locodata_update_thread.h"
#include "bus/port_list.h"
#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "bus/wheel_dia_file.h"
#include "platform/bounded_log.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/free_space.h"
#include "platform/picture_file.h"
#include "platform/png_check.h"
#include "platform/staged_import.h"
#include "platform/tree_copy.h"
#include "platform/stop_signals.h"
#include "platform/unit_files.h"
#include "recorder/recorder_state.h"
#include "screens/diagnosis/diagnosis_database_page.h"
#include "screens/diagnosis/diagnosis_db_export.h"
#include "screens/maintenance/event_record_page.h"
#include "platform/stop_request.h"
#include "screens/diagnosis/vcu_message_catalogue.h"
#include "screens/maintenance/mvb_variable_set_file.h"
#include "shell/access_codes.h"
#include "shell/maintenance_commands.h"
#include "support/file_tree.h"
#include "support/held_runner.h"
#include "support/hostile_pictures.h"
#include "support/limited_log.h"
#include "support/log_capture.h"
#include "support/picture_bytes.h"
#include "support/planted_files.h"
#include "support/state_resets.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>

#include <csignal>
#include <mutex>
#include <sched.h>
#include <sys/mount.h>

namespace {

using pendrivetransfer::Report;
namespace filetree = testsupport::filetree;

enum class Transfer { Dds, Wheel, SettingsImport, SettingsBackup, PopupBackup, PopupImport };

// The pictures a stick brings are real ones, as the imports read them: a
// one-pixel PNG ("@png", filetree::onePixelPng()).

// What the unit holds before every case (relative to /home/qen).
const QStringList kUnit{
    "file/fault/Wheel_Dia=old",   "file/fault/DDS_fault1=AAAA", "file/fault/DDS_fault2=BB",
    "file/master/port.xml=ports", "file/micview/1.xml=set1",    "img/",
};

struct Case {
    const char *name;
    Transfer transfer;
    bool stick;                 // device node present
    const char *failing;        // a command scripted to fail, or ""
    QStringList onStick;        // the stick before (relative to its root)
    QStringList unitAfter;      // the unit afterwards (relative to /home/qen)
    QStringList stickAfter;     // the stick afterwards; empty: as before
    const char *text;
    bool ok;
    const char *mountOptions;   // "" when nothing may be mounted
};


// `unit` with `changes` applied: "path=..." replaces or adds.
QStringList unitWith(const QStringList &changes, const QStringList &unit = kUnit)
{
    QStringList out = unit;
    for (const QString &change : changes) {
        const QString name = change.section(QLatin1Char('='), 0, 0);
        for (int i = out.size() - 1; i >= 0; --i)
            if (out[i].section(QLatin1Char('='), 0, 0) == name)
                out.removeAt(i);
        out << change;
    }
    return out;
}

const QString kReadOnly = QStringLiteral("ro,nosuid,nodev,noexec");
const QString kReadWrite = QStringLiteral("nosuid,nodev,noexec");

const Case kCases[] = {
    // ---- the settings page's import ----
    {"settings import: every folder, links and a pipe left out", Transfer::SettingsImport, true, "",
     {"qen_new/zelk_new/fault/Wheel_Dia=7", "qen_new/zelk_new/fault/loop->/etc/passwd",
      "qen_new/zelk_new/fault/pipe|", "qen_new/zelk_new/master/port.xml=new ports",
      "qen_new/zelk_new/master/sub/deep.txt=deep", "qen_new/zelk_new/micview/2.xml=set2",
      "qen_new/zelk_new/img/a.png=@png", "qen_new/zelk_new/img/outside->../../..", "qen_new/zelk_new/note.txt=n"},
     unitWith({"file/fault/Wheel_Dia=7", "file/master/port.xml=new ports", "file/master/sub/",
               "file/master/sub/deep.txt=deep", "file/micview/2.xml=set2", "img/a.png=@png"}),
     {}, "TRANSFER COMPLETED, 3 ENTRIES LEFT OUT!", true, "ro"},
    // The access codes that an older program kept in the fault folder are
    // never taken from a stick: a unit still on the defaults would take
    // such a file for its codes at the next start.
    {"settings import: old access codes left out", Transfer::SettingsImport, true, "",
     {"qen_new/zelk_new/fault/access_codes=1^0000^@", "qen_new/zelk_new/fault/Wheel_Dia=7"},
     unitWith({"file/fault/Wheel_Dia=7"}), {}, "TRANSFER COMPLETED, 1 ENTRY LEFT OUT!", true, "ro"},
    {"settings import: only master", Transfer::SettingsImport, true, "",
     {"qen_new/zelk_new/master/port.xml=new ports"}, unitWith({"file/master/port.xml=new ports"}), {},
     "FILE TRANSFER COMPLETED SUCCESSFULLY!", true, "ro"},
    {"settings import: no installation folder", Transfer::SettingsImport, true, "", {"zelk_new/master/x=1"},
     kUnit, {}, "UPDATES FILE NOT PRESENT IN THE PENDRIVE!", false, "ro"},
    {"settings import: none of the four folders", Transfer::SettingsImport, true, "",
     {"qen_new/zelk_new/other/x=1", "qen_new/zelk_new/fault=a file, not a folder"}, kUnit, {},
     "UPDATES FILE NOT PRESENT IN THE PENDRIVE!", false, "ro"},
    {"settings import: installation folder is a link", Transfer::SettingsImport, true, "",
     {"elsewhere/master/port.xml=x", "qen_new/", "qen_new/zelk_new->../elsewhere"}, kUnit, {},
     "UPDATES FILE NOT PRESENT IN THE PENDRIVE!", false, "ro"},
    {"settings import: no stick", Transfer::SettingsImport, false, "", {"qen_new/zelk_new/master/port.xml=x"},
     kUnit, {}, "PENDRIVE NOT DETECTED!", false, ""},
    {"settings import: mount fails", Transfer::SettingsImport, true, "mount",
     {"qen_new/zelk_new/master/port.xml=x"}, kUnit, {}, "TRANSFER FAILED: PENDRIVE NOT MOUNTED!", false,
     "ro"},

    // ---- the wheel diameter import ----
    {"wheel import", Transfer::Wheel, true, "", {"qen_new/zelk_new/Wheel_Dia=1100,1090"},
     unitWith({"file/fault/Wheel_Dia=1100,1090"}), {}, "TRANSFER COMPLETED SUCCESSFULLY!", true, "ro"},
    {"wheel import: no Wheel_Dia", Transfer::Wheel, true, "", {"qen_new/zelk_new/master/x=1"}, kUnit,
     {}, "WHEEL DIA FILE NOT PRESENT IN THE PENDRIVE!", false, "ro"},
    {"wheel import: Wheel_Dia a link", Transfer::Wheel, true, "", {"qen_new/zelk_new/Wheel_Dia->/etc/passwd"},
     kUnit, {}, "WHEEL DIA FILE NOT PRESENT IN THE PENDRIVE!", false, "ro"},
    {"wheel import: Wheel_Dia a pipe", Transfer::Wheel, true, "", {"qen_new/zelk_new/Wheel_Dia|"},
     kUnit, {}, "WHEEL DIA FILE NOT PRESENT IN THE PENDRIVE!", false, "ro"},
    {"wheel import: no stick", Transfer::Wheel, false, "", {"qen_new/zelk_new/Wheel_Dia=1"}, kUnit, {},
     "PENDRIVE NOT DETECTED!", false, ""},
    {"wheel import: unmount fails", Transfer::Wheel, true, "umount", {"qen_new/zelk_new/Wheel_Dia=9"},
     unitWith({"file/fault/Wheel_Dia=9"}), {}, "TRANSFER FAILED: PENDRIVE NOT UNMOUNTED!", false, "ro"},

    // ---- the settings page's backup ----
    {"settings backup", Transfer::SettingsBackup, true, "", {"zelk_old/older=1"}, kUnit,
     {"zelk_old/", "zelk_old/older=1", "zelk_old/fault/", "zelk_old/fault/Wheel_Dia=old",
      "zelk_old/fault/DDS_fault1=AAAA", "zelk_old/fault/DDS_fault2=BB", "zelk_old/master/",
      "zelk_old/master/port.xml=ports", "zelk_old/micview/", "zelk_old/micview/1.xml=set1"},
     "FILE TRANSFER COMPLETED SUCCESSFULLY!", true, "rw"},
    {"settings backup: no zelk_old", Transfer::SettingsBackup, true, "", {"other/"}, kUnit, {},
     "FILE NOT PRESENT IN THE PENDRIVE!", false, "rw"},
    {"settings backup: a file blocks a folder", Transfer::SettingsBackup, true, "",
     {"zelk_old/master=a file"}, kUnit,
     {"zelk_old/", "zelk_old/master=a file", "zelk_old/fault/", "zelk_old/fault/Wheel_Dia=old",
      "zelk_old/fault/DDS_fault1=AAAA", "zelk_old/fault/DDS_fault2=BB", "zelk_old/micview/",
      "zelk_old/micview/1.xml=set1"},
     "TRANSFER FAILED: COPY NOT COMPLETE!", false, "rw"},

    // ---- the pop-up's backup and import ----
    {"pop-up backup makes zelk_old first", Transfer::PopupBackup, true, "", {}, kUnit,
     {"zelk_old/", "zelk_old/fault/", "zelk_old/fault/Wheel_Dia=old", "zelk_old/fault/DDS_fault1=AAAA",
      "zelk_old/fault/DDS_fault2=BB", "zelk_old/master/", "zelk_old/master/port.xml=ports", "zelk_old/micview/",
      "zelk_old/micview/1.xml=set1"},
     "File Trasnfered to Pendrive", true, "rw"},
    {"pop-up backup: no stick", Transfer::PopupBackup, false, "", {}, kUnit, {}, "Pendrive Not Fund!!!",
     false, ""},
    {"pop-up backup: unmount fails", Transfer::PopupBackup, true, "umount", {"zelk_old/"}, kUnit,
     {"zelk_old/", "zelk_old/fault/", "zelk_old/fault/Wheel_Dia=old", "zelk_old/fault/DDS_fault1=AAAA",
      "zelk_old/fault/DDS_fault2=BB", "zelk_old/master/", "zelk_old/master/port.xml=ports", "zelk_old/micview/",
      "zelk_old/micview/1.xml=set1"},
     "Transfer Failed: pendrive not unmounted", false, "rw"},
    {"pop-up import", Transfer::PopupImport, true, "",
     {"zelk_new/img/b.png=@png", "zelk_new/fault/dev|", "zelk_new/micview/3.xml=set3"},
     unitWith({"img/b.png=@png", "file/micview/3.xml=set3"}), {}, "File Trasnfered to DDU, 1 entry left out", true,
     "ro"},
    {"pop-up import: old access codes left out", Transfer::PopupImport, true, "",
     {"zelk_new/fault/access_codes=1^0000^@", "zelk_new/micview/3.xml=set3"},
     unitWith({"file/micview/3.xml=set3"}), {}, "File Trasnfered to DDU, 1 entry left out", true, "ro"},
    {"pop-up import: names of 248 and 255 bytes", Transfer::PopupImport, true, "",
     {"zelk_new/micview/" + QString(255, 'n') + "=x", "zelk_new/fault/" + QString(248, 'f') + "=y"},
     unitWith({"file/micview/" + QString(255, 'n') + "=x", "file/fault/" + QString(248, 'f') + "=y"}), {},
     "File Trasnfered to DDU", true, "ro"},
    {"pop-up import: no zelk_new", Transfer::PopupImport, true, "", {"qen_new/zelk_new/img/b.png=@png"},
     kUnit, {}, "Update File Not Found!!!", false, "ro"},
    {"pop-up import: empty zelk_new", Transfer::PopupImport, true, "", {"zelk_new/"}, kUnit, {},
     "Update File Not Found!!!", false, "ro"},
    {"pop-up import: no stick", Transfer::PopupImport, false, "", {"zelk_new/img/b.png=@png"}, kUnit, {},
     "Pendrive Not Found!!!", false, ""},

    // ---- DDS Transfer (the fixed clock: 14/11/2023 22:13:20 UTC) ----
    {"DDS transfer: cab 2, stale number", Transfer::Dds, true, "", {}, kUnit, {}, "", true, "rw"},
    {"DDS transfer: no stick", Transfer::Dds, false, "", {}, kUnit, {}, "Pendrive not Detected", false, ""},
    {"DDS transfer: mount fails", Transfer::Dds, true, "mount", {}, kUnit, {},
     "Transfer Failed: pendrive not mounted", false, "rw"},
};

Report run(Transfer transfer)
{
    switch (transfer) {
    case Transfer::Dds: return pendrivetransfer::ddsTransfer(2, QStringLiteral("????"));
    case Transfer::Wheel: return pendrivetransfer::wheelDiameterImport();
    case Transfer::SettingsImport: return pendrivetransfer::settingsImport();
    case Transfer::SettingsBackup: return pendrivetransfer::settingsBackup();
    case Transfer::PopupBackup: return pendrivetransfer::popupBackup();
    case Transfer::PopupImport: return pendrivetransfer::popupImport();
    }
    return {};
}

// The unit's tree: /home/qen without the stick's mount point.
QStringList unitTree() { return filetree::snapshot(platform::qenHome(), {QStringLiteral("file/pendrive")}); }

QStringList withFolders(QStringList entries)
{
    // The folders that the entries lie in are listed too.
    QStringList out = entries;
    for (const QString &entry : entries) {
        QString name = entry.section(QLatin1Char('='), 0, 0).section(QStringLiteral("->"), 0, 0);
        if (name.endsWith(QLatin1Char('|')))
            name.chop(1);
        for (int slash = name.indexOf(QLatin1Char('/')); slash >= 0 && slash < name.size() - 1;
             slash = name.indexOf(QLatin1Char('/'), slash + 1))
            out << name.left(slash + 1);
    }
    out.removeDuplicates();
    out.sort();
    return out;
}

} // namespace

class TestPendriveTransfers : public QObject {
    Q_OBJECT

private slots:
    void transfers_data();
    void transfers();
    void ddsCopyNames_data();
    void ddsCopyNames();
    void copiesHaveDataModesAndReplaceLinks();
    void linkedUnitFolderIsNotWrittenThrough();
    void failedImportsLeaveTheUnitAsItWas_data();
    void failedImportsLeaveTheUnitAsItWas();
    void ddsTransferOverANonFileAtADdsFile_data();
    void ddsTransferOverANonFileAtADdsFile();
    void ddsTransferNeverWritesThroughALink_data();
    void ddsTransferNeverWritesThroughALink();
    void buttonsReportWhereTheirPageShows_data();
    void buttonsReportWhereTheirPageShows();
    void accessCodesStayOutOfImportsAndBackups_data();
    void accessCodesStayOutOfImportsAndBackups();
    void importsIntoMountedFoldersLandWholeOrNotAtAll_data();
    void importsIntoMountedFoldersLandWholeOrNotAtAll();
    void namesTheListingCannotShowAreSkippedAndReported_data();
    void namesTheListingCannotShowAreSkippedAndReported();
    void dayFilesNeverComeFromAStick_data();
    void dayFilesNeverComeFromAStick();
    void importRefusesANonFileAtAUnitFileName_data();
    void importRefusesANonFileAtAUnitFileName();
    void importChecksAPictureAsTheReaderDoes_data();
    void importChecksAPictureAsTheReaderDoes();
    void stickChangingDuringTheImportLandsNoFolderAtAUnitFile_data();
    void stickChangingDuringTheImportLandsNoFolderAtAUnitFile();
    void relativeRootStillGuardsTheUnitFiles();
    void theWritersNamesAreTheUnitsOwn();
    void backupsSayWhatTheyLeftOut();
    void backupTakesNoTemporaryAndADayFileAsItStood_data();
    void backupTakesNoTemporaryAndADayFileAsItStood();
    void configurePageSaysWhenTheRecorderCannotWrite();
    void leftoversOfCutTransfersGoAtStart();
    void pressesDuringATransferLeaveItsResultInTheLog();
    void aFileTheUnitRemovesDuringABackupIsLeftOut_data();
    void aFileTheUnitRemovesDuringABackupIsLeftOut();
    void aDdsFileTheRecorderEmptiesDuringABackupIsCopiedAsItThenStands();
    void everyTransferAStopEndsSaysSoOnce_data();
    void everyTransferAStopEndsSaysSoOnce();
    void anImportSaysWhatItLeftOutOnce();
    // Last: a stop signal, once come, stays come for the process.
    void aStopDuringThePictureCheckSaysTheImportStopped_data();
    void aStopDuringThePictureCheckSaysTheImportStopped();
};

void TestPendriveTransfers::transfers_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kCases)); ++i)
        QTest::newRow(kCases[i].name) << i;
}

void TestPendriveTransfers::transfers()
{
    QFETCH(int, index);
    const Case &c = kCases[index];
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    QVERIFY(tree.isValid());
    QVERIFY(filetree::make(platform::qenHome(), kUnit));
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), c.stick));
    QVERIFY(filetree::make(platform::pendriveDir(), c.onStick));
    const QStringList stickBefore = filetree::snapshot(platform::pendriveDir());
    if (*c.failing)
        tree.runner().scriptFailure(QString::fromLatin1(c.failing));

    const Report report = run(c.transfer);

    QCOMPARE(unitTree(), withFolders(c.unitAfter));
    if (c.transfer == Transfer::Dds && report.ok) {
        // Both DDS files whole, under the cab 2 names with "00000".
        const QDateTime at = platform::now();
        QCOMPARE(filetree::snapshot(platform::pendriveDir()),
                 (QStringList{"DDS_fault1_CAB2_00000" + at.toString("_ddMMyyyy_HHmmss") + "=AAAA",
                              "DDS_fault2_CAB2_00000" + at.toString("_ddMMyyyy_HHmmss") + "=BB"}));
        QCOMPARE(report.text, QStringLiteral("File Transferred to Pendrive"));
    } else {
        QCOMPARE(filetree::snapshot(platform::pendriveDir()),
                 c.stickAfter.isEmpty() ? stickBefore : withFolders(c.stickAfter));
        QCOMPARE(report.text, QString::fromLatin1(c.text));
    }
    QCOMPARE(report.ok, c.ok);

    // The commands: nothing without a stick; otherwise the mount with its
    // options and, once it worked, the unmount. Nothing else (no cp, no
    // chmod) runs.
    QStringList expected;
    if (*c.mountOptions) {
        const QString options = QLatin1String(c.mountOptions) == QLatin1String("ro") ? kReadOnly : kReadWrite;
        expected << "mount -o " + options + ' ' + platform::pendriveDevice() + ' ' + platform::pendriveMount();
        if (QLatin1String(c.failing) != QLatin1String("mount"))
            expected << "umount " + platform::pendriveMount();
    }
    QStringList commands;
    for (const platform::CommandRecord &record : tree.runner().records())
        commands << (QStringList{record.program} + record.args).join(' ');
    QCOMPARE(commands, expected);
}

void TestPendriveTransfers::ddsCopyNames_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("loco");
    QTest::addColumn<QString>("first");
    QTest::newRow("cab 1") << 1 << "30210" << "DDS_fault1_CAB1_30210_05032020_141502";
    QTest::newRow("role 3") << 3 << "30210" << "DDS_fault1_CAB1_30210_05032020_141502";
    QTest::newRow("cab 2, stale") << 2 << "????" << "DDS_fault1_CAB2_00000_05032020_141502";
    QTest::newRow("no cab") << 0 << "30210" << "DDS_fault1_CAB2_30210_05032020_141502";
    QTest::newRow("negative number") << 1 << "-0012" << "DDS_fault1_CAB1_00000_05032020_141502";
    QTest::newRow("a path") << 1 << "../../x" << "DDS_fault1_CAB1_00000_05032020_141502";
    QTest::newRow("empty") << 1 << "" << "DDS_fault1_CAB1_00000_05032020_141502";
}

void TestPendriveTransfers::ddsCopyNames()
{
    QFETCH(int, role);
    QFETCH(QString, loco);
    QFETCH(QString, first);
    const QDateTime at(QDate(2020, 3, 5), QTime(14, 15, 2));
    QCOMPARE(pendrivetransfer::ddsCopyName(1, role, loco, at), first);
    QCOMPARE(pendrivetransfer::ddsCopyName(2, role, loco, at), QString(first).replace("fault1", "fault2"));
}

// Imported files are data: 0644 files and 0755 folders whatever the umask
// and the modes on the stick, the home folder's mode untouched, and a link
// that stood where a file lands is replaced, not written through.
void TestPendriveTransfers::copiesHaveDataModesAndReplaceLinks()
{
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    QVERIFY(filetree::make(platform::qenHome(), kUnit));
    const QString outside = tree.filePath("outside.txt");
    QVERIFY(testsupport::RelocatedTree::write(outside, "keep me"));
    QVERIFY(QFile::remove(platform::faultDir() + "Wheel_Dia"));
    QVERIFY(QFile::link(outside, platform::faultDir() + "Wheel_Dia"));
    QVERIFY(QFile::setPermissions(platform::qenHome(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const int homeMode = filetree::mode(platform::qenHome());
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    const QString source = platform::pendriveDir() + "qen_new/zelk_new/";
    QVERIFY(filetree::make(platform::pendriveDir(), {"qen_new/zelk_new/fault/Wheel_Dia=1234",
                                                     "qen_new/zelk_new/fault/tool.sh=#!/bin/sh",
                                                     "qen_new/zelk_new/master/deep/x.xml=x"}));
    QVERIFY(::chmod(QFile::encodeName(source + "fault/tool.sh").constData(), 04777) == 0);
    QVERIFY(::chmod(QFile::encodeName(source + "master/deep").constData(), 0777) == 0);
    const mode_t oldMask = ::umask(0077);

    const Report report = pendrivetransfer::settingsImport();
    ::umask(oldMask);

    QVERIFY(report.ok);
    QCOMPARE(testsupport::RelocatedTree::read(outside), QByteArray("keep me"));
    QCOMPARE(filetree::mode(platform::faultDir() + "Wheel_Dia"), 0644);
    QCOMPARE(testsupport::RelocatedTree::read(platform::faultDir() + "Wheel_Dia"), QByteArray("1234"));
    QCOMPARE(filetree::mode(platform::faultDir() + "tool.sh"), 0644);
    QCOMPARE(filetree::mode(platform::masterDir() + "deep"), 0755);
    QCOMPARE(filetree::mode(platform::masterDir() + "deep/x.xml"), 0644);
    QCOMPARE(filetree::mode(platform::qenHome()), homeMode);
    // No temporary file is left beside a copy.
    QVERIFY(QDir(platform::faultDir()).entryList({"*.copying*"}, QDir::AllEntries | QDir::System).isEmpty());
}

// A link standing where an imported folder lands (left by an earlier copy
// that carried links) is not followed: nothing is written where it points,
// the import says it did not complete, and the folders it could have
// copied are not changed either.
void TestPendriveTransfers::linkedUnitFolderIsNotWrittenThrough()
{
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    const QString elsewhere = tree.filePath("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(filetree::make(platform::qenHome(), {"file/fault/", "file/master/", "img->" + elsewhere}));
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    QVERIFY(filetree::make(platform::pendriveDir(), {"zelk_new/img/a.png=@png", "zelk_new/master/m.xml=m"}));

    const Report report = pendrivetransfer::popupImport();

    QVERIFY(!report.ok);
    QCOMPARE(report.text, QStringLiteral("Transfer Failed: copy not complete"));
    QCOMPARE(filetree::snapshot(elsewhere), QStringList{});
    QCOMPARE(unitTree(), (QStringList{"file/", "file/fault/", "file/master/", "img->" + elsewhere}));
}

// An import that cannot land whole lands not at all: a name too long for
// the unit, a unit without room for it, a file over 64 MiB. The unit's
// files stay as they were (no staging folder left either), the text says
// what failed, and the stick is unmounted.
void TestPendriveTransfers::failedImportsLeaveTheUnitAsItWas_data()
{
    QTest::addColumn<int>("transfer");
    QTest::addColumn<QStringList>("onStick");
    QTest::addColumn<QString>("oversized"); // a sparse file of 64 MiB + 1 at this stick path
    QTest::addColumn<qint64>("freeBytes");  // the unit's free space; -2: as it is
    QTest::addColumn<QString>("text");
    const qint64 asItIs = -2;
    QTest::newRow("settings import: a folder onto a unit file, after a folder that fits")
        << int(Transfer::SettingsImport)
        << QStringList{"qen_new/zelk_new/fault/Wheel_Dia=new", "qen_new/zelk_new/master/port.xml/x=x"}
        << QString() << asItIs << "TRANSFER FAILED: MASTER/PORT.XML NOT A FILE!";
    QTest::newRow("pop-up import: a folder onto a unit file")
        << int(Transfer::PopupImport)
        << QStringList{"zelk_new/micview/1.xml/x=x", "zelk_new/img/b.png=@png"} << QString() << asItIs
        << "Transfer Failed: micview/1.xml not a file";
    QTest::newRow("settings import: a full unit")
        << int(Transfer::SettingsImport) << QStringList{"qen_new/zelk_new/master/port.xml=new ports"} << QString()
        << qint64(platform::stagedimport::kFreeSpaceReserve) << "TRANSFER FAILED: NO SPACE ON THE DDU!";
    QTest::newRow("pop-up import: a full unit")
        << int(Transfer::PopupImport) << QStringList{"zelk_new/fault/Wheel_Dia=new"} << QString() << qint64(0)
        << "Transfer Failed: no space on the DDU";
    QTest::newRow("wheel import: a full unit")
        << int(Transfer::Wheel) << QStringList{"qen_new/zelk_new/Wheel_Dia=1100"} << QString() << qint64(-1)
        << "TRANSFER FAILED: NO SPACE ON THE DDU!";
    QTest::newRow("settings import: a file over 64 MiB")
        << int(Transfer::SettingsImport) << QStringList{"qen_new/zelk_new/fault/Wheel_Dia=new"}
        << "qen_new/zelk_new/img/huge.png" << asItIs << "TRANSFER FAILED: FILE TOO LARGE!";
    QTest::newRow("wheel import: Wheel_Dia over 64 MiB")
        << int(Transfer::Wheel) << QStringList{"qen_new/zelk_new/master/"} << "qen_new/zelk_new/Wheel_Dia"
        << asItIs << "TRANSFER FAILED: FILE TOO LARGE!";
}

void TestPendriveTransfers::failedImportsLeaveTheUnitAsItWas()
{
    QFETCH(int, transfer);
    QFETCH(QStringList, onStick);
    QFETCH(QString, oversized);
    QFETCH(qint64, freeBytes);
    QFETCH(QString, text);
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    QVERIFY(filetree::make(platform::qenHome(), kUnit));
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    QVERIFY(filetree::make(platform::pendriveDir(), onStick));
    if (!oversized.isEmpty()) {
        QFile huge(platform::pendriveDir() + oversized);
        QVERIFY(QDir().mkpath(QFileInfo(huge.fileName()).path()));
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(platform::stagedimport::kFileSizeLimit + 1));
    }
    if (freeBytes != -2)
        platform::setFreeBytesSource([freeBytes](const QString &) { return freeBytes; });
    const QStringList unitBefore = unitTree();

    const Report report = run(Transfer(transfer));
    platform::setFreeBytesSource({});

    QCOMPARE(report.text, text);
    QVERIFY(!report.ok);
    QCOMPARE(unitTree(), unitBefore);
    QCOMPARE(tree.runner().programs(), (QStringList{"mount", "umount"}));
}

// A pipe or a folder at the unit's DDS_fault2: the DDS Transfer ends at
// once, says it failed, copies nothing and gives the stick back.
void TestPendriveTransfers::ddsTransferOverANonFileAtADdsFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("a pipe") << int(testsupport::planted::Kind::Pipe);
    QTest::newRow("a folder") << int(testsupport::planted::Kind::Folder);
}

void TestPendriveTransfers::ddsTransferOverANonFileAtADdsFile()
{
    QFETCH(int, kind);
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    QVERIFY(filetree::make(platform::qenHome(), kUnit));
    QVERIFY(testsupport::planted::plant(testsupport::planted::Kind(kind), DDS_File_Path(2)));
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));

    Report report;
    QVERIFY2(testsupport::planted::endsWithin(
                 testsupport::scaledMs(10000), [&report] { report = pendrivetransfer::ddsTransfer(2, "????"); },
                 [] { testsupport::planted::unblockPipe(DDS_File_Path(2)); }),
             "the DDS Transfer waited on DDS_fault2");

    QVERIFY(!report.ok);
    QCOMPARE(report.text, QStringLiteral("Transfer Failed: DDS files not readable"));
    QCOMPARE(filetree::snapshot(platform::pendriveDir()), QStringList());
    QCOMPARE(tree.runner().programs().last(), QStringLiteral("umount"));
}

// Links on the stick at a DDS copy's temporary or final name, pointing at
// a unit file outside the stick: DDS Transfer does not write through them
// and says it failed.
void TestPendriveTransfers::ddsTransferNeverWritesThroughALink_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("link at the temporary name") << ".part";
    QTest::newRow("link at the final name") << "";
}

void TestPendriveTransfers::ddsTransferNeverWritesThroughALink()
{
    QFETCH(QString, suffix);
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    QVERIFY(filetree::make(platform::qenHome(), kUnit));
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    const QString outside = tree.filePath("ZELK_DDU");
    QVERIFY(testsupport::RelocatedTree::write(outside, "the program"));
    const QString name = pendrivetransfer::ddsCopyName(1, 2, QStringLiteral("????"), platform::now());
    QVERIFY(QFile::link(outside, platform::pendriveDir() + name + suffix));

    const Report report = pendrivetransfer::ddsTransfer(2, QStringLiteral("????"));

    QVERIFY(!report.ok);
    QCOMPARE(report.text, QStringLiteral("Transfer Failed: copy not complete"));
    QCOMPARE(testsupport::RelocatedTree::read(outside), QByteArray("the program"));
    QCOMPARE(QFileInfo(platform::pendriveDir() + name + suffix).symLinkTarget(), outside);
}

void TestPendriveTransfers::buttonsReportWhereTheirPageShows_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("label"); // empty: the message box
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("header");
    QTest::newRow("DDS Transfer") << "filetransfer_button" << "ddsstatus_label" << "File Transferred to Pendrive"
                                  << "";
    QTest::newRow("wheel diameter") << "Wheeldia_transfer_button" << "ddsstatus_label"
                                    << "TRANSFER COMPLETED SUCCESSFULLY!" << "";
    QTest::newRow("settings import") << "filetransfer_frompendrive_button" << "pendrivestatus_label"
                                     << "FILE TRANSFER COMPLETED SUCCESSFULLY!" << "";
    QTest::newRow("settings backup") << "filetransfer_topendrive_button" << "pendrivestatus_label"
                                     << "FILE TRANSFER COMPLETED SUCCESSFULLY!" << "";
    QTest::newRow("pop-up backup") << "topendrive" << "" << "File Trasnfered to Pendrive" << "INFORMATION";
    QTest::newRow("pop-up import") << "frompendrive" << "" << "File Trasnfered to DDU" << "INFORMATION";
}

void TestPendriveTransfers::buttonsReportWhereTheirPageShows()
{
    QFETCH(QString, button);
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(QString, header);
    ShellFixture f(1);
    MainWindow &w = f.open();
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    QVERIFY(filetree::make(platform::pendriveDir(),
                           {"qen_new/zelk_new/Wheel_Dia=1", "qen_new/zelk_new/micview/9.xml=9", "zelk_old/",
                            "zelk_new/micview/8.xml=8"}));
    if (label.isEmpty()) {
        // The pop-up's buttons: the pop-up opens behind the second code.
        w.screens().maintenance().dduServices().askFileTransfer();
        for (const char digit : {'7', '3', '8', '5'})
            clickNamed(w, QByteArray("b_key").append(digit).constData());
        clickNamed(w, "b_keyOK");
        QVERIFY(f.ui().Gfile_transfer->isVisible());
    }
    clickNamed(w, button.toLatin1().constData());
    PendriveTransfers &transfers = w.screens().maintenance().transfers();
    QTRY_VERIFY_WITH_TIMEOUT(!transfers.running(), 20000);
    if (label.isEmpty()) {
        QVERIFY(f.ui().Gmessage->isVisible());
        QCOMPARE(f.ui().err_txt->text(), text);
        QCOMPARE(f.ui().err_header->text(), header);
        // The message box stands over the pop-up, which stays open.
        QVERIFY(f.ui().Gfile_transfer->isVisible());
    } else {
        QCOMPARE(w.findChild<QLabel *>(label)->text(), text);
        QVERIFY(!f.ui().Gmessage->isVisible());
    }
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
}

// The access codes are this unit's own: an import that brings a damaged
// codes file or another unit's leaves them as they were (at the next start
// too), and a backup carries no code record onto the stick.
void TestPendriveTransfers::accessCodesStayOutOfImportsAndBackups_data()
{
    QTest::addColumn<int>("transfer");
    QTest::addColumn<QByteArray>("codesOnStick");
    QTest::addColumn<QString>("stickPath");
    QTest::newRow("pop-up import, damaged codes file")
        << int(Transfer::PopupImport) << QByteArray("$^first^pbkdf2-sha256^garbage\n\x01\x02")
        << "zelk_new/fault/access_codes";
    QTest::newRow("settings import, another unit's codes")
        << int(Transfer::SettingsImport)
        << access_codes::recordLine(access_codes::Code::First, access_codes::newStoredCode("9999")) + '\n'
               + access_codes::recordLine(access_codes::Code::Second, access_codes::newStoredCode("8888")) + '\n'
        << "qen_new/zelk_new/fault/access_codes";
}

void TestPendriveTransfers::accessCodesStayOutOfImportsAndBackups()
{
    QFETCH(int, transfer);
    QFETCH(QByteArray, codesOnStick);
    QFETCH(QString, stickPath);
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    QVERIFY(filetree::make(platform::qenHome(), kUnit));
    access_codes::resetAccessState();
    QString error;
    QVERIFY2(access_codes::setCode(access_codes::Code::First, "1234", &error), qPrintable(error));
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    QVERIFY(filetree::make(platform::pendriveDir(), {stickPath.section('/', 0, -2) + "/Wheel_Dia=1100"}));
    QVERIFY(testsupport::RelocatedTree::write(platform::pendriveDir() + stickPath, codesOnStick));

    QVERIFY(run(Transfer(transfer)).ok);
    QCOMPARE(testsupport::RelocatedTree::read(platform::faultDir() + "Wheel_Dia"), QByteArray("1100"));
    const auto codesAsBefore = [] {
        return access_codes::matches(access_codes::Code::First, "1234")
               && access_codes::matches(access_codes::Code::Second, "7385")
               && !access_codes::matches(access_codes::Code::First, "9999");
    };
    QVERIFY(codesAsBefore());
    access_codes::moveOldSettingFile(); // the next start
    QVERIFY(codesAsBefore());

    QVERIFY(run(Transfer::PopupBackup).ok);
    QDirIterator files(platform::pendriveDir() + "zelk_old", QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    QVERIFY(files.hasNext());
    while (files.hasNext())
        QVERIFY2(!testsupport::RelocatedTree::read(files.next()).contains("pbkdf2"), qPrintable(files.filePath()));
}

namespace {

// Makes the calling thread's view of the mounts its own and mounts a small
// memory file system at `folder`; false when this system does not allow it.
bool mountPrivately(const QString &folder)
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
           && ::mount("ddu-test", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=4m") == 0;
}

} // namespace

// A unit folder that is a file system of its own (a mount point): the
// import stages on that file system, so everything lands; a mount point
// further down, which renames cannot cross, is found before any folder is
// swapped in, and then nothing lands.
void TestPendriveTransfers::importsIntoMountedFoldersLandWholeOrNotAtAll_data()
{
    QTest::addColumn<QString>("mountAt"); // under /home/qen
    QTest::addColumn<bool>("ok");
    QTest::newRow("a target folder is a mount point") << "file/master" << true;
    QTest::newRow("a mount point inside a target folder") << "file/master/sub" << false;
}

void TestPendriveTransfers::importsIntoMountedFoldersLandWholeOrNotAtAll()
{
    QFETCH(QString, mountAt);
    QFETCH(bool, ok);
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    QVERIFY(filetree::make(platform::qenHome(), kUnit));
    const QString mounted = platform::qenHome() + mountAt;
    QVERIFY(QDir().mkpath(mounted));
    const QStringList inside = filetree::snapshot(mounted);
    QVERIFY(QDir(mounted).removeRecursively() && QDir().mkpath(mounted));
    if (!mountPrivately(mounted))
        QSKIP("mounting a file system is not permitted here");
    const auto unmount = qScopeGuard([mounted] { ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH); });
    QVERIFY(filetree::make(mounted, inside));
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    QVERIFY(filetree::make(platform::pendriveDir(), {"zelk_new/fault/Wheel_Dia=new", "zelk_new/master/port.xml=new ports",
                                                     "zelk_new/master/sub/deep.xml=deep", "zelk_new/micview/4.xml=4"}));
    const QStringList unitBefore = unitTree();

    const Report report = pendrivetransfer::popupImport();

    QCOMPARE(report.ok, ok);
    if (ok) {
        QCOMPARE(unitTree(), withFolders(unitWith({"file/fault/Wheel_Dia=new", "file/master/port.xml=new ports",
                                                   "file/master/sub/deep.xml=deep", "file/micview/4.xml=4"})));
    } else {
        QCOMPARE(report.text, QStringLiteral("Transfer Failed: copy not complete"));
        QCOMPARE(unitTree(), unitBefore);
    }
}

// A name on the stick whose bytes are no text the folder listing can hold
// (a stick whose names are not in UTF-8) is left out, counted and logged
// with the other entries left out, in every folder an import takes and
// whatever the name would match there (a picture's "*.png" too): it names
// no file of the unit's, which the program could not open by it either.
// The rest of the import lands.
void TestPendriveTransfers::namesTheListingCannotShowAreSkippedAndReported_data()
{
    QTest::addColumn<QString>("folder");     // on the stick, under zelk_new
    QTest::addColumn<QByteArray>("badName"); // its bytes
    QTest::addColumn<bool>("asFolder");      // a folder of that name, else a file
    QTest::addColumn<QString>("escaped");    // as the log shows it
    QTest::newRow("master: a file") << "master" << QByteArray("\xff\xfe.xml") << false << R"(\xff\xfe.xml)";
    QTest::newRow("img: a picture's name") << "img" << QByteArray("\xed\xa0\x80.png") << false
                                           << R"(\xed\xa0\x80.png)";
    QTest::newRow("img: a folder with a picture's name") << "img" << QByteArray("\xff.png") << true << R"(\xff.png)";
    QTest::newRow("fault: a day file's name")
        << "fault" << QByteArray("LOCO_DETAILS_\xff.txt") << false << R"(LOCO_DETAILS_\xff.txt)";
    QTest::newRow("fault: an export file's name") << "fault" << QByteArray("DIAG_DDU1_\xff_01012024_000000.xml")
                                                  << false << R"(DIAG_DDU1_\xff_01012024_000000.xml)";
    QTest::newRow("micview: a signal set's name") << "micview" << QByteArray("\xb3.xml") << false << R"(\xb3.xml)";
}

void TestPendriveTransfers::namesTheListingCannotShowAreSkippedAndReported()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, badName);
    QFETCH(bool, asFolder);
    QFETCH(QString, escaped);
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    QVERIFY(filetree::make(platform::qenHome(), kUnit));
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    QVERIFY(filetree::make(platform::pendriveDir(), {"zelk_new/master/good.xml=good", "zelk_new/" + folder + "/"}));
    const QByteArray bad = QFile::encodeName(platform::pendriveDir() + "zelk_new/" + folder + '/') + badName;
    if (asFolder) {
        QVERIFY(::mkdir(bad.constData(), 0755) == 0);
    } else {
        const int fd = ::open(bad.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QVERIFY(::write(fd, "bad", 3) == 3);
        ::close(fd);
    }
    const QString unitFolder = folder == "img" ? platform::imgDir() : platform::fileDir() + folder + '/';

    const platform::stagedimport::Result result = platform::stagedimport::importAll(
        {{platform::pendriveDir() + "zelk_new/" + folder, unitFolder.chopped(1)}});
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.skipped.size(), 1);
    QVERIFY2(result.skipped.first().endsWith('/' + folder + '/' + escaped), qPrintable(result.skipped.first()));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("left out 1: .*" + QRegularExpression::escape(escaped)));
    const Report report = pendrivetransfer::popupImport();
    QCOMPARE(report.text, QStringLiteral("File Trasnfered to DDU, 1 entry left out"));
    QVERIFY(report.ok);
    QCOMPARE(testsupport::RelocatedTree::read(platform::masterDir() + "good.xml"), QByteArray("good"));
}

// The parameter logger's day files are the unit's own log: no import
// brings one, of any date (today's would replace the day's real lines, a
// later one would stand among the unit's newest), nor anything else at such
// a name, nor its record of their write order (a stick's would decide which
// of the unit's day files stay), nor the old record of clock sets; each is
// left out and counted, the rest lands, and
// the logger goes on appending to its own file. "{today}", "{later}" and
// "{record}" stand for the names of today's day file, one three days ahead
// and the record.
void TestPendriveTransfers::dayFilesNeverComeFromAStick_data()
{
    QTest::addColumn<int>("transfer");
    QTest::addColumn<bool>("unitLacksFault"); // the unit has no fault folder yet
    QTest::addColumn<QStringList>("onStick");
    QTest::addColumn<QStringList>("changes"); // what lands on the unit
    QTest::addColumn<QString>("text");
    QTest::newRow("pop-up import: today's day file")
        << int(Transfer::PopupImport) << false
        << QStringList{"zelk_new/fault/{today}=$STICK#\n", "zelk_new/micview/3.xml=set3"}
        << QStringList{"file/micview/3.xml=set3"} << "File Trasnfered to DDU, 1 entry left out";
    QTest::newRow("settings import: a later day file and one of 2099")
        << int(Transfer::SettingsImport) << false
        << QStringList{"qen_new/zelk_new/fault/{later}=$LATER#\n",
                       "qen_new/zelk_new/fault/LOCO_DETAILS_31_12_2099.txt=$2099#\n",
                       "qen_new/zelk_new/fault/Wheel_Dia=7"}
        << QStringList{"file/fault/Wheel_Dia=7"} << "TRANSFER COMPLETED, 2 ENTRIES LEFT OUT!";
    QTest::newRow("pop-up import: into a fault folder the unit lacks")
        << int(Transfer::PopupImport) << true
        << QStringList{"zelk_new/fault/{today}=$STICK#\n", "zelk_new/fault/Wheel_Dia=8"}
        << QStringList{"file/fault/Wheel_Dia=8"} << "File Trasnfered to DDU, 1 entry left out";
    QTest::newRow("pop-up import: a folder at today's day file, a link in it")
        << int(Transfer::PopupImport) << false
        << QStringList{"zelk_new/fault/{today}/x=x", "zelk_new/fault/{today}/loop->/etc/passwd",
                       "zelk_new/img/b.png=@png"}
        << QStringList{"img/b.png=@png"} << "File Trasnfered to DDU, 1 entry left out";
    QTest::newRow("settings import: the record of the write order and the old one of clock sets")
        << int(Transfer::SettingsImport) << false
        << QStringList{"qen_new/zelk_new/fault/{record}=day-log write order 1\nrunning 9\n2099-12-31 9 79\n",
                       "qen_new/zelk_new/fault/DayLog_ClockSets=day-log clock sets 1\nset 2099-12-31 0\n",
                       "qen_new/zelk_new/fault/Wheel_Dia=7"}
        << QStringList{"file/fault/Wheel_Dia=7"} << "TRANSFER COMPLETED, 2 ENTRIES LEFT OUT!";
    // The names the day-file commands take ("LOCO_", the export's and the
    // deletion's), a day file's name in another case and the temporary of
    // a day file's cut: the unit would hand them over or count them as its
    // own log.
    QTest::newRow("pop-up import: names of the unit's day files and their cut")
        << int(Transfer::PopupImport) << false
        << QStringList{"zelk_new/fault/LOCO_DETAILS_14_12_2026.TXT=$UPPER#\n",
                       "zelk_new/fault/LOCO_DETAILS_14_12_2026.txt.bak=$BAK#\n",
                       "zelk_new/fault/LOCO_notes.txt=notes", "zelk_new/fault/loco_details_14_12_2026.txt=$LOWER#\n",
                       "zelk_new/fault/DayLog_Cut.0123abcd.tmp=$CUT#\n", "zelk_new/fault/Wheel_Dia=8",
                       "zelk_new/fault/loco_notes.txt=kept"}
        << QStringList{"file/fault/Wheel_Dia=8", "file/fault/loco_notes.txt=kept"}
        << "File Trasnfered to DDU, 5 entries left out";
    QTest::newRow("settings import: a link at a later day file")
        << int(Transfer::SettingsImport) << false
        << QStringList{"qen_new/zelk_new/fault/{later}->/etc/hostname", "qen_new/zelk_new/master/port.xml=new"}
        << QStringList{"file/master/port.xml=new"} << "TRANSFER COMPLETED, 1 ENTRY LEFT OUT!";
}

void TestPendriveTransfers::dayFilesNeverComeFromAStick()
{
    QFETCH(int, transfer);
    QFETCH(bool, unitLacksFault);
    QFETCH(QStringList, onStick);
    QFETCH(QStringList, changes);
    QFETCH(QString, text);
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    const QDate today = platform::now().date();
    const QString todayFile = "file/fault/" + locodata_update_thread::dayFileName(today);
    for (QString &entry : onStick) {
        entry.replace("{today}", locodata_update_thread::dayFileName(today));
        entry.replace("{later}", locodata_update_thread::dayFileName(today.addDays(3)));
        entry.replace("{record}", platform::unitfiles::kDayLogWriteOrder);
    }
    QStringList unit = kUnit;
    if (unitLacksFault)
        unit = unit.filter(QRegularExpression("^(?!file/fault/)"));
    else
        unit << todayFile + "=$REAL#\n";
    QVERIFY(filetree::make(platform::qenHome(), unit));
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    QVERIFY(filetree::make(platform::pendriveDir(), onStick));

    const Report report = run(Transfer(transfer));

    QCOMPARE(report.text, text);
    QVERIFY(report.ok);
    QCOMPARE(unitTree(), withFolders(unitWith(changes, unit)));

    // The logger's next line goes after the unit's own lines.
    DDU_Select = 3;
    busImage().Loco_parameter.word[12] = 3;
    publishImage();
    locodata_update_thread logger;
    logger.write_loco_data();
    const QByteArray written = testsupport::RelocatedTree::read(platform::qenHome() + todayFile);
    const QByteArray own = unitLacksFault ? QByteArray() : QByteArray("$REAL#\n");
    QVERIFY2(written.startsWith(own) && written.size() == own.size() + 79, written.constData()); // one line of 78
    QVERIFY(written.endsWith("#\n"));
    // The event records the export hands over and the deletion removes are
    // the unit's own day file alone.
    QCOMPARE(maintenance_commands::parameterLogs(), QStringList{platform::qenHome() + todayFile});
}

// The names the unit writes or reads as files of its own (the DDS files,
// the cab and wheel settings, the export's file, the signal sets, the
// catalogues, the pictures) may be missing before their first save; a stick
// entry at such a name that is no regular file (a folder, a link, a pipe)
// would take the name for good. The import refuses it before anything
// changes and names it as it stands in the stick's folder; the unit can
// still write the file afterwards.
void TestPendriveTransfers::importRefusesANonFileAtAUnitFileName_data()
{
    QTest::addColumn<int>("transfer");
    QTest::addColumn<QString>("unitLacks"); // a folder removed from the unit first (under /home/qen)
    QTest::addColumn<QStringList>("onStick");
    QTest::addColumn<QString>("unitFile"); // relative to /home/qen
    QTest::addColumn<QString>("text");
    QTest::newRow("pop-up import: a folder at DDS_fault2")
        << int(Transfer::PopupImport) << QString()
        << QStringList{"zelk_new/fault/DDS_fault2/x=x", "zelk_new/master/port.xml=new ports"}
        << "file/fault/DDS_fault2" << "Transfer Failed: fault/DDS_fault2 not a file";
    QTest::newRow("settings import: a folder at Cab_info")
        << int(Transfer::SettingsImport) << QString() << QStringList{"qen_new/zelk_new/fault/Cab_info/"}
        << "file/fault/Cab_info" << "TRANSFER FAILED: FAULT/CAB_INFO NOT A FILE!";
    QTest::newRow("settings import: a link at Loco_Number")
        << int(Transfer::SettingsImport) << QString()
        << QStringList{"qen_new/zelk_new/fault/Loco_Number->/etc/hostname", "qen_new/zelk_new/img/a.png=@png"}
        << "file/fault/Loco_Number" << "TRANSFER FAILED: FAULT/LOCO_NUMBER NOT A FILE!";
    QTest::newRow("pop-up import: a pipe at Reversewheel_info")
        << int(Transfer::PopupImport) << QString() << QStringList{"zelk_new/fault/Reversewheel_info|"}
        << "file/fault/Reversewheel_info" << "Transfer Failed: fault/Reversewheel_info not a file";
    QTest::newRow("pop-up import: a folder at the working signal set")
        << int(Transfer::PopupImport) << QString()
        << QStringList{"zelk_new/micview/temp.xml/x=x", "zelk_new/micview/3.xml=set3"} << "file/micview/temp.xml"
        << "Transfer Failed: micview/temp.xml not a file";
    QTest::newRow("settings import: a pipe at the working signal set")
        << int(Transfer::SettingsImport) << QString()
        << QStringList{"qen_new/zelk_new/micview/temp.xml|", "qen_new/zelk_new/micview/3.xml=set3"}
        << "file/micview/temp.xml" << "TRANSFER FAILED: MICVIEW/TEMP.XML NOT A FILE!";
    QTest::newRow("pop-up import: a link at a numbered signal set")
        << int(Transfer::PopupImport) << QString() << QStringList{"zelk_new/micview/4.xml->/etc/hostname"}
        << "file/micview/4.xml" << "Transfer Failed: micview/4.xml not a file";
    QTest::newRow("settings import: a folder at a numbered set, in a micview the unit lacks")
        << int(Transfer::SettingsImport) << "file/micview"
        << QStringList{"qen_new/zelk_new/micview/2.xml=set2", "qen_new/zelk_new/micview/6.xml/"}
        << "file/micview/6.xml" << "TRANSFER FAILED: MICVIEW/6.XML NOT A FILE!";
    QTest::newRow("pop-up import: a folder at an export file")
        << int(Transfer::PopupImport) << QString()
        << QStringList{"zelk_new/fault/DIAG_DDU1_30210_14112023_221320.xml/x=x"}
        << "file/fault/DIAG_DDU1_30210_14112023_221320.xml"
        << "Transfer Failed: fault/DIAG_DDU1_30210_14112023_221320.xml not a file";
    QTest::newRow("pop-up import: a folder at the VCU catalogue")
        << int(Transfer::PopupImport) << QString() << QStringList{"zelk_new/master/MessagesVCUB.xml/"}
        << "file/master/MessagesVCUB.xml" << "Transfer Failed: master/MessagesVCUB.xml not a file";
    QTest::newRow("pop-up import: a folder at a picture")
        << int(Transfer::PopupImport) << QString() << QStringList{"zelk_new/img/err.png/x=x"} << "img/err.png"
        << "Transfer Failed: img/err.png not a file";
    QTest::newRow("settings import: a link at a picture, in an img the unit lacks")
        << int(Transfer::SettingsImport) << "img"
        << QStringList{"qen_new/zelk_new/img/a.png=@png", "qen_new/zelk_new/img/lock.png->/etc/hostname"}
        << "img/lock.png" << "TRANSFER FAILED: IMG/LOCK.PNG NOT A FILE!";
}

void TestPendriveTransfers::importRefusesANonFileAtAUnitFileName()
{
    QFETCH(int, transfer);
    QFETCH(QString, unitLacks);
    QFETCH(QStringList, onStick);
    QFETCH(QString, unitFile);
    QFETCH(QString, text);
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    QVERIFY(filetree::make(platform::qenHome(), kUnit));
    QVERIFY(QFile::remove(platform::faultDir() + "DDS_fault2")); // before the first rotation
    if (!unitLacks.isEmpty())
        QVERIFY(QDir(platform::qenHome() + unitLacks).removeRecursively());
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    QVERIFY(filetree::make(platform::pendriveDir(), onStick));
    const QStringList unitBefore = unitTree();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Import: .*" + QRegularExpression::escape("/qen/" + unitFile) + "$"));

    const Report report = run(Transfer(transfer));

    QCOMPARE(report.text, text);
    QVERIFY(!report.ok);
    QCOMPARE(unitTree(), unitBefore);
    QCOMPARE(tree.runner().programs(), (QStringList{"mount", "umount"}));
    // The unit still writes its file there.
    if (!unitLacks.isEmpty())
        QVERIFY(QDir().mkpath(platform::qenHome() + unitLacks));
    QVERIFY(platform::replaceFile(platform::qenHome() + unitFile, "written"));
}

// A picture that the unit's picture reader would refuse (over its bytes,
// wider or higher than its side bound, damaged) would come in and then be
// refused at every read, an error box without its icon. The import reads
// each picture it brings as the reader does, refuses one the reader would
// refuse before anything changes, and names it as it names a non-file; a
// picture within the bounds comes in, one larger than the screen (shown
// shrunk) included.
void TestPendriveTransfers::importChecksAPictureAsTheReaderDoes_data()
{
    QTest::addColumn<int>("transfer");
    QTest::addColumn<QString>("onStick"); // where the picture stands on the stick
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    using testsupport::png;
    const QString popup = QStringLiteral("zelk_new/img/err.png");
    const QString settings = QStringLiteral("qen_new/zelk_new/img/err.png");
    QTest::newRow("pop-up import: 5 MiB") << int(Transfer::PopupImport) << popup
                                          << testsupport::paddedPng(5 * 1024 * 1024)
                                          << "Transfer Failed: img/err.png not readable: over 4 MiB" << false;
    QTest::newRow("pop-up import: a byte over the bytes' bound")
        << int(Transfer::PopupImport) << popup << testsupport::paddedPng(platform::kMaxPictureBytes + 1)
        << "Transfer Failed: img/err.png not readable: over 4 MiB" << false;
    QTest::newRow("settings import: 3000 pixels wide") << int(Transfer::SettingsImport) << settings << png(3000, 2)
                                                       << "TRANSFER FAILED: IMG/ERR.PNG NOT READABLE: OVER 2048 PIXELS A SIDE!" << false;
    QTest::newRow("pop-up import: 3000 pixels high") << int(Transfer::PopupImport) << popup << png(2, 3000)
                                                     << "Transfer Failed: img/err.png not readable: over 2048 pixels a side"
                                                     << false;
    QTest::newRow("pop-up import: damaged") << int(Transfer::PopupImport) << popup
                                            << QByteArray("\x89PNG\r\n\x1a\nnot a picture")
                                            << "Transfer Failed: img/err.png not readable: damaged" << false;
    QTest::newRow("pop-up import: at its bounds")
        << int(Transfer::PopupImport) << popup << png(platform::kMaxPictureSide, platform::kMaxPictureSide)
        << "File Trasnfered to DDU" << true;
    QTest::newRow("settings import: the most bytes")
        << int(Transfer::SettingsImport) << settings << testsupport::paddedPng(platform::kMaxPictureBytes)
        << "FILE TRANSFER COMPLETED SUCCESSFULLY!" << true;
    // What Qt alone reads under a picture's name is refused unless it is a
    // PNG within its budget, as the display refuses it.
    for (const testsupport::hostile::Picture &picture : testsupport::hostile::hostilePictures())
        QTest::addRow("pop-up import: %s", picture.name)
            << int(Transfer::PopupImport) << popup << picture.bytes
            << (picture.shown ? QStringLiteral("File Trasnfered to DDU")
                              : QStringLiteral("Transfer Failed: img/err.png not readable: ") + picture.refusal)
            << picture.shown;
    // One Qt makes whole before it shrinks it, over Qt's allocation limit:
    // the import names the depth and size that refuse it.
    QTest::newRow("pop-up import: 16 bits a channel, 1280 x 720")
        << int(Transfer::PopupImport) << popup
        << testsupport::hostile::assemble(
               testsupport::hostile::header(1280, 720, 16, 2), {},
               testsupport::hostile::zlibStream(QByteArray(platform::pngRows(QSize(1280, 720), 16, 2, false).bytes, '\0')))
        << "Transfer Failed: img/err.png not readable: 1280x720 16-bit > 6 MiB" << false;
    // 16-bit grey with a transparency: Qt makes it as 64-bit RGBA, over its
    // limit at 1100 x 900 (once named "damaged").
    QTest::newRow("pop-up import: 16-bit grey with a transparency, 1100 x 900")
        << int(Transfer::PopupImport) << popup
        << testsupport::hostile::assemble(
               testsupport::hostile::header(1100, 900, 16, 0), testsupport::hostile::chunk("tRNS", QByteArray(2, '\0')),
               testsupport::hostile::zlibStream(QByteArray(platform::pngRows(QSize(1100, 900), 16, 0, false).bytes, '\0')))
        << "Transfer Failed: img/err.png not readable: 1100x900 16-bit > 6 MiB" << false;
    QTest::newRow("settings import: the worst PNG at every bound")
        << int(Transfer::SettingsImport) << settings
        << testsupport::hostile::worstPng(platform::kMaxPictureSide, platform::kMaxPictureBytes)
        << "FILE TRANSFER COMPLETED SUCCESSFULLY!" << true;
}

void TestPendriveTransfers::importChecksAPictureAsTheReaderDoes()
{
    QFETCH(int, transfer);
    QFETCH(QString, onStick);
    QFETCH(QByteArray, picture);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    QVERIFY(filetree::make(platform::qenHome(), kUnit));
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    const QString stickFolder = onStick.section(QLatin1Char('/'), 0, -3);
    QVERIFY(filetree::make(platform::pendriveDir(), {stickFolder + "/master/port.xml=new ports", stickFolder + "/img/"}));
    QVERIFY(testsupport::RelocatedTree::write(platform::pendriveDir() + onStick, picture));
    const QStringList unitBefore = unitTree();
    if (!ok)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Import: .*" + QRegularExpression::escape("/qen/img/err.png: ") + ".+$"));

    const Report report = run(Transfer(transfer));

    QCOMPARE(report.text, text);
    QCOMPARE(report.ok, ok);
    if (ok) {
        QVERIFY(!platform::readPicture(QStringLiteral("err.png")).isNull());
        QCOMPARE(tree.read(platform::fileDir() + "master/port.xml"), QByteArray("new ports"));
    } else {
        QCOMPARE(unitTree(), unitBefore);
    }
}

// The check is made on what was staged, not on the stick before the copy: a
// stick that changes while it is read (an entry that was a regular file
// when the import began is a folder when it is copied) lands nothing.
void TestPendriveTransfers::stickChangingDuringTheImportLandsNoFolderAtAUnitFile_data()
{
    QTest::addColumn<QString>("stickFolder"); // the source whose copy the change precedes
    QTest::addColumn<QString>("name");        // in that folder: a file at the start, a folder once copied
    QTest::newRow("DDS_fault2") << "zelk_new/fault" << "DDS_fault2";
    QTest::newRow("the working signal set") << "zelk_new/micview" << "temp.xml";
}

void TestPendriveTransfers::stickChangingDuringTheImportLandsNoFolderAtAUnitFile()
{
    QFETCH(QString, stickFolder);
    QFETCH(QString, name);
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    QVERIFY(filetree::make(platform::qenHome(), kUnit));
    QVERIFY(QFile::remove(platform::faultDir() + "DDS_fault2"));
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    QVERIFY(filetree::make(platform::pendriveDir(), {"zelk_new/fault/DDS_fault2=records",
                                                     "zelk_new/micview/temp.xml=set",
                                                     "zelk_new/master/port.xml=new ports"}));
    const QString changing = platform::pendriveDir() + stickFolder;
    int changes = 0;
    platform::stagedimport::setStagingHook([&](const QString &from) {
        if (QDir::cleanPath(from) != QDir::cleanPath(changing))
            return;
        ++changes;
        QFile::remove(changing + '/' + name);
        QDir().mkpath(changing + '/' + name + "/inside");
    });
    const auto noHook = qScopeGuard([] { platform::stagedimport::setStagingHook({}); });
    const QStringList unitBefore = unitTree();
    const QString unitFile = QString(stickFolder).remove("zelk_new/") + '/' + name;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Import: .*" + QRegularExpression::escape(unitFile) + "$"));

    const Report report = pendrivetransfer::popupImport();

    QCOMPARE(changes, 1);
    QCOMPARE(report.text, "Transfer Failed: " + unitFile + " not a file");
    QVERIFY(!report.ok);
    QCOMPARE(unitTree(), unitBefore);
}

// A root given as a relative folder (DDU_ROOT=trees/x, --root trees/x) is
// made absolute at once, so the import compares the paths it writes with
// the unit's own names and refuses a folder at DDS_fault2 as it does under
// an absolute root.
void TestPendriveTransfers::relativeRootStillGuardsTheUnitFiles()
{
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    const QString relative = QDir::current().relativeFilePath(tree.path());
    QVERIFY(QDir::isRelativePath(relative));
    platform::setRootOverride(relative);
    QVERIFY(filetree::make(platform::qenHome(), kUnit));
    QVERIFY(QFile::remove(platform::faultDir() + "DDS_fault2"));
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    QVERIFY(filetree::make(platform::pendriveDir(), {"zelk_new/fault/DDS_fault2/x=x"}));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Import: .*/file/fault/DDS_fault2$"));

    const Report report = pendrivetransfer::popupImport();

    QCOMPARE(report.text, QStringLiteral("Transfer Failed: fault/DDS_fault2 not a file"));
    QVERIFY(!QFileInfo::exists(tree.path() + "/home/qen/file/fault/DDS_fault2"));
    QCOMPARE(platform::root(), QDir::cleanPath(tree.path()));
}

// The names the writers and readers really use are the unit's own names of
// the one list, whatever their date, slot or role; the same names one
// folder down, or in another folder, are not.
void TestPendriveTransfers::theWritersNamesAreTheUnitsOwn()
{
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    const QDateTime now = platform::now();
    QStringList own{DDS_File_Path(1), DDS_File_Path(2), DDS_FileNo_DIR(), DDS_Reference_Dir(), WheelDia_Dir(),
                    Loco_No_Dir(), DDS_DateTime_Dir(), DDS_DateTime_Duplicate_Dir(), ENG_File_DIR(),
                    ENG_FileDu_DIR(), DDS_Catalogue_A_Dir(), DDS_Catalogue_B_Dir(), portlist::path(),
                    vcumessages::cataloguePath(),
                    platform::unitfiles::masterFile(platform::unitfiles::kProcessVariables),
                    platform::faultDir() + diagnosisExportName(3, "30210", now, QString()),
                    platform::faultDir() + diagnosisExportName(4, "????", now, QString()),
                    platform::faultDir() + diagnosisExportName(3, "1234567", now, QString()),
                    platform::imgDir() + "tick.png"};
    for (const QDate &day : {now.date(), now.date().addDays(1), QDate(2099, 12, 31)})
        own << Loco_Details_Dir() + locodata_update_thread::dayFileName(day);
    for (const char *set : {"1", "2", "3", "4", "5", "6", platform::unitfiles::kWorkingSet})
        own << signalset::setFilePath(QLatin1String(set));
    for (const QString &path : std::as_const(own))
        QVERIFY2(platform::unitfiles::isOwnName(path), qPrintable(path));

    for (const QString &path : {platform::faultDir() + "sub/DDS_fault2", platform::masterDir() + "DDS_fault2",
                                platform::micviewDir() + "notes.xml", platform::faultDir() + "DIAG_notes.txt",
                                platform::faultDir() + "DIAG_notes.xml", platform::faultDir() + "diag_keep.XML",
                                platform::faultDir() + "Diag_Notes.xml",
                                platform::faultDir() + "DIAG_DDU1_30210_14112023_221320.XML",
                                platform::faultDir() + "loco_details_01_12_2024.txt", platform::imgDir() + "a.PNG",
                                QString("home/qen/file/fault/DDS_fault2")})
        QVERIFY2(!platform::unitfiles::isOwnName(path), qPrintable(path));
}

// A backup that leaves entries of the unit's folders out (a link) says so.
void TestPendriveTransfers::backupsSayWhatTheyLeftOut()
{
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    QVERIFY(filetree::make(platform::qenHome(), kUnit + QStringList{"file/master/elsewhere->/etc"}));
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    QVERIFY(filetree::make(platform::pendriveDir(), {"zelk_old/"}));

    const Report popup = pendrivetransfer::popupBackup();
    QCOMPARE(popup.text, QStringLiteral("File Trasnfered to Pendrive, 1 entry left out"));
    QVERIFY(popup.ok);
    const Report settings = pendrivetransfer::settingsBackup();
    QCOMPARE(settings.text, QStringLiteral("TRANSFER COMPLETED, 1 ENTRY LEFT OUT!"));
    QVERIFY(settings.ok);
    QCOMPARE(testsupport::RelocatedTree::read(platform::pendriveDir() + "zelk_old/master/port.xml"),
             QByteArray("ports"));
}

// A backup runs while the logger appends to today's day file and while a
// replacement or a day file's cut has its temporary beside its file: the
// day file is copied as it stood when its copy began, up to a whole line,
// and no temporary goes to the stick (it is no file of the unit's, and the
// next moment it is gone).
void TestPendriveTransfers::backupTakesNoTemporaryAndADayFileAsItStood_data()
{
    QTest::addColumn<bool>("logging");
    QTest::newRow("the logger idle") << false;
    QTest::newRow("the logger appending") << true;
}

void TestPendriveTransfers::backupTakesNoTemporaryAndADayFileAsItStood()
{
    QFETCH(bool, logging);
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    const QString day = "file/fault/" + locodata_update_thread::dayFileName(platform::now().date());
    QByteArray lines;
    for (int i = 0; i < 2000; ++i)
        lines += "$" + QByteArray::number(i).rightJustified(75, '0') + "#\n";
    QVERIFY(filetree::make(platform::qenHome(),
                           kUnit + QStringList{"file/fault/DayLog_Cut.0123abcd.tmp=$CUT#\n",
                                               "file/fault/ENG_File.89abcdef.tmp=half", "file/micview/temp.xml=t"}));
    QVERIFY(testsupport::RelocatedTree::write(platform::qenHome() + day, lines + "$half a li"));
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    QVERIFY(filetree::make(platform::pendriveDir(), {"zelk_old/"}));

    // The logger ends its line and writes on after each read of the file,
    // after the read that reached its end too.
    int appended = 0;
    platform::treecopy::setReadHook([&](const QString &source, qint64 bytesRead) {
        if (!logging || !source.endsWith(day) || (appended > 50 && bytesRead > 0))
            return;
        QFile file(source);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write(appended++ == 0 ? "ne#\n" : "$a line written during the backup#\n") > 0);
    });
    const auto unhook = qScopeGuard([] { platform::treecopy::setReadHook({}); });
    const Report report = pendrivetransfer::popupBackup();

    QCOMPARE(report.text, QStringLiteral("File Trasnfered to Pendrive"));
    QVERIFY(report.ok);
    QCOMPARE(appended > 0, logging);
    // Idle, the half line is what the file holds.
    QCOMPARE(testsupport::RelocatedTree::read(platform::pendriveDir() + "zelk_old/" + day.mid(5)),
             logging ? lines : lines + "$half a li");
    const QStringList onStick = filetree::snapshot(platform::pendriveDir() + "zelk_old");
    QVERIFY2(!onStick.join(' ').contains(".tmp"), qPrintable(onStick.join(' ')));
    QVERIFY(onStick.contains("micview/temp.xml=t"));
}

// A recorder that cannot write its DDS file (a folder at its name) loses
// every record; the configure page, where the maintainer looks after the
// DDS, names the file.
void TestPendriveTransfers::configurePageSaysWhenTheRecorderCannotWrite()
{
    ShellFixture f(1);
    QFile::remove(platform::faultDir() + "DDS_fault1");
    QVERIFY(QDir().mkpath(platform::faultDir() + "DDS_fault1/x"));
    MainWindow &w = f.open();

    w.screens().maintenance().dduServices().openConfigure();

    QCOMPARE(f.ui().ddsstatus_label->text(), QStringLiteral("DDS_fault1 Not Writable"));
}

// What a transfer cut short leaves (a power cut between an import's
// renames, a stop during an export) is removed when the program starts,
// with a log line; the unit's own files stay, and so do a maintainer's
// files whose names only look like an export's (another case, no role,
// date and time).
void TestPendriveTransfers::leftoversOfCutTransfersGoAtStart()
{
    ShellFixture f(1);
    const QStringList leftovers{"file/.micview.importing/5.xml=5", "file/master/.master.importing/port.xml=half",
                                "file/fault/.Wheel_Dia.importing/Wheel_Dia=9", "img/.img.importing/a.png=a",
                                "file/fault/DIAG_DDU1_30001_14112023_221320.xml=<DDSList>"};
    const QStringList kept{"file/fault/DIAG_notes.txt=mine",  "file/fault/diag_keep.XML=mine",
                           "file/fault/Diag_Notes.xml=mine",  "file/fault/DIAG_notes.xml=mine",
                           "file/fault/DIAG_DDU1_30001_14112023_221320.XML=mine", "file/master/.hidden=mine"};
    QVERIFY(filetree::make(platform::qenHome(), leftovers + kept));
    for (int i = 0; i < 5; ++i)
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Removed what a cut-short .* left: "));

    f.open();

    const QStringList unit = unitTree();
    for (const QString &entry : leftovers)
        QVERIFY2(!unit.contains(entry), qPrintable(entry));
    for (const QString &entry : kept)
        QVERIFY2(unit.contains(entry), qPrintable(entry));
    for (const char *folder : {"file/.micview.importing/", "file/master/.master.importing/",
                               "file/fault/.Wheel_Dia.importing/", "img/.img.importing/"})
        QVERIFY2(!unit.contains(QLatin1String(folder)), folder);
}

// The program's stop signal coming while an import reads the stick cuts
// the check of the pictures it brings short: no verdict on the file. The
// import ends unmade, and its log line and its text say it was stopped,
// never that the stick holds a file the unit cannot read, nor that it
// worked; a sound picture and a damaged one alike. The signal comes as the
// import begins to copy (the copy itself ends only at the stop's request,
// which the window makes later), so the check is the first read to see it.
// The last case here: a stop signal, once come, stays come.
void TestPendriveTransfers::aStopDuringThePictureCheckSaysTheImportStopped_data()
{
    QTest::addColumn<int>("transfer");
    QTest::addColumn<QString>("stickFolder");
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("text");
    const QByteArray sound = testsupport::png(16, 16);
    const QByteArray damaged("\x89PNG\r\n\x1a\nnot a picture");
    QTest::newRow("pop-up import, a sound picture") << int(Transfer::PopupImport) << "zelk_new" << sound
                                                    << "Transfer Failed: import stopped";
    QTest::newRow("pop-up import, a damaged picture") << int(Transfer::PopupImport) << "zelk_new" << damaged
                                                      << "Transfer Failed: import stopped";
    QTest::newRow("settings import, a sound picture") << int(Transfer::SettingsImport) << "qen_new/zelk_new" << sound
                                                      << "TRANSFER FAILED: IMPORT STOPPED!";
    QTest::newRow("settings import, a damaged picture")
        << int(Transfer::SettingsImport) << "qen_new/zelk_new" << damaged << "TRANSFER FAILED: IMPORT STOPPED!";
}

void TestPendriveTransfers::aStopDuringThePictureCheckSaysTheImportStopped()
{
    QFETCH(int, transfer);
    QFETCH(QString, stickFolder);
    QFETCH(QByteArray, picture);
    QFETCH(QString, text);
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    QVERIFY(filetree::make(platform::qenHome(), kUnit));
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    QVERIFY(filetree::make(platform::pendriveDir(), {stickFolder + "/master/port.xml=new ports", stickFolder + "/img/"}));
    QVERIFY(testsupport::RelocatedTree::write(platform::pendriveDir() + stickFolder + "/img/err.png", picture));
    const QStringList unitBefore = unitTree();

    int served = 0;
    const platform::StopSignals stopSignals([&](int) { ++served; });
    QVERIFY(stopSignals.isInstalled());
    platform::StopSignals::orderlyFromNow();
    platform::stagedimport::setStagingHook([](const QString &) {
        if (!platform::StopSignals::arrived())
            ::raise(SIGTERM);
    });
    const auto noHook = qScopeGuard([] { platform::stagedimport::setStagingHook({}); });

    LogCapture log;
    const Report report = run(Transfer(transfer));
    const QStringList lines = log.lines();

    QVERIFY(platform::StopSignals::arrived());
    QCOMPARE(report.text, text);
    QVERIFY(!report.ok);
    QCOMPARE(unitTree(), unitBefore);
    const QStringList stopped = lines.filter(QRegularExpression(
        "^Import stopped: the check of the staged copy for .*/qen/img/err\\.png cut short; the unit keeps its files$"));
    QVERIFY2(stopped.size() == 1, qPrintable(lines.join('\n')));
    for (const QString &line : lines)
        QVERIFY2(!line.contains("cannot read") && !line.contains("not readable") && !line.contains("damaged")
                     && !line.contains("Picture not shown"),
                 qPrintable(line));
}

namespace {

// The lines the program's log bound lets through while it lives, from any
// thread, its reports included (the fixture's threads still log as it
// goes: a line that came in before is written before it goes).
class BoundedLines {
public:
    BoundedLines()
        : limiter_([this](const QByteArray &line) {
              const std::lock_guard<std::mutex> held(mutex_);
              written_ += line;
          })
    {
        {
            const std::lock_guard<std::mutex> held(handlerMutex());
            current() = &limiter_;
        }
        platform::useLimiterForReports(&limiter_);
        previous_ = qInstallMessageHandler(&BoundedLines::handler);
    }
    ~BoundedLines()
    {
        qInstallMessageHandler(previous_);
        platform::useLimiterForReports(nullptr);
        const std::lock_guard<std::mutex> held(handlerMutex());
        current() = nullptr;
    }
    BoundedLines(const BoundedLines &) = delete;
    BoundedLines &operator=(const BoundedLines &) = delete;

    QByteArray written()
    {
        const std::lock_guard<std::mutex> held(mutex_);
        return written_;
    }
    // Every count held back written, as at the program's end.
    QByteArray finish()
    {
        limiter_.reportAll();
        return written();
    }

private:
    static platform::LogLimiter *&current()
    {
        static platform::LogLimiter *limiter = nullptr;
        return limiter;
    }
    static std::mutex &handlerMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        const std::lock_guard<std::mutex> held(handlerMutex());
        if (platform::LogLimiter *limiter = current())
            limiter->offer(type, context, message);
    }

    std::mutex mutex_;
    QByteArray written_;
    platform::LogLimiter limiter_;
    QtMessageHandler previous_ = nullptr;
};

} // namespace

// The transfer buttons pressed again and again while a transfer runs (a
// touch panel sending garbage, many presses a second, for half a minute)
// leave the line of the transfer's result a place in the log: the presses
// take a few lines of the reports' share, not the transfers'; each button's
// presses are counted under its own name, and what is left when they stop
// is written at the end.
void TestPendriveTransfers::pressesDuringATransferLeaveItsResultInTheLog()
{
    ShellFixture f(1);
    f.open();
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    PendriveTransfers &transfers = f.window->screens().maintenance().transfers();
    testsupport::HeldRunner heldMount(QStringLiteral("mount"));
    platform::setRunner(&heldMount);
    const auto runnerBack = qScopeGuard([&] { platform::setRunner(f.runner.get()); });
    BoundedLines log;
    transfers.popupImport();
    QVERIFY(heldMount.entered.tryAcquire(1, testsupport::scaledMs(20000)));
    for (int second = 0; second < 30; ++second) {
        platform::advanceFixedNow(1000);
        for (int press = 0; press < 10; ++press) {
            transfers.ddsTransfer();
            transfers.wheelDiameterImport();
            transfers.settingsImport();
            transfers.settingsBackup();
            transfers.popupBackup();
            transfers.popupImport();
        }
    }
    heldMount.release.release();
    QTRY_VERIFY_WITH_TIMEOUT(!transfers.running(), 20000);
    QVERIFY(maintenance_commands::waitUntilIdle(10000));
    const QByteArray written = log.written();
    QVERIFY2(QRegularExpression(QStringLiteral("Import from the pendrive (not )?done:"))
                 .match(QString::fromLocal8Bit(written))
                 .hasMatch(),
             written.right(2000).constData());
    const testsupport::Written all = testsupport::readWritten(log.finish());
    for (const char *name : {"DDS Transfer", "Wheel diameter import", "Configuration import", "Configuration backup",
                             "Backup to the pendrive", "Import from the pendrive"}) {
        const QByteArray refused = "ddu.transfer: " + QByteArray(name) + " not started: a transfer is on its way";
        QVERIFY2(all.timesOf(refused) == 30 * 10, qPrintable(QString::number(all.timesOf(refused)) + " " + refused));
    }
}

// The logger removes a day file for room, or the deletion removes the
// event records, while a backup copies the fault folder: a file of the
// unit's own removals that is gone once its folder was listed is left out
// and named in the one left-out line, the backup goes on, and the rest is
// copied whole. Any other file that vanishes meanwhile (one no removal of
// the unit's takes, a "LOCO_" name outside the fault folder) still fails
// the backup.
void TestPendriveTransfers::aFileTheUnitRemovesDuringABackupIsLeftOut_data()
{
    QTest::addColumn<QString>("removed"); // relative to /home/qen
    QTest::addColumn<bool>("leftOut");
    QTest::newRow("a day file the logger removes for room") << "file/fault/LOCO_DETAILS_04_03_2024.txt" << true;
    QTest::newRow("an event record the deletion removes") << "file/fault/LOCO_imported" << true;
    // Its export writes it there first, and removes it when the stick is busy.
    QTest::newRow("the diagnosis export's file") << "file/fault/DIAG_DDU1_30210_14112023_221320.xml" << true;
    // The logger removes the record of clock sets an older program kept
    // when it starts; its counts of failed cuts, once made, it never removes.
    QTest::newRow("the older logger's record of clock sets") << "file/fault/DayLog_ClockSets" << true;
    QTest::newRow("the logger's counts of failed cuts") << "file/fault/DayLog_FailedCuts" << false;
    // Moved to the codes' folder at a code's change when its move at start failed.
    QTest::newRow("the older access codes") << "file/fault/access_codes" << true;
    QTest::newRow("a unit file no removal of the unit's takes") << "file/fault/Wheel_Dia" << false;
    QTest::newRow("a LOCO_ name outside the fault folder") << "file/micview/LOCO_notes" << false;
}

void TestPendriveTransfers::aFileTheUnitRemovesDuringABackupIsLeftOut()
{
    QFETCH(QString, removed);
    QFETCH(bool, leftOut);
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    const QStringList unit = kUnit + QStringList{"file/fault/LOCO_DETAILS_04_03_2024.txt=$day 4#\n",
                                                 "file/fault/LOCO_DETAILS_05_03_2024.txt=$day 5#\n",
                                                 "file/fault/LOCO_imported=other", "file/micview/LOCO_notes=notes",
                                                 "file/fault/DIAG_DDU1_30210_14112023_221320.xml=<export/>",
                                                 "file/fault/DayLog_FailedCuts=cuts", "file/fault/DayLog_ClockSets=sets",
                                                 "file/fault/access_codes=1234"};
    QVERIFY(filetree::make(platform::qenHome(), unit));
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    const QString gone = platform::qenHome() + removed;
    // The removal comes after the folder was listed, as the copy reads the
    // first file of that folder.
    bool done = false;
    platform::treecopy::setReadHook([&](const QString &source, qint64) {
        if (done || QFileInfo(source).path() != QFileInfo(gone).path() || source == gone)
            return;
        done = true;
        QVERIFY(QFile::remove(gone));
    });
    const auto unhook = qScopeGuard([] { platform::treecopy::setReadHook({}); });

    LogCapture log;
    const Report report = pendrivetransfer::popupBackup();
    const QStringList lines = log.lines();

    QVERIFY(done);
    if (!leftOut) {
        QCOMPARE(report.text, QStringLiteral("Transfer Failed: copy not complete"));
        QVERIFY(!report.ok);
        QVERIFY2(lines.filter(QRegularExpression("^Copy: vanished while copied: .*" + QRegularExpression::escape(removed)
                                                 + "$"))
                         .size()
                     == 1,
                 qPrintable(lines.join('\n')));
        return;
    }
    QCOMPARE(report.text, QStringLiteral("File Trasnfered to Pendrive, 1 entry left out"));
    QVERIFY(report.ok);
    const QStringList named = lines.filter(QRegularExpression("^Transfer: left out 1: "));
    QVERIFY2(named.size() == 1 && named.first().contains(gone), qPrintable(lines.join('\n')));
    // Every other file of the unit's folders is on the stick, whole.
    QStringList expected;
    for (const QString &entry : unit)
        if (entry.startsWith("file/") && !entry.startsWith(removed + "="))
            expected << "zelk_old/" + entry.mid(5);
    QCOMPARE(filetree::snapshot(platform::pendriveDir()), withFolders(expected));
}

// The recorder turns to the other DDS file when the current one is full
// and empties it in place, then appends to it: a backup reading that file
// then finds it ending short of its size at open. The file is copied again
// as it then stands, and the backup is done.
void TestPendriveTransfers::aDdsFileTheRecorderEmptiesDuringABackupIsCopiedAsItThenStands()
{
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    // More records than one read takes.
    const QByteArray full(200 * 1000, 'r');
    const QByteArray record = QByteArray(999, 'n') + '\n';
    QVERIFY(filetree::make(platform::qenHome(), kUnit));
    const QString dds = platform::unitfiles::ddsFile(2);
    {
        QFile file(dds);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(full) == full.size());
    }
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    bool emptied = false;
    platform::treecopy::setReadHook([&](const QString &source, qint64) {
        if (emptied || source != dds)
            return;
        emptied = true;
        QFile file(dds);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(0) && file.write(record) == record.size());
    });
    const auto unhook = qScopeGuard([] { platform::treecopy::setReadHook({}); });

    LogCapture log;
    const Report report = pendrivetransfer::popupBackup();
    const QStringList lines = log.lines();

    QVERIFY(emptied);
    QVERIFY2(report.ok, qPrintable(lines.join('\n')));
    QCOMPARE(report.text, QStringLiteral("File Trasnfered to Pendrive"));
    QCOMPARE(testsupport::RelocatedTree::read(platform::pendriveDir() + "zelk_old/fault/DDS_fault2"), record);
    QVERIFY2(lines.filter(QRegularExpression("^Copy:")).isEmpty(), qPrintable(lines.join('\n')));
}

// The program's stop signal ending a transfer, an export or the event
// record export part way: the result is never shown once the program
// stops, so the transfer's own line of the log says it stopped, once; no
// other line calls it a failure of a copy.
namespace {
enum class Stoppable { PopupBackup, SettingsBackup, PopupImport, SettingsImport, DdsTransfer, EventExport,
                       DiagnosisExport };
}

void TestPendriveTransfers::everyTransferAStopEndsSaysSoOnce_data()
{
    QTest::addColumn<int>("transfer");
    QTest::addColumn<QString>("line");   // the one line that says so, from its start
    QTest::addColumn<QString>("result"); // the text or failed step it ends with
    QTest::newRow("pop-up backup") << int(Stoppable::PopupBackup) << "Backup stopped: "
                                   << "Transfer Failed: copy stopped";
    QTest::newRow("settings backup") << int(Stoppable::SettingsBackup) << "Backup stopped: "
                                     << "TRANSFER FAILED: COPY STOPPED!";
    QTest::newRow("pop-up import") << int(Stoppable::PopupImport) << "Import stopped: "
                                   << "Transfer Failed: import stopped";
    QTest::newRow("settings import") << int(Stoppable::SettingsImport) << "Import stopped: "
                                     << "TRANSFER FAILED: IMPORT STOPPED!";
    QTest::newRow("DDS Transfer") << int(Stoppable::DdsTransfer) << "DDS Transfer stopped: "
                                  << "Transfer Failed: copy stopped";
    QTest::newRow("event record export") << int(Stoppable::EventExport) << "Event record export stopped: "
                                         << "stopped with the program";
    QTest::newRow("diagnosis export") << int(Stoppable::DiagnosisExport) << "Diagnosis export stopped: "
                                      << "copying to the pendrive";
}

void TestPendriveTransfers::everyTransferAStopEndsSaysSoOnce()
{
    QFETCH(int, transfer);
    QFETCH(QString, line);
    QFETCH(QString, result);
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    QVERIFY(filetree::make(platform::qenHome(),
                           kUnit + QStringList{"file/fault/LOCO_DETAILS_04_03_2024.txt=$day 4#\n",
                                               "file/fault/LOCO_DETAILS_05_03_2024.txt=$day 5#\n"}));
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    QVERIFY(filetree::make(platform::pendriveDir(), {"zelk_old/", "zelk_new/master/port.xml=new ports",
                                                     "zelk_new/master/more.xml=more",
                                                     "qen_new/zelk_new/master/port.xml=new ports",
                                                     "qen_new/zelk_new/master/more.xml=more"}));
    // The stop comes as the first file is read: every copy of the program's
    // ends at its next chunk or file then.
    platform::treecopy::setReadHook([](const QString &, qint64) { platform::requestStop(60000); });
    const auto back = qScopeGuard([] {
        platform::treecopy::setReadHook({});
        platform::withdrawStop();
    });

    LogCapture log;
    QString ended;
    switch (Stoppable(transfer)) {
    case Stoppable::PopupBackup: ended = pendrivetransfer::popupBackup().text; break;
    case Stoppable::SettingsBackup: ended = pendrivetransfer::settingsBackup().text; break;
    case Stoppable::PopupImport: ended = pendrivetransfer::popupImport().text; break;
    case Stoppable::SettingsImport: ended = pendrivetransfer::settingsImport().text; break;
    case Stoppable::DdsTransfer:
        // The DDS files go to the stick from memory, in chunks.
        platform::requestStop(60000);
        ended = pendrivetransfer::ddsTransfer(3, QStringLiteral("30210")).text;
        break;
    case Stoppable::EventExport:
        ended = eventrecord::exportLogs("EventData_30210_14112023_221320", maintenance_commands::parameterLogs())
                    .failedStep;
        break;
    case Stoppable::DiagnosisExport: {
        const ddsexport::Header header{QStringLiteral("30210"), 3, platform::now()};
        ended = ddsexport::run(header, ddsexport::Mode::All, "DIAG_DDU1_30210_14112023_221320.xml",
                               [](ddsexport::Stage stage) {
                                   if (stage == ddsexport::Stage::Copying)
                                       platform::requestStop(60000);
                               },
                               {})
                    .failedStep;
        break;
    }
    }
    const QStringList lines = log.lines();

    QCOMPARE(ended, result);
    const QStringList said = lines.filter(QRegularExpression("stop", QRegularExpression::CaseInsensitiveOption));
    QVERIFY2(said.size() == 1 && said.first().startsWith(line), qPrintable(lines.join('\n')));
    QVERIFY2(lines.filter(QRegularExpression("^Copy:")).isEmpty(), qPrintable(lines.join('\n')));
}

// What an import leaves out (a link, a pipe, a name no import brings) is
// said in one line, each entry once, whatever its reason.
void TestPendriveTransfers::anImportSaysWhatItLeftOutOnce()
{
    testsupport::RelocatedTree tree(testsupport::recorderTree());
    QVERIFY(filetree::make(platform::qenHome(), kUnit));
    QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
    QVERIFY(filetree::make(platform::pendriveDir(),
                           {"zelk_new/fault/LOCO_DETAILS_01_01_2024.txt=forged", "zelk_new/fault/access_codes=1^0000^@",
                            "zelk_new/fault/pipe|", "zelk_new/micview/3.xml=set3"}));

    LogCapture log;
    const Report report = pendrivetransfer::popupImport();
    const QStringList lines = log.lines();

    QCOMPARE(report.text, QStringLiteral("File Trasnfered to DDU, 3 entries left out"));
    const QStringList said = lines.filter(QStringLiteral("left out"));
    QVERIFY2(said.size() == 1, qPrintable(lines.join('\n')));
    for (const char *entry : {"fault/LOCO_DETAILS_01_01_2024.txt", "fault/access_codes", "fault/pipe"})
        QVERIFY2(said.first().count(QLatin1String(entry)) == 1, qPrintable(said.first()));
}

QTEST_MAIN(TestPendriveTransfers)
#include "test_pendrive_transfers.moc"
