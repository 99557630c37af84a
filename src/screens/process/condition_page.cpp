// The condition data page (see condition_page.h).

#include "screens/process/condition_page.h"
#include "screens/process/process_menu.h"

#include "shell/access_codes.h"
#include "shell/globals.h"
#include "shell/key_navigation.h"
#include "shell/shell_services.h"
#include "shell/pictures.h"
#include "shell/popup_state.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"

#include "bus/energy_counters.h"
#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "platform/guarded.h"
#include "recorder/file_thread.h"
#include "ui/form.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStringList>
#include <QTableWidget>

#include <algorithm>

namespace {

// Indexed by table row, from the locomotive number through the six wheels to the two energy
// counters; kUnits follows the same order.
const char *const kLabels[ConditionPage::kRows] = {
    "Locomotive Number", "Bogie 1 Wheel M1", "Bogie 1 Wheel M2",  "Bogie 1 Wheel M3",  "Bogie 2 Wheel M1",
    "Bogie 2 Wheel M2",  "Bogie 2 Wheel M3", "Energy Consumed", "Energy Regenerated"};
const char *const kUnits[ConditionPage::kRows] = {"-", "mm", "mm", "mm", "mm", "mm", "mm", "kWh", "kWh"};
// Holds only the seven editable rows, indexed by the row being edited, so edit() must never be
// called with an energy row.
const char *const kPrompts[7] = {
    "Enter Locomotive Number",           "Enter Bogie1 Motor1 Wheel Diameter", "Enter Bogie1 Motor2 Wheel Diameter",
    "Enter Bogie1 Motor3 Wheel Diameter", "Enter Bogie2 Motor1 Wheel Diameter", "Enter Bogie2 Motor2 Wheel Diameter",
    "Enter Bogie2 Motor3 Wheel Diameter"};
// While an entry is open, DialogBox_Select is this plus the edited row, and entered() subtracts it
// to get the row back. Editing row 3, for example, sets it to 8.
constexpr int kDialogFirstRow = 5; // DialogBox_Select of row 0
const char kInvalidDataText[] = "Invalid Data";

const QString kEntryStyle = QStringLiteral("border:2px solid rgb(0, 0, 0);font: 22pt Ubuntu;color: rgb(0,0,0);");
const QString kBadNumberStyle =
    QStringLiteral("border:2px solid rgb(0, 0, 0);font: italic 22pt Ubuntu;color: rgb(150,0,0);");
const QString kBadWheelStyle = QStringLiteral(
    "border:2px solid rgb(0, 0, 0);font: italic 22pt Ubuntu;color: rgb(150,0,0);background-color: rgb(135, 133, "
    "121);");

// Wheels 0 to 5 in the page's row order: motors 1 to 3 of bogie 1, then of bogie 2.
QString *wheelText(ProcessImage &i, int wheel)
{
    QString *const t[6] = {&i.MVB_Wheel1_Dia_Bog1_String, &i.MVB_Wheel2_Dia_Bog1_String,
                           &i.MVB_Wheel3_Dia_Bog1_String, &i.MVB_Wheel1_Dia_Bog2_String,
                           &i.MVB_Wheel2_Dia_Bog2_String, &i.MVB_Wheel3_Dia_Bog2_String};
    return t[wheel];
}

// Same wheel order as wheelText, giving the diameter kept in the File_Motor values.
std::atomic<int> &keptWheel(int wheel)
{
    std::atomic<int> *const w[6] = {&File_Motor11, &File_Motor12, &File_Motor13,
                                    &File_Motor21, &File_Motor22, &File_Motor23};
    return *w[wheel];
}

} // namespace

bool ConditionPage::validEntry(int row, const QString &value)
{
    // The locomotive number is checked only for length: exactly five characters. The pad can type
    // only digits.
    if (row == kLocoRow)
        return value.size() == 5;
    // The energy rows, and any row outside the table, never take an entered value.
    if (row < kFirstWheelRow || row >= kConsumedRow)
        return false;
    bool ok = false;
    const int mm = value.toInt(&ok, 10);
    // Decimal millimetres from 900 to 1092 inclusive. For example, "0950" passes as 950, while
    // "1093" and "" fail.
    return ok && mm >= 900 && mm <= 1092;
}

