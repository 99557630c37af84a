// The motor converter page (see motor_converter_page.h).

#include "screens/process/motor_converter_page.h"
#include "screens/process/process_menu.h"

#include "shell/access_codes.h"
#include "shell/globals.h"
#include "shell/key_navigation.h"
#include "shell/shell_services.h"
#include "shell/pictures.h"
#include "shell/popup_state.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"

#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "platform/guarded.h"
#include "platform/log_areas.h"
#include "ui/form.h"

#include <QDebug>
#include <QLabel>
#include <QTableWidget>

#include <algorithm>

namespace {

// Shows six converters' lock and disable state and turns the user's enable and disable picks into
// one command byte for the bus. open decides once per visit whether the change controls appear,
// lays the table out in a five- or three-column form and writes the header and converter numbers;
// refresh then sets each converter's LED and status text from the process image. pick records a
// choice both in picks_, which apply turns into a byte through commandByte and posts, and in
// recentPicks_, which holds the picks since the last resetButtons and decides what discard clears
// and which buttons resetLooks keeps highlighted. resetLocked posts a separate fixed command after
// an access code check.
const QString kPickedStyle = QStringLiteral(
    "font: 75 20pt DejaVu Sans;background-color: rgba(241, 241, 195, 120);color: rgb(0,0,0);border: 1px groove "
    "rgb(41, 36, 36);");
const QString kPlainStyle = QStringLiteral(
    "font: 75 20pt DejaVu Sans;background-color: rgb(41, 36, 36);color: rgb(122, 122, 122);border: 1px groove "
    "rgb(41, 36, 36);");

// Pick values stored in picks_ and recentPicks_ for each converter.
constexpr int kNoPick = 0;
constexpr int kDisable = 1;
constexpr int kEnable = 2;

// Bits of a disable pick, converters 1..6; reversed wheels exchange 4 and 6.
constexpr int kDisableBits[6] = {0x06, 0x0A, 0x12, 0x22, 0x42, 0x82};
constexpr int kEnableBits = 0x02;
constexpr int kResetLockedCommand = 0x01;

QTableWidgetItem *headerCell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFont(QFont(QStringLiteral("Tahoma"), 22));
    item->setForeground(QBrush(QColor(QStringLiteral("#666666"))));
    item->setTextAlignment(Qt::AlignCenter);
    item->setBackground(QBrush(QColor(QStringLiteral("#232020"))));
    return item;
}

} // namespace

// ORs the bits of every pick into one byte: any enable pick adds kEnableBits, so several enables
// give the same bits as one; each disable adds its converter's entry. With no picks the result is
// 0. For example, a disable of converter 4 alone uses the fourth entry, or the sixth when
// reverseWheel is set.
int MotorConverterPage::commandByte(const std::array<int, 6> &picks, bool reverseWheel)
{
    int byte = 0;
    for (int i = 0; i < 6; ++i) {
        if (picks[size_t(i)] == kEnable) {
            byte |= kEnableBits;
        } else if (picks[size_t(i)] == kDisable) {
            int index = i;
            // Index 3 is converter 4 and index 5 is converter 6; only these two swap their table
            // entries, the rest keep their own.
            if (reverseWheel && (i == 3 || i == 5))
                index = i == 3 ? 5 : 3;
            byte |= kDisableBits[index];
        }
    }
    return byte;
}

MotorConverterPage::MotorConverterPage(const ScreenContext &context)
    : Screen(context)
{
    // The refresh runs while Gmotorconv is the process page on show, under vcu_page::Unnumbered.
    registry.addPageRefresh(PageRule::ProcessPages, {ui.Gmotorconv, [this] { refresh(); }, vcu_page::Unnumbered});
    registry.addFocusReset(FocusReset::MotorConverterPage, [this] { resetLooks(); });

    procmenu::KeyRing ring;
    // Offset 8 is motorconv's position in procmenu::entries, the ninth entry.
    ring.row = keyrow::ProcessPages + 8;
    ring.name = QStringLiteral("motor converter page");
    ring.page = ui.Gmotorconv;
    ring.own = ui.motorconv;
    // Key order within the page: each converter's enable, then its disable, from 1 to 6, followed
    // by apply, discard and reset locked.
    for (int n = 1; n <= 6; ++n) {
        ring.controls.push_back(enableButton(n));
        ring.controls.push_back(disableButton(n));
    }
    ring.controls.push_back(ui.applychng);
    ring.controls.push_back(ui.discardchng);
    ring.controls.push_back(ui.resetlocked);
    ring.roleRule = true;
    // On a cursor reset the converter buttons keep any pick made on this visit; see resetLooks.
    ring.ownReset = [this] { resetLooks(); };
    procmenu::registerKeyRing(shell, registry, navigation, ui, std::move(ring));
}

