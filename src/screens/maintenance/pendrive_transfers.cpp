// The pendrive transfers (see pendrive_transfers.h).

#include "screens/maintenance/pendrive_transfers.h"

#include "shell/globals.h"
#include "shell/maintenance_commands.h"
#include "shell/shell_services.h"
#include "shell/screen_ids.h"

#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "platform/bounded_log.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/guarded.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/pendrive.h"
#include "platform/picture_file.h"
#include "platform/staged_import.h"
#include "platform/stop_request.h"
#include "platform/tree_copy.h"
#include "platform/unit_files.h"
#include "recorder/dds_store.h"
#include "ui/form.h"
#include "ui/wrapped_text.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>

#include <memory>

namespace pendrivetransfer {
namespace {

namespace pendrive = platform::pendrive;
namespace stagedimport = platform::stagedimport;
namespace treecopy = platform::treecopy;
using treecopy::Kind;

const QString kCopying = QStringLiteral("Copying...");

// The texts of one family of transfers.
struct Texts {
    QString noStick;
    QString notOnStick; // the source or target folder is missing on the stick
    QString done;
    // A failed step, in the family's way of writing.
    QString (*failed)(const QString &step);
    // Another operation (a transfer, an export, the update) holds the stick.
    QString busy;
    // The end of a transfer that worked but left `count` entries out (links,
    // pipes, names that cannot be read): never shown as plain success.
    QString (*leftOut)(const QString &done, int count);
    // A part of a failed step (a file's name) as `failed` writes it.
    QString (*written)(const QString &part);
};

QString asItStands(const QString &part) { return part; }
QString inCapitals(const QString &part) { return part.toUpper(); }

QString failedMixed(const QString &step) { return QStringLiteral("Transfer Failed: ") + step; }
QString failedUpper(const QString &step)
{
    return QStringLiteral("TRANSFER FAILED: ") + inCapitals(step) + QLatin1Char('!');
}

using resulttexts::entriesLeftOut;
QString leftOutMixed(const QString &done, int count) { return done + QStringLiteral(", ") + entriesLeftOut(count); }
QString leftOutUpper(const QString &, int count)
{
    return QStringLiteral("TRANSFER COMPLETED, ") + entriesLeftOut(count).toUpper() + QLatin1Char('!');
}

const QString kBusyUpper = QStringLiteral("PENDRIVE BUSY!");

const Texts kDdsTexts{QStringLiteral("Pendrive not Detected"), QString(),
                      QStringLiteral("File Transferred to Pendrive"), failedMixed, QStringLiteral("Pendrive Busy"),
                      leftOutMixed, asItStands};
const Texts kWheelTexts{QStringLiteral("PENDRIVE NOT DETECTED!"),
                        QStringLiteral("WHEEL DIA FILE NOT PRESENT IN THE PENDRIVE!"),
                        QStringLiteral("TRANSFER COMPLETED SUCCESSFULLY!"), failedUpper, kBusyUpper, leftOutUpper,
                        inCapitals};
const Texts kSettingsImportTexts{QStringLiteral("PENDRIVE NOT DETECTED!"),
                                 QStringLiteral("UPDATES FILE NOT PRESENT IN THE PENDRIVE!"),
                                 QStringLiteral("FILE TRANSFER COMPLETED SUCCESSFULLY!"), failedUpper, kBusyUpper,
                                 leftOutUpper, inCapitals};
const Texts kSettingsBackupTexts{QStringLiteral("PENDRIVE NOT DETECTED!"),
                                 QStringLiteral("FILE NOT PRESENT IN THE PENDRIVE!"),
                                 QStringLiteral("FILE TRANSFER COMPLETED SUCCESSFULLY!"), failedUpper, kBusyUpper,
                                 leftOutUpper, inCapitals};
const Texts kPopupBackupTexts{QStringLiteral("Pendrive Not Fund!!!"), QString(),
                              QStringLiteral("File Trasnfered to Pendrive"), failedMixed,
                              QStringLiteral("Pendrive Busy!!!"), leftOutMixed, asItStands};
const Texts kPopupImportTexts{QStringLiteral("Pendrive Not Found!!!"), QStringLiteral("Update File Not Found!!!"),
                              QStringLiteral("File Trasnfered to DDU"), failedMixed, QStringLiteral("Pendrive Busy!!!"),
                              leftOutMixed, asItStands};

// The steps a failed transfer names. Every failure text is composed from
// one of these (or from a unit file, stepNotAFile), so resultTexts() lists
// them all.
enum class Step { Mount, Unmount, Copy, Folder, Read, NoDds, TooLarge, NoSpace, Stopped, CopyStopped };
constexpr Step kSteps[] = {Step::Mount,    Step::Unmount, Step::Copy,    Step::Folder,  Step::Read,
                           Step::NoDds,    Step::TooLarge, Step::NoSpace, Step::Stopped, Step::CopyStopped};

QString stepText(Step step)
{
    switch (step) {
    case Step::Mount: return QStringLiteral("pendrive not mounted");
    case Step::Unmount: return QStringLiteral("pendrive not unmounted");
    case Step::Copy: return QStringLiteral("copy not complete");
    case Step::Folder: return QStringLiteral("folder not made");
    case Step::Read: return QStringLiteral("DDS files not readable");
    case Step::NoDds: return QStringLiteral("no DDS file");
    case Step::TooLarge: return QStringLiteral("file too large");
    case Step::NoSpace: return QStringLiteral("no space on the DDU");
    // The program's stop ended an import before the unit's files changed:
    // no word on what the stick holds.
    case Step::Stopped: return QStringLiteral("import stopped");
    // The program's stop ended a copy onto the stick (a backup, the DDS
    // Transfer): what was copied so far stays there.
    case Step::CopyStopped: return QStringLiteral("copy stopped");
    }
    return QStringLiteral("copy not complete");
}

QString failed(const Texts &texts, Step step) { return texts.failed(stepText(step)); }

Report reported(const QString &text, bool ok) { return Report{text, ok}; }

// A transfer that worked: its text, or the count of what it left out.
Report done(const Texts &texts, int leftOut)
{
    return reported(leftOut > 0 ? texts.leftOut(texts.done, leftOut) : texts.done, true);
}

// One folder that an import or a backup carries: where it is and where it
// goes.
struct FolderMove {
    QString from;
    QString to;
};

// The installation folders under `source` on the stick and where they go
// on the unit.
QList<FolderMove> installation(const QString &source)
{
    const QString base = platform::pendriveDir() + source + QLatin1Char('/');
    return {
        {base + QStringLiteral("fault"), platform::fileDir() + QStringLiteral("fault")},
        {base + QStringLiteral("master"), platform::fileDir() + QStringLiteral("master")},
        {base + QStringLiteral("micview"), platform::fileDir() + QStringLiteral("micview")},
        {base + QStringLiteral("img"), platform::qenHome() + QStringLiteral("img")},
    };
}

// A unit file named as the stick entry that would take it stands in the
// stick's installation folder ("fault/DDS_fault2", "img/err.png").
QString stickName(const QString &unitFile)
{
    for (const FolderMove &move : installation(QString()))
        if (platform::isInside(unitFile, move.to))
            return QFileInfo(move.from).fileName() + QLatin1Char('/') + QDir(move.to).relativeFilePath(unitFile);
    return QFileInfo(unitFile).fileName();
}

// A stick entry that is no regular file at a name the unit keeps as a file.
QString stepNotAFile(const QString &stickEntry) { return stickEntry + QStringLiteral(" not a file"); }

// A file at a name of the unit's that its reader would refuse, and why: a
// picture over its bounds or damaged.
QString stepUnreadable(const QString &stickEntry, const QString &refusal)
{
    return stickEntry + QStringLiteral(" not readable: ") + refusal;
}

// A failed step that names the stick entry `stickEntry`: the part of the
// text a box too small for it shortens (in its middle), so what failed and
// why always stand whole.
Report failedNaming(const Texts &texts, const QString &step, const QString &stickEntry)
{
    Report report = reported(texts.failed(step), false);
    report.name = texts.written(stickEntry);
    return report;
}

// The imports' check of what they bring: a picture of the image folder is
// read as the picture reader reads it, so one it would refuse never comes
// in; no other unit file has a reader's rule to check here. A read the
// program's stop cut short is no verdict on the file.
stagedimport::FileVerdict refusedByTheUnit(const QString &staged, const QString &unitFile)
{
    if (platform::pictureNameAt(unitFile).isEmpty())
        return {};
    const platform::PictureVerdict picture = platform::pictureVerdict(staged);
    return {picture.refusal, picture.cut};
}

// The unit's configuration folders and their place in the backup folder.
QList<FolderMove> backup(const QString &target)
{
    QList<FolderMove> moves;
    for (const char *name : {"fault", "master", "micview"})
        moves.append({platform::fileDir() + QLatin1String(name), target + QLatin1Char('/') + QLatin1String(name)});
    return moves;
}

// Why a transfer leaves entries out, for its one line of the log.
const char kImportLeavesOut[] =
    "(no regular file or folder, a name that cannot be read, or one the unit never takes from a stick)";
const char kBackupLeavesOut[] =
    "(no regular file or folder, a name that cannot be read, or a file the unit removed after the listing)";

// Logs, in one line, the entries a transfer left out, and why (`reasons`).
void reportSkipped(const QStringList &skipped, const char *reasons)
{
    if (skipped.isEmpty())
        return;
    qCWarning(logarea::transfer).noquote() << "Transfer: left out" << treecopy::countAndFirst(skipped) << reasons;
}

// What a backup takes of the unit's folders: no temporary of a write under
// way (a replacement, a day file's cut); the day files, which the logger
// appends to meanwhile, each up to a whole line; and an event record the
// logger or the deletion removed after the listing, or the diagnosis
// export's file it removed, is left out, not a failure.
treecopy::NameRules backupRules()
{
    return {platform::isTemporaryName,
            [](const QString &name) { return platform::unitfiles::matches(platform::unitfiles::kDayFilePattern, name); },
            platform::unitfiles::isRemovedByTheUnit};
}

// How the copies of a backup ended.
struct FolderCopies {
    bool ok = true;
    bool stopped = false; // the program's stop ended them
    QStringList skipped;  // what they left out
};

// Copies the folders of `moves` whose source is a folder (a backup onto the
// stick); skips the others. The program's stop ends the copies at once.
FolderCopies copyFolders(const QList<FolderMove> &moves)
{
    FolderCopies copies;
    for (const FolderMove &move : moves) {
        if (treecopy::kindOf(move.from) != Kind::Folder) {
            qCDebug(logarea::transfer).noquote() << "Transfer: no folder" << move.from;
            continue;
        }
        const treecopy::Result result = treecopy::copyFolder(move.from, move.to, 0, backupRules());
        copies.skipped += result.skipped;
        copies.ok = copies.ok && result.ok;
        if (result.stopped) {
            copies.stopped = true;
            break;
        }
    }
    return copies;
}

// The frame of every transfer: the stick's presence, the mount, `work`
// (which gives the report of its own steps), and the unmount, whose failure
// turns any report into a failure.
Report withStick(const Texts &texts, pendrive::Mount::Access access, const std::function<Report()> &work)
{
    if (!pendrive::Check_pendrive())
        return reported(texts.noStick, false);
    pendrive::Mount mount(access);
    if (mount.busy())
        return reported(texts.busy, false);
    if (!mount.ok())
        return reported(failed(texts, Step::Mount), false);
    Report report = platform::guardedOr(reported(failed(texts, Step::Copy), false), "Exception", work);
    if (!mount.unmount() && report.ok)
        report = reported(failed(texts, Step::Unmount), false);
    return report;
}

// True when every component of `relative` on the stick is a real folder:
// a link on the stick never leads the transfer elsewhere.
bool folderOnStick(const QString &relative)
{
    QString path = platform::pendriveMount();
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        if (treecopy::kindOf(path) != Kind::Folder)
            return false;
    }
    return true;
}

// Imports `moves`, staged in full before any unit file changes
// (platform/staged_import.h), and reports how it went.
Report importStaged(const Texts &texts, const QList<stagedimport::Move> &moves)
{
    const stagedimport::Result result = stagedimport::importAll(moves, refusedByTheUnit);
    reportSkipped(result.skipped, kImportLeavesOut);
    if (result.partly)
        qCWarning(logarea::transfer).noquote() << "Transfer: the import stopped half way; what was moved in stays";
    switch (result.outcome) {
    case stagedimport::Outcome::Imported:
        return done(texts, int(result.skipped.size()));
    case stagedimport::Outcome::NotAFile: {
        const QString entry = stickName(result.unitFile);
        return failedNaming(texts, stepNotAFile(entry), entry);
    }
    case stagedimport::Outcome::Unreadable: {
        const QString entry = stickName(result.unitFile);
        return failedNaming(texts, stepUnreadable(entry, result.refusal), entry);
    }
    case stagedimport::Outcome::Stopped:
        return reported(failed(texts, Step::Stopped), false);
    case stagedimport::Outcome::TooLarge:
        return reported(failed(texts, Step::TooLarge), false);
    case stagedimport::Outcome::NoSpace:
        return reported(failed(texts, Step::NoSpace), false);
    case stagedimport::Outcome::CopyFailed:
        break;
    }
    return reported(failed(texts, Step::Copy), false);
}

// An import of the installation folders under `source`: those present on
// the stick, all of them or none.
Report importInstallation(const Texts &texts, const QString &source)
{
    return withStick(texts, pendrive::Mount::Access::ReadOnly, [&] {
        if (!folderOnStick(source))
            return reported(texts.notOnStick, false);
        QList<stagedimport::Move> present;
        for (const FolderMove &move : installation(source)) {
            if (treecopy::kindOf(move.from) == Kind::Folder)
                present.append({move.from, move.to});
            else
                qCDebug(logarea::transfer).noquote() << "Transfer: no folder" << move.from;
        }
        if (present.isEmpty())
            return reported(texts.notOnStick, false);
        return importStaged(texts, present);
    });
}

// A backup of the configuration folders into `zelk_old`; `makeTarget`
// makes the folder when it is missing.
Report backupConfiguration(const Texts &texts, bool makeTarget)
{
    return withStick(texts, pendrive::Mount::Access::ReadWrite, [&] {
        const QString target = platform::pendriveDir() + QStringLiteral("zelk_old");
        if (treecopy::kindOf(target) != Kind::Folder) {
            if (!makeTarget)
                return reported(texts.notOnStick, false);
            QString error;
            if (!treecopy::makeFolder(target, &error)) {
                qCWarning(logarea::transfer).noquote() << "Transfer:" << error;
                return reported(failed(texts, Step::Folder), false);
            }
        }
        const FolderCopies copies = copyFolders(backup(target));
        reportSkipped(copies.skipped, kBackupLeavesOut);
        if (copies.stopped) {
            // The result is never shown once the program stops: the log
            // says it.
            qCInfo(logarea::transfer).noquote() << "Backup stopped: the copy into" << target
                                                << "ended with the program; what was copied stays on the stick";
            return reported(failed(texts, Step::CopyStopped), false);
        }
        return copies.ok ? done(texts, int(copies.skipped.size())) : reported(failed(texts, Step::Copy), false);
    });
}

} // namespace