std::vector<QAbstractButton *> ConditionPage::controls() const
{
    // Used both as the key ring's controls and as the buttons layOutForRole shows or hides.
    return {ui.loco_edit, ui.b1m1_edit,  ui.b1m2_edit,  ui.b1m3_edit,         ui.b2m1_edit,       ui.b2m2_edit,
            ui.b2m3_edit, ui.cons_reset, ui.rege_reset, ui.condition_savechg, ui.condition_dischg};
}

QString ConditionPage::pendingText(const QString &value)
{
    return QStringLiteral("[ ") + value + QStringLiteral(" ]");
}

ConditionPage::ConditionPage(const ScreenContext &context)
    : Screen(context)
{
    // Refreshed with the other process pages, through update().
    registry.addPageRefresh(PageRule::ProcessPages, {ui.Gcondition, [this] { update(); }, vcu_page::Unnumbered});
    registry.addFocusReset(FocusReset::ConditionPage, [this] { resetLooks(); });
    // The entry pop-up first: while it is open it takes the keys.
    registry.addKeyScreen({keyrow::ConditionEntry, QStringLiteral("condition data entry"),
                           [this] { return ui.Gcondition_edit->isVisible(); }, [this] { serveEntryKeys(); }});
    procmenu::KeyRing ring;
    ring.row = keyrow::ProcessPages + 7;
    ring.name = QStringLiteral("condition data page");
    ring.page = ui.Gcondition;
    ring.own = ui.condition;
    ring.controls = controls();
    ring.roleRule = true;
    ring.ownReset = [this] { resetLooks(); };
    procmenu::registerKeyRing(shell, registry, navigation, ui, std::move(ring));
    // Touch rows are registered after the key ring, as the comment in registerTouchRows notes.
    registerTouchRows();
}

void ConditionPage::registerTouchRows()
{
    // After the process menu: while the entry pop-up is up, its close
    // button and its pad; otherwise the page's buttons.
    auto press = [](const char *control, int x1, int y1, int x2, int y2) {
        return TouchRow{{x1, y1, x2, y2}, TouchAction::Press, control, TouchCondition::Always, "", 0, 0, {}};
    };
    static const char kPad[] = "t_edit";
    TouchRows entry{press("edit_close", 2560, 3063, 2696, 2882)};
    // Pad cell bounds in raw controller units: two rows of six, and each cell passes its row and
    // column to padCell.
    static const int lines[2][2] = {{2463, 2055}, {2055, 1668}};
    static const int columns[6][2] = {{371, 759}, {759, 1146}, {1146, 1534}, {1534, 1921}, {1921, 2308}, {2308, 2696}};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 6; ++column) {
            TouchRect rect{columns[column][0], lines[row][0], columns[column][1], lines[row][1]};
            if (row == 1 && column == 4)
                rect.x1 = 1922, rect.x2 = 2309;
            if (row == 1 && column == 5)
                rect.x1 = 2310, rect.y2 = 1669;
            entry.push_back(TouchRow{rect, TouchAction::Call, kPad, TouchCondition::Always, kPad, row, column, {}});
        }
    }
    const TouchRows page{press("loco_edit", 2456, 3362, 2905, 3197),
                         press("b1m1_edit", 2456, 3140, 2905, 2975),
                         press("b1m2_edit", 2456, 2913, 2905, 2747),
                         press("b1m3_edit", 2456, 2685, 2905, 2520),
                         press("b2m1_edit", 2456, 2458, 2905, 2293),
                         press("b2m2_edit", 2456, 2231, 2905, 2066),
                         press("b2m3_edit", 2456, 2004, 2905, 1838),
                         press("cons_reset", 2456, 1716, 2905, 1611),
                         press("rege_reset", 2456, 1549, 2905, 1384),
                         press("condition_savechg", 743, 1270, 1479, 1038),
                         press("condition_dischg", 1596, 1270, 2332, 1038)};
    TouchHitMap &touch = registry.touchMap();
    // The same screen number carries two sets of rows: the pop-up's rows apply only while
    // Gcondition_edit is visible, and the page's buttons only while it is hidden.
    touch.addPage(screen_no::ConditionData, gated(entry, {"Gcondition_edit", true}));
    touch.addPage(screen_no::ConditionData, gated(page, {"Gcondition_edit", false}));
    // Every pad cell row names kPad, and this call routes its row and column to padCell.
    touch.addCall(kPad, [this](int row, int column) { padCell(row, column); });
}

