// The energy counter entry (see energy_entry.h).

#include "screens/process/energy_entry.h"

#include "shell/globals.h"
#include "shell/key_navigation.h"
#include "shell/shell_services.h"
#include "shell/pictures.h"
#include "shell/popup_state.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"
#include "shell/shell_state.h"

#include "platform/guarded.h"
#include "platform/log_areas.h"
#include "ui/form.h"

#include <QDebug>
#include <QLineEdit>

namespace {

// Three groups of three digits: GWh, MWh and kWh.
constexpr int kDigits = 9;

const char kSavedText[] = "Data saved in file";
const char kWrongLengthText[] = "Please enter 9 digits number";
const char kNotDigitsText[] = "Please enter 9 digit number";
// Indexed by Kind (Consumed 0, Regenerated 1), so refusal picks the empty-line text of the pop-up
// concerned.
const char *const kEmptyText[2] = {"Energy consumed cannot be empty", "Energy regenerated cannot be empty"};

// Key ring positions: the pop-up's four buttons, then, while the keyboard
// is open, its digit keys 1 to 9, 0 and Submit.
constexpr int kFirstSpot = 1;
// Positions 1 to 4 are the pop-up's retype, clear, accept and close; 5 to 15 are the eleven
// keyboard keys.
constexpr int kLastPopupSpot = 4;
constexpr int kLastKeyboardSpot = 15;

bool visible(const QWidget *w) { return w && w->isVisible(); }

// In key ring order: position 5 is key 1, position 14 key 0, position 15 Submit.
std::array<QAbstractButton *, 11> keyboardKeys(const Ui_MainWindow &ui)
{
    return {ui.keybutton_1, ui.keybutton_2, ui.keybutton_3, ui.keybutton_4, ui.keybutton_5, ui.keybutton_6,
            ui.keybutton_7, ui.keybutton_8, ui.keybutton_9, ui.keybutton_0, ui.keybutton_submit};
}

} // namespace

// The order of the tests chooses the message: "12345678" is WrongLength, "12345678a"
// NotNineDigits. Only the ASCII digits pass the range test.
EnergyEntry::Verdict EnergyEntry::check(const QString &text)
{
    if (text.isEmpty())
        return Verdict::Empty;
    if (text.size() != kDigits)
        return Verdict::WrongLength;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return Verdict::NotNineDigits;
    }
    return Verdict::Accepted;
}

QString EnergyEntry::refusal(Kind kind, Verdict verdict)
{
    switch (verdict) {
    case Verdict::Empty: return QLatin1String(kEmptyText[kind]);
    case Verdict::WrongLength: return QLatin1String(kWrongLengthText);
    case Verdict::NotNineDigits: return QLatin1String(kNotDigitsText);
    case Verdict::Accepted: break;
    }
    return QString();
}

// E.g. "001234567" gives gwh 1, mwh 234, kwh 567; leading zeros are harmless to toInt.
energy::EnergyCounter EnergyEntry::counterOf(const QString &nineDigits)
{
    // Characters 1-3 are GWh, 4-6 MWh, 7-9 kWh.
    energy::EnergyCounter c;
    c.gwh = nineDigits.mid(0, 3).toInt();
    c.mwh = nineDigits.mid(3, 3).toInt();
    c.kwh = nineDigits.mid(6, 3).toInt();
    return c;
}

EnergyEntry::EnergyEntry(const ScreenContext &context)
    : Screen(context)
{
    // The consumed pop-up's accept button is NEXT, the regenerated one's SAVE; each keeps its own
    // keypad stage and screen number.
    popups_[Consumed] = {ui.GEnergy_consumed,   ui.header_ec,       ui.line_edit_text_ec,
                         ui.retype_button_ec,   ui.clear_button_ec, ui.save_next_button_ec,
                         ui.close_button_ec,    keypad_stage::EnergyConsumed, screen_no::EnergyConsumedEntry};
    popups_[Regenerated] = {ui.GEnergy_regenerated, ui.header_er,       ui.line_edit_text_er,
                            ui.retype_button_er,    ui.clear_button_er, ui.save_button_er,
                            ui.close_button_er,     keypad_stage::EnergyRegenerated,
                            screen_no::EnergyRegeneratedEntry};

    registry.addFocusReset(FocusReset::EnergyEntry, [this] { resetLooks(); });
    // Each pop-up's keys are served only while its box is visible.
    registry.addKeyScreen({keyrow::EnergyConsumed, QStringLiteral("energy consumed entry"),
                           [this] { return visible(popups_[Consumed].box); }, [this] { serveKeys(Consumed); }});
    registry.addKeyScreen({keyrow::EnergyRegenerated, QStringLiteral("energy regenerated entry"),
                           [this] { return visible(popups_[Regenerated].box); },
                           [this] { serveKeys(Regenerated); }});
}

