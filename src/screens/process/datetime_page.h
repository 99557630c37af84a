#pragma once
// The date and time page: six seven-segment fields. On the DDU1 display the
// user steps them with the arrows and sets the system and hardware clocks
// from them; on the DDU2 display they follow the clock, which the bus
// thread sets from the DDU1 display's time.

#include "screens/screen.h"

#include <QString>

class QLCDNumber;

class DateTimePage : public Screen {
public:
    enum Field { Day, Month, Year, Hour, Minute, Second, FieldCount };
    static constexpr int kFirstYear = 2018;
    static constexpr int kLastYear = 9999;

    explicit DateTimePage(const ScreenContext &context);

    void open();           // on_setdatetime_clicked
    void load();           // getdatetime
    void stepUp();         // on_datetime_up_clicked
    void stepDown();       // on_datetime_down_clicked
    void selectRight();    // on_datetime_right_clicked
    void selectLeft();     // on_datetime_left_clicked
    void set();            // on_set_datetime_clicked
    void resetLooks();     // Datetime_Button_Color_Reset

    // A field's value after one step (+1 or -1): day, month, hour, minute
    // and second wrap; the year stays within kFirstYear to kLastYear.
    static int stepped(Field field, int value, int delta);
    // The date argument of the fields, MMddHHmmyyyy.ss; empty when they
    // make no valid date.
    static QString dateArgument(int day, int month, int year, int hour, int minute, int second);

    int selected() const { return selected_; }

private:
    void layOutForRole(bool ddu1);
    QLCDNumber *field(int f) const;
    void paintSelection();
    void step(int delta);
    int selected_ = Day; // date_time_lcd_color
    bool laidOut_ = false; // a role's layout has been made
};
