// The DDU display page (see ddu_display_page.h).

#include "screens/maintenance/ddu_display_page.h"
#include "screens/maintenance/maintenance_screen.h"

#include "shell/fixed_grid.h"
#include "shell/globals.h"
#include "shell/key_navigation.h"
#include "shell/maintenance_commands.h"
#include "shell/shell_services.h"
#include "shell/pictures.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"

#include "bus/process_image.h"
#include "mvb/mvbc.h"
#include "platform/edition.h"
#include "platform/guarded.h"
#include "platform/log_areas.h"
#include "ui/form.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {

// The page's stylesheets, applied by open() through its layout table: the title, the captions over
// each box, the Active caption, the restart button, the other buttons and table captions, and the
// version table's frame. A widget given no style there keeps the form's own.
const QString kTitleStyle = QStringLiteral("font: 100 30pt DejaVu Sans;border:rgb(0, 0,0);color: rgb(62,140,158);");
const QString kSectionStyle =
    QStringLiteral("font: 100 18pt DejaVu Sans;border:rgb(0, 0,0);color: rgb(122, 122, 122);");
const QString kCaptionStyle =
    QStringLiteral("font: 100 22pt DejaVu Sans;border:rgb(0, 0,0);color: rgb(122, 122, 122);");
const QString kRestartStyle =
    QStringLiteral("font: 75 22pt DejaVu Sans;background-color: rgb(40, 90, 102);color: rgb(122, 122, 122);");
const QString kButtonStyle =
    QStringLiteral("font: 80 22pt DejaVu Sans;background-color: rgb(40, 90, 102);color: rgb(122, 122, 122);");
const QString kTableStyle = QStringLiteral("border: 2px solid rgb(50,50,50);gridline-color: rgb(50, 50, 50);");

// The page's widgets with the captions the form gives them.
struct PageWidget {
    // The object name: child() finds the widget by it, so a widget the form already has under this
    // name is kept as it is and never built again.
    const char *name;
    // A Label or a Button takes `text` as its caption; a Table takes none, and an empty text
    // leaves a label blank until open() gives it one.
    enum Kind { Label, Button, Table } kind;
    const char *text;
};

// These names must match those in open()'s layout table, in the bind calls and in the key ring,
// since all of them find widgets only by name. A widget that is neither in the form nor in this
// list is built by no one, and open() skips it.
const PageWidget kPageWidgets[] = {
    {"ddu_header", PageWidget::Label, "DDU DISPLAY"},
    {"DDU_label", PageWidget::Label, ""},
    {"dduver_label", PageWidget::Label, ""},
    {"dduinfo_label", PageWidget::Label, ""},
    {"DDU_text", PageWidget::Label, ""},
    {"dduver_text", PageWidget::Label, ""},
    {"dduinfo_text", PageWidget::Label, ""},
    {"restart_button", PageWidget::Button, "Restart"},
    {"exit_app", PageWidget::Button, "Exit Application"},
    {"active_label", PageWidget::Label, "Active"},
    {"circle_img", PageWidget::Label, ""},
    {"on_button", PageWidget::Button, "On"},
    {"off_button", PageWidget::Button, "Off"},
    {"ddutable_text", PageWidget::Label, "Installed DDU product"},
    {"ddutable_text_2", PageWidget::Label, "Version"},
    {"t_DDU", PageWidget::Table, ""},
};