void ConditionPage::clicked()
{
    platform::guarded([&] {
        screen_id = screen_no::ConditionData;
        navigation.key_press_count = 0;
        shell.password_Reset();
        procmenu::plainLooks(shell, ui);
        show::style(ui.condition, procmenu::kEntrySelectedStyle);
        // With the maintenance lock off, the page opens at once. Otherwise it opens only from the
        // access-code pad's success action, which unlocks and then puts DialogBox_Select back to 0
        // from the 2 set for the pad.
        if (!DDU_Maintenance_Password_lock) {
            open();
            return;
        }
        DialogBox_Select = 2;
        shell.askCode(
            pad_stage::ConditionData, QStringLiteral("CONDITION DATA"),
            [this] {
                access_codes::unlockMaintenance(access_codes::Code::First);
                shell.Check_DDU_Lock_Status();
                open();
                DialogBox_Select = 0;
            },
            PadFocus::BeforeAction);
    });
}

bool ConditionPage::open()
{
    // An exception inside gives false in place of the page.
    return platform::guardedOr(false, "Exception", [&] {
        // screen_id stays: the opener set it, or the password pad gave back
        // the number it saved.
        DDU_Maintenance_Password_lock = false;
        shell.Check_DDU_Lock_Status();
        procmenu::showPage(shell, ui, ui.Gcondition, ui.condition);
        QTableWidget *t = ui.t_condition;
        t->setRowCount(kRows);
        t->setColumnCount(4);
        const int role = DDU_Select.load();
        // Without a cab role the layout stays as the last role left it; a
        // page never laid out takes the view, as nothing can be edited
        // without a role.
        if (isRoleDDU1(role) || isRoleDDU2(role))
            layOutForRole(isRoleDDU1(role));
        else if (!laidOut_)
            layOutForRole(false);
        QWidget *const buttons[] = {ui.loco_edit, ui.b1m1_edit, ui.b1m2_edit, ui.b1m3_edit,
                                    ui.b2m1_edit, ui.b2m2_edit, ui.b2m3_edit};
        for (int r = 0; r < 7; ++r)
            buttons[r]->setGeometry(632, 65 + (r == 0 ? 0 : 43 + 44 * (r - 1)), 116, 32);
        ui.cons_reset->setGeometry(632, 372, 116, 32);
        ui.rege_reset->setGeometry(632, 416, 116, 30);
        for (int r = 0; r < kRows; ++r)
            t->setRowHeight(r, r == kRows - 1 ? 40 : 44);
        procmenu::setUpTable(t);
        // Changes staged on an earlier visit are dropped: a save applies
        // only what is on show.
        clearPending();
        read();
        ui.condition_savechg->setGeometry(190, 470, 190, 45);
        ui.condition_dischg->setGeometry(410, 470, 190, 45);
        navigation.key_press_count = 0;
        shell.Key_Pressed_Function();
        return true;
    });
}

void ConditionPage::layOutForRole(bool ddu1)
{
    QTableWidget *t = ui.t_condition;
    ui.condition_header->setGeometry(35, ddu1 ? 13 : 43, 720, 46);
    ui.condition_header->raise();
    t->setGeometry(35, ddu1 ? 57 : 87, 720, 396);
    // Both width sets add up to 716. Without DDU1, the three columns are wider, column 3 is
    // hidden, the buttons are hidden, and the table sits 30 pixels lower.
    const int widths1[4] = {250, 250, 90, 126};
    const int widths2[3] = {292, 292, 132};
    for (int c = 0; c < (ddu1 ? 4 : 3); ++c)
        t->setColumnWidth(c, ddu1 ? widths1[c] : widths2[c]);
    t->setColumnHidden(3, !ddu1);
    for (QAbstractButton *b : controls())
        b->setVisible(ddu1);
    laidOut_ = true;
}

