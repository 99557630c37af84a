// The six read-only process information pages (see info_page.h).

#include "screens/process/info_page.h"
#include "screens/process/process_menu.h"

#include "shell/globals.h"
#include "shell/key_navigation.h"
#include "shell/shell_services.h"
#include "shell/pictures.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"

#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "platform/guarded.h"
#include "ui/form.h"

#include <QLabel>
#include <QTableWidget>

// Describes the six read-only process pages as data and drives them all with one InfoPage class.
// infoPageLayouts fills one InfoPageLayout per page with its widgets, table measures, labels and
// value functions, and each InfoPage built from one registers a tick refresh, a vehicle page
// opener and a key ring. open lays the box and table out from the layout, writes the label column
// and ends by calling refresh, which reads guiImage once and writes the value column and the
// status picture. withUnit, used by several value functions, returns the text alone when it equals
// the stale marker and otherwise appends the unit, so "12.5" with " Kwh" gives "12.5 Kwh".
QString withUnit(const QString &text, const QString &unit, const char *stale)
{
    if (text == QLatin1String(stale))
        return text;
    return text + unit;
}

namespace {

// Maps a status value to a picture file name: 1 gives green.png, 0 the page's own off picture, 2
// ledsmall_nomvb.png. Any other value gives an empty name, which refresh treats as "leave the
// current picture".
QString statusFile(int status, const char *offPicture)
{
    switch (status) {
    case 1:
        return QStringLiteral("green.png");
    case 0:
        return QLatin1String(offPicture);
    case 2:
        return QStringLiteral("ledsmall_nomvb.png");
    default:
        return QString(); // keeps the picture
    }
}

} // namespace

