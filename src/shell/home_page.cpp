// The home page: its painted frame, the reset of the home state, the
// subsystem summary grid, the locomotive selector buttons, and the live
// values that the refresh tick brings up to date on every tick.
//
// Pictures come from the picture cache and every widget is touched only
// when what it shows changes, so a tick without news costs a few
// comparisons; what the page shows is the same as redrawing everything.

#include "shell/fixed_grid.h"
#include "shell/globals.h"
#include "platform/guarded.h"
#include "shell/mainwindow.h"
#include "shell/pictures.h"
#include "shell/shell_state.h"

#include "bus/process_image.h"
#include "ui/form.h"
#include "ui/qgauge.h"

#include <QDebug>
#include <QPainter>
#include <QTableWidget>

#include <exception>
#include <limits>

namespace {

// Each value's text is compared with this stale text; a match shows "--" in kStaleStyle instead of
// the number.
const QString kStale = QString::fromLatin1(kStaleText);
const QString kStaleStyle = QStringLiteral("color: #595959;");
// No effort value can be this: the efforts are 16-bit counts scaled down.
constexpr int kEffortNotShown = std::numeric_limits<int>::min();
const QString kGreen = QStringLiteral("color: rgb(0,120,8);");
// Transparent background and no border; both press and release set it, so the button's look never
// changes.
const QString kPressedLocoStyle = QStringLiteral("border-style:none;background-color: rgba(0,0,0,0);");

// Status colours of the summary grid: background, text.
struct StatusLook {
    const char *background; // nullptr: none set, the table's black shows
    const char *text;
};

// Maps a subsystem status code to its cell colours. Status 90 is the only one with grey text on
// black. Any code not listed, including the -1 used when neither locomotive is chosen, gets a null
// background.
StatusLook statusLook(int status)
{
    switch (status) {
    case 0: return {"#005006", "#000000"};
    case 1: return {"#540404", "#000000"};
    case 2: return {"#3e2214", "#000000"};
    case 10: return {"#3f3f3f", "#000000"};
    case 90: return {"#000000", "#7a7a7a"};
    default: return {nullptr, "#000000"};
    }
}

// For example, cell 7 shows "07" and cell 20 shows "ALL"; the grid numbers its cells 1 to 20.
QString cellText(int n) { return n == 20 ? QStringLiteral("ALL") : QString::asprintf("%02d", n); }

void styleCell(QTableWidgetItem *item, int n, const QFont &font, int status)
{
    item->setText(cellText(n));
    item->setFont(font);
    item->setTextAlignment(Qt::AlignCenter);
    const StatusLook look = statusLook(status);
    item->setForeground(QBrush(QColor(QLatin1String(look.text))));
    // With no background in the look, the background role is cleared, so a colour left from an
    // earlier status goes away.
    if (look.background)
        item->setBackground(QBrush(QColor(QLatin1String(look.background))));
    else
        item->setData(Qt::BackgroundRole, QVariant());
}

// Cab text of a locomotive by its active cab; nullptr leaves it unchanged.
const char *cabText(int active)
{
    switch (active) {
    case 0: return "";
    case 1: return "1";
    case 2: return "2";
    case 3: return "?";
    default: return nullptr;
    }
}

// Status 0 gives the green picture, 10 the grey one, and every other value the red one.
QString locoPicture(int isoStatus)
{
    if (isoStatus == 0)
        return QStringLiteral("green_loco.png");
    if (isoStatus == 10)
        return QStringLiteral("grey_loco.png");
    return QStringLiteral("red_loco.png");
}

// Alarm threshold of the speed gauge by the first locomotive's number.
int speedThreshold(const QString &locoNumber)
{
    bool ok = false;
    const int n = locoNumber.toInt(&ok, 10);
    const int number = ok ? n : 0;
    if (number > 31000 && number <= 33999)
        return 100;
    if (number > 30200 && number <= 30999)
        return 130;
    return 140;
}

// Geometry of the effort LCDs by the length of the effort's text:
// x and width of W (demand) and X (actual), and the digit count.
struct EffortLayout {
    int wx, ww, xx, xw, digits;
};

// Lengths 1 to 4 give a layout and return true. Any other length returns false, and the caller
// then keeps the LCD's geometry and 3 digits.
bool effortLayout(int length, EffortLayout *out)
{
    switch (length) {
    case 1: *out = {625, 71, 712, 71, 3}; return true;
    case 2: *out = {635, 71, 722, 71, 3}; return true;
    case 3: *out = {645, 71, 735, 69, 3}; return true;
    case 4: *out = {635, 85, 720, 85, 4}; return true;
    default: return false;
    }
}

} // namespace

