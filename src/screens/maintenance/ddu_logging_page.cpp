// The DDU logging page (see ddu_logging_page.h).

#include "screens/maintenance/ddu_logging_page.h"

#include "screens/maintenance/maintenance_screen.h"
#include "screens/maintenance/mvb_table_look.h"
#include "shell/fixed_grid.h"
#include "shell/globals.h"
#include "shell/shell_services.h"
#include "shell/pictures.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"

#include "bus/shared_state.h"
#include "platform/guarded.h"
#include "ui/form.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace {

// The page's stylesheets: the box titles, the page's buttons (which are also their resting look in
// the key ring) and the information table's frame.
const QString kBoxTitleStyle = QStringLiteral("font: 100 26pt DejaVu Sans;border:rgb(0, 0,0);color: rgb(62,140,158);");
const QString kPageButtonStyle =
    QStringLiteral("font: 75 22pt DejaVu Sans;background-color: rgb(40, 90, 102);color: rgb(122, 122, 122);");
const QString kTableStyle = QStringLiteral("border: 2px solid rgb(50,50,50);gridline-color: rgb(50, 50, 50);");

// The information table's cells: Tahoma 18, grey on near black, centred.
QTableWidgetItem *infoCell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFont(QFont(QStringLiteral("Tahoma"), 18));
    item->setForeground(QBrush(QColor(QStringLiteral("#666666"))));
    item->setBackground(QBrush(QColor(QStringLiteral("#0f0f0f"))));
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// The life sign sits in row 2, column 1: fillTable writes it as a blank, and refreshLifeSign
// replaces it.
constexpr int kLifeSignRow = 2;
constexpr int kValueColumn = 1;

} // namespace

namespace ddulogging {

// Returns one list of address entries per interface, in the order allInterfaces gives them. The
// constructor stores this function as the page's source, and fillTable calls it each time the page
// opens.
InterfaceList systemInterfaces()
{
    InterfaceList list;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces)
        list.append(interface.addressEntries());
    return list;
}

QString ipAddressText(const InterfaceList &interfaces)
{
    const QHostAddress loopback(QStringLiteral("127.0.0.1"));
    for (const QList<QNetworkAddressEntry> &entries : interfaces) {
        for (const QNetworkAddressEntry &entry : entries) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && ip != loopback
                && !entry.netmask().toString().isEmpty())
                return ip.toString();
        }
    }
    return QString();
}

QString mvbStatusText(int swEnable, int hwEnable)
{
    // "Enabled" only for software enable 1 together with hardware enable 0; for example (1, 1) and
    // (0, 0) both give "Disabled".
    return swEnable == 1 && hwEnable == 0 ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
}

QString lifeSignText(int busLife, int recorderLife)
{
    // Keeps each value's low byte as two upper-case hex digits: bus life 300 gives 300 & 0xff =
    // 44, shown as "2C", and recorder life 5 gives "05", so the text is "2C:05".
    const auto hex = [](int value) { return QStringLiteral("%1").arg(value & 0xff, 2, 16, QLatin1Char('0')).toUpper(); };
    return hex(busLife) + QLatin1Char(':') + hex(recorderLife);
}

} // namespace ddulogging

// ringButtons_, resting_ and framed_ are parallel by index: framed_[i] is the highlighted look of
// ringButtons_[i], and resting_[i] is its look at rest.
DduLoggingPage::DduLoggingPage(const ScreenContext &context)
    : Screen(context)
    , interfaces_(ddulogging::systemInterfaces)
{
    // Every button the ring may frame, with its resting look: the page's
    // buttons take the page style when laid out, the pop-up's keep the form's.
    const std::vector<QAbstractButton *> pageButtons = {
        ui.dduconfigure_button, ui.ddusettings_button, ui.Energy, ui.Select_Cab, ui.clear_button,
        ui.filetransfer_button, ui.Wheeldia_transfer_button, ui.dduconfigure_close_button, ui.swupdate_button,
        ui.filetransfer_frompendrive_button, ui.filetransfer_topendrive_button, ui.ddusettings_pendrivecheck_button,
        ui.ddusettings_sdcardcheck_button, ui.ddusettings_close_button};
    for (QAbstractButton *b : pageButtons) {
        ringButtons_.push_back(b);
        // Their resting look is the same kPageButtonStyle that layOut gives the page's two
        // buttons.
        resting_.push_back(kPageButtonStyle);
    }
    for (QAbstractButton *b : {ui.topendrive, ui.frompendrive, ui.close_button}) {
        ringButtons_.push_back(b);
        // The resting look of the three file transfer buttons is their stylesheet as read here, at
        // construction; resetLooks always puts that back.
        resting_.push_back(b->styleSheet());
    }
    // Built after both loops, so framed_ has one entry for each of the 17 buttons, in the same
    // order.
    for (const QString &look : resting_)
        framed_.push_back(mvbtable::framedLook(look));
    registerWithShell();
}