bool ConditionPage::editable()
{
    // Only DDU1 may change anything: edit, resetCounter, save and discard all return early for any
    // other role.
    return isRoleDDU1(DDU_Select.load());
}

QString ConditionPage::liveText(int row) const
{
    ProcessImage &i = guiImage();
    if (row == kLocoRow)
        return i.MVB_Loco1_NO_String;
    if (row == kConsumedRow)
        return i.MVB_Energy_Consumbed_String;
    if (row == kRegeneratedRow)
        return i.MVB_Energy_Regenerated_String;
    // Every other row is taken as a wheel, counted from kFirstWheelRow.
    return *wheelText(i, row - kFirstWheelRow);
}

void ConditionPage::setValue(int row, const QString &text, bool pendingLook)
{
    // A staged value shows as "[ value ]" on a tinted background, always in column 1.
    QTableWidgetItem *item = procmenu::cell(pendingLook ? pendingText(text) : text, 20);
    if (pendingLook) {
        item->setForeground(QBrush(QColor(QStringLiteral("#000000"))));
        item->setBackground(QBrush(QColor(241, 241, 195, 120)));
    }
    procmenu::putCell(ui.t_condition, row, 1, item);
}

void ConditionPage::read()
{
    // Rewrites the label, value and unit of every row from the live image, so any staged look is
    // dropped from view; pending_ is left as it is.
    for (int r = 0; r < kRows; ++r) {
        ui.t_condition->setItem(r, 0, procmenu::cell(QLatin1String(kLabels[r]), 20));
        setValue(r, liveText(r), false);
        ui.t_condition->setItem(r, 2, procmenu::cell(QLatin1String(kUnits[r]), 20));
    }
}

void ConditionPage::update()
{
    platform::guarded([&] {
        for (int r : {8, 7, 0, 1, 2, 3, 4, 5, 6}) {
            // Staged rows keep their bracketed value until a save or discard, so the refresh does
            // not overwrite a change not yet saved.
            if (!pending_[size_t(r)])
                setValue(r, liveText(r), false);
        }
    });
}

void ConditionPage::edit(int row)
{
    if (!editable())
        return;
    platform::guarded([&] {
        // Marks the pop-up's row in two places, DialogBox_Select and editRow_, and entered() acts
        // only when both agree.
        DialogBox_Select = kDialogFirstRow + row;
        editRow_ = row;
        ui.Gpassword_blur->setGeometry(0, 0, 1024, 768);
        ui.Gpassword_blur->show();
        ui.Gpassword_blur->raise();
        blurr_screen_present = true;
        entry_.clear();
        ui.edit_text->clear();
        ui.Gcondition_edit->show();
        ui.Gcondition_edit->raise();
        ui.Gcondition_edit->setGeometry(86, 170, 620, 290);
        ui.edit_header->setGeometry(8, 1, 602, 50);
        ui.edit_header->setText(QStringLiteral("EDIT DATA"));
        ui.edit_info->setGeometry(8, 59, 365, 50);
        ui.edit_info->setText(QLatin1String(kPrompts[row]));
        ui.edit_text->setGeometry(380, 60, 230, 50);
        ui.edit_close->setGeometry(575, 5, 35, 35);
        QTableWidget *pad = ui.t_edit;
        pad->setGeometry(10, 121, 600, 158);
        pad->setRowCount(2);
        pad->setColumnCount(6);
        for (int c = 0; c < 6; ++c)
            pad->setColumnWidth(c, c == 5 ? 96 : 100);
        pad->setRowHeight(0, 79);
        pad->setRowHeight(1, 75);
        procmenu::setUpTable(pad);
        pad->setStyleSheet(QStringLiteral("QTableWidget::item { border: 5px solid black;}"));
        const char *const keys[12] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "C", "OK"};
        // Key k goes to row k / 6 and column k % 6: "7" lands at (1, 1), "C" at (1, 4), "OK" at
        // (1, 5). These are the cells padCell treats as digits, delete and enter.
        for (int k = 0; k < 12; ++k) {
            QTableWidgetItem *item = procmenu::cell(QLatin1String(keys[k]), 22);
            item->setForeground(QBrush(QColor(QStringLiteral("#000000"))));
            item->setBackground(QBrush(QColor(41, 36, 36)));
            pad->setItem(k / 6, k % 6, item);
        }
    });
}

