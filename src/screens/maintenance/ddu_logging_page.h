#pragma once
// The DDU logging page (Gmaint_ddulogin, page 15): the entry to the
// protected DDU configure and settings pages, and a small table with the
// unit's IP address, whether the MVB controller is in use and the life
// signs of the bus and recorder threads.
//
// The page registers its key ring (keyrow::DduLoggingPage), its tick row
// (PageRule::MaintenancePages: the life-sign cell) and its focus reset.
// The key ring reaches only controls that are on show: the two code
// buttons, or the buttons of the configure or settings page lying over
// them, or those of the file-transfer pop-up (whose Return closes it, as
// its X does). The configure page's buttons
// are never in the ring while that page is hidden, so no key can reach
// them without the second code.

#include "screens/screen.h"
#include "shell/key_navigation.h"

#include <QList>
#include <QNetworkAddressEntry>
#include <QString>

#include <functional>
#include <vector>

class QAbstractButton;

namespace ddulogging {

// The network interfaces as the system lists them, each with its address
// entries in their listed order.
using InterfaceList = QList<QList<QNetworkAddressEntry>>;
// Where the page takes the interface list from.
using InterfaceSource = std::function<InterfaceList()>;

// The system's interfaces (QNetworkInterface::allInterfaces).
InterfaceList systemInterfaces();
// The first IPv4 address, other than 127.0.0.1, whose netmask has a text
// form, in dotted decimal; empty when there is none.
QString ipAddressText(const InterfaceList &interfaces);
// "Enabled" when the MVB switch is on and the controller was activated.
QString mvbStatusText(int swEnable, int hwEnable);
// The two life-sign counters as "BB:RR", two upper-case hex digits each.
QString lifeSignText(int busLife, int recorderLife);

} // namespace ddulogging

class DduLoggingPage : public Screen {
public:
    explicit DduLoggingPage(const ScreenContext &context);

    // The menu entry (on_ddulogging_clicked): hides every other page and
    // the configure and settings pages, lays the page out, fills the table
    // and puts the key cursor on its first control.
    void open();
    // The tick: the life-sign cell.
    void refreshLifeSign();

    // Tests give their own interface list.
    void setInterfaceSource(ddulogging::InterfaceSource source) { interfaces_ = std::move(source); }

    // The controls the key ring reaches now, in cursor order.
    std::vector<QAbstractButton *> keyControls() const;
    // Every control the ring may frame back to its resting look.
    void resetLooks();

private:
    void registerWithShell();
    void layOut();
    void fillTable();
    std::vector<KeySpot> keySpots();
    void serveFileTransfer();

    ddulogging::InterfaceSource interfaces_;
    std::vector<QAbstractButton *> ringButtons_; // all that may be framed
    std::vector<QString> resting_;               // their resting looks
    std::vector<QString> framed_;                // and their framed looks
};