// Both lines and the keypad text are emptied, so no earlier entry is carried into a new one; the
// overlay covers the whole 1024 by 768 screen.
void EnergyEntry::open()
{
    platform::guarded([&] {
        screen_id = screen_no::EnergyConsumedEntry;
        navigation.key_press_count = 0;
        for (const Popup &p : popups_)
            p.line->clear();
        Keypad_Text.clear();
        // The configure page stays visible under the overlay.
        ui.Gpassword_blur_2->show();
        blurr_screen_present = true;
        ui.Gpassword_blur_2->setGeometry(0, 0, 1024, 768);
        ui.Gpassword_blur_2->raise();
        showConsumed();
    });
}

void EnergyEntry::showConsumed()
{
    platform::guarded([&] {
        navigation.drop(KeypadKey::Enter);
        showPopup(popups_[Consumed]);
        repaintKeys();
    });
}

void EnergyEntry::showRegenerated()
{
    showPopup(popups_[Regenerated]);
    // The consumed line keeps its text while hidden, so save can read it.
    popups_[Consumed].box->hide(); // its line keeps the accepted text
    screen_id = screen_no::EnergyRegeneratedEntry;
    repaintKeys();
}

// Keypad_Stage is set before the keypad opens, so the typed text goes to this pop-up.
void EnergyEntry::showPopup(const Popup &p)
{
    p.box->show();
    p.box->setGeometry(210, 136, 600, 270);
    p.box->raise();
    p.header->setGeometry(1, 1, 550, 40);
    p.close->setGeometry(550, 1, 50, 40);
    p.retype->setGeometry(32, 190, 132, 50);
    p.clear->setGeometry(232, 190, 132, 50);
    p.accept->setGeometry(432, 190, 132, 50);
    p.line->setGeometry(32, 100, 534, 45);
    Keypad_Stage = p.keypadStage;
    shell.keypad_open(false);
}

void EnergyEntry::repaintKeys()
{
    navigation.key_press_count = 0;
    navigation.Rest_Key_Pressed();
    shell.Key_Pressed_Function();
}

// A refused entry is shown in the message box and the line emptied, so the user types it again
// rather than editing it.
bool EnergyEntry::accepted(Kind kind)
{
    const Popup &p = popups_[kind];
    const Verdict verdict = check(p.line->text());
    if (verdict == Verdict::Accepted)
        return true;
    // The message box leaves the overlay up: the pop-up stays.
    blurr_screen_required = 1;
    shell.error_show(refusal(kind, verdict), message_kind::Error);
    p.line->clear();
    return false;
}

void EnergyEntry::next()
{
    platform::guarded([&] {
        navigation.key_press_count = 0;
        // On refusal the screen number returns to the consumed entry, which stays on show.
        if (!accepted(Consumed)) {
            screen_id = screen_no::EnergyConsumedEntry;
            return;
        }
        showRegenerated();
    });
}