// The base class paints first, then the frame is drawn over it: a black field with #171717
// outlines.
void MainWindow::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(QStringLiteral("#171717")));
    painter.setBrush(QColor(QStringLiteral("#000000")));
    painter.drawRect(0, 0, 1023, 767);
    // Four boxes 132 px apart down each side: y is 52, 184, 316 and 448. The last box ends at 578,
    // just above the lower panels at 580.
    for (int k = 0; k < 4; ++k) {
        const int y = 52 + 132 * k;
        painter.drawRect(2, y, 170, 130);
        painter.drawRect(851, y, 170, 130);
    }
    painter.drawRect(174, 52, 675, 526);
    // The panels drawn from here on take a translucent teal fill instead of black.
    painter.setBrush(QColor(29, 65, 74, 225));
    painter.drawRect(2, 580, 364, 46);
    painter.drawRect(2, 628, 364, 137);
    painter.drawRect(368, 580, 323, 185);
    painter.drawRect(693, 580, 156, 91);
    painter.drawRect(693, 673, 156, 92);
    painter.drawRect(851, 580, 170, 91);
    painter.drawRect(851, 673, 170, 92);
}

void MainWindow::homemenu_default()
{
    ui->home->setStyleSheet(Key_menu_Style);
    ui->process->setStyleSheet(Key_menu_Style);
    ui->diagnosis->setStyleSheet(Key_menu_Style);
    ui->maintenance->setStyleSheet(Key_menu_Style);
}

// Resets the key press count, marks the key cursor as being on the home page, drops a waiting
// Enter key, and gives the home button its selected, bordered look.
void MainWindow::home_default()
{
    platform::guarded([&] {
        navigation_.key_press_count = 0;
        navigation_.we_are_in_home = 1;
        navigation_.drop(KeypadKey::Enter);
        ui->home->setStyleSheet(key_menu_border_select_Style);
    });
}

// Builds the 4 x 5 subsystem grid, numbering cells row by row as 5r + c + 1; for example, row 2,
// column 3 is cell 14.
void MainWindow::home_subsys()
{
    platform::guarded([&] {
        QTableWidget *t = ui->homesub_table;
        t->setGeometry(371, 583, 318, 180);
        t->setRowCount(4);
        t->setColumnCount(5);
        // Only the first four columns get a fixed width of 4 x 63 = 252 px; the stretched fifth
        // column takes what is left of the 318 px table.
        for (int c = 0; c < 4; ++c)
            t->setColumnWidth(c, 63);
        for (int r = 0; r < 4; ++r)
            t->setRowHeight(r, 45);
        // The last column takes the rest of the width; the grid never
        // scrolls, so no scroll bar may cover its bottom row.
        FixedGridOptions grid;
        grid.expanding = false;
        grid.stretchLastColumn = true;
        makeFixedGrid(t, grid);
        t->setStyleSheet(
            QStringLiteral("background-color: rgb(0,0,0);border: rgb(86,86,86);gridline-color: rgb(86,86,86);"));

        const QFont font(QStringLiteral("Tahoma"), 17);
        // Locomotive 2's states when loco_subsys is 2, otherwise locomotive 1's. For any
        // loco_subsys other than 1 or 2, the status passed on is -1 whatever this array holds.
        const std::array<int, 20> &states = loco_subsys == 2 ? guiImage().MVB_LOCO2_SUB_System
                                                             : guiImage().MVB_LOCO1_SUB_System;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 5; ++c) {
                const int n = 5 * r + c + 1;
                auto *item = new QTableWidgetItem;
                styleCell(item, n, font, loco_subsys == 1 || loco_subsys == 2 ? states[n - 1] : -1);
                t->setItem(r, c, item);
            }
        }
        // The first refresh restyles every cell in the running font.
        shell_->gridShown.fill(kGridUnstyled);
    });
}