// Builds one cell of the version table: `text` in Tahoma at `pointSize`, its foreground from the
// colour name `colour`, a dark background, centred. Each call makes a new item;
// QTableWidget::setItem takes ownership and deletes any item it replaces, so opening the page
// again does not pile up cells.
QTableWidgetItem *versionCell(const QString &text, int pointSize, const char *colour)
{
    auto *item = new QTableWidgetItem(text);
    item->setFont(QFont(QStringLiteral("Tahoma"), pointSize));
    item->setForeground(QBrush(QColor(QLatin1String(colour))));
    item->setBackground(QBrush(QColor(QStringLiteral("#0f0f0f"))));
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

// The widgets must exist first: the button bindings and registerKeyRing find the buttons by name.
// The focus reset hands the shell resetLooks, which puts the four buttons back to their resting
// look.
DduDisplayPage::DduDisplayPage(const ScreenContext &context)
    : Screen(context)
{
    ensureWidgets();
    registerKeyRing();
    registry.addFocusReset(FocusReset::DduDisplayPage, [this] { resetLooks(); });
}

QWidget *DduDisplayPage::child(const char *name) const
{
    // findChild searches the whole tree under Gmaint_ddudisp by default and returns null when no
    // widget has the name.
    return ui.Gmaint_ddudisp->findChild<QWidget *>(QLatin1String(name));
}

template <typename T>
T *DduDisplayPage::widget(const char *name) const
{
    // Returns null both when the name is missing and when the widget found is not a T, so every
    // caller tests the result.
    return qobject_cast<T *>(child(name));
}

void DduDisplayPage::ensureWidgets()
{
    // A form without the page's own widgets gets them here, with their
    // captions; a form that has them keeps its own.
    for (const PageWidget &w : kPageWidgets) {
        // The form's own widget wins: its caption, alignment and style stay as the form made them.
        if (child(w.name))
            continue;
        QWidget *widget = nullptr;
        switch (w.kind) {
        case PageWidget::Label: {
            // Parented to Gmaint_ddudisp, so the page's box owns the new widget and deletes it
            // with itself.
            auto *label = new QLabel(QString::fromUtf8(w.text), ui.Gmaint_ddudisp);
            // Only the header and the two table captions are centred; the other built labels keep
            // the default alignment.
            if (!qstrcmp(w.name, "ddu_header") || !qstrcmp(w.name, "ddutable_text")
                || !qstrcmp(w.name, "ddutable_text_2"))
                label->setAlignment(Qt::AlignCenter);
            widget = label;
            break;
        }
        case PageWidget::Button: {
            auto *button = new QPushButton(QString::fromUtf8(w.text), ui.Gmaint_ddudisp);
            // NoFocus keeps Qt's keyboard focus off the built buttons; the key ring moves between
            // them instead.
            button->setFocusPolicy(Qt::NoFocus);
            widget = button;
            break;
        }
        case PageWidget::Table:
            // A bare table: open() sets its rows, columns and cells each time the page opens.
            widget = new QTableWidget(ui.Gmaint_ddudisp);
            break;
        }
        // Without the object name, child() would not find the new widget, so open() would not
        // place it and bind would not connect it.
        widget->setObjectName(QLatin1String(w.name));
    }
    // The buttons reach their handlers whether the form provides them or
    // this page built them (their slot names are not bound by name).
    // Bound once, here: the page is built once per window.
    const auto bind = [this](const char *name, void (DduDisplayPage::*handler)()) {
        // A name that is missing, or whose widget is not a QPushButton, gets no handler and no
        // message. shell.lifetime() is the connection's context object, so Qt drops the connection
        // when that object is destroyed.
        if (auto *button = widget<QPushButton>(name))
            QObject::connect(button, &QPushButton::clicked, &shell.lifetime(), [this, handler] { (this->*handler)(); });
    };
    bind("restart_button", &DduDisplayPage::restartBoard);
    bind("exit_app", &DduDisplayPage::exitProgram);
    bind("on_button", &DduDisplayPage::demonstrationOn);
    bind("off_button", &DduDisplayPage::demonstrationOff);
}

void DduDisplayPage::registerKeyRing()
{
    // Without a restart_button that is a button the page registers no key ring at all. The other
    // three are looked up here too and may be null; they are passed on as they come back.
    auto *restart = widget<QAbstractButton>("restart_button");
    if (!restart)
        return;
    // Level 1 the page's four buttons, level 2 the maintenance menu from
    // its own entry, level 3 the menu row.
    registerMaintenancePageKeys(context, keyrow::DduDisplayPage, QStringLiteral("DDU display page"),
                                ui.Gmaint_ddudisp,
                                {{restart, &Key_submenu_select_border_Style},
                                 {widget<QAbstractButton>("exit_app"), &Key_submenu_select_border_Style},
                                 {widget<QAbstractButton>("on_button"), &Key_submenu_select_border_Style},
                                 {widget<QAbstractButton>("off_button"), &Key_submenu_select_border_Style}},
                                ui.ddudisplay, [this] { resetLooks(); });
}

// Key_submenu_select_Style is the resting look, while the ring frames the current button with
// Key_submenu_select_border_Style. registerKeyRing hands this method to the ring, so the ring can
// clear its frame again.
void DduDisplayPage::resetLooks()
{
    // These four are drawn selected when at rest.
    keynav::restyle({child("restart_button"), child("exit_app"), child("on_button"), child("off_button")},
                    Key_submenu_select_Style);
}

void DduDisplayPage::open()
{
    platform::guarded([&] {
        screen_id = screen_no::DduDisplay;
        shell.maint_change_buttoncolor();
        // Set after maint_change_buttoncolor, so whatever that call does to the menu buttons,
        // these two end up with this selected look.
        const QString selected =
            QStringLiteral("font: 75 20pt DejaVu Sans;background-color: rgb(40, 90, 102);color: rgb(122, 122, 122);");
        ui.ddudisplay->setStyleSheet(selected);
        ui.system->setStyleSheet(selected);
        shell.grpbox_setvisible();
        // The menu and the footer are raised over the other boxes; the page box itself is only
        // shown.
        ui.Gmaint_menu->show();
        ui.Gmaint_menu->raise();
        ui.Gmaint_footer->show();
        ui.Gmaint_footer->raise();
        ui.Gmaint_ddudisp->show();

        // The indicator follows MVB_DDU_Simulation on each open: 1 shows green.png and any other
        // value shows RIOM.png. A change made while the page was closed therefore shows on its
        // next open.
        auto *circle = widget<QLabel>("circle_img");
        show::picture(circle, MVB_DDU_Simulation.load() == 1 ? QStringLiteral("green.png")
                                                                                  : QStringLiteral("RIOM.png"));

        // Each rect is within Gmaint_ddudisp. A null `style` leaves the widget's stylesheet alone,
        // so DDU_label, dduver_label, dduinfo_label and circle_img keep the form's look.
        const struct {
            const char *name;
            QRect rect;
            const char *text; // nullptr: the form's text
            const QString *style;
        } layout[] = {
            {"ddu_header", {300, 5, 230, 30}, nullptr, &kTitleStyle},
            {"DDU_label", {45, 50, 700, 130}, nullptr, nullptr},
            {"DDU_text", {60, 40, 55, 17}, "DDU", &kSectionStyle},
            {"active_label", {160, 250, 90, 50}, nullptr, &kCaptionStyle},
            {"circle_img", {115, 262, 32, 25}, nullptr, nullptr},
            {"dduver_label", {45, 210, 700, 130}, nullptr, nullptr},
            {"dduver_text", {60, 199, 219, 17}, "Demo/Simulation mode", &kSectionStyle},
            {"dduinfo_label", {45, 370, 700, 250}, nullptr, nullptr},
            {"dduinfo_text", {60, 360, 160, 17}, "DDU Version Info", &kSectionStyle},
            {"restart_button", {130, 70, 200, 84}, nullptr, &kRestartStyle},
            {"exit_app", {430, 70, 200, 84}, nullptr, &kButtonStyle},
            {"on_button", {310, 230, 160, 84}, nullptr, &kButtonStyle},
            {"off_button", {495, 230, 160, 84}, nullptr, &kButtonStyle},
            {"ddutable_text", {170, 410, 263, 40}, nullptr, &kButtonStyle},
            {"ddutable_text_2", {430, 410, 190, 40}, nullptr, &kButtonStyle},
            {"t_DDU", {170, 450, 450, 150}, nullptr, &kTableStyle},
        };
        // A name with no widget is skipped; every widget that is found is placed and shown, even
        // one the form had hidden.
        for (const auto &entry : layout) {
            QWidget *w = child(entry.name);
            if (!w)
                continue;
            w->setGeometry(entry.rect);
            // `text` only takes effect on a QLabel; a button in this table keeps its caption from
            // the form or from kPageWidgets.
            if (entry.text) {
                if (auto *label = qobject_cast<QLabel *>(w))
                    label->setText(QLatin1String(entry.text));
            }
            if (entry.style)
                show::style(w, *entry.style);
            w->show();
        }

        if (auto *t = widget<QTableWidget>("t_DDU")) {
            // Three rows and two columns. The columns take 263 + 183 = 446 px of the table's 450
            // px width, and the rows take 50 + 50 + 46 = 146 px of its 150 px height; the 4 px
            // left over in each direction match the 2 px border on each side.
            t->setRowCount(3);
            t->setColumnCount(2);
            t->setColumnWidth(0, 263);
            t->setColumnWidth(1, 183);
            t->setRowHeight(0, 50);
            t->setRowHeight(1, 50);
            t->setRowHeight(2, 46);
            makeFixedGrid(t);

            const QString displayVersion = edition::versionText();
            // Each part is loaded on its own; for example 2, 1 and 7 give "2.1.7".
            const QString mvbVersion = QStringLiteral("%1.%2.%3")
                                           .arg(mvb_major_version.load())
                                           .arg(mvb_minor_version.load())
                                           .arg(mvb_build_number.load());
            // The first row, the display program's version under kVersionLabel, stands out with a
            // 21 pt font and its own colour; the other two rows use 18 pt. The operating system
            // row shows fixed text.
            t->setItem(0, 0, versionCell(QLatin1String(edition::kVersionLabel), 21, "#949494"));
            t->setItem(0, 1, versionCell(displayVersion, 21, "#949494"));
            t->setItem(1, 0, versionCell(QStringLiteral("Linux"), 18, "#666666"));
            t->setItem(1, 1, versionCell(QStringLiteral("3.60"), 18, "#666666"));
            t->setItem(2, 0, versionCell(QStringLiteral("MVB"), 18, "#666666"));
            t->setItem(2, 1, versionCell(mvbVersion, 18, "#666666"));
        }
    });
}

void DduDisplayPage::demonstrationOn()
{
    platform::guarded([&] {
        qCDebug(logarea::screen) << "on button";
        // Stored before the page changes: switching demonstration on also leaves the page for the
        // home screen.
        MVB_DDU_Simulation.store(1);
        if (auto *circle = widget<QLabel>("circle_img")) {
            show::picture(circle, QStringLiteral("green.png"));
            // The same rect as in open()'s layout table, set again after the picture is changed.
            circle->setGeometry(115, 262, 32, 25);
        }
        shell.goHome();
    });
}

void DduDisplayPage::demonstrationOff()
{
    platform::guarded([&] {
        // Unlike demonstrationOn, this stays on the page and also clears MVB_LOCO2_Show below.
        MVB_DDU_Simulation.store(0);
        if (auto *circle = widget<QLabel>("circle_img")) {
            circle->setGeometry(115, 262, 32, 25);
            show::picture(circle, QStringLiteral("RIOM.png"));
        }
        // The consist size belongs to the bus thread: the edit reaches its
        // copy before its next hand-over and shows at once here.
        postImageEdit([](ProcessImage &image) { image.MVB_LOCO2_Show = 0; });
    });
}

void DduDisplayPage::exitProgram()
{
    // main stops the worker threads once the event loop has ended.
    QCoreApplication::quit();
}

void DduDisplayPage::restartBoard()
{
    // The reboot runs on a worker thread, so the GUI never waits for it; a
    // failure is shown, not only logged, since the user expects a restart.
    ShellServices *s = &shell;
    maintenance_commands::runInBackground(&shell.lifetime(), maintenance_commands::restartBoard,
                                          [s](const maintenance_commands::Outcome &outcome) {
                                              // A successful restart shows nothing here.
                                              if (outcome.ok)
                                                  return;
                                              qCDebug(logarea::screen) << "Restart from the DDU display page failed";
                                              s->error_show(QStringLiteral("System restart failed"),
                                                            message_kind::Error);
                                          });
}
