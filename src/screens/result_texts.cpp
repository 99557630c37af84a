// The result texts of the imports, backups and exports (see result_texts.h).

#include "screens/result_texts.h"

#include "screens/diagnosis/diagnosis_database_page.h"
#include "screens/maintenance/ddu_service_pages.h"
#include "screens/maintenance/event_record_page.h"
#include "screens/maintenance/pendrive_transfers.h"
#include "screens/maintenance/software_update.h"

namespace resulttexts {

QString entriesLeftOut(int count)
{
    // Only a count of exactly 1 takes the singular; 0 gives "0 entries left out", and kWidestCount
    // gives "2147483647 entries left out".
    return count == 1 ? QStringLiteral("1 entry left out") : QStringLiteral("%1 entries left out").arg(count);
}

QList<Shown> all()
{
    // QList's + keeps the order, so the transfer texts come first and the service pages' status
    // texts last.
    return pendrivetransfer::resultTexts() + eventrecord::resultTexts() + DiagnosisDatabasePage::resultTexts()
           + softwareupdate::resultTexts() + DduServicePages::statusTexts();
}

} // namespace resulttexts
