#pragma once
// Signal sets: the browser's Save File and Load File pop-up
// (Gmvbvar_loadsave, six slot buttons and Cancel), the save with its
// replace question, the load that opens the selected-signal display, and
// the Display button, which saves the ticks as the set "temp" and loads it
// back at once. The files are signalset's (mvb_variable_set_file.h).
//
// The message box's YES to the replace question writes the set and says
// whether it was written.

#include "screens/screen.h"

#include <QString>

class QAbstractButton;
class MvbVariableBrowser;
class MvbVariableDisplay;

class MvbVariableSets : public Screen {
public:
    // What the slot buttons do (loadsave_selct).
    enum Mode : int { None = 0, Load = 1, Save = 2 };

    MvbVariableSets(const ScreenContext &context, MvbVariableBrowser &browser, MvbVariableDisplay &display);

    void openForSave(); // on_mvbvar_savefile_clicked
    void openForLoad(); // on_mvbvar_loadfile_clicked
    // A slot button, 1 to 6 (on_mvbvar_loadsave1_clicked ...).
    void slotChosen(int slot);
    void cancel(); // on_mvbvar_cancel_clicked, Return on the pop-up
    // The browser's Display button (on_mvbvar_display_clicked).
    void displayTicked();

    // Saves the ticks as the set loadsave_filename: at once into a missing
    // or empty file, else after the replace question.
    void save_micview();
    // Writes the set file of loadsave_filename; false when it was not written.
    bool file_write();
    // Loads the set loadsave_filename onto the display.
    void load_micview();

    Mode mode() const { return mode_; }

private:
    void open(Mode mode, const QString &title);
    void serveKeys();
    QAbstractButton *slotButton(int position) const;
    void keyPass();

    MvbVariableBrowser &browser_;
    MvbVariableDisplay &display_;
    Mode mode_ = None;
};
