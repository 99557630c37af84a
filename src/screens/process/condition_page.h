#pragma once
// The condition data page: locomotive number, six wheel diameters and the
// two energy counters. On the DDU1 display a maintainer stages new values
// through the entry pad (and energy counter resets) and applies them
// together with Save, or drops them with Discard; the DDU2 display only
// shows the values it receives. Opened behind the maintenance access code.

#include "screens/screen.h"

#include <QString>

#include <array>
#include <vector>

class QAbstractButton;

class ConditionPage : public Screen {
public:
    static constexpr int kRows = 9;
    static constexpr int kLocoRow = 0;
    static constexpr int kFirstWheelRow = 1;
    static constexpr int kConsumedRow = 7;
    static constexpr int kRegeneratedRow = 8;

    explicit ConditionPage(const ScreenContext &context);

    void clicked();           // on_condition_clicked
    bool open();              // condition_data
    void update();            // condition_data_update
    // Edit, Reset, Save and Discard act only on the DDU1 display: without
    // a cab role (or on the DDU2 display) there is nothing to edit.
    void edit(int row);       // the Edit buttons, rows 0 to 6
    void padCell(int row, int column); // on_t_edit_cellClicked
    void closeEntry();        // on_edit_close_clicked
    void resetCounter(int row); // the Reset buttons, rows 7 and 8
    void save();              // on_condition_savechg_clicked
    void discard();           // on_condition_dischg_clicked
    void resetLooks();        // condition_data_color_reset

    // Whether `value` is accepted for `row`: the locomotive number exactly
    // 5 characters, a wheel diameter a number from 900 to 1092 mm.
    static bool validEntry(int row, const QString &value);
    // The pending look's text of a value.
    static QString pendingText(const QString &value);

    // The refusal of a save that would store these six diameters (bogie 1
    // motors 1 to 3, then bogie 2) while those marked are unknown (neither
    // received, saved before nor entered): which ones must be entered
    // first, one line a bogie, in the words of the page's rows; empty when
    // none is unknown.
    static QString wheelsRefusal(const std::array<bool, 6> &unknown);

    bool pending(int row) const { return pending_[size_t(row)]; }

private:
    static bool editable(); // this display has the role DDU1
    // Edit, Reset, Save and Discard, in key ring order.
    std::vector<QAbstractButton *> controls() const;
    // The header, table and buttons as the role shows them.
    void layOutForRole(bool ddu1);
    void registerTouchRows();
    void serveEntryKeys(); // the keys while the entry pop-up is open
    void entered(const QString &value); // edit_function
    void read();                        // condition_read
    QString liveText(int row) const;
    void setValue(int row, const QString &text, bool pendingLook);
    void clearPending();
    // For each wheel row, whether it is neither entered nor known.
    std::array<bool, 6> unknownWheels() const;

    std::array<bool, kRows> pending_{};
    std::array<QString, kRows> staged_; // the entries as typed
    bool laidOut_ = false;              // by a role, or as the view before any role
    int editRow_ = -1;                  // DialogBox_Select - 5 while the pad is open
    QString entry_;                     // edit
};
