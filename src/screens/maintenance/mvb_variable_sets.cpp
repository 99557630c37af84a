/*
 * Runs the browser's load/save pop-up and carries the ticked signals between the browser, the set
 * files and the selected-signal display. openForSave and openForLoad record the mode and show the
 * pop-up; a slot button then stores the slot number in loadsave_filename and runs save_micview or
 * load_micview for that mode. displayTicked writes the ticks to the working set and loads it
 * straight back. Each step sets screen_id, so the key dispatch serves the pop-up, the browser or
 * the display, and keyPass clears the pending keys after every action.
 */
#include "screens/maintenance/mvb_variable_sets.h"

#include "screens/maintenance/mvb_variable_browser.h"
#include "screens/maintenance/mvb_variable_display.h"
#include "screens/maintenance/mvb_variable_set_file.h"
#include "shell/globals.h"
#include "shell/key_navigation.h"
#include "shell/shell_services.h"
#include "shell/pictures.h"
#include "shell/popup_state.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"

#include "platform/guarded.h"
#include "platform/unit_files.h"
#include "ui/form.h"

#include <QFileInfo>

namespace {

// The working set displayTicked writes; save_micview compares against it to suppress the "File
// Saved" message for it.
const QString kTempSet = QLatin1String(platform::unitfiles::kWorkingSet);
// Positions 0 to 5 are the slot buttons and 6 is Cancel, matching the order in slotButton.
constexpr int kPositions = 7; // six slots and Cancel

} // namespace

MvbVariableSets::MvbVariableSets(const ScreenContext &context, MvbVariableBrowser &browser,
                                 MvbVariableDisplay &display)
    : Screen(context)
    , browser_(browser)
    , display_(display)
{
    // The pop-up lies inside the browser page and is served before it.
    registry.addKeyScreen({keyrow::MvbSelectedSignals, QStringLiteral("MVB variable sets pop-up"),
                           [this] { return ui.Gmvbvar_loadsave->isVisible(); }, [this] { serveKeys(); }});
    // Returns all seven buttons to the plain style; serveKeys runs this before it highlights the
    // cursor's button.
    registry.addFocusReset(FocusReset::MvbVariableSets, [this] {
        for (int i = 0; i < kPositions; ++i)
            show::style(slotButton(i), Key_submenu_Style);
    });
}

QAbstractButton *MvbVariableSets::slotButton(int position) const
{
    QAbstractButton *const buttons[kPositions] = {ui.mvbvar_loadsave1, ui.mvbvar_loadsave2, ui.mvbvar_loadsave3,
                                                  ui.mvbvar_loadsave4, ui.mvbvar_loadsave5, ui.mvbvar_loadsave6,
                                                  ui.mvbvar_cancel};
    // An out-of-range position gives nullptr, which serveKeys checks before highlighting.
    return position >= 0 && position < kPositions ? buttons[position] : nullptr;
}

void MvbVariableSets::serveKeys()
{
    // Return closes the pop-up before the cursor moves.
    if (navigation.Key_Retrun_Pressed()) {
        cancel();
        return;
    }
    // key_press_count holds the cursor position, kept within 0 to kPositions - 1.
    navigation.key_press_count = navigation.moveCursor(navigation.key_press_count, 0, kPositions - 1);
    // The browser's buttons under the pop-up lose their key frame too.
    registry.resetFocus(FocusReset::MvbVariablesPage);
    registry.resetFocus(FocusReset::MvbVariableSets);
    QAbstractButton *at = slotButton(navigation.key_press_count);
    if (!at)
        return;
    keynav::highlight({at, &Key_submenu_border_Style});
    // Enter acts through the highlighted button itself, so a key choice takes the same path as a
    // touch.
    if (navigation.Key_Enter_Pressed())
        keynav::press(at);
}

void MvbVariableSets::keyPass()
{
    // Clears pending Enter and Return and puts the cursor back on the first slot, so the key just
    // handled does not act again on the next screen.
    navigation.drop(KeypadKey::Enter);
    navigation.key_press_count = 0;
    navigation.drop(KeypadKey::Return);
    shell.Key_Pressed_Function();
}

void MvbVariableSets::open(Mode mode, const QString &title)
{
    platform::guarded([&] {
        mode_ = mode;
        QWidget *popup = ui.Gmvbvar_loadsave;
        popup->show();
        show::geometry(popup, QRect(30, 239, 730, 150));
        popup->raise();
        show::geometry(ui.loadsave_header, QRect(278, 0, 175, 40));
        // The slot buttons are 90 px apart: slot 0 at x 30, slot 5 at x 480, then Cancel at 570.
        for (int i = 0; i < 6; ++i)
            show::geometry(slotButton(i), QRect(30 + 90 * i, 60, 80, 70));
        show::geometry(ui.mvbvar_cancel, QRect(570, 60, 130, 70));
        // From here on the key dispatch serves the pop-up.
        screen_id = screen_no::MvbVariableSets;
        ui.loadsave_header->setText(title);
        keyPass();
    });
}

void MvbVariableSets::openForSave() { open(Save, QStringLiteral("SAVE FILE")); }
void MvbVariableSets::openForLoad() { open(Load, QStringLiteral("LOAD FILE")); }