// Builds the six layouts in menu order; the order matters because the loop at the end derives each
// page's key row from its position.
std::vector<InfoPageLayout> infoPageLayouts(const Ui_MainWindow &ui)
{
    const QString kwh = QStringLiteral(" Kwh");
    const QString kmh = QStringLiteral(" km/h");
    // The vector is sized once and never grows, so the references taken to its elements below stay
    // valid while they are filled.
    std::vector<InfoPageLayout> pages(6);

    InfoPageLayout &node = pages[0];
    node.name = QStringLiteral("node page");
    node.screenNo = screen_no::Node;
    node.vcuPage = vcu_page::Node;
    node.box = ui.Gnode;
    node.entry = ui.node;
    node.table = ui.t_node;
    node.cabLabels = true;
    // A null rect keeps the label where the form placed it; open then only shows it.
    node.placed = {{ui.node_label, QRect(), true}};
    node.tableRect = QRect(30, 90, 734, 385);
    node.rows = 7;
    // Column widths add up to 730 in a 734-wide table, and six 55-pixel rows plus a 51-pixel last
    // row give 381 of its 385 pixels; the other pages keep the same margins.
    node.col0 = 510, node.col1 = 220, node.rowHeight = 55, node.lastRowHeight = 51, node.labelPointSize = 20;
    node.labels = {QStringLiteral("Node code Master ICP1"), QStringLiteral("Node code Master subchart ICP1"),
                   QString(), QStringLiteral("Node code ALG1 "), QStringLiteral("Node code Master subchart ICP2 "),
                   QString(), QStringLiteral("Node code ALG2 ")};
    // The returned texts must follow the label order row by row; the empty labels at rows 2 and 5
    // are cab rows whose names cab_selected writes.
    node.values = [](const ProcessImage &i) {
        return std::vector<QString>{i.MVB_Master_Node_ICP_String, i.MVB_ICP1_Node_String,
                                    i.MVB_VIU1_SLG1_Node_String,  i.MVB_ALG1_Node_String,
                                    i.MVB_ICP2_Node_String,       i.MVB_VIU2_SLG2_Node_String,
                                    i.MVB_ALG2_Node_String};
    };

    InfoPageLayout &energy = pages[1];
    energy.name = QStringLiteral("energy page");
    energy.screenNo = screen_no::Energy;
    energy.vcuPage = vcu_page::Energy;
    energy.box = ui.Genergy;
    energy.entry = ui.energy;
    energy.table = ui.t_energy;
    energy.placed = {{ui.energy_label, QRect(150, 120, 500, 50), true}};
    energy.tableRect = QRect(150, 170, 500, 240);
    energy.rows = 3;
    energy.col0 = 246, energy.col1 = 250, energy.rowHeight = 80, energy.lastRowHeight = 76;
    energy.labelPointSize = 20;
    energy.labels = {QStringLiteral("Loco Number"), QStringLiteral("Consumed"), QStringLiteral("Regenerated")};
    // The unit strings are captured by value, so the lambdas stay usable after this function
    // returns.
    energy.values = [kwh](const ProcessImage &i) {
        return std::vector<QString>{i.MVB_Loco1_NO_String, withUnit(i.MVB_Energy_Consumbed_String, kwh, kStaleText),
                                    withUnit(i.MVB_Energy_Regenerated_String, kwh, kStaleText)};
    };

    InfoPageLayout &simulation = pages[2];
    simulation.name = QStringLiteral("simulation page");
    simulation.screenNo = screen_no::Simulation;
    simulation.vcuPage = vcu_page::Simulation;
    simulation.box = ui.Gsimulation;
    simulation.entry = ui.simulation;
    simulation.table = ui.t_simulation;
    simulation.cabLabels = true;
    simulation.placed = {{ui.simul_img, QRect(530, 128, 32, 26), false},
                         {ui.simul_header, QRect(95, 55, 600, 59), false}};
    simulation.tableRect = QRect(95, 112, 600, 354);
    simulation.rows = 6;
    simulation.col0 = 300, simulation.col1 = 296, simulation.rowHeight = 59, simulation.lastRowHeight = 55;
    simulation.labelPointSize = 19;
    simulation.labels = {QStringLiteral("Status"), QStringLiteral("UPRIM"), QStringLiteral("VACT"),
                         QStringLiteral("TE/BE Demand"), QStringLiteral("ICP1"), QString()};
    simulation.values = [kmh](const ProcessImage &i) {
        // UPRIM is formatted from the number, not its text: 25.0 becomes "25 kV" and 15.25 becomes
        // "15.25 kV" with 'g' and six significant digits, unless the text is the stale marker,
        // which is shown alone.
        const QString uprim = i.MVB_UPRIM_String == QLatin1String(kStaleText)
            ? i.MVB_UPRIM_String
            : QString::number(i.MVB_UPRIM, 'g', 6) + QStringLiteral(" kV");
        // Speed compares against its own stale marker, kStaleSpeedText, rather than kStaleText.
        const QString speed = i.MVB_Speed_String == QLatin1String(kStaleSpeedText)
            ? i.MVB_Speed_String
            : QString::number(i.MVB_Speed) + kmh;
        // Row 0 is empty because the status picture stands there; refresh skips that row for pages
        // with a status label.
        return std::vector<QString>{QString(), uprim, speed,
                                    withUnit(i.MVB_te_be_Demand_String, QStringLiteral(" kN"), kStaleText),
                                    i.MVB_ICP1_Node_String, i.MVB_VIU1_SLG1_Node_String};
    };
    simulation.statusLabel = ui.simul_img;
    // The simulation page's picture shows simulation.png when the status is 0.
    simulation.statusPicture = [](const ProcessImage &i) {
        return statusFile(i.MVB_Loco_Simulation_Status, "simulation.png");
    };

    InfoPageLayout &motor = pages[3];
    motor.name = QStringLiteral("motor temperature page");
    motor.screenNo = screen_no::MotorTemperatures;
    motor.vcuPage = vcu_page::MotorTemperatures;
    motor.box = ui.Gmotor;
    motor.entry = ui.motortemp;
    motor.table = ui.t_motor;
    motor.placed = {{ui.motor_label, QRect(200, 60, 420, 50), true}};
    motor.tableRect = QRect(200, 110, 420, 350);
    motor.rows = 6;
    motor.col0 = 160, motor.col1 = 256, motor.rowHeight = 59, motor.lastRowHeight = 55, motor.labelPointSize = 20;
    // Labels "Motor 1" to "Motor 6", one per row, matching the six temperature strings below.
    for (int n = 1; n <= 6; ++n)
        motor.labels.push_back(QStringLiteral("Motor %1").arg(n));
    motor.values = [](const ProcessImage &i) {
        const QString unit = QStringLiteral(" \u00B0C");
        std::vector<QString> rows;
        for (const QString *t : {&i.MVB_Motor1_Temp_String, &i.MVB_Motor2_Temp_String, &i.MVB_Motor3_Temp_String,
                                 &i.MVB_Motor4_Temp_String, &i.MVB_Motor5_Temp_String, &i.MVB_Motor6_Temp_String})
            rows.push_back(withUnit(*t, unit, kStaleText));
        return rows;
    };

    InfoPageLayout &software = pages[4];
    software.name = QStringLiteral("software version page");
    software.screenNo = screen_no::SoftwareVersions;
    software.vcuPage = vcu_page::SoftwareVersions;
    software.box = ui.Gsoftware;
    software.entry = ui.software;
    software.table = ui.t_software1;
    software.cabLabels = true;
    software.placed = {{ui.software_header, QRect(95, 13, 600, 44), false},
                       {ui.software_footer, QRect(95, 495, 600, 30), false}};
    // Captures ui by reference, so the form must outlive the layout; open runs this before the
    // page is shown, resetting the footer text on every opening.
    software.beforeHide = [&ui] {
        ui.software_footer->setText(QStringLiteral("* This DDU"));
    };
    software.tableRect = QRect(95, 55, 600, 440);
    software.rows = 10;
    software.col0 = 300, software.col1 = 296, software.rowHeight = 44, software.lastRowHeight = 40;
    software.labelPointSize = 19;
    software.labels = {QStringLiteral("ICP1"), QStringLiteral("ICP2"), QString(), QString(), QString(),
                       QString(), QString(), QStringLiteral("Gateway"), QString(), QString()};
    software.values = [](const ProcessImage &i) {
        // This unit's own row shows the version of its build, with or
        // without bus data; the other display's row what its port says.
        const int role = DDU_Select.load();
        // Which row shows this unit's own build depends on the role read at each refresh; the
        // other row takes the bus string.
        const QString ddu1 = isRoleDDU1(role) ? ownVersionText() : QString(i.MVB_Soft_Ver_DDU1_String);
        const QString ddu2 = isRoleDDU2(role) ? ownVersionText() : QString(i.MVB_Soft_Ver_DDU2_String);
        return std::vector<QString>{i.MVB_Soft_Ver_ICP1_String,      i.MVB_Soft_Ver_ICP2_String,
                                    i.MVB_Soft_Ver_SLG1_VIU1_String, i.MVB_Soft_Ver_SLG2_VIU2_String,
                                    i.MVB_Soft_Ver_BUR1_ACI1_String, i.MVB_Soft_Ver_BUR2_ACI2_String,
                                    i.MVB_Soft_Ver_BUR3_ACI3_String, i.MVB_Soft_Ver_Gateway_String,
                                    ddu1,                            ddu2};
    };

    InfoPageLayout &inching = pages[5];
    inching.name = QStringLiteral("inching page");
    inching.screenNo = screen_no::Inching;
    inching.vcuPage = vcu_page::Inching;
    inching.box = ui.Ginching;
    inching.entry = ui.inching;
    inching.table = ui.t_inching;
    inching.placed = {{ui.inching_label, QRect(150, 120, 500, 50), true},
                      {ui.updown_message, QRect(185, 430, 430, 50), false},
                      {ui.image_label, QRect(510, 200, 32, 25), true}};
    // Runs on each opening of the inching page, before its picture label is shown.
    inching.beforeHide = [&ui] { ui.image_label->setFocusPolicy(Qt::NoFocus); };
    inching.tableRect = QRect(150, 170, 500, 240);
    inching.rows = 3;
    inching.col0 = 250, inching.col1 = 246, inching.rowHeight = 80, inching.lastRowHeight = 76;
    inching.labelPointSize = 18;
    inching.labels = {QStringLiteral("Active"), QStringLiteral("Actual Speed"), QStringLiteral("Set Speed")};
    inching.values = [kmh](const ProcessImage &i) {
        return std::vector<QString>{QString(), withUnit(i.MVB_Float_Speed_String, kmh, kStaleText),
                                    withUnit(i.MVB_Inching_Set_Speed_String, kmh, kStaleText)};
    };
    inching.statusLabel = ui.image_label;
    // The inching page's picture shows RIOM.png when the status is 0.
    inching.statusPicture = [](const ProcessImage &i) { return statusFile(i.MVB_Inching_mod_Active, "RIOM.png"); };
    // Only the inching page has key controls, which is what the constructor uses to tell it apart.
    inching.keyControls = {ui.uparr, ui.downarr};

    // The key row is the base row plus the page's index, the same index as its entry in
    // procmenu::entries.
    for (int n = 0; n < 6; ++n)
        pages[size_t(n)].keyRow = keyrow::ProcessPages + n;
    return pages;
}