void ConditionPage::padCell(int row, int column)
{
    platform::guarded([&] {
        ui.edit_text->setStyleSheet(kEntryStyle);
        // C removes the last digit; on an empty entry it changes nothing.
        if (row == 1 && column == 4) {
            entry_.chop(1);
            ui.edit_text->setText(entry_);
        } else if (row == 1 && column == 5) {
            entered(entry_);
        } else if (row >= 0 && row < 2 && column >= 0 && column < 6) {
            // The digit is the cell's place on the pad: (1, 3) gives 6 + 3 = 9.
            entry_ += QString::number(row * 6 + column);
            ui.edit_text->setText(entry_);
        }
    });
}

void ConditionPage::entered(const QString &value)
{
    const int row = DialogBox_Select - kDialogFirstRow;
    // Nothing is staged unless the row is editable and is the one edit() opened.
    if (row >= kLocoRow && row < kConsumedRow && row == editRow_) {
        if (validEntry(row, value)) {
            setValue(row, value, true);
            staged_[size_t(row)] = value;
            pending_[size_t(row)] = true;
            closeEntry();
            DialogBox_Select = 0;
            editRow_ = -1;
        } else {
            // A bad value keeps the pop-up open and shows "Invalid Data" in red; the next key
            // press puts back the normal style.
            ui.edit_text->setStyleSheet(row == kLocoRow ? kBadNumberStyle : kBadWheelStyle);
            ui.edit_text->setText(QString::fromLatin1(kInvalidDataText));
        }
    }
    // Cleared either way, so after a refusal typing starts a new number.
    entry_.clear();
}

void ConditionPage::serveEntryKeys()
{
    // The page's ring behind the pop-up stays as it is: no key moves its
    // cursor or presses Edit, Save or Discard while an entry is open.
    // Return closes the pop-up as its X does; the digits are typed on the
    // pad by touch or pointer.
    if (navigation.Key_Retrun_Pressed()) {
        navigation.drop(KeypadKey::Return);
        keynav::click(ui.edit_close);
    }
}

void ConditionPage::closeEntry()
{
    platform::guarded([&] {
        ui.Gcondition_edit->hide();
        ui.Gpassword_blur->hide();
        blurr_screen_present = false;
    });
}

void ConditionPage::resetCounter(int row)
{
    if (!editable())
        return;
    platform::guarded([&] {
        // staged_ is left empty: for an energy row, save only needs pending_ to ask for the reset.
        pending_[size_t(row)] = true;
        QTableWidgetItem *item = ui.t_condition->item(row, 1);
        QString text = item ? item->text() : liveText(row);
        // Any brackets already there are removed, so a second reset before a save does not wrap
        // the value twice.
        text.remove(QStringLiteral("[ ")).remove(QStringLiteral(" ]"));
        setValue(row, text, true);
    });
}

// A wheel diameter is known once the vehicle reported it or it was saved
// before (the kept diameters come from the Wheel_Dia file at start); 0 is
// none. A kept diameter is saved as it came, as the page shows it.
std::array<bool, 6> ConditionPage::unknownWheels() const
{
    std::array<bool, 6> unknown{};
    for (int w = 0; w < 6; ++w)
        unknown[size_t(w)] = !pending_[size_t(kFirstWheelRow + w)] && keptWheel(w).load() == 0;
    return unknown;
}