void removeLeftovers()
{
    QStringList targets{platform::unitfiles::faultFile(platform::unitfiles::kWheelDiameters)};
    for (const FolderMove &move : installation(QString()))
        targets << move.to;
    stagedimport::removeLeftovers(targets);
}

QString ddsCopyName(int file, int dduSelect, const QString &locoText, const QDateTime &at)
{
    const bool ddu1 = dduSelect == 1 || dduSelect == 3;
    return QStringLiteral("DDS_fault%1_CAB%2_").arg(file).arg(ddu1 ? 1 : 2)
           + pendrive::locoNumberForNames(locoText) + at.toString(QStringLiteral("_ddMMyyyy_HHmmss"));
}

Report ddsTransfer(int dduSelect, const QString &locoText)
{
    const Texts &texts = kDdsTexts;
    return withStick(texts, pendrive::Mount::Access::ReadWrite, [&] {
        // Both files as they stand at one moment: a copy never ends inside
        // a record the recorder is appending.
        const ddsstore::FileCopies files = ddsstore::fileBytes();
        if (files.readFailed)
            return reported(failed(texts, Step::Read), false);
        bool ok = true;
        for (int i = 0; i < 2; ++i) {
            if (!files.present[i]) {
                qCDebug(logarea::transfer).noquote() << "DDS Transfer: no DDS file" << i + 1;
                continue;
            }
            // The time is read for each name, as each copy is made.
            const QString name = ddsCopyName(i + 1, dduSelect, locoText, platform::now());
            QString error;
            if (!pendrive::writeToStick(files.bytes[i], name, &error)) {
                if (platform::stopRequested()) {
                    qCInfo(logarea::transfer).noquote()
                        << "DDS Transfer stopped: the copy of DDS file" << i + 1 << "ended with the program";
                    return reported(failed(texts, Step::CopyStopped), false);
                }
                ok = false;
            }
        }
        if (!files.present[0] && !files.present[1])
            return reported(failed(texts, Step::NoDds), false);
        return ok ? reported(texts.done, true) : reported(failed(texts, Step::Copy), false);
    });
}

