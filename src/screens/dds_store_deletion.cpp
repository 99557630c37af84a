/*
 * Runs the store deletion as a background command tied to the shell's lifetime and turns its
 * result into the GUI's answer: a failure is logged and shown as an error box, and a success calls
 * the caller's continuation.
 */
#include "screens/dds_store_deletion.h"

#include "shell/maintenance_commands.h"
#include "shell/screen_ids.h"
#include "shell/shell_services.h"

#include "platform/log_areas.h"
#include "recorder/file_thread.h"

#include <QDebug>

#include <utility>

namespace ddsdeletion {

QString notDeletedText() { return QStringLiteral("Diagnostic Records Not Deleted!"); }

void deleteStore(ShellServices &shell, std::function<void()> then)
{
    maintenance_commands::runInBackground(
        &shell.lifetime(),
        [] {
            maintenance_commands::Outcome done;
            done.ok = file_thread::DDS_Delete_All();
            return done;
        },
        [&shell, then = std::move(then)](const maintenance_commands::Outcome &outcome) {
            if (!outcome.ok) {
                qCDebug(logarea::recorder) << "Diagnostic records: the deletion failed";
                shell.error_show(notDeletedText(), message_kind::Error);
                return;
            }
            then();
        });
}

} // namespace ddsdeletion