// Restyles only the cells whose status differs from the one remembered in gridShown. A missing
// item is created first, so a cleared table is refilled too.
void MainWindow::home_subsystem_update()
{
    QTableWidget *t = ui->homesub_table;
    const bool known = loco_subsys == 1 || loco_subsys == 2;
    const std::array<int, 20> &states = loco_subsys == 2 ? guiImage().MVB_LOCO2_SUB_System
                                                         : guiImage().MVB_LOCO1_SUB_System;
    // Built once, on the first call, and reused on every later tick.
    static const QFont font(QStringLiteral("DejaVu Sans"), 14);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 5; ++c) {
            const int n = 5 * r + c + 1;
            const int status = known ? states[n - 1] : -1;
            QTableWidgetItem *item = t->item(r, c);
            if (item && shell_->gridShown[n - 1] == status)
                continue;
            if (!item) {
                item = new QTableWidgetItem;
                t->setItem(r, c, item);
            }
            styleCell(item, n, font, status);
            shell_->gridShown[n - 1] = status;
        }
    }
}

// Selects locomotive 1 for the grid, moves the selection marker, then calls the cell-click handler
// for cell (0, 0).
void MainWindow::on_l1_clicked()
{
    platform::guarded([&] {
        loco_subsys = 1;
        ui->l1_selected->show();
        ui->l2_selected->hide();
        on_homesub_table_cellClicked(0, 0);
    });
}

void MainWindow::on_l2_clicked()
{
    platform::guarded([&] {
        loco_subsys = 2;
        ui->l2_selected->show();
        ui->l1_selected->hide();
        on_homesub_table_cellClicked(0, 0);
    });
}

// The third and fourth locomotives have no subsystem page.
void MainWindow::on_l3_clicked() {}
// Empty slots: clicking locomotive 3 or 4 changes nothing.
void MainWindow::on_l4_clicked() {}

// A press of a locomotive button gives no visual change.
void MainWindow::on_l1_pressed() { ui->l1->setStyleSheet(kPressedLocoStyle); }
void MainWindow::on_l1_released() { ui->l1->setStyleSheet(kPressedLocoStyle); }
void MainWindow::on_l2_pressed() { ui->l2->setStyleSheet(kPressedLocoStyle); }
void MainWindow::on_l2_released() { ui->l2->setStyleSheet(kPressedLocoStyle); }
void MainWindow::on_l3_pressed() { ui->l3->setStyleSheet(kPressedLocoStyle); }
void MainWindow::on_l3_released() { ui->l3->setStyleSheet(kPressedLocoStyle); }
void MainWindow::on_l4_pressed() { ui->l4->setStyleSheet(kPressedLocoStyle); }
void MainWindow::on_l4_released() { ui->l4->setStyleSheet(kPressedLocoStyle); }

// The cab, number and ISO labels of each locomotive act as clicks on that locomotive's button.
void MainWindow::on_l1_cabval_clicked() { on_l1_clicked(); }
void MainWindow::on_l1_locono_clicked() { on_l1_clicked(); }
void MainWindow::on_l1_iso_clicked() { on_l1_clicked(); }
void MainWindow::on_l2_cabval_clicked() { on_l2_clicked(); }
void MainWindow::on_l2_locono_clicked() { on_l2_clicked(); }
void MainWindow::on_l2_iso_clicked() { on_l2_clicked(); }