Report wheelDiameterImport()
{
    const Texts &texts = kWheelTexts;
    return withStick(texts, pendrive::Mount::Access::ReadOnly, [&] {
        const QString source = platform::pendriveDir() + QStringLiteral("qen_new/zelk_new/Wheel_Dia");
        // Only a regular file is the wheel diameter file.
        if (!folderOnStick(QStringLiteral("qen_new/zelk_new")) || treecopy::kindOf(source) != Kind::RegularFile)
            return reported(texts.notOnStick, false);
        return importStaged(texts, {{source, platform::unitfiles::faultFile(platform::unitfiles::kWheelDiameters)}});
    });
}

Report settingsImport() { return importInstallation(kSettingsImportTexts, QStringLiteral("qen_new/zelk_new")); }

Report settingsBackup() { return backupConfiguration(kSettingsBackupTexts, false); }

Report popupBackup() { return backupConfiguration(kPopupBackupTexts, true); }

Report popupImport() { return importInstallation(kPopupImportTexts, QStringLiteral("zelk_new")); }

// A full path for each of the unit's own names, patterns filled in with the
// widest name the unit itself writes or reads there (a stick may bring any
// name that matches; the result text then wraps inside it), and the longest
// picture name: the files a "not a file" text can name.
QStringList ownNameExamples()
{
    namespace unitfiles = platform::unitfiles;
    static const QRegularExpression choice(QStringLiteral("\\[[^\\]]*\\]"));
    const struct {
        const char *pattern;
        const char *widest;
    } widestNames[] = {
        // LOCO_DETAILS_dd_MM_yyyy.txt
        {unitfiles::kDayFilePattern, "LOCO_DETAILS_00_00_0000.txt"},
        // DIAG_DDU<n>_<loco>_ddMMyyyy_HHmmss.xml, the locomotive number of
        // up to 32 bits read as signed.
        {unitfiles::kExportPattern, "DIAG_DDU1_-2147483648_00000000_000000.xml"},
        // The home page's motor circles, Img_Inv_<red|grn>circle<n>.png.
        {unitfiles::kPicturePattern, "Img_Inv_redcircle6.png"},
    };
    QStringList files;
    for (const unitfiles::OwnName &own : unitfiles::ownNames()) {
        QString name = QLatin1String(own.pattern);
        for (const auto &widest : widestNames)
            if (qstrcmp(own.pattern, widest.pattern) == 0)
                name = QLatin1String(widest.widest);
        // A choice of one character ([1-6]): the last of the set.
        name.replace(choice, QStringLiteral("6"));
        files << own.folder() + name;
        // A picture a stick brings may have any name a file system takes:
        // 255 bytes of the widest letter.
        if (qstrcmp(own.pattern, unitfiles::kPicturePattern) == 0)
            files << own.folder() + QString(251, QLatin1Char('W')) + QStringLiteral(".png");
    }
    return files;
}

