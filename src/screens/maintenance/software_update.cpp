#include "screens/maintenance/software_update.h"

#include "platform/edition.h"
#include "platform/guarded.h"
#include "ui/form.h"

#include <QLabel>

namespace softwareupdate {

using platform::swupdate::Outcome;

QString statusText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Updated:
        return QStringLiteral("SOFTWARE UPDATED..PLEASE RESTART!");
    case Outcome::NoPendrive:
        return QStringLiteral("PENDRIVE NOT DETECTED!");
    case Outcome::NotPresent:
        return QStringLiteral("UPDATES FILE NOT PRESENT IN THE PENDRIVE!");
    case Outcome::NoKey:
        return QStringLiteral("UPDATE FAILED: NO UPDATE KEY INSTALLED!");
    case Outcome::MountFailed:
        return QStringLiteral("UPDATE FAILED: PENDRIVE NOT MOUNTED!");
    case Outcome::NotPlainFile:
        return QStringLiteral("UPDATE FAILED: UPDATES FILE IS NOT A FILE!");
    case Outcome::TooLarge:
        return QStringLiteral("UPDATE FAILED: UPDATES FILE TOO LARGE!");
    case Outcome::Unreadable:
        return QStringLiteral("UPDATE FAILED: UPDATES FILE NOT READABLE!");
    case Outcome::NoSignature:
        return QStringLiteral("UPDATE FAILED: SIGNATURE NOT PRESENT!");
    case Outcome::BadSignature:
        return QStringLiteral("UPDATE FAILED: SIGNATURE NOT VALID!");
    case Outcome::InstallFailed:
        return QStringLiteral("UPDATE FAILED: OLD SOFTWARE KEPT!");
    }
    return QStringLiteral("UPDATE FAILED!");
}

void run(Ui_MainWindow &ui)
{
    platform::guarded("Software update", [&] {
        ui.pendrivestatus_label->setText(
            statusText(platform::swupdate::update(QString::fromLatin1(edition::kProgramFile))));
    });
}

} // namespace softwareupdate
