#include "screens/diagnosis/diagnosis_screen.h"

#include "screens/diagnosis/diagnosis_database_page.h"
#include "screens/diagnosis/diagnosis_db_export.h"
#include "screens/diagnosis/diagnosis_details_page.h"
#include "screens/diagnosis/diagnosis_list_page.h"
#include "screens/diagnosis/fault_history.h"
#include "screens/diagnosis/vcu_requests.h"
#include "shell/globals.h"
#include "shell/shell_services.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"
#include "shell/shell_state.h"

#include "bus/process_image.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/guarded.h"
#include "platform/log_areas.h"
#include "ui/form.h"

#include <QDebug>
#include <QScrollBar>

DiagnosisScreen::DiagnosisScreen(const ScreenContext &context)
    : Screen(context)
    , vcuMessages_(context.ui, context.shell)
    , driverAdvice_(context.ui, context.shell)
    , subsystems_(context.ui, context.shell, context.navigation)
    , list_(std::make_unique<DiagnosisListPage>(context))
    , details_(std::make_unique<DiagnosisDetailsPage>(context, *list_))
    , database_(std::make_unique<DiagnosisDatabasePage>(context, *list_))
{
    registerVcuMessages();
    registerSubsystemPage();
}

// ---- VCU messages ----

void DiagnosisScreen::registerVcuMessages()
{
    // No replacement of the history runs yet: a temporary file beside it is
    // what a stop at once (a signal during the start-up) or a power cut left.
    platform::removeLeftTemporaries(faulthistory::historyPath());
    // The fault history holds the messages of this run only.
    if (!faulthistory::reset())
        qCDebug(logarea::recorder) << "The fault history could not be emptied:" << faulthistory::historyPath();
    // No export runs yet: a local export file is what a stop left.
    ddsexport::removeLeftovers();
    registry.setVcuRequestServer([this] { serveVcuRequests(); });
}

void DiagnosisScreen::serveVcuRequests()
{
    vcuMessages_.watchCatalogue();
    const ProcessImage &img = guiImage();
    const vcurequests::Decision d =
        vcurequests::decide(vcurequests::ScreenCommands::from(img), MVB_FAULT_SCREEN_old);
    if (d.action != vcurequests::Action::Information)
        shownInformation_ = 0;
    switch (d.action) {
    case vcurequests::Action::Information:
        // Shown once per request, so the driver can leave it (its button
        // brings it back): only a bit that falls and rises again, or
        // another bit, shows it anew. Page requests wait while it stands.
        if (d.number != shownInformation_) {
            shownInformation_ = d.number;
            vcuMessages_.raiseInformation(d.number, img);
        }
        return;
    case vcurequests::Action::Page:
        if (!registry.openVcuPage(d.number))
            qCDebug(logarea::screen) << "VCU page request" << d.number << "has no page in this program";
        break;
    case vcurequests::Action::Message:
        vcuMessages_.raiseFault(d.number, platform::now().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")), img);
        break;
    case vcurequests::Action::None:
        break;
    }
    if (d.remember)
        MVB_FAULT_SCREEN_old = guiImage().MVB_FAULT_SCREEN;
}

// ---- The subsystem grid and its fault list ----

void DiagnosisScreen::registerSubsystemPage()
{
    // The tick fills the grid while it is on show; the tick itself reports
    // the grid's number after the row.
    registry.addPageRefresh(PageRule::SubsystemGrid,
                            {ui.t_subsystem, [this] { subsystems_.refreshGrid(guiImage()); }, -1, false});
    registry.addVcuPageOpener(vcu_page::SubsystemsLoco1, [this] { openEveryFault(1); });
    registry.addVcuPageOpener(vcu_page::SubsystemsLoco2, [this] { openEveryFault(2); });
    // Scrolling the list moves its highlight to the first row shown.
    QObject::connect(ui.t_browseloco->verticalScrollBar(), &QScrollBar::valueChanged, &shell.lifetime(), [this](int value) {
        platform::guarded([&] { subsystems_.scrolledTo(value); });
    });
}

void DiagnosisScreen::openSubsystemGrid() { subsystems_.openGrid(guiImage()); }

void DiagnosisScreen::backToSubsystemGrid() { subsystems_.backToGrid(guiImage()); }

void DiagnosisScreen::openEveryFault(int loco)
{
    loco_subsys = loco;
    // Without records the message box says so over the page on show.
    if (subsystems_.openFaultList(subsystems::kAllRow, subsystems::kAllColumn))
        navigation.we_are_in_home = 0;
}

DiagnosisScreen::~DiagnosisScreen() = default;
