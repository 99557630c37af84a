/*
 * Puts each result text into the label where the program shows it and collects the fit report's
 * lines for texts that are clipped or shown other than as composed. The three maintenance pages
 * are opened once, before the loop. Message-box texts go through error_show; status texts are set
 * on their page's label with the name as the part that may be shortened.
 */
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

namespace {

// Whether `text`, as a label shows it, is the text composed, but for its
// name shortened in its middle: what failed and why stand whole.
bool standsWhole(const QString &text, const resulttexts::Shown &shown)
{
    if (text == shown.text)
        return true;
    // With no name, only an exact match stands whole. For example, "Import of log.csv failed: disk
    // full" with name "log.csv" splits into before "Import of " and after " failed: disk full".
    const qsizetype at = shown.name.isEmpty() ? -1 : shown.text.indexOf(shown.name);
    if (at < 0)
        return false;
    const QString before = shown.text.left(at);
    const QString after = shown.text.mid(at + shown.name.size());
    // The size check keeps the middle's length from going negative.
    if (!text.startsWith(before) || !text.endsWith(after) || text.size() < before.size() + after.size())
        return false;
    const QString name = text.mid(before.size(), text.size() - before.size() - after.size());
    const QStringList ends = name.split(wrappedtext::kEllipsis);
    // The middle must hold exactly one ellipsis, with the name's start before it and the name's
    // end after it, as in "lo…sv" for "log.csv".
    return ends.size() == 2 && shown.name.startsWith(ends.first()) && shown.name.endsWith(ends.last());
}

} // namespace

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
            window.error_show(shown.text, shown.kind, shown.name);
            label = ui.err_txt;
            break;
        case Place::ConfigureStatus: label = ui.ddsstatus_label; break;
        case Place::SettingsStatus: label = ui.pendrivestatus_label; break;
        case Place::EventRecordStatus: label = ui.l_header_locodetails_status_value; break;
        }
        // Stays null only for a place the switch does not name; such a text is skipped.
        if (!label)
            continue;
        // The message box already got its text from error_show.
        if (shown.place != Place::MessageBox)
            wrappedtext::setTextShortening(*label, shown.text, shown.name);
        clipped << clippedCaption(*label);
        // A label can add a clipped line and also a line for a wrongly shortened text.
        if (!standsWhole(wrappedtext::plain(label->text()), shown))
            clipped << QStringLiteral("%1 \"%2\" (shown as \"%3\")")
                           .arg(label->objectName(), shown.text, wrappedtext::plain(label->text()));
    }
    ui.Gmessage->hide();
    ui.Gpassword_blur->hide();
    return clipped;
}