QString ConditionPage::wheelsRefusal(const std::array<bool, 6> &unknown)
{
    // Example: unknown = {false, true, false, true, true, false} gives "Wheel diameters
    // unknown:\nBogie 1 Wheel M2\nBogie 2 Wheel M1, M2".
    const auto count = std::count(unknown.begin(), unknown.end(), true);
    if (count == 0)
        return QString();
    // The message box has three lines for it: what is missing, then the
    // wheels of each bogie named as the page's rows name them.
    QString text = count == 1 ? QStringLiteral("Wheel diameter unknown:") : QStringLiteral("Wheel diameters unknown:");
    for (int bogie = 0; bogie < 2; ++bogie) {
        QStringList wheels;
        for (int motor = 0; motor < 3; ++motor)
            if (unknown[size_t(bogie * 3 + motor)])
                wheels << QStringLiteral("M%1").arg(motor + 1);
        if (!wheels.isEmpty())
            text += QStringLiteral("\nBogie %1 Wheel ").arg(bogie + 1) + wheels.join(QStringLiteral(", "));
    }
    return text;
}

void ConditionPage::save()
{
    if (!editable())
        return;
    platform::guarded([&] {
        bool wheelEdited = false;
        for (int w = 0; w < 6; ++w)
            wheelEdited = wheelEdited || pending_[size_t(kFirstWheelRow + w)];
        // The six diameters are saved together, and the save ends the
        // vehicle's reports for the run: a diameter that was neither
        // received nor entered would be stored as 0. Nothing is saved; the
        // staged rows stay, and the message names the wheels to enter.
        if (wheelEdited) {
            const QString refusal = wheelsRefusal(unknownWheels());
            if (!refusal.isEmpty()) {
                // Returning here skips clearPending as well, so every staged row stays staged for
                // another try.
                shell.error_show(refusal, message_kind::Error);
                return;
            }
        }
        const bool consumed = pending_[kConsumedRow];
        const bool regenerated = pending_[kRegeneratedRow];
        if (consumed || regenerated) {
            // Only the counters that were reset are shown as 0 right away.
            energy::requestEnergyReset(consumed, regenerated);
            if (consumed)
                setValue(kConsumedRow, QStringLiteral("0"), false);
            if (regenerated)
                setValue(kRegeneratedRow, QStringLiteral("0"), false);
        }
        if (pending_[kLocoRow]) {
            // Five characters checked by validEntry, read as a decimal number.
            File_Loco_No = staged_[kLocoRow].toInt(nullptr, 10);
            file_thread::LocoNo_Write();
            setValue(kLocoRow, staged_[kLocoRow], false);
        }
        int mm[6];
        for (int w = 0; w < 6; ++w) {
            const int row = kFirstWheelRow + w;
            // An unedited row keeps the kept diameter, whatever its text shows.
            mm[w] = pending_[size_t(row)] ? staged_[size_t(row)].toInt(nullptr, 10) : keptWheel(w).load();
        }
        if (wheelEdited) {
            energy::saveEditedWheelDiameters(mm);
            // The bus no longer adopts diameters after a hand edit, so the
            // texts on show are the saved ones.
            postImageEdit([mm = std::array<int, 6>{mm[0], mm[1], mm[2], mm[3], mm[4], mm[5]}](ProcessImage &image) {
                for (int w = 0; w < 6; ++w)
                    *wheelText(image, w) = QString::number(mm[size_t(w)]);
            });
            // The table shows the saved diameters at once, as plain values.
            for (int w = 0; w < 6; ++w)
                setValue(kFirstWheelRow + w, QString::number(mm[w]), false);
        }
        clearPending();
    });
}

void ConditionPage::discard()
{
    if (!editable())
        return;
    platform::guarded([&] {
        // Rewrites every row from the live image, which removes the bracketed values, and then
        // forgets what was staged.
        read();
        clearPending();
    });
}

void ConditionPage::clearPending()
{
    // Called by open, save and discard, so a staged change never outlives the visit it was made
    // in.
    pending_.fill(false);
    staged_.fill(QString());
}

void ConditionPage::resetLooks()
{
    // The same eleven controls as controls(), given back the plain key-menu style.
    keynav::restyle({ui.loco_edit, ui.b1m1_edit, ui.b1m2_edit, ui.b1m3_edit, ui.b2m1_edit, ui.b2m2_edit, ui.b2m3_edit,
                     ui.cons_reset, ui.rege_reset, ui.condition_savechg, ui.condition_dischg},
                    Key_submenu_Style);
}