InfoPage::InfoPage(const ScreenContext &context, InfoPageLayout layout)
    : Screen(context)
    , layout_(std::move(layout))
{
    // The refresh runs only while this page's box is the process page on show; the page is
    // reported under vcuPage.
    registry.addPageRefresh(PageRule::ProcessPages, {layout_.box, [this] { refresh(); }, layout_.vcuPage, false});
    // A vehicle page request first clears the home flag and then clicks the menu entry, so it goes
    // through the same open path as a user click.
    registry.addVcuPageOpener(layout_.vcuPage, [this] {
        navigation.we_are_in_home = 0;
        layout_.entry->click();
    });
    procmenu::KeyRing ring;
    ring.row = layout_.keyRow;
    ring.name = layout_.name;
    ring.page = layout_.box;
    ring.own = layout_.entry;
    ring.controls = layout_.keyControls;
    if (!layout_.keyControls.empty()) {
        // The inching page: Enter on its own entry opens it again, and the
        // home page's arrows know whether the cursor is on them.
        ring.ownEntryPressed = true;
        ScreenRegistry *r = &registry;
        ring.ownReset = [r] { r->resetFocus(FocusReset::InchingArrows); };
        // Key level 1 sets home_screen_key_select to 1; every other level sets it to 0.
        ring.onLevel = [this](int level) { navigation.home_screen_key_select = level == 1 ? 1 : 0; };
    }
    procmenu::registerKeyRing(shell, registry, navigation, ui, std::move(ring));
}

