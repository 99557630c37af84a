#pragma once
// The VCU message pop-ups: the fault pop-up `Gfault` (every request number
// that is no page: fault, isolation and, below 100, information messages,
// the simulation summary 99 among them) with its driver advice texts, and
// the information pop-up `Ginfo` (the six information bits, 90 to 95). A
// lookup fills the texts and the message fields; showing lays the pop-up
// out. The class of the fault
// pop-up (its title and the icon of `fault_button`) belongs to the message
// that was looked up, so re-opening the pop-up later shows the same class
// whatever the vehicle requests by then.
//
// The catalogue is parsed on a worker thread at start and again when the
// file changes (an import). A message that comes while it is parsed shows
// its pop-up at once (class, time, and for a fault no lines yet) and gets
// its lines, message fields and history record when the parse ends.

#include "shell/shell_services.h"
#include "screens/diagnosis/vcu_message_catalogue.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

class QLabel;
class QRect;
class QWidget;
class Ui_MainWindow;
struct ProcessImage;

class VcuMessagePopups {
public:
    // `beforeCatalogueParse`: see vcumessages::CatalogueKeeper.
    explicit VcuMessagePopups(Ui_MainWindow &ui, ShellServices &shell,
                              QString cataloguePath = vcumessages::cataloguePath(),
                              std::function<void()> beforeCatalogueParse = {});

    // A message request from the tick: raises the fault flag,
    // looks the number up, shows the pop-up, reports the number to the
    // vehicle and, when the catalogue holds the number and it is above 99,
    // adds the message to the fault history. `time` is "dd/MM/yyyy HH:mm:ss".
    void raiseFault(int number, const QString &time, const ProcessImage &img);
    // An information bit from the tick (90 to 95), once per new request:
    // raises the information flag, looks it up, shows the pop-up and
    // reports the number.
    void raiseInformation(int number, const ProcessImage &img);

    // Every tick: looks at the catalogue file at most once a second and has
    // a changed one (an import) parsed before its first message comes.
    void watchCatalogue();

    // The steps of the two above, for the slots that need one alone.
    // Fault lookup: fills the pop-up's and the advice page's texts and the
    // message fields (screennumber_sub and the rest).
    void lookupFault(int number, const QString &time, const ProcessImage &img);
    // Lays out and shows the fault pop-up in the class of its message
    // (fault_button re-opens it through this).
    void showFaultPopup();
    void lookupInformation(int number, const ProcessImage &img);
    // Lays out and shows the information pop-up (info_button re-opens it).
    void showInformationPopup();

    // The class of the message on the fault pop-up.
    vcumessages::MessageClass faultClass() const { return faultClass_; }
    // True when the last fault lookup matched a number above 99: the one
    // case that is written to the fault history.
    bool lastFaultIsLogged() const { return lastLogged_; }
    vcumessages::CatalogueKeeper &catalogue() { return catalogue_; }
    // True while lookups wait for the catalogue's parse to end.
    bool lookupsWaiting() const { return !waitingFaults_.empty() || waitingInformation_ != 0; }

private:
    // A fault lookup made while the catalogue was parsed.
    struct WaitingFault {
        int number = 0;
        QString time;
        vcumessages::Locos locos;
        int lookup = 0; // its place in the count of fault lookups
    };

    void clearFaultTexts();
    void setFaultLines(const std::array<QString, 4> &lines);
    // The message fields from a lookup and, `onShow`, the pop-up's and the
    // advice page's texts.
    void fillFault(const WaitingFault &fault, const vcumessages::FaultLookup &found, bool onShow);
    void fillInformation(const vcumessages::InformationLookup &found);
    void setInformationLines(const std::array<QString, 4> &lines);
    void appendToHistory();
    // After a parse: the lookups that waited for it, in order.
    void completeWaitingLookups();

    Ui_MainWindow &ui_;
    ShellServices &shell_;
    vcumessages::CatalogueKeeper catalogue_;
    std::vector<WaitingFault> waitingFaults_;
    int waitingInformation_ = 0; // the information number waiting, 0 none
    int faultLookups_ = 0;
    qint64 catalogueLookedAtMs_ = 0;
    vcumessages::MessageClass faultClass_ = vcumessages::MessageClass::Information;
    bool lastLogged_ = false;
};

namespace vcustyles {
extern const QString Message_Band_Style;
extern const QString Message_Text_Style;
extern const QString Message_Time_Style;
extern const QString Message_Label_Style;
extern const QString Message_Button_Style;
extern const QString Message_Icon_Style;
// Icon of fault_button for a message class.
QString classIcon(vcumessages::MessageClass c);
// Shows a widget of a message page at `rect` (within its page) in `style`.
void place(QWidget *w, const QRect &rect, const QString &style);
// The caption before the reception time.
extern const QString kReceived;
// Centres the labels' texts vertically in their boxes.
void centreVertically(std::initializer_list<QLabel *> labels);
} // namespace vcustyles
