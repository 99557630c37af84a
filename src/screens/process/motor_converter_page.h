#pragma once
// The motor converter page: the six traction converters' lock and enable
// state and, on the display in the active cab, the picks that become one
// cut-off command byte for the bus thread, their discard, and the reset of
// locked converters (behind the maintenance access code).

#include "screens/screen.h"

#include <array>

class QAbstractButton;

class MotorConverterPage : public Screen {
public:
    explicit MotorConverterPage(const ScreenContext &context);

    void open();    // on_motorconv_clicked
    void refresh(); // motor_converter_update
    // converter 1..6
    void pickDisable(int converter);
    void pickEnable(int converter);
    void apply();        // on_applychng_clicked
    void discard();      // on_discardchng_clicked
    void resetLocked();  // on_resetlocked_clicked
    bool resetLockedMotor(); // Reset_Locked_Motor, the password pad's stage 5
    void resetButtons(); // reset_enabledisable
    void resetLooks();   // motor_converter_color_reset

    // The command byte of a set of picks (0 none, 1 disable, 2 enable); 0
    // when no converter is picked.
    static int commandByte(const std::array<int, 6> &picks, bool reverseWheel);

    const std::array<int, 6> &picks() const { return picks_; }

private:
    QAbstractButton *enableButton(int converter) const;
    QAbstractButton *disableButton(int converter) const;
    void pick(int converter, int value);
    std::array<int, 6> picks_{};       // DDU_Motor_Cut_OFF_Check
    std::array<int, 6> recentPicks_{}; // DDU_Motor_Cut_OFF_Check_Temp
};