void InfoPage::open()
{
    platform::guarded([&] {
        // screen_id is set before anything else so the rest of the opening and the key pass see
        // this page as current.
        screen_id = layout_.screenNo;
        if (layout_.beforeHide)
            layout_.beforeHide();
        procmenu::showPage(shell, ui, layout_.box, layout_.entry);
        if (layout_.screenNo == screen_no::Node)
            show::style(layout_.entry, Key_submenu_select_border_Style);
        // Each placed widget gets its rect only when the rect is not null, and is shown only when
        // its show flag is set; widgets without the flag keep their current visibility.
        for (const InfoPageLayout::Placed &p : layout_.placed) {
            if (!p.rect.isNull())
                p.widget->setGeometry(p.rect);
            if (p.show)
                p.widget->show();
        }
        // The software header spans y 13 to 57 and the table starts at 55, so the header is raised
        // to stay on top of the two overlapping pixels.
        if (layout_.screenNo == screen_no::SoftwareVersions)
            ui.software_header->raise();

        QTableWidget *t = layout_.table;
        t->setGeometry(layout_.tableRect);
        t->show();
        t->setRowCount(layout_.rows);
        t->setColumnCount(2);
        t->setColumnWidth(0, layout_.col0);
        t->setColumnWidth(1, layout_.col1);
        // Every row uses rowHeight except the last, which uses lastRowHeight; energy's three rows
        // give 80, 80 and 76 in a 240-high table.
        for (int r = 0; r < layout_.rows; ++r)
            t->setRowHeight(r, r == layout_.rows - 1 ? layout_.lastRowHeight : layout_.rowHeight);
        procmenu::setUpTable(t);
        // cab_selected runs before the label loop so the cab rows already hold their names, which
        // the loop below then leaves in place.
        if (layout_.cabLabels)
            shell.cab_selected();
        for (int r = 0; r < layout_.rows; ++r) {
            // Indexes labels by row, so each layout needs at least rows labels; each layout built
            // above has exactly that many.
            const QString &label = layout_.labels[size_t(r)];
            if (!label.isEmpty())
                t->setItem(r, 0, procmenu::cell(label, layout_.labelPointSize));
            else if (!t->item(r, 0)) // a cab row before a cab is chosen: an empty cell
                t->setItem(r, 0, procmenu::cell(QString(), layout_.labelPointSize));
            // Never null here: the branches above either set the cell or found one already
            // present, so every label cell, cab rows included, gets the same font, colours and
            // alignment.
            QTableWidgetItem *item = t->item(r, 0);
            item->setFont(QFont(QStringLiteral("Tahoma"), layout_.labelPointSize));
            item->setForeground(QBrush(QColor(QStringLiteral("#666666"))));
            item->setBackground(QBrush(QColor(QStringLiteral("#000000"))));
            item->setTextAlignment(Qt::AlignCenter);
        }
        // Restarts the key pass at count zero for the new page before the first value fill.
        navigation.key_press_count = 0;
        shell.Key_Pressed_Function();
        refresh();
    });
}

void InfoPage::refresh()
{
    platform::guarded([&] {
        const ProcessImage &image = guiImage();
        // Both the label and the picture function must be set; an empty file name leaves the
        // picture as it is.
        if (layout_.statusLabel && layout_.statusPicture) {
            const QString file = layout_.statusPicture(image);
            if (!file.isEmpty())
                show::picture(layout_.statusLabel, file);
        }
        const std::vector<QString> values = layout_.values(image);
        // Stops at the shorter of the value list and the row count, so a longer value list never
        // writes past the table.
        for (int r = 0; r < int(values.size()) && r < layout_.rows; ++r) {
            if (r == 0 && layout_.statusLabel)
                continue; // the status picture stands in row 0
            // Values always use an 18-point font, independent of the label size; putCell discards
            // the item if the row or column is out of range.
            procmenu::putCell(layout_.table, r, 1, procmenu::cell(values[size_t(r)], 18));
        }
    });
}
