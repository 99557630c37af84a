/*
 * Runs a software update from the pendrive without blocking the display and turns its outcome into
 * one line of text for the settings page's status label. run() disables the update button and
 * shows the updating text, then hands platform::swupdate::update to a background worker. When the
 * worker finishes, the completion handler writes statusText() for the outcome into
 * pendrivestatus_label and enables the button again. While the button is disabled, further presses
 * do nothing. resultTexts() lists every text this label can show.
 */
#include "screens/maintenance/software_update.h"

#include "platform/guarded.h"
#include "shell/maintenance_commands.h"
#include "ui/form.h"

#include <QLabel>
#include <QPushButton>

#include <memory>

namespace softwareupdate {

namespace {
const QString kUpdating = QStringLiteral("UPDATING SOFTWARE...");
} // namespace

using platform::swupdate::Outcome;

// Each refusal names what the maintainer has to put right, short enough
// for one line of the status label.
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
        return QStringLiteral("NO UPDATE KEY ON THE UNIT!");
    case Outcome::MountFailed:
        return QStringLiteral("PENDRIVE NOT MOUNTED!");
    case Outcome::NotPlainFile:
        return QStringLiteral("UPDATES FILE NOT A PLAIN FILE!");
    case Outcome::TooLarge:
        return QStringLiteral("UPDATES FILE TOO LARGE!");
    case Outcome::Unreadable:
        return QStringLiteral("UPDATES FILE NOT READABLE!");
    case Outcome::Empty:
        return QStringLiteral("UPDATES FILE EMPTY!");
    case Outcome::NoSignature:
        return QStringLiteral("UPDATES FILE NOT SIGNED!");
    case Outcome::BadSignature:
        return QStringLiteral("UPDATES FILE SIGNATURE INVALID!");
    case Outcome::WrongEdition:
        return QStringLiteral("UPDATES FILE OF OTHER EDITION!");
    case Outcome::NotForThisMachine:
        return QStringLiteral("UPDATES FILE NOT FOR THIS UNIT!");
    case Outcome::OlderVersion:
        return QStringLiteral("UPDATES FILE VERSION IS OLDER!");
    case Outcome::AlreadyInstalled:
        return QStringLiteral("SOFTWARE ALREADY INSTALLED!");
    case Outcome::InstallFailed:
        return QStringLiteral("COPY FAILED! OLD SOFTWARE KEPT");
    case Outcome::StickBusy:
        return QStringLiteral("PENDRIVE BUSY!");
    }
    // Reached only when the outcome matches none of the cases above, for example an integer cast
    // to Outcome with no case of its own.
    return QStringLiteral("UPDATE FAILED! OLD SOFTWARE KEPT");
}

QList<resulttexts::Shown> resultTexts()
{
    using platform::swupdate::Outcome;
    // The in-progress text comes first, so the list also covers what the label shows while the
    // update runs.
    QList<resulttexts::Shown> shown{{resulttexts::Place::SettingsStatus, kUpdating}};
    // Casts each integer from Updated to kLastOutcome; an integer with no case above still gets
    // statusText's fallback text.
    for (int outcome = int(Outcome::Updated); outcome <= int(platform::swupdate::kLastOutcome); ++outcome)
        shown.append({resulttexts::Place::SettingsStatus, statusText(Outcome(outcome))});
    return shown;
}

void run(QObject *context, Ui_MainWindow &ui)
{
    platform::guarded("Software update", [&] {
        // The button stays disabled while an update runs, so a second press
        // cannot start another one over the first.
        if (!ui.swupdate_button->isEnabled())
            return;
        ui.swupdate_button->setEnabled(false);
        ui.pendrivestatus_label->setText(kUpdating);
        // The mount, the reads and the checks take seconds: they run on a
        // worker so the display keeps running meanwhile.
        auto outcome = std::make_shared<Outcome>(Outcome::InstallFailed);
        // The worker and the completion handler share the outcome. It starts as InstallFailed, so
        // the label shows a failure unless update() stores something else.
        maintenance_commands::runInBackground(
            context,
            [outcome] {
                *outcome = platform::swupdate::update(platform::swupdate::thisRelease());
                maintenance_commands::Outcome done;
                // Only Updated counts as success; AlreadyInstalled and every refusal report not
                // ok.
                done.ok = *outcome == Outcome::Updated;
                return done;
            },
            [&ui, outcome](const maintenance_commands::Outcome &) {
                platform::guarded("Software update", [&] {
                    // The handler captures ui by reference, so the form must outlive the
                    // background work.
                    ui.pendrivestatus_label->setText(statusText(*outcome));
                    ui.swupdate_button->setEnabled(true);
                });
            });
    });
}

} // namespace softwareupdate