void MvbVariableSets::slotChosen(int slot)
{
    platform::guarded([&] {
        // The slot number is the file name: slot 3 gives "3", which setFilePath turns into the
        // micview folder's 3.xml.
        loadsave_filename = QString::number(slot);
        // With mode None, neither runs and only keyPass follows.
        if (mode_ == Load)
            load_micview();
        else if (mode_ == Save)
            save_micview();
        keyPass();
    });
}

void MvbVariableSets::cancel()
{
    platform::guarded([&] {
        ui.Gmvbvar_loadsave->hide();
        screen_id = screen_no::MvbVariables;
        keyPass();
    });
}

void MvbVariableSets::save_micview()
{
    // screen_id returns to the browser before any message, because the pop-up is hidden at the end
    // whatever the outcome.
    screen_id = screen_no::MvbVariables;
    if (browser_.checkedCount() < 1) {
        shell.error_show(QStringLiteral("No Signals Selected"), message_kind::Error);
    } else {
        // Only looked at: opening it here would create a missing file.
        const QFileInfo file(signalset::setFilePath(loadsave_filename));
        // A missing or zero-byte file is written without asking; any file with bytes goes through
        // the replace question.
        if (!file.exists() || file.size() <= 0) {
            const bool written = file_write();
            // A save into kTempSet reports only failure, never "File Saved".
            if (!written)
                shell.error_show(QString::fromLatin1(kNotSavedText), message_kind::Error);
            else if (loadsave_filename != kTempSet)
                shell.error_show(QStringLiteral("File Saved"), message_kind::Information);
        } else {
            // YES writes the set then; a save that failed says so instead
            // of closing silently.
            shell.ask(confirm_question::ReplaceVariableSet,
                      QStringLiteral("Do you really want to replace the \n existing signals?"), [this] {
                          if (file_write())
                              shell.error_show(QStringLiteral("File Saved"), message_kind::Information);
                          else
                              shell.error_show(QString::fromLatin1(kNotSavedText), message_kind::Error);
                      });
        }
    }
    ui.Gmvbvar_loadsave->hide();
}

bool MvbVariableSets::file_write()
{
    // A set of no signals is never written (the question's YES may come
    // after the ticks are gone).
    if (browser_.checkedCount() < 1)
        return false;
    // An exception in the write counts as not written.
    return platform::guardedOr(false, "signal set", [&] {
        return signalset::writeSetFile(loadsave_filename, browser_.checkedCount(), browser_.tickedSignals());
    });
}

void MvbVariableSets::load_micview()
{
    // screen_id is set to the display up front; every failure path below sets it back.
    screen_id = screen_no::MvbSelectedSignals;
    const signalset::ReadSet set = signalset::readSetFile(loadsave_filename);
    switch (set.status) {
    case signalset::ReadSet::Missing:
    case signalset::ReadSet::Empty:
    case signalset::ReadSet::Damaged: // logged by the reader
        screen_id = screen_no::MvbVariables;
        shell.error_show(QStringLiteral("No signals found in selected file"), message_kind::Error);
        break;
    case signalset::ReadSet::Unreadable:
    case signalset::ReadSet::CutByStop: // the program stops: nothing to show
        // Logged by the reader; the pop-up, when open, stays open.
        screen_id = ui.Gmvbvar_loadsave->isVisible() ? screen_no::MvbVariableSets : screen_no::MvbVariables;
        return;
    case signalset::ReadSet::Read: {
        // A readable file with no Telegram opens nothing, and no message is shown.
        if (set.taken.isEmpty()) {
            // A file without signals opens nothing.
            screen_id = screen_no::MvbVariables;
            break;
        }
        QVector<Micview_Entry> entries;
        for (const signalset::Signal &s : set.taken) {
            // The first entryOf call, with funCode 0, only parses the port; the second uses the
            // F-code looked up for that port. Example: Port "12" finds the first table row whose
            // Port_No is 12.
            const Micview_Entry probe = signalset::entryOf(s, 0);
            entries.append(signalset::entryOf(s, signalset::Get_Micview_Fun_code(probe.Port)));
        }
        // labels is index-aligned with taken, and therefore with entries.
        display_.showSignals(entries, set.labels);
        break;
    }
    }
    ui.Gmvbvar_loadsave->hide();
}

void MvbVariableSets::displayTicked()
{
    platform::guarded([&] {
        if (browser_.checkedCount() < 1) {
            shell.error_show(QStringLiteral("No Signals Selected"), message_kind::Error);
        } else {
            // The ticks go through the set "temp", written without a
            // question, and are read back from it.
            loadsave_filename = kTempSet;
            // Set to the browser before the write; load_micview moves it to the display only if
            // the set is read back.
            screen_id = screen_no::MvbVariables;
            if (file_write())
                load_micview();
            else
                shell.error_show(QString::fromLatin1(kNotSavedText), message_kind::Error);
        }
        // Keys are cleared after every outcome, including the "No Signals Selected" error.
        navigation.drop(KeypadKey::Enter);
        navigation.drop(KeypadKey::Return);
        shell.Key_Pressed_Function();
    });
}