QList<resulttexts::Shown> resultTexts()
{
    using resulttexts::Place;
    const struct {
        const Texts &texts;
        Place place;
    } transfers[] = {
        {kDdsTexts, Place::ConfigureStatus},           {kWheelTexts, Place::ConfigureStatus},
        {kSettingsImportTexts, Place::SettingsStatus}, {kSettingsBackupTexts, Place::SettingsStatus},
        {kPopupBackupTexts, Place::MessageBox},        {kPopupImportTexts, Place::MessageBox},
    };
    struct FailedStep {
        QString step;
        QString stickEntry; // the name in it a box shortens, if any
    };
    QList<FailedStep> steps;
    for (const Step step : kSteps)
        steps.append({stepText(step), QString()});
    for (const QString &file : ownNameExamples()) {
        const QString entry = stickName(file);
        steps.append({stepNotAFile(entry), entry});
        if (!platform::pictureNameAt(file).isEmpty())
            steps.append({stepUnreadable(entry, platform::widestPictureRefusal()), entry});
    }
    QList<resulttexts::Shown> shown;
    for (const auto &transfer : transfers) {
        const Texts &texts = transfer.texts;
        const auto add = [&](const QString &text, bool ok, const QString &name = QString()) {
            if (text.isEmpty())
                return;
            const bool box = transfer.place == Place::MessageBox;
            shown.append({transfer.place, text, box ? (ok ? message_kind::Information : message_kind::Error) : 0,
                          name});
        };
        add(texts.noStick, false);
        add(texts.notOnStick, false);
        add(texts.done, true);
        add(texts.busy, false);
        add(texts.leftOut(texts.done, resulttexts::kWidestCount), true);
        for (const FailedStep &step : std::as_const(steps))
            add(texts.failed(step.step), false, step.stickEntry.isEmpty() ? QString() : texts.written(step.stickEntry));
        if (transfer.place != Place::MessageBox)
            add(kCopying, true);
    }
    return shown;
}

} // namespace pendrivetransfer