void DduLoggingPage::registerWithShell()
{
    // The ring follows what lies on top of the page, so each pass builds
    // it anew from the controls on show.
    registry.addKeyScreen({keyrow::DduLoggingPage, QStringLiteral("DDU logging page"),
                           [this] { return ui.Gmaint_ddulogin->isVisible(); },
                           [this] {
                               // Another pop-up over the dimmed page (the cab
                               // page of Select CAB) has no ring here: the
                               // keys frame and press nothing under it.
                               if (ui.Gpassword_blur_2->isVisible() && !ui.Gfile_transfer->isVisible()) {
                                   // Clears every frame, so no button stays highlighted under the
                                   // other pop-up while the keys act on nothing.
                                   resetLooks();
                                   return;
                               }
                               // The file transfer pop-up has its own serving. Otherwise the
                               // levels are rebuilt from keySpots on every pass, so the ring
                               // always matches the configure page, the settings page or the two
                               // box buttons, whichever is on show.
                               if (ui.Gfile_transfer->isVisible())
                                   serveFileTransfer();
                               else
                                   keynav::serveLevelPage(navigation, maintenancePageLevels(
                                       context, keySpots(), ui.ddulogging, [this] { resetLooks(); }));
                           }});
    // The life sign is refreshed through the maintenance pages' refresh rule, tied to the
    // Gmaint_ddulogin box.
    registry.addPageRefresh(PageRule::MaintenancePages, {ui.Gmaint_ddulogin, [this] { refreshLifeSign(); }});
    registry.addFocusReset(FocusReset::DduLoggingPage, [this] { resetLooks(); });
}

std::vector<QAbstractButton *> DduLoggingPage::keyControls() const
{
    // Innermost first: the pop-up over everything, then a page over the
    // logging page's boxes, then the boxes' own code buttons. The hidden
    // Calibrate and file_button are never in the ring.
    if (ui.Gfile_transfer->isVisible())
        return {ui.topendrive, ui.frompendrive, ui.close_button};
    // Every button returned here must also be listed in the constructor, since keySpots finds its
    // framed look by its place in ringButtons_.
    if (ui.GConfigure->isVisible())
        return {ui.Energy,      ui.Select_Cab, ui.clear_button, ui.filetransfer_button, ui.Wheeldia_transfer_button,
                ui.dduconfigure_close_button};
    if (ui.G_ddusettings->isVisible())
        return {ui.swupdate_button,
                ui.filetransfer_frompendrive_button,
                ui.filetransfer_topendrive_button,
                ui.ddusettings_pendrivecheck_button,
                ui.ddusettings_sdcardcheck_button,
                ui.ddusettings_close_button};
    return {ui.dduconfigure_button, ui.ddusettings_button};
}

void DduLoggingPage::serveFileTransfer()
{
    // A pop-up over the dimmed page: its three buttons only, and Return
    // closes it as its X does (the flag is spent first: closing repaints
    // the page below with a pass of its own).
    if (navigation.Key_Retrun_Pressed()) {
        navigation.drop(KeypadKey::Return);
        keynav::click(ui.close_button);
        return;
    }
    const std::vector<KeySpot> spots = keySpots();
    // The ring spans the pop-up's three buttons, 0 to 2; moveCursor gets the current count
    // together with these bounds.
    navigation.key_min = 0;
    navigation.key_max = int(spots.size()) - 1;
    navigation.key_press_count =
        navigation.moveCursor(navigation.key_press_count, navigation.key_min, navigation.key_max);
    // All looks are reset before the highlight, so only the button at the cursor is framed.
    resetLooks();
    const KeySpot *spot = keynav::spotAt(spots, navigation.key_press_count);
    // With no spot at the count, nothing is framed and Enter presses nothing.
    if (!spot)
        return;
    keynav::highlight(*spot);
    if (navigation.Key_Enter_Pressed())
        keynav::press(spot->button);
}

std::vector<KeySpot> DduLoggingPage::keySpots()
{
    std::vector<KeySpot> spots;
    for (QAbstractButton *b : keyControls()) {
        // Each button keyControls returns is found here; a button that were missing would give the
        // end iterator, and its index would lie one past the end of framed_.
        const auto at = std::find(ringButtons_.begin(), ringButtons_.end(), b);
        spots.push_back({b, &framed_[size_t(at - ringButtons_.begin())]});
    }
    return spots;
}

void DduLoggingPage::resetLooks()
{
    // Restores all 17 buttons, not only those of the current ring, so a frame left on a page that
    // has since closed is cleared too.
    for (size_t i = 0; i < ringButtons_.size(); ++i)
        show::style(ringButtons_[i], resting_[i]);
}

void DduLoggingPage::open()
{
    // openMaintenancePage gets the screen number and the menu entry; the lambda does this page's
    // own part.
    openMaintenancePage(context, screen_no::DduLogging, ui.ddulogging, [this] {
        for (QWidget *box : {static_cast<QWidget *>(ui.Gmaint_ddulogin), static_cast<QWidget *>(ui.Gmaint_menu),
                             static_cast<QWidget *>(ui.Gmaint_footer)})
            box->show();
        // A configure or settings page left open does not come back.
        ui.GConfigure->hide();
        // Hidden on every open, so the page always comes back with only its two boxes.
        ui.G_ddusettings->hide();
        // Raised in this order, so the footer ends up on top of the menu and the page.
        for (QWidget *box : {static_cast<QWidget *>(ui.Gmaint_ddulogin), static_cast<QWidget *>(ui.Gmaint_menu),
                             static_cast<QWidget *>(ui.Gmaint_footer)})
            box->raise();
        // The layout runs before the table is filled.
        layOut();
        fillTable();
    });
}

