/*
 * Raises the VCU fault and information pop-ups. raiseFault and raiseInformation first look the
 * number up in the catalogue of a CatalogueKeeper, then lay out and show the pop-up, then store
 * the number in DDU_Current_Screen_NO. While the keeper parses, a lookup waits in waitingFaults_
 * or waitingInformation_. After each parse, the keeper's whenParsed call runs
 * completeWaitingLookups, which fills those lookups then. A matched fault numbered above 99 is
 * appended to the fault history, either at once or when its waiting lookup completes.
 */
#include "screens/diagnosis/vcu_message_popups.h"

#include "screens/diagnosis/fault_history.h"
#include "shell/globals.h"
#include "shell/pictures.h"

#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "platform/clock.h"
#include "ui/form.h"

namespace vcustyles {
// Each pop-up label gets one of these sheets through place(); the band, text, time and label
// styles share one background, so the text over the bands blends in.
const QString Message_Band_Style =
    QStringLiteral("font: 75 20pt DejaVu Sans;background-color: rgb(204, 112, 0);color: rgb(0, 0, 0);");
const QString Message_Text_Style =
    QStringLiteral("font: 75 36pt DejaVu Sans;background-color: rgb(204, 112, 0);color: rgb(0, 0, 0);");
const QString Message_Time_Style = QStringLiteral(
    "font: 75 25pt DejaVu Sans;background-color: rgb(204, 112, 0);border: 1px solid rgb(204, 112, 0);color: rgb(0, 0, 0);");
const QString Message_Label_Style = QStringLiteral(
    "font: 75 20pt DejaVu Sans;background-color: rgb(204, 112, 0);border: 1px solid rgb(204, 112, 0);color: rgb(0, 0, 0);");
const QString Message_Button_Style =
    QStringLiteral("font: 75 20pt DejaVu Sans;background-color: rgb(41, 36, 36);color: rgb(102, 102, 102);");
const QString Message_Icon_Style =
    QStringLiteral("background-color: rgb(0, 0, 0);border: 1px solid rgb(0, 0, 0);color: rgb(0, 0, 0);");

// The switch names all three classes; Information, and any value outside them, reaches the final
// return.
QString classIcon(vcumessages::MessageClass c)
{
    switch (c) {
    case vcumessages::MessageClass::Fault: return QStringLiteral("fault1.png");
    case vcumessages::MessageClass::Isolation: return QStringLiteral("iso.png");
    case vcumessages::MessageClass::Information: break;
    }
    return QStringLiteral("get_info.png");
}

// Shows the widget before giving it its geometry and style.
void place(QWidget *w, const QRect &rect, const QString &style)
{
    w->show();
    w->setGeometry(rect);
    show::style(w, style);
}

const QString kReceived = QStringLiteral("Received");

// Keeps each label's horizontal alignment bits and replaces only the vertical part.
void centreVertically(std::initializer_list<QLabel *> labels)
{
    // The form's message fonts fill their boxes; text at the top edge is cut
    // at the bottom, centred it shows whole.
    for (QLabel *l : labels)
        l->setAlignment((l->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
}
} // namespace vcustyles

using namespace vcustyles;
using vcumessages::MessageClass;
using vcumessages::kSimulationSummary;

namespace {

// The pop-up and its place on the screen, the same for both pop-ups.
const QRect kPopupRect(2, 52, 1020, 527);
// Size of the class icon drawn on fault_button.
const QSize kClassIconSize(91, 31);

// Number 99: the simulation summary instead of a catalogue message.
std::array<QString, 4> simulationSummary(const ProcessImage &img)
{
    // Built from the process image's strings at the time of the call, with no catalogue involved,
    // so it shows even while the catalogue is parsing or unreadable.
    return {QStringLiteral("Simulation mode       Status: ") + QString::number(img.MVB_Loco_Simulation_Status),
            QStringLiteral("UPRIM: ") + img.MVB_UPRIM_String + QStringLiteral(" KV    ICP1: ")
                + img.MVB_ICP1_Node_String,
            QStringLiteral("VACT:  ") + img.MVB_VACT_String + QStringLiteral(" KPH   VIU1: ")
                + img.MVB_VIU1_SLG1_Node_String,
            QStringLiteral("TE/BE DEM: ") + img.MVB_te_be_b1_String + QStringLiteral(" kN")};
}


} // namespace

// The keeper starts its first parse while it is constructed. Stamping catalogueLookedAtMs_ here
// keeps watchCatalogue from refreshing during the first second.
VcuMessagePopups::VcuMessagePopups(Ui_MainWindow &ui, ShellServices &shell, QString cataloguePath,
                                   std::function<void()> beforeCatalogueParse)
    : ui_(ui)
    , shell_(shell)
    , catalogue_(std::move(cataloguePath), std::move(beforeCatalogueParse))
    , catalogueLookedAtMs_(platform::steadyMs()) // the keeper's first parse has begun
{
    // Runs on the GUI thread after each parse, so the lookups made while it ran are completed
    // there.
    catalogue_.setWhenParsed([this] { completeWaitingLookups(); });
}

// The lookup runs before the pop-up is shown because showFaultPopup takes its title and icon from
// the faultClass_ that the lookup sets. lastLogged_ is true here only for a fault matched at once;
// a waiting fault is logged later by completeWaitingLookups.
void VcuMessagePopups::raiseFault(int number, const QString &time, const ProcessImage &img)
{
    fault_flag = 1;
    lookupFault(number, time, img);
    showFaultPopup();
    DDU_Current_Screen_NO.store(number);
    if (lastLogged_)
        appendToHistory();
}

// Throttles refresh to at most once a second. For example, a look at 5000 ms skips a call at 5600
// ms and refreshes at 6000 ms. A clock reading earlier than the last look also refreshes rather
// than waiting.
void VcuMessagePopups::watchCatalogue()
{
    constexpr qint64 kLookEveryMs = 1000;
    const qint64 now = platform::steadyMs();
    if (now - catalogueLookedAtMs_ < kLookEveryMs && now >= catalogueLookedAtMs_)
        return;
    catalogueLookedAtMs_ = now;
    catalogue_.refresh();
}

// Logs the fields that the last fillFault left, so it is only meaningful right after a matched
// fault.
void VcuMessagePopups::appendToHistory()
{
    faulthistory::append({subsys_locotype, subsys_sub, time_sub, code_sub, faultmessage_sub});
}

void VcuMessagePopups::raiseInformation(int number, const ProcessImage &img)
{
    info_flag = 1;
    lookupInformation(number, img);
    showInformationPopup();
    DDU_Current_Screen_NO.store(number);
}

// Clears every fault and advice label, so a lookup that waits or cannot read the catalogue shows
// no text left from an earlier pop-up.
void VcuMessagePopups::clearFaultTexts()
{
    for (QLabel *l : {ui_.page1, ui_.page2, ui_.page3, ui_.page4, ui_.faultline1, ui_.driveradviceline1,
                      ui_.faultline2, ui_.driveradviceline2, ui_.faulttext2, ui_.driveradvicetext2, ui_.faultline3,
                      ui_.driveradviceline3, ui_.faultline4, ui_.driveradviceline4})
        l->clear();
}

void VcuMessagePopups::setFaultLines(const std::array<QString, 4> &lines)
{
    QLabel *const popup[4] = {ui_.faultline1, ui_.faultline2, ui_.faultline3, ui_.faultline4};
    for (int i = 0; i < 4; ++i)
        popup[i]->setText(lines[size_t(i)]);
}

// Each call gets a new faultLookups_ count; a waiting fault carries it so that only the newest
// fault fills the labels. The time labels are set before the lookup, so they show even when the
// lines must wait.
void VcuMessagePopups::lookupFault(int number, const QString &time, const ProcessImage &img)
{
    screennumber_sub = 0;
    lastLogged_ = false;
    ++faultLookups_;
    faultClass_ = vcumessages::classOf(number);
    clearFaultTexts();
    ui_.faulttext4->setText(time);
    place(ui_.faulttext4, QRect(710, 117, 280, 40), Message_Time_Style);
    ui_.driveradvicetext4->setText(time);
    place(ui_.driveradvicetext4, QRect(475, 14, 378, 34), Message_Time_Style);

    // The summary leaves screennumber_sub at 0 and lastLogged_ false, so it is never written to
    // the history.
    if (number == kSimulationSummary) {
        setFaultLines(simulationSummary(img));
        return;
    }
    // The locomotive numbers are taken from the image now, so a completion after the parse uses
    // the numbers that held when the fault came.
    const WaitingFault fault{number, time,
                             {img.MVB_Fault_Loco_No_String, img.MVB_Loco1_NO_String, img.MVB_Loco2_NO_String},
                             faultLookups_};
    const vcumessages::CatalogueKeeper::View catalogue = catalogue_.current();
    if (catalogue.parsing) {
        // The pop-up shows its class and time now and its lines once the
        // catalogue is read; never "Unknown Fault" for a number it may hold.
        waitingFaults_.push_back(fault);
        return;
    }
    // catalogue.catalogue is nullptr when the file is unreadable; the lookup then reports readable
    // false.
    fillFault(fault, vcumessages::lookupFault(catalogue.catalogue, number, fault.locos), true);
}

// With onShow false, only the history fields are updated and no label is touched;
// completeWaitingLookups uses this for faults the pop-up no longer shows.
void VcuMessagePopups::fillFault(const WaitingFault &fault, const vcumessages::FaultLookup &found, bool onShow)
{
    lastLogged_ = false;
    if (!found.readable)
        return; // logged by the catalogue; the pop-up shows its class and time only

    if (onShow) {
        std::array<QString, 4> lines = found.lines;
        // A number the catalogue lacks, under the title "Information
        // Message" (a request number below 100 that is no page): the
        // unknown-information text, so that the title and the text agree.
        if (!found.matched && vcumessages::classOf(fault.number) == MessageClass::Information)
            lines[1] = QStringLiteral("Unknown Information");
        setFaultLines(lines);
    }
    // Reset, so an unmatched fault leaves 0.
    screennumber_sub = 0;
    if (found.matched) {
        if (onShow) {
            QLabel *const advice[4] = {ui_.driveradviceline1, ui_.driveradviceline2, ui_.driveradviceline3,
                                       ui_.driveradviceline4};
            QLabel *const pages[4] = {ui_.page1, ui_.page2, ui_.page3, ui_.page4};
            for (int i = 0; i < 4; ++i) {
                advice[i]->setText(found.lines[size_t(i)]);
                pages[i]->setText(found.pages[size_t(i)]);
            }
        }
        screennumber_sub = found.screenNumber;
        if (found.subsystem)
            subsys_sub = *found.subsystem;
        if (found.faultCode)
            code_sub = *found.faultCode;
        if (found.locoType)
            subsys_locotype = *found.locoType;
        // Only numbers above 99, that is the isolation and fault classes, are logged. For example,
        // matched 120 is logged and matched 50 is not.
        lastLogged_ = found.screenNumber > 99;
    }
    // Set whether or not the number matched; appendToHistory reads them only after a match.
    faultmessage_sub = found.faultMessage;
    time_sub = fault.time;
}

void VcuMessagePopups::completeWaitingLookups()
{
    const vcumessages::Catalogue *catalogue = catalogue_.parsed().catalogue;
    // In the order they came: each matched fault is written to the history
    // as it would have been at once; only the message on the pop-up (the
    // last one looked up) fills its labels.
    const std::vector<WaitingFault> faults = std::move(waitingFaults_);
    waitingFaults_.clear();
    for (const WaitingFault &fault : faults) {
        // For example, faults 120 and 15000 raised during one parse carry lookups 7 and 8. Both
        // are looked up and logged in order, but only 15000 fills the labels.
        fillFault(fault, vcumessages::lookupFault(catalogue, fault.number, fault.locos),
                  fault.lookup == faultLookups_);
        if (lastLogged_)
            appendToHistory();
    }
    // Only the last information number waits, because each lookupInformation overwrites it; 0
    // means none is waiting.
    if (waitingInformation_ != 0) {
        fillInformation(vcumessages::lookupInformation(catalogue, waitingInformation_));
        waitingInformation_ = 0;
    }
}

void VcuMessagePopups::showFaultPopup()
{
    shell_.grpbox_setvisible();
    ui_.fault_button->hide();
    ui_.Gfault->show();
    ui_.Gfault->setGeometry(kPopupRect);
    ui_.Gfault->raise();
    show::picture(ui_.faultimg, QStringLiteral("icons.png"));
    place(ui_.driveradvice, QRect(837, 445, 160, 70), Message_Button_Style);
    place(ui_.faultimg, QRect(22, 15, 100, 90), Message_Icon_Style);
    place(ui_.faulttext1, QRect(24, 114, 972, 50), Message_Band_Style);
    place(ui_.faulttext2, QRect(24, 170, 972, 260), Message_Text_Style);
    ui_.faulttext3->show();
    ui_.faulttext3->setGeometry(26, 117, 291, 40);
    place(ui_.faulttext5, QRect(565, 117, 140, 40), Message_Label_Style);
    ui_.faulttext5->setText(kReceived);
    // The title, time and lines lie over the two bands.
    for (QLabel *l : {ui_.faulttext3, ui_.faulttext4, ui_.faulttext5, ui_.faultline1, ui_.faultline2,
                      ui_.faultline3, ui_.faultline4})
        l->raise();
    // faultClass_ comes from the last lookupFault, even when its lines still wait for the parse.
    ui_.faulttext3->setText(vcumessages::classTitle(faultClass_));
    centreVertically({ui_.faulttext3, ui_.faulttext4, ui_.faulttext5, ui_.faultline1, ui_.faultline2,
                      ui_.faultline3, ui_.faultline4});
    show::icon(ui_.fault_button, classIcon(faultClass_), kClassIconSize);
}

// Resetting waitingInformation_ drops an earlier waiting number in favour of this one.
void VcuMessagePopups::lookupInformation(int number, const ProcessImage &img)
{
    screennumber_sub = 0;
    waitingInformation_ = 0;
    for (QLabel *l : {ui_.infoline1, ui_.infoline2, ui_.infoline3, ui_.infoline4})
        l->clear();
    if (number == kSimulationSummary) {
        setInformationLines(simulationSummary(img));
        return;
    }
    const vcumessages::CatalogueKeeper::View catalogue = catalogue_.current();
    if (catalogue.parsing) {
        waitingInformation_ = number; // its lines follow once the catalogue is read
        return;
    }
    // With a nullptr catalogue the lookup reports readable false, and its lines are shown as
    // given.
    fillInformation(vcumessages::lookupInformation(catalogue.catalogue, number));
}

void VcuMessagePopups::fillInformation(const vcumessages::InformationLookup &found)
{
    setInformationLines(found.lines);
    screennumber_sub = found.screenNumber;
}

void VcuMessagePopups::setInformationLines(const std::array<QString, 4> &lines)
{
    QLabel *const labels[4] = {ui_.infoline1, ui_.infoline2, ui_.infoline3, ui_.infoline4};
    for (int i = 0; i < 4; ++i)
        labels[i]->setText(lines[size_t(i)]);
}

void VcuMessagePopups::showInformationPopup()
{
    shell_.grpbox_setvisible();
    ui_.info_button->hide();
    ui_.Ginfo->show();
    ui_.Ginfo->setGeometry(kPopupRect);
    ui_.Ginfo->raise();
    show::picture(ui_.info_img, QStringLiteral("get_info.png"));
    place(ui_.info_img, QRect(22, 15, 100, 90), Message_Icon_Style);
    place(ui_.infotext1, QRect(24, 114, 972, 50), Message_Band_Style);
    place(ui_.infotext2, QRect(24, 170, 972, 260), Message_Text_Style);
    ui_.infotext3->setText(QStringLiteral("Information Message"));
    ui_.infotext3->show();
    // The title spans the whole band (970 wide against the fault title's 291) because this pop-up
    // has no time or "Received" labels.
    ui_.infotext3->setGeometry(26, 117, 970, 40);
    for (QLabel *l : {ui_.infotext3, ui_.infoline1, ui_.infoline2, ui_.infoline3, ui_.infoline4})
        l->raise();
    centreVertically({ui_.infotext3, ui_.infoline1, ui_.infoline2, ui_.infoline3, ui_.infoline4});
}
