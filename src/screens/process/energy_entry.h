#pragma once
// The energy counter entry: two pop-ups over the DDU configure page, energy
// consumed (page 17) and then energy regenerated (page 18), each a line the
// on-screen keyboard fills with the counter in kWh as nine digits (three
// GWh, three MWh, three kWh). SAVE on the second pop-up writes both
// counters to the two energy counter files and, once both took them, makes
// them the counters the display keeps and sends; the message box then says
// how the write went. Close (X) leaves without storing anything.

#include "screens/screen.h"

#include "bus/energy_counters.h"

#include <QString>

#include <array>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QWidget;

class EnergyEntry : public Screen {
public:
    enum Kind { Consumed = 0, Regenerated = 1 };

    // What the check of an entry line found.
    enum class Verdict { Accepted, Empty, WrongLength, NotNineDigits };
    // Only exactly nine characters, each a digit 0 to 9, are accepted.
    static Verdict check(const QString &text);
    // The message box text for a refused entry of `kind`; empty when accepted.
    static QString refusal(Kind kind, Verdict verdict);
    // An accepted text as its three groups (GWh, MWh, kWh).
    static energy::EnergyCounter counterOf(const QString &nineDigits);

    explicit EnergyEntry(const ScreenContext &context);

    void open();                // on_Energy_clicked
    void showConsumed();        // on_energy_consumed_clicked
    void next();                // on_save_next_button_ec_clicked
    void save();                // on_save_button_er_clicked
    void retype(Kind kind);     // the RETYPE buttons
    void clearLine(Kind kind);  // the CLEAR buttons
    void close();               // the X buttons
    void closeDetails();        // on_close_button_2_clicked
    void resetLooks();          // energy_consumed_reset, energy_regenerated_reset

private:
    struct Popup {
        QWidget *box = nullptr;
        QLabel *header = nullptr;
        QLineEdit *line = nullptr;
        QAbstractButton *retype = nullptr;
        QAbstractButton *clear = nullptr;
        QAbstractButton *accept = nullptr; // NEXT or SAVE
        QAbstractButton *close = nullptr;
        int keypadStage = 0;
        int screen = 0;
    };

    void showPopup(const Popup &p);
    void showRegenerated(); // on_energy_regenerated
    // Checks the pop-up's line; a refused entry is reported and emptied.
    bool accepted(Kind kind);
    void hideAll();
    void repaintKeys();
    void serveKeys(Kind kind);

    std::array<Popup, 2> popups_;
};