void DduLoggingPage::layOut()
{
    const struct {
        QWidget *widget;
        QRect place;
        const char *text; // nullptr: the form's
        const QString *style;
        bool visible;
    } layout[] = {
        {ui.Gmaint_ddulogin, {2, 52, 1020, 714}, nullptr, nullptr, true},
        {ui.G_ddulogg, {12, 12, 770, 340}, nullptr, nullptr, true},
        {ui.G_ddulog_Configure, {22, 22, 370, 320}, nullptr, nullptr, true},
        {ui.G_ddulog_Settings, {402, 22, 370, 320}, nullptr, nullptr, true},
        {ui.dduconfigure_header, {90, 40, 230, 35}, nullptr, &kBoxTitleStyle, true},
        {ui.dduconfigure_button, {116, 162, 180, 84}, "DDU Configure", &kPageButtonStyle, true},
        {ui.ddusettings_header, {474, 40, 230, 35}, nullptr, &kBoxTitleStyle, true},
        {ui.ddusettings_button, {500, 162, 180, 84}, "DDU Settings", &kPageButtonStyle, true},
        {ui.file_button, {50, 230, 180, 84}, "File Transfer", &kPageButtonStyle, false},
        {ui.Calibrate, {550, 110, 180, 84}, "CALIBRATE", &kPageButtonStyle, false},
    };
    // The text applies only to buttons, and `visible` is set on every open, so file_button and
    // Calibrate are hidden each time the page is laid out.
    for (const auto &w : layout) {
        show::geometry(w.widget, w.place);
        if (w.text) {
            if (auto *button = qobject_cast<QAbstractButton *>(w.widget))
                button->setText(QLatin1String(w.text));
        }
        if (w.style)
            show::style(w.widget, *w.style);
        w.widget->setVisible(w.visible);
    }
    // The log table and its titles that the form holds are not used.
    for (QWidget *unused : {static_cast<QWidget *>(ui.date_label), static_cast<QWidget *>(ui.error_label),
                            static_cast<QWidget *>(ui.msg_label), static_cast<QWidget *>(ui.exception),
                            static_cast<QWidget *>(ui.stack_label), static_cast<QWidget *>(ui.t_ddulog)})
        unused->hide();
}

void DduLoggingPage::fillTable()
{
    // The form's t_ipadr_5 table serves as this page's information table.
    QTableWidget *t = ui.t_ipadr_5;
    t->setGeometry(140, 369, 500, 240);
    t->setRowCount(3);
    t->setColumnCount(2);
    // The columns take 250 + 246 = 496 px of the 500 px width, and the rows 80 + 80 + 76 = 236 px
    // of the 240 px height.
    t->setColumnWidth(0, 250);
    t->setColumnWidth(1, 246);
    t->setRowHeight(0, 80);
    t->setRowHeight(1, 80);
    t->setRowHeight(2, 76);
    show::style(t, kTableStyle);
    makeFixedGrid(t);
    t->show();

    // With no interface source the IP cell stays empty. The address is read only here, so a
    // changed address shows on the next open.
    const QString ip = interfaces_ ? ddulogging::ipAddressText(interfaces_()) : QString();
    t->setItem(0, 0, infoCell(QStringLiteral("IP Address")));
    t->setItem(0, kValueColumn, infoCell(ip));
    t->setItem(1, 0, infoCell(QStringLiteral("MVB Status")));
    t->setItem(1, kValueColumn,
               infoCell(ddulogging::mvbStatusText(MVB_SW_Enable.load(), MVB_HW_Enable.load())));
    t->setItem(kLifeSignRow, 0, infoCell(QStringLiteral("DDU LifeSign")));
    // A single space until the first refresh writes the life sign.
    t->setItem(kLifeSignRow, kValueColumn, infoCell(QStringLiteral(" ")));
}

void DduLoggingPage::refreshLifeSign()
{
    QTableWidget *t = ui.t_ipadr_5;
    // Before the first open the table has fewer than three rows (for example none), so there is
    // nothing to refresh yet.
    if (t->rowCount() <= kLifeSignRow)
        return;
    const QString text = ddulogging::lifeSignText(DDU_MVB_Thread_Life.load(), DDU_File_Thread_Life.load());
    const QTableWidgetItem *shown = t->item(kLifeSignRow, kValueColumn);
    // An unchanged text keeps its item, so a refresh does not build a new cell each time. setItem
    // deletes the item it replaces.
    if (shown && shown->text() == text)
        return;
    t->setItem(kLifeSignRow, kValueColumn, infoCell(text));
}