// Brings every live value of the home page up to date from the GUI's process image. The remembered
// values in shell_->home let each section skip widgets whose input has not changed.
void MainWindow::home_values_update()
{
    const ProcessImage &img = guiImage();
    HomeRemembered &mem = shell_->home;

    // Traction converters and motors: red from the first fault report on;
    // in the disabled (grey) look of the same picture while their port is
    // stale.
    {
        const bool bogieStale[2] = {img.bogie1_motor_port_stale != 0, img.bogie2_motor_port_stale != 0};
        const int converterStatus[4] = {img.line_convertor1_status, img.line_convertor2_status,
                                        img.line_convertor3_status, img.line_convertor4_status};
        QLabel *const converters[4] = {ui->loco_inverter1, ui->loco_inverter2, ui->loco_inverter3,
                                       ui->loco_inverter4};
        for (int i = 0; i < 4; ++i) {
            // Red latches: once a converter reports any nonzero status, its remembered flag stays
            // 1. For example, a 3 on one tick followed by 0 keeps it red.
            const bool red = converterStatus[i] != 0 || mem.line_convertor_status_old[i] == 1;
            if (red)
                mem.line_convertor_status_old[i] = 1;
            show::scaledPicture(converters[i],
                                red ? QStringLiteral("Img_Inv_red.png") : QStringLiteral("Img_Inv_green.png"),
                                QSize(68, 35));
            // Converters 0 and 1 belong to bogie 1 and converters 2 and 3 to bogie 2 (i / 2); the
            // motors split 0 to 2 and 3 to 5 (i / 3).
            converters[i]->setEnabled(!bogieStale[i / 2]);
        }
        QLabel *const motors[6] = {ui->loco_inverter_circle1, ui->loco_inverter_circle2,
                                   ui->loco_inverter_circle3, ui->loco_inverter_circle4,
                                   ui->loco_inverter_circle5, ui->loco_inverter_circle6};
        for (int i = 0; i < 6; ++i) {
            const bool red = img.traction_motor_status[i] != 0 || mem.traction_motor_status_old[i] == 1;
            if (red)
                mem.traction_motor_status_old[i] = 1;
            // For example, motor index 3 in red gives "Img_Inv_redcircle4.png".
            const QString file = QStringLiteral("Img_Inv_%1circle%2.png")
                                     .arg(red ? QStringLiteral("red") : QStringLiteral("grn"))
                                     .arg(i + 1);
            show::scaledPicture(motors[i], file, QSize(45, 42));
            motors[i]->setEnabled(!bogieStale[i / 3]);
        }
    }

    // Pantograph and main circuit breaker, on a change.
    if (img.MVB_Panto != mem.MVB_Panto_old) {
        static const char *const files[] = {"panto_dwn.png", "panto_upgreen.png", "panto_nomvb.png"};
        // A value outside 0 to 2 keeps the old picture but is still remembered, so it is not tried
        // again until the value changes.
        if (img.MVB_Panto >= 0 && img.MVB_Panto <= 2)
            show::picture(ui->panto, QLatin1String(files[img.MVB_Panto]));
        mem.MVB_Panto_old = img.MVB_Panto;
    }
    if (img.MVB_VCB != mem.MVB_VCB_old) {
        static const char *const files[] = {"vcb_open.png", "vcb_closegreen.png", "vcb_nomvb.png"};
        if (img.MVB_VCB >= 0 && img.MVB_VCB <= 2)
            show::picture(ui->vcb, QLatin1String(files[img.MVB_VCB]));
        mem.MVB_VCB_old = img.MVB_VCB;
    }

    // Catenary voltage.
    if (img.MVB_UPRIM_String == kStale) {
        show::lcd(ui->uprim_val, mem.uprimShown, -1, QStringLiteral("--"));
        show::geometry(ui->uprim_val, QRect(10, 215, 121, 71));
        show::style(ui->uprim_val, kStaleStyle);
    } else {
        // Digits and x position by size: 9.5 gives 3 digits at x 10, 55 gives 3 digits at x 20,
        // and 230 gives 5 digits at x 15.
        const double u = img.MVB_UPRIM;
        const int digits = u >= 100 ? 5 : 3;
        const int x = u < 10 ? 10 : (u >= 100 ? 15 : 20);
        show::lcd(ui->uprim_val, mem.uprimShown, digits, img.MVB_UPRIM_String);
        show::geometry(ui->uprim_val, QRect(x, 215, 121, 71));
        show::style(ui->uprim_val, kGreen);
    }

    // Battery voltage: red below 86 V, orange from 86 to 92 V, green above.
    if (img.MVB_UBattery_String == kStale) {
        show::lcd(ui->vbat, mem.vbatShown, -1, QStringLiteral("--"));
        show::geometry(ui->vbat, QRect(10, 350, 121, 71));
        show::style(ui->vbat, kStaleStyle);
    } else {
        const double v = img.MVB_UBattery;
        // Both bounds are inclusive in orange: 86 and 92 show orange, 85.9 shows red and 92.1
        // shows green.
        show::style(ui->vbat, v < 86    ? QStringLiteral("font: 60pt Ubuntu;color: rgb(135, 5, 5);")
                              : v > 92 ? QStringLiteral("font: 60pt Ubuntu;color: rgb(0,120,8);")
                                       : QStringLiteral("font: 60pt Ubuntu;color: rgb(170,79,6);"));
        const QString &text = img.MVB_UBattery_String;
        int digits = 3;
        // Placement by text length: "9.5" (3 characters with a dot) goes to x 10, "110" to x 20,
        // "95.5" to x 32, and five characters get a wider box and 4 digits. Other lengths keep the
        // last geometry.
        switch (text.size()) {
        case 1: show::geometry(ui->vbat, QRect(-10, 350, 121, 71)); break;
        case 2: show::geometry(ui->vbat, QRect(10, 350, 121, 71)); break;
        case 3:
            show::geometry(ui->vbat, QRect(text.contains(QLatin1Char('.')) ? 10 : 20, 350, 121, 71));
            break;
        case 4: show::geometry(ui->vbat, QRect(32, 350, 121, 71)); break;
        case 5:
            show::geometry(ui->vbat, QRect(7, 350, 151, 71));
            digits = 4;
            break;
        default: break;
        }
        show::lcd(ui->vbat, mem.vbatShown, digits, text);
    }

    // Control node numbers.
    ui->icp1val->setText(img.MVB_ICP1_Node_String);
    ui->icp2val->setText(img.MVB_ICP2_Node_String);
    ui->slg1val->setText(img.MVB_VIU1_SLG1_Node_String);
    ui->slg2val->setText(img.MVB_VIU2_SLG2_Node_String);

    // Indicator lamps, on a change.
    {
        struct Lamp {
            QLabel *widget;
            int value;
            int *old;
            const char *onPicture;
        };
        // Value 0 shows grey, 1 the lamp's own colour and 2 the no-bus picture. Any other value
        // keeps the picture but is remembered.
        const Lamp lamps[7] = {
            {ui->lsdj_led, img.MVB_LSDJ, &mem.MVB_LSDJ_old, "led_red.png"},
            {ui->bppb_led, img.MVB_BPPB, &mem.MVB_BPPB_old, "led_red.png"},
            {ui->bpcs_led, img.MVB_BPCS, &mem.MVB_BPCS_old, "led_green.png"},
            {ui->lsp_led, img.MVB_LSP, &mem.MVB_LSP_old, "led_yellow.png"},
            {ui->lsvw_led, img.MVB_LSVW, &mem.MVB_LSVW_old, "led_yellow.png"},
            {ui->lsfi_led, img.MVB_LSFI, &mem.MVB_LSFI_old, "led_red.png"},
            {ui->bpfa_led, img.MVB_BPFA, &mem.MVB_BPFA_old, "led_yellow.png"},
        };
        for (const Lamp &lamp : lamps) {
            if (lamp.value == *lamp.old)
                continue;
            const char *file = lamp.value == 0   ? "led_grey.png"
                               : lamp.value == 1 ? lamp.onPicture
                               : lamp.value == 2 ? "led_nomvb.png"
                                                 : nullptr;
            if (file)
                show::picture(lamp.widget, QLatin1String(file));
            *lamp.old = lamp.value;
        }
        // The lamps lie below every other widget, so a page shown over the
        // home page stays on top of them. Lowering them in table order
        // leaves the last one lowest; redo it only when that order is lost.
        const QObjectList &siblings = ui->centralWidget->children();
        // lower() puts a widget at the bottom of the stack, so after lowering in table order the
        // first seven children are the lamps in reverse. For example, child 0 must be lamps[6].
        bool inOrder = siblings.size() >= 7;
        for (int i = 0; inOrder && i < 7; ++i)
            inOrder = siblings.at(i) == lamps[6 - i].widget;
        if (!inOrder) {
            for (const Lamp &lamp : lamps)
                lamp.widget->lower();
        }
    }

    // Speed on the gauge. While it is not known the gauge shows no number
    // and no alarm colour, as the page's other values show "--", so neither
    // a stale 0 nor the last speed is read as the speed. The remembered
    // speed is forgotten meanwhile, so the first known speed is drawn
    // whatever it is.
    if (img.MVB_Speed_String == QLatin1String(kStaleSpeedText)) {
        // The gauge is cleared only when it goes from showing a value to unknown, not on every
        // stale tick.
        if (mem.MVB_Speed_old != HomeRemembered::kSpeedNotShown)
            ui->gaugeWidget_4->setValueUnknown();
        mem.MVB_Speed_old = HomeRemembered::kSpeedNotShown;
    } else if (img.MVB_Speed != mem.MVB_Speed_old) {
        ui->gaugeWidget_4->setValue(img.MVB_Speed);
        mem.MVB_Speed_old = img.MVB_Speed;
    }

    // Tractive or braking effort: demand (W) and actual (X). The markers move
    // a quarter pixel per kN from the zero mark.
    {
        struct Effort {
            const QString &text;
            int value;
            int *old;
            QLabel *marker;
            int markerX;
            QLCDNumber *lcd;
            QString *shown;
            QRect staleRect;
            QString style;
            bool demand;
        };
        // Demand (W) uses marker x 639 and actual (X) uses marker x 785; each has its own stale
        // box and colour.
        const Effort efforts[2] = {
            {img.MVB_te_be_b1_String, img.MVB_te_be_b1, &mem.MVB_te_be_b1_old, ui->tebe_w, 639, ui->lcdtebe_w,
             &mem.tebeWShown, QRect(635, 495, 71, 41), QStringLiteral("color: rgb(0, 120, 8);"), true},
            {img.MVB_te_be_b2_String, img.MVB_te_be_b2, &mem.MVB_te_be_b2_old, ui->tebe_x, 785, ui->lcdtebe_x,
             &mem.tebeXShown, QRect(722, 495, 71, 41), QStringLiteral("color: rgb(170, 79, 6);"), false},
        };
        for (const Effort &e : efforts) {
            if (e.text == kStale) {
                show::lcd(e.lcd, *e.shown, -1, QStringLiteral("--"));
                show::geometry(e.lcd, e.staleRect);
                show::style(e.lcd, kStaleStyle);
                // Whatever value comes back next (the same one after a
                // standstill too) is drawn again.
                *e.old = kEffortNotShown;
                continue;
            }
            if (e.value == *e.old)
                continue;
            // Integer division truncates toward zero: 200 kN puts the marker at y 282, -100 kN at
            // 357, and 3 kN still at 332.
            show::geometry(e.marker, QRect(e.markerX, 332 - e.value / 4, 16, 16));
            const QString t = QString::number(e.value);
            EffortLayout layout;
            int digits = 3;
            // The length counts a minus sign: "-250" has 4 characters and gets the 4-digit layout,
            // while "-1000" has 5 and keeps the old geometry with 3 digits.
            if (effortLayout(t.size(), &layout)) {
                show::geometry(e.lcd, e.demand ? QRect(layout.wx, 495, layout.ww, 41)
                                               : QRect(layout.xx, 495, layout.xw, 41));
                digits = layout.digits;
            }
            show::style(e.lcd, e.style);
            show::lcd(e.lcd, *e.shown, digits, t);
            *e.old = e.value;
        }
    }

    // Main reservoir: above or below 6.4, on a change.
    if (img.MVB_MR != mem.MVB_MR_old) {
        // 0 and 1 show a fixed "6.4" with a "<" or ">" sign rather than a measured pressure; 2
        // shows "--". Any other value is only remembered.
        if (img.MVB_MR == 0 || img.MVB_MR == 1) {
            const bool high = img.MVB_MR == 1;
            ui->mr_sign->setText(high ? QStringLiteral(">") : QStringLiteral("<"));
            show::style(ui->mr_sign, high ? QStringLiteral("font:30pt DejaVu Sans;color: rgb(0, 120, 8);")
                                          : QStringLiteral("font:30pt DejaVu Sans;color: rgb(135, 5, 5);"));
            show::style(ui->mr_val, high ? QStringLiteral("font: 40pt DejaVu Sans;color: rgb(0, 120, 8);")
                                         : QStringLiteral("font: 40pt DejaVu Sans;color: rgb(135, 5, 5);"));
            show::lcd(ui->mr_val, mem.mrShown, -1, QStringLiteral("6.4"));
        } else if (img.MVB_MR == 2) {
            ui->mr_sign->setText(QString());
            show::style(ui->mr_val, kStaleStyle);
            show::lcd(ui->mr_val, mem.mrShown, -1, QStringLiteral("--"));
        }
        mem.MVB_MR_old = img.MVB_MR;
    }

    // Brake pipe demand: green above 3.8, red up to 3.8.
    if (img.MVB_BP_Demand_String == kStale) {
        show::lcd(ui->bp_val, mem.bpShown, -1, QStringLiteral("--"));
        show::style(ui->bp_val, kStaleStyle);
    } else {
        const double d = img.MVB_BP_Demand;
        // Above 3.8 is green, above 0 up to 3.8 is red, and exactly 0 is red and shifted to x 885.
        // A negative demand keeps the previous look but its number is still shown.
        if (d > 3.8) {
            show::style(ui->bp_val, QStringLiteral("color: rgb(0, 120, 8);"));
            show::geometry(ui->bp_val, QRect(900, 220, 81, 61));
        } else if (d > 0) {
            show::style(ui->bp_val, QStringLiteral("color: rgb(135, 5, 5);"));
            show::geometry(ui->bp_val, QRect(900, 220, 81, 61));
        } else if (d == 0) {
            show::style(ui->bp_val, QStringLiteral("color: rgb(135, 5, 5);"));
            show::geometry(ui->bp_val, QRect(885, 220, 81, 61));
        }
        // The 'g' format with 6 significant digits drops trailing zeros: 5.0 shows "5" and 4.25
        // shows "4.25".
        show::lcd(ui->bp_val, mem.bpShown, -1, QString::number(d, 'g', 6));
    }

    // Brakes and direction, on a change.
    if (img.MVB_Loco_Break != mem.MVB_Loco_Break_old) {
        static const char *const files[] = {"lbrake_rel.png", "lbrake_app.png", "locobrk_nomvb.png"};
        if (img.MVB_Loco_Break >= 0 && img.MVB_Loco_Break <= 2)
            show::picture(ui->loco_brake, QLatin1String(files[img.MVB_Loco_Break]));
        mem.MVB_Loco_Break_old = img.MVB_Loco_Break;
    }
    if (img.MVB_Auto_Break != mem.MVB_Auto_Break_old) {
        static const char *const files[] = {"abrake_rel.png", "abrake_app.png", "autobrk_nomvb.png"};
        if (img.MVB_Auto_Break >= 0 && img.MVB_Auto_Break <= 2)
            show::picture(ui->auto_brake, QLatin1String(files[img.MVB_Auto_Break]));
        mem.MVB_Auto_Break_old = img.MVB_Auto_Break;
    }
    if (img.MVB_Direction != mem.MVB_Direction_old) {
        // 1 shows forward and 2 shows reverse; any other direction hides the picture.
        if (img.MVB_Direction == 1 || img.MVB_Direction == 2) {
            show::picture(ui->direction, img.MVB_Direction == 1 ? QStringLiteral("forward.png")
                                                                             : QStringLiteral("reverse.png"));
            ui->direction->show();
        } else {
            ui->direction->hide();
        }
        mem.MVB_Direction_old = img.MVB_Direction;
    }

    // First locomotive: its number sets the gauge's alarm threshold.
    ui->l1_locono->setText(img.MVB_Loco1_NO_String);
    if (img.MVB_Loco1_NO_String != MVB_Loco1_NO_String_old) {
        ui->gaugeWidget_4->setThreshold(speedThreshold(img.MVB_Loco1_NO_String));
        MVB_Loco1_NO_String_old = img.MVB_Loco1_NO_String;
    }
    // A change of either the cab or the ISO status redraws both. The ISO text gets a ':' prefix,
    // and the picture goes to the home button and the maintenance page alike.
    if (img.MVB_Loco1_Cab_Active != mem.MVB_Loco1_Cab_Active_old
        || img.MVB_Loco1_ISO_Status != mem.MVB_Loco1_ISO_Status_old) {
        const QString iso = QLatin1Char(':') + img.MVB_Loco1_ISO_Status_String;
        ui->l1_iso->setText(iso);
        ui->maint_iso1->setText(iso);
        const QString file = locoPicture(img.MVB_Loco1_ISO_Status);
        show::icon(ui->l1, file, QSize(145, 50));
        show::picture(ui->maint_loco_img1, file);
        if (const char *cab = cabText(img.MVB_Loco1_Cab_Active)) {
            ui->l1_cabval->setText(QLatin1String(cab));
            ui->maint_cab1->setText(QLatin1String(cab));
        }
        mem.MVB_Loco1_Cab_Active_old = img.MVB_Loco1_Cab_Active;
        mem.MVB_Loco1_ISO_Status_old = img.MVB_Loco1_ISO_Status;
    }

    homeConsistUpdate();
}