// Takes converter numbers 1 to 6; any other number reads outside the array.
QAbstractButton *MotorConverterPage::enableButton(int n) const
{
    QAbstractButton *const b[6] = {ui.enable1, ui.enable2, ui.enable3, ui.enable4, ui.enable5, ui.enable6};
    return b[n - 1];
}

QAbstractButton *MotorConverterPage::disableButton(int n) const
{
    QAbstractButton *const b[6] = {ui.disable1, ui.disable2, ui.disable3, ui.disable4, ui.disable5, ui.disable6};
    return b[n - 1];
}

void MotorConverterPage::open()
{
    platform::guarded([&] {
        screen_id = screen_no::MotorConverter;
        procmenu::showPage(shell, ui, ui.Gmotorconv, ui.motorconv);
        QTableWidget *t = ui.t_motorconv;
        // A header row plus one row per converter: 47 + 6 × 51 = 353 pixels in a 357-high table.
        t->setRowCount(7);
        t->setColumnCount(5);
        t->setRowHeight(0, 47);
        for (int r = 1; r <= 6; ++r)
            t->setRowHeight(r, 51);

        // The change controls only in the active cab, or when no cab data
        // tells which that is. Decided at the opening.
        const int role = DDU_Select.load();
        const int active = guiImage().MVB_Loco1_Cab_Active;
        // A value of 3 shows the controls on either role; a role that is neither DDU1 nor DDU2
        // sees them only with 3.
        const bool controls = (isRoleDDU1(role) && active == 1) || (isRoleDDU2(role) && active == 2) || active == 3;
        QWidget *const changeWidgets[] = {ui.loco_img, ui.applychng, ui.discardchng, ui.resetlocked};
        for (QWidget *w : changeWidgets)
            w->setVisible(controls);
        for (int n = 1; n <= 6; ++n) {
            enableButton(n)->setVisible(controls);
            disableButton(n)->setVisible(controls);
        }
        // Spans persist between openings, so they are cleared before the layout for this visit
        // sets its own.
        t->clearSpans();
        QLabel *const leds[6] = {ui.motoconv_led1, ui.motoconv_led2, ui.motoconv_led3,
                                 ui.motoconv_led4, ui.motoconv_led5, ui.motoconv_led6};
        // With the controls, five columns (146 + 80 + 175 + 175 + 175 = 751) and the header's
        // Status cell spans columns 1 and 2, the change header columns 3 and 4; the LED of
        // converter n sits at y = 125 + 51 × (n − 1).
        if (controls) {
            const int widths[5] = {146, 80, 175, 175, 175};
            for (int c = 0; c < 5; ++c)
                t->setColumnWidth(c, widths[c]);
            t->setColumnHidden(3, false);
            t->setColumnHidden(4, false);
            t->setSpan(0, 1, 1, 2);
            t->setSpan(0, 3, 1, 2);
            ui.motorconv_header->setGeometry(20, 15, 755, 51);
            t->setGeometry(20, 62, 755, 357);
            for (int i = 0; i < 6; ++i)
                leds[i]->setGeometry(195, 125 + 51 * i, 32, 25);
        } else {
            const int widths[3] = {262, 196, 293};
            for (int c = 0; c < 3; ++c)
                t->setColumnWidth(c, widths[c]);
            t->setColumnHidden(3, true);
            t->setColumnHidden(4, true);
            t->setSpan(0, 1, 1, 2);
            ui.motorconv_header->setGeometry(20, 60, 755, 51);
            t->setGeometry(20, 107, 755, 357);
            for (int i = 0; i < 6; ++i)
                leds[i]->setGeometry(364, 170 + 51 * i, 32, 25);
        }
        // The change widgets are placed in both layouts; without controls they were hidden above.
        ui.loco_img->setGeometry(20, 440, 200, 70);
        ui.applychng->setGeometry(235, 440, 170, 70);
        ui.discardchng->setGeometry(420, 440, 170, 70);
        ui.resetlocked->setGeometry(605, 440, 170, 70);
        shell.Check_DDU_Lock_Status();
        show::picture(ui.loco_img, QStringLiteral("motorconv_loco.png"));
        procmenu::setUpTable(t);

        t->setItem(0, 0, headerCell(QStringLiteral("Motors")));
        t->setItem(0, 1, headerCell(QStringLiteral("Status")));
        t->setItem(0, 2, headerCell(QString()));
        t->setItem(0, 3, headerCell(controls ? QStringLiteral("Click to change status") : QString()));
        t->setItem(0, 4, headerCell(QString()));
        for (int n = 1; n <= 6; ++n) {
            t->setItem(n, 0, procmenu::cell(QString::number(n), 20));
            // Buttons are placed even when hidden, so a later opening with the controls finds them
            // in place; converter 1's pair sits at y 116, converter 6's at 371.
            enableButton(n)->setGeometry(428, 116 + 51 * (n - 1), 164, 40);
            disableButton(n)->setGeometry(603, 116 + 51 * (n - 1), 164, 40);
        }
        // Every opening starts with plain buttons and an empty recentPicks_; picks_ is left
        // untouched.
        resetButtons();
        navigation.drop(KeypadKey::Enter);
        navigation.drop(KeypadKey::Return);
        navigation.key_press_count = 0;
        shell.Key_Pressed_Function();
        refresh();
    });
}