void EnergyEntry::save()
{
    platform::guarded([&] {
        if (!accepted(Regenerated))
            return;
        // The consumed line was accepted by NEXT and cannot change while its
        // pop-up is hidden; it is checked again all the same, since nothing
        // that is not nine digits may reach the counters.
        const QString consumedText = popups_[Consumed].line->text();
        const QString regeneratedText = popups_[Regenerated].line->text();
        // A consumed text that fails here closes the entry without writing either counter.
        if (check(consumedText) != Verdict::Accepted) {
            qCDebug(logarea::screen) << "Energy entry: the consumed entry is no longer nine digits; nothing is stored";
            close();
            return;
        }
        // Written first; the message box says what the write did.
        if (!energy::enterEnergyCounters(counterOf(consumedText), counterOf(regeneratedText))) {
            // The pop-up stays with its entry, so that SAVE can be tried again.
            blurr_screen_required = 1;
            shell.error_show(QString::fromLatin1(kNotSavedText), message_kind::Error);
            return;
        }
        // Only after a successful write do the pop-ups close and the page return to DDU configure,
        // before the saved message shows.
        hideAll();
        blurr_screen_required = 0;
        screen_id = screen_no::DduConfigure;
        shell.error_show(QString::fromLatin1(kSavedText), message_kind::Information);
    });
}

// The line is not cleared; the keyboard reopens for the same pop-up's stage.
void EnergyEntry::retype(Kind kind)
{
    platform::guarded([&] {
        Keypad_Stage = popups_[kind].keypadStage;
        shell.keypad_open(false);
    });
}

void EnergyEntry::clearLine(Kind kind)
{
    platform::guarded([&] { popups_[kind].line->clear(); });
}

void EnergyEntry::close()
{
    platform::guarded([&] {
        hideAll();
        screen_id = screen_no::DduConfigure;
        blurr_screen_required = 0;
        // The configure page under the entry gets its highlight back.
        repaintKeys();
    });
}

// Hides both pop-ups, the overlay and the keypad, and clears the flags that mark them open.
void EnergyEntry::hideAll()
{
    for (const Popup &p : popups_)
        p.box->hide();
    ui.Gpassword_blur_2->hide();
    ui.keypad_groupbox->hide();
    keyboard_isopen = 0;
    blurr_screen_present = false;
}

// Closes the energy details group, not an entry pop-up, together with the overlay.
void EnergyEntry::closeDetails()
{
    platform::guarded([&] {
        ui.GEnergy_details->hide();
        ui.Gpassword_blur_2->hide();
        blurr_screen_present = false;
    });
}

void EnergyEntry::resetLooks()
{
    for (const Popup &p : popups_)
        keynav::restyle({p.retype, p.clear, p.accept, p.close}, Key_submenu_Style);
    for (QAbstractButton *key : keyboardKeys(ui))
        keynav::restyle({key}, Keypad_Button_Style);
}

void EnergyEntry::serveKeys(Kind kind)
{
    const Popup &p = popups_[kind];
    // 1. Return leaves the entry.
    if (navigation.Key_Retrun_Pressed())
        keynav::press(p.close);
    // 2. Bounds: the keyboard's keys join the ring while it is open.
    navigation.key_min = kFirstSpot;
    // The upper bound follows the keyboard: 15 while it is open, otherwise 4, so the cursor never
    // rests on a hidden key.
    navigation.key_max = keyboard_isopen == 1 ? kLastKeyboardSpot : kLastPopupSpot;
    navigation.key_press_count =
        navigation.moveCursorFromRest(navigation.key_press_count, 0, navigation.key_min, navigation.key_max);
    // 3. Paint; position 0, the resting cursor, names no control.
    registry.resetFocus(FocusReset::EnergyEntry);
    const auto keys = keyboardKeys(ui);
    KeySpot spot;
    // E.g. count 3 lights the accept button; count 7, with the keyboard open, lights keys[7 - 4 -
    // 1], which is key 3.
    if (navigation.key_press_count >= kFirstSpot && navigation.key_press_count <= kLastPopupSpot) {
        QAbstractButton *const own[] = {p.retype, p.clear, p.accept, p.close};
        spot = {own[navigation.key_press_count - kFirstSpot], &Key_submenu_border_Style, true};
    } else if (keyboard_isopen == 1 && navigation.key_press_count > kLastPopupSpot
               && navigation.key_press_count <= kLastKeyboardSpot) {
        spot = {keys[size_t(navigation.key_press_count - kLastPopupSpot - 1)], &Keypad_Button_Border_Style, true};
    }
    keynav::highlight(spot);
    // 4. Enter presses the control at the cursor.
    if (navigation.Key_Enter_Pressed() && spot.button)
        keynav::press(spot.button);
}