// Shows the second to fourth locomotives by the count in MVB_LOCO2_Show.
void MainWindow::homeConsistUpdate()
{
    const ProcessImage &img = guiImage();
    HomeRemembered &mem = shell_->home;
    const int count = img.MVB_LOCO2_Show;

    // Fewer than two: locomotive 2 is hidden once, guarded by its number label still being
    // visible, and the grid falls back to locomotive 1.
    if (count < 2) {
        if (!ui->l2_locono->isHidden()) {
            ui->l2->hide();
            ui->l2_locono->hide();
            ui->l2_iso->hide();
            ui->l2_selected->hide();
            ui->l2_cabval->setText(QString());
            ui->maint_cab2->setText(QString());
            ui->l1_selected->show();
            loco_subsys = 1;
            ui->maint_loco_img2->hide();
            ui->maint_locono2->hide();
            ui->maint_iso2->hide();
            // Drawn in full when it comes back.
            mem.MVB_Loco2_ISO_Status_old = 99;
            mem.MVB_Loco2_Cab_Active_old = 10;
        }
    } else {
        // With two or more, the visibility and texts of locomotive 2 are set on every tick; its
        // picture and cab text change only when their inputs change.
        show::visible(ui->l2, true);
        show::visible(ui->l2_locono, true);
        show::visible(ui->l2_iso, true);
        const QString iso = QLatin1Char(':') + img.MVB_Loco2_ISO_Status_String;
        ui->l2_iso->setText(iso);
        ui->maint_iso2->setText(iso);
        show::visible(ui->maint_loco_img2, true);
        show::visible(ui->maint_locono2, true);
        show::visible(ui->maint_iso2, true);
        ui->l2_locono->setText(img.MVB_Loco2_NO_String);
        if (img.MVB_Loco2_ISO_Status != mem.MVB_Loco2_ISO_Status_old) {
            const QString file = locoPicture(img.MVB_Loco2_ISO_Status);
            show::icon(ui->l2, file, QSize(145, 50));
            show::picture(ui->maint_loco_img2, file);
            mem.MVB_Loco2_ISO_Status_old = img.MVB_Loco2_ISO_Status;
        }
        if (img.MVB_Loco2_Cab_Active != mem.MVB_Loco2_Cab_Active_old) {
            if (const char *cab = cabText(img.MVB_Loco2_Cab_Active)) {
                ui->l2_cabval->setText(QLatin1String(cab));
                ui->maint_cab2->setText(QLatin1String(cab));
            }
            mem.MVB_Loco2_Cab_Active_old = img.MVB_Loco2_Cab_Active;
        }
        // Three or more return here, which skips the hiding of locomotives 3 and 4 below; their
        // buttons always take the green picture.
        if (count >= 3) {
            show::visible(ui->l3, true);
            show::visible(ui->l3_locono, true);
            show::icon(ui->l3, QStringLiteral("green_loco.png"), QSize(145, 50));
            ui->l3_locono->setText(img.MVB_Loco3_NO_String);
            if (count >= 4) {
                show::visible(ui->l4, true);
                show::visible(ui->l4_locono, true);
                show::icon(ui->l4, QStringLiteral("green_loco.png"), QSize(145, 50));
                ui->l4_locono->setText(img.MVB_Loco4_NO_String);
            } else if (!ui->l4_locono->isHidden()) {
                ui->l4->hide();
                ui->l4_locono->hide();
                ui->l4_iso->hide();
                ui->l4_selected->hide();
            }
            return;
        }
    }

    // Fewer than three locomotives.
    if (!ui->l3_locono->isHidden() || !ui->l4_locono->isHidden()) {
        ui->l3->hide();
        ui->l3_locono->hide();
        ui->l3_iso->hide();
        ui->l3_selected->hide();
        ui->l4->hide();
        ui->l4_locono->hide();
        ui->l4_iso->hide();
        ui->l4_selected->hide();
    }
}