void MotorConverterPage::refresh()
{
    platform::guarded([&] {
        const ProcessImage &image = guiImage();
        QLabel *const leds[6] = {ui.motoconv_led1, ui.motoconv_led2, ui.motoconv_led3,
                                 ui.motoconv_led4, ui.motoconv_led5, ui.motoconv_led6};
        // Known (locked, disabled) pairs and what each shows; the pair (2, 2) gives
        // ledsmall_nomvb.png and "-".
        const struct {
            int locked, disabled;
            const char *picture, *text;
        } states[] = {
            {1, 1, "simulation.png", "Locked & Disabled"}, {1, 0, "red.png", "Locked & Enabled"},
            {0, 0, "green.png", "Enabled"},                {0, 1, "green.png", "Disabled"},
            {2, 2, "ledsmall_nomvb.png", "-"},
        };
        // The status array holds three entries per converter, locked first and disabled second;
        // converter 3 reads entries 6 and 7.
        for (int i = 0; i < 6; ++i) {
            const int locked = image.MVB_Motor_Converter_Status[size_t(3 * i)];
            const int disabled = image.MVB_Motor_Converter_Status[size_t(3 * i + 1)];
            // A pair not in the table leaves that converter's LED and status cell as they were; a
            // pair in the table gives, for example, (1, 0) red.png and "Locked & Enabled".
            for (const auto &s : states) {
                if (s.locked != locked || s.disabled != disabled)
                    continue;
                show::picture(leds[i], QLatin1String(s.picture));
                procmenu::putCell(ui.t_motorconv, i + 1, 2, procmenu::cell(QLatin1String(s.text), 20));
            }
        }
    });
}

