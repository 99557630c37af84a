// The one list of the screen families. A new family is added here: its
// header, its member in ScreenList and its construction below.

#include "screens/screen_list.h"

#include "screens/diagnosis/diagnosis_list_page.h"
#include "screens/diagnosis/diagnosis_screen.h"
#include "screens/maintenance/ddu_service_pages.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/process/process_screen.h"
#include "screens/riom/riom_screen.h"

ScreenList::ScreenList(const ScreenContext &context)
    : process_(std::make_unique<ProcessScreen>(context))
    , diagnosis_(std::make_unique<DiagnosisScreen>(context))
    , maintenance_(std::make_unique<MaintenanceScreen>(context))
    , riom_(std::make_unique<RiomScreen>(context))
{
    // Clear DDS on the configure page empties the store the diagnosis list
    // shows.
    maintenance_->dduServices().setStoreDeletedHook([list = &diagnosis_->list()] { list->storeDeleted(); });
}

ScreenList::~ScreenList() = default;
