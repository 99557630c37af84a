#include "result_text_fit.h"

#include "caption_fit.h"

#include "screens/maintenance/ddu_service_pages.h"
#include "screens/maintenance/event_record_page.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/result_texts.h"
#include "screens/screen_list.h"
#include "shell/mainwindow.h"
#include "ui/form.h"
#include "ui/wrapped_text.h"

#include <QLabel>

QStringList clippedResultTexts(MainWindow &window)
{
    using resulttexts::Place;
    Ui_MainWindow &ui = *window.form();
    MaintenanceScreen &maintenance = window.screens().maintenance();
    // Each page as its opener lays it out (the status label emptied), then
    // the text as the operation sets it.
    maintenance.dduServices().openConfigure();
    maintenance.dduServices().openSettings();
    maintenance.eventRecord().open();
    QStringList clipped;
    for (const resulttexts::Shown &shown : resulttexts::all()) {
        QLabel *label = nullptr;
        switch (shown.place) {
        case Place::MessageBox:
            window.error_show(shown.text, shown.kind);
            label = ui.err_txt;
            break;
        case Place::ConfigureStatus: label = ui.ddsstatus_label; break;
        case Place::SettingsStatus: label = ui.pendrivestatus_label; break;
        case Place::EventRecordStatus: label = ui.l_header_locodetails_status_value; break;
        }
        if (!label)
            continue;
        if (shown.place != Place::MessageBox)
            wrappedtext::setText(*label, shown.text);
        clipped << clippedCaption(*label);
    }
    ui.Gmessage->hide();
    ui.Gpassword_blur->hide();
    return clipped;
}