void MotorConverterPage::pick(int converter, int value)
{
    platform::guarded([&] {
        if (converter >= 5)
            qCDebug(logarea::screen) << (value == kDisable ? "disable" : "enable") + QString::number(converter) << "arrival";
        // A new pick replaces the converter's earlier one, so picking enable after disable leaves
        // only enable for it.
        picks_[size_t(converter - 1)] = value;
        recentPicks_[size_t(converter - 1)] = value;
        QAbstractButton *enable = enableButton(converter);
        QAbstractButton *disable = disableButton(converter);
        // The picked button is labelled in brackets with the picked style, its partner reverts to
        // the plain text and style.
        enable->setText(value == kEnable ? QStringLiteral("[ Enabled ]") : QStringLiteral("Enable"));
        disable->setText(value == kDisable ? QStringLiteral("[ Disabled ]") : QStringLiteral("Disable"));
        show::style(enable, value == kEnable ? kPickedStyle : kPlainStyle);
        show::style(disable, value == kDisable ? kPickedStyle : kPlainStyle);
    });
}

void MotorConverterPage::pickDisable(int converter) { pick(converter, kDisable); }
void MotorConverterPage::pickEnable(int converter) { pick(converter, kEnable); }

void MotorConverterPage::apply()
{
    platform::guarded([&] {
        // With no converter picked nothing is posted and the error message is shown instead.
        if (std::all_of(picks_.begin(), picks_.end(), [](int p) { return p == kNoPick; })) {
            shell.error_show(QStringLiteral("Select Any Motor"), message_kind::Error);
            return;
        }
        // Byte and pending flag in one store: a bus cycle sees both or neither.
        postMotorCutOff(commandByte(picks_, reverse_wheel.load() == 1));
        // Clears only the looks and recentPicks_; picks_ keeps its values after the post.
        resetButtons();
    });
}

void MotorConverterPage::discard()
{
    platform::guarded([&] {
        // Clears only the converters picked since the last resetButtons; picks made before it stay
        // in picks_.
        for (int i = 0; i < 6; ++i) {
            if (recentPicks_[size_t(i)] != kNoPick)
                picks_[size_t(i)] = kNoPick;
        }
        resetButtons();
    });
}

void MotorConverterPage::resetLocked()
{
    platform::guarded([&] {
        // Only a lock the second code opened skips the pad: the first code
        // does not grant the reset.
        if (access_codes::stageOpenWithoutPad(pad_stage::ResetLockedMotor)) {
            resetLockedMotor();
            return;
        }
        // DialogBox_Select is set before the pad opens.
        DialogBox_Select = 4;
        shell.askCode(
            pad_stage::ResetLockedMotor, QStringLiteral("Reset Motor Convertor"),
            [this] {
                // A correct code unlocks maintenance at the second code before the reset, and the
                // lock status is checked again so the screens reflect it.
                access_codes::unlockMaintenance(access_codes::Code::Second);
                shell.Check_DDU_Lock_Status();
                resetLockedMotor();
            },
            PadFocus::BeforeAction);
    });
}

bool MotorConverterPage::resetLockedMotor()
{
    // Returns true when all steps finish; false is the value handed to guardedOr as its
    // alternative.
    return platform::guardedOr(false, "Exception", [&] {
        postMotorCutOff(kResetLockedCommand);
        resetButtons();
        // Unlike apply, the reset clears every pick.
        picks_.fill(kNoPick);
        return true;
    });
}

// Returns every button to its plain text and style and empties recentPicks_; picks_ is not
// touched.
void MotorConverterPage::resetButtons()
{
    recentPicks_.fill(kNoPick);
    for (int n = 1; n <= 6; ++n) {
        disableButton(n)->setText(QStringLiteral("Disable"));
        enableButton(n)->setText(QStringLiteral("Enable"));
        show::style(disableButton(n), kPlainStyle);
        show::style(enableButton(n), kPlainStyle);
    }
}

// Runs when the key cursor resets: unpicked buttons take the key submenu style, picked ones keep
// the picked style.
void MotorConverterPage::resetLooks()
{
    for (int n = 1; n <= 6; ++n) {
        const int recent = recentPicks_[size_t(n - 1)];
        // A pick made on this visit keeps its look under the key cursor.
        show::style(enableButton(n), recent == kEnable ? kPickedStyle : Key_submenu_Style);
        show::style(disableButton(n), recent == kDisable ? kPickedStyle : Key_submenu_Style);
    }
    keynav::restyle({ui.resetlocked, ui.applychng, ui.discardchng}, Key_submenu_Style);
}