PendriveTransfers::PendriveTransfers(const ScreenContext &context) : Screen(context)
{
    // No transfer runs yet: a staging folder is what a power cut left.
    pendrivetransfer::removeLeftovers();
}

void PendriveTransfers::ddsTransfer()
{
    navigation.key_press_count = 0;
    const int role = DDU_Select.load();
    const QString loco = guiImage().MVB_Loco1_NO_String;
    start("DDS Transfer", ui.ddsstatus_label, [role, loco] { return pendrivetransfer::ddsTransfer(role, loco); });
}

void PendriveTransfers::wheelDiameterImport()
{
    start("Wheel diameter import", ui.ddsstatus_label, pendrivetransfer::wheelDiameterImport);
}

void PendriveTransfers::settingsImport()
{
    start("Configuration import", ui.pendrivestatus_label, pendrivetransfer::settingsImport);
}

void PendriveTransfers::settingsBackup()
{
    start("Configuration backup", ui.pendrivestatus_label, pendrivetransfer::settingsBackup);
}

void PendriveTransfers::popupBackup() { start("Backup to the pendrive", nullptr, pendrivetransfer::popupBackup); }

void PendriveTransfers::popupImport() { start("Import from the pendrive", nullptr, pendrivetransfer::popupImport); }

void PendriveTransfers::start(const char *name, QLabel *status, std::function<pendrivetransfer::Report()> work)
{
    platform::guarded([&] {
        if (running_) {
            // A panel may press many times a second: the log paces the
            // presses of each button, so the transfers' lines keep room
            // for the result.
            platform::report(logarea::transfer, QtDebugMsg,
                             QLatin1String(name) + QStringLiteral(" not started: a transfer is on its way"));
            return;
        }
        running_ = true;
        if (status && platform::pendrive::Check_pendrive())
            status->setText(pendrivetransfer::kCopying);
        auto report = std::make_shared<pendrivetransfer::Report>();
        maintenance_commands::runInBackground(
            &shell.lifetime(),
            [report, work = std::move(work)] {
                *report = work();
                maintenance_commands::Outcome outcome;
                outcome.ok = report->ok;
                return outcome;
            },
            [this, report, status, name](const maintenance_commands::Outcome &) {
                running_ = false;
                platform::guarded([&] {
                    qCDebug(logarea::transfer).noquote() << name << (report->ok ? "done:" : "not done:") << report->text;
                    if (status)
                        wrappedtext::setTextShortening(*status, report->text, report->name);
                    else
                        shell.error_show(report->text, report->ok ? message_kind::Information : message_kind::Error,
                                         report->name);
                });
            });
    });
}
