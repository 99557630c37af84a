// The date and time page (see datetime_page.h).

#include "screens/process/datetime_page.h"
#include "screens/process/process_menu.h"

#include "shell/globals.h"
#include "shell/key_navigation.h"
#include "shell/shell_services.h"
#include "shell/pictures.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"

#include "bus/clock_setting.h"
#include "bus/shared_state.h"
#include "platform/clock.h"
#include "platform/guarded.h"
#include "ui/form.h"

#include <QDate>
#include <QDebug>
#include <QLCDNumber>
#include <QLabel>

namespace {

// The unselected look: grey digits with transparent border and background; the selected look below
// differs only in its red colour, so a field's size and place do not change when the selection
// moves.
const QString kFieldStyle = QStringLiteral(
    "font: 40pt Ubuntu;color: #666666;border-color: rgba(0,0,0,0);background-color:rgba(0,0,0,0);");
const QString kSelectedFieldStyle = QStringLiteral(
    "font: 40pt Ubuntu;color: #ff0000;border-color: rgba(0,0,0,0);background-color:rgba(0,0,0,0);");

// The separators stand in the narrow gaps between the fields. Each is
// widened about the middle of its gap to the width of its text: a ":" in the
// form's 30 pt is wider than its 5 px gap, and a font wider than the board's
// needs more than the "--" gaps too. Its own border (black on black) would
// take that room, so it draws none; it has no background, so the few pixels
// it reaches over a field hide nothing.
const QString kSeparatorBorder = QStringLiteral("border: none;");

// Centres a separator on its gap, widened to its text's width when that is wider; e.g. a 5 px gap
// at x 420 and an 11 px ":" give width 11 and x = 420 - (11 - 5) / 2 = 417.
void placeSeparator(QLabel *separator, const QRect &gap)
{
    // The page is opened again and again, so the border rule is appended only when the style sheet
    // does not already end with it; without the check it would grow on every visit.
    if (!separator->styleSheet().endsWith(kSeparatorBorder))
        separator->setStyleSheet(separator->styleSheet() + kSeparatorBorder);
    // Polishing applies the style sheet's font first, so fontMetrics measures the text in the font
    // that will be drawn.
    separator->ensurePolished();
    const int width = qMax(gap.width(), separator->fontMetrics().horizontalAdvance(separator->text()));
    separator->setGeometry(gap.x() - (width - gap.width()) / 2, gap.y(), width, gap.height());
}

// Pads to at least two digits, e.g. 7 gives "07"; longer numbers are not cut.
QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Handles one step past an end by jumping to the other end, e.g. wrap(32, 1, 31) is 1 and wrap(-1,
// 0, 59) is 59; a value further out also lands on the opposite bound.
int wrap(int value, int low, int high)
{
    if (value > high)
        return low;
    if (value < low)
        return high;
    return value;
}

} // namespace

// The day wraps at 31 whatever the month, so a field can show a day the month lacks; dateArgument
// refuses such a date when it is set. The year clamps instead: stepping down from 2018 stays at
// 2018. Any other field value comes back unchanged.
int DateTimePage::stepped(Field f, int value, int delta)
{
    const int v = value + delta;
    switch (f) {
    case Day: return wrap(v, 1, 31);
    case Month: return wrap(v, 1, 12);
    case Year: return qBound(kFirstYear, v, kLastYear);
    case Hour: return wrap(v, 0, 23);
    case Minute:
    case Second: return wrap(v, 0, 59);
    default: return value;
    }
}

// The year range is checked first, then QDate::isValid rejects days the month lacks, such as day
// 29 of month 2 in a non-leap year. E.g. month 3, day 5, hour 14, minute 7 and second 9 give
// "03051407", then the four-digit year, then ".09".
QString DateTimePage::dateArgument(int day, int month, int year, int hour, int minute, int second)
{
    if (year < kFirstYear || year > kLastYear || !QDate::isValid(year, month, day) || hour < 0 || hour > 23
        || minute < 0 || minute > 59 || second < 0 || second > 59)
        return QString();
    return twoDigits(month) + twoDigits(day) + twoDigits(hour) + twoDigits(minute) + QString::number(year)
           + QLatin1Char('.') + twoDigits(second);
}

// On the DDU1 display the refresh leaves the fields alone, so the values being stepped are not
// overwritten by the clock between presses.
DateTimePage::DateTimePage(const ScreenContext &context)
    : Screen(context)
{
    // The DDU1 display shows the still picture the user edits; every other
    // display (DDU2, or one with no cab chosen yet) follows the clock.
    registry.addPageRefresh(PageRule::ProcessPages, {ui.Gdatetime,
                                                      [this] {
                                                          // The role is read at each refresh, so a change of
                                                          // role takes effect without reopening the page.
                                                          if (!isRoleDDU1(DDU_Select.load()))
                                                              load();
                                                      },
                                                      vcu_page::Unnumbered, true});
    registry.addFocusReset(FocusReset::DateTimePage, [this] { resetLooks(); });
    procmenu::KeyRing ring;
    ring.row = keyrow::ProcessPages + 6;
    ring.name = QStringLiteral("date and time page");
    ring.page = ui.Gdatetime;
    ring.own = ui.setdatetime;
    // The six controls the key ring's cursor visits, listed in this order.
    ring.controls = {ui.datetime_up, ui.datetime_down, ui.datetime_right, ui.datetime_left, ui.get_datetime,
                     ui.set_datetime};
    ring.roleRule = true;
    ring.ownReset = [this] { resetLooks(); };
    procmenu::registerKeyRing(shell, registry, navigation, ui, std::move(ring));
}

// Maps a Field index to its display; an index outside 0 to 5 gives null, which step checks before
// use.
QLCDNumber *DateTimePage::field(int f) const
{
    QLCDNumber *const fields[FieldCount] = {ui.lcd_day, ui.lcd_mnth, ui.lcd_year, ui.lcd_hour, ui.lcd_min, ui.lcd_sec};
    return f >= 0 && f < FieldCount ? fields[f] : nullptr;
}

// Each opening lays the page out again, puts the selection back on Day and reloads from the clock,
// so values stepped but not set are lost when the page is left.
void DateTimePage::open()
{
    platform::guarded([&] {
        screen_id = screen_no::DateTime;
        procmenu::showPage(shell, ui, ui.Gdatetime, ui.setdatetime);
        ui.datetime_header->setGeometry(270, 25, 250, 46);
        ui.datetime_header->raise();
        // Without a cab role the layout stays as the last role left it; a
        // page never laid out takes the view, as nothing can be set without
        // a role.
        const int role = DDU_Select.load();
        if (isRoleDDU1(role) || isRoleDDU2(role))
            layOutForRole(isRoleDDU1(role));
        else if (!laidOut_)
            layOutForRole(false);
        // Each field's place inside the LCD group; the year is wider for its four digits.
        const struct {
            QWidget *w;
            QRect rect;
        } lcd[] = {
            {ui.lcd_day, {1, 5, 75, 80}},   {ui.lcd_mnth, {90, 5, 75, 80}}, {ui.lcd_year, {180, 5, 140, 80}},
            {ui.lcd_hour, {350, 5, 75, 80}}, {ui.lcd_min, {425, 5, 75, 80}}, {ui.lcd_sec, {500, 5, 75, 80}},
        };
        for (const auto &l : lcd)
            l.w->setGeometry(l.rect);
        placeSeparator(ui.dateseperator1, {70, 5, 20, 80});
        placeSeparator(ui.dateseperator2, {160, 5, 20, 80});
        placeSeparator(ui.dateseperator3, {420, 5, 5, 80});
        placeSeparator(ui.dateseperator4, {495, 5, 5, 80});
        ui.get_datetime->setGeometry(105, 410, 160, 60);
        ui.set_datetime->setGeometry(305, 410, 160, 60);
        selected_ = Day;
        paintSelection();
        load();
        // Enter and Return are dropped and the cursor count zeroed before Key_Pressed_Function
        // repaints the keys.
        navigation.drop(KeypadKey::Enter);
        navigation.key_press_count = 0;
        navigation.drop(KeypadKey::Return);
        shell.Key_Pressed_Function();
    });
}

void DateTimePage::layOutForRole(bool ddu1)
{
    // With arrows, the field block moves left to x 10 so it ends at 580, before the arrows at x
    // 590 and beyond; without them it sits at x 110.
    ui.Gdatetime_lcd->setGeometry(ddu1 ? 10 : 110, ddu1 ? 218 : 230, 570, 90);
    for (QWidget *w : {static_cast<QWidget *>(ui.datetime_up), static_cast<QWidget *>(ui.datetime_down),
                       static_cast<QWidget *>(ui.datetime_left), static_cast<QWidget *>(ui.datetime_right),
                       static_cast<QWidget *>(ui.get_datetime), static_cast<QWidget *>(ui.set_datetime)})
        w->setVisible(ddu1);
    if (ddu1) {
        const struct {
            QAbstractButton *button;
            QRect rect;
            const char *icon;
        } arrows[] = {
            {ui.datetime_up, {655, 181, 65, 55}, "arrowup.png"},
            {ui.datetime_left, {590, 236, 65, 55}, "arrowleft.png"},
            {ui.datetime_right, {720, 236, 65, 55}, "arrowright.png"},
            {ui.datetime_down, {655, 291, 65, 55}, "arrowdown.png"},
        };
        // The arrows form a cross: up and down share x 655, left and right flank them at y 236.
        for (const auto &a : arrows) {
            a.button->setGeometry(a.rect);
            show::icon(a.button, QLatin1String(a.icon), QSize(37, 37));
        }
    }
    // Remembered so that an opening without a role keeps this layout.
    laidOut_ = true;
}

// The clock is formatted once and split, so date and time come from the same instant.
void DateTimePage::load()
{
    platform::guarded([&] {
        const QDateTime now = platform::now();
        const QStringList date = now.toString(QStringLiteral("dd-MM-yyyy")).split(QLatin1Char('-'));
        const QStringList time = now.toString(QStringLiteral("HH:mm:ss")).split(QLatin1Char(':'));
        // Field order is Day, Month, Year, Hour, Minute, Second, so field(f) takes date part f and
        // field(f + 3) time part f.
        for (int f = 0; f < 3; ++f) {
            field(f)->setDigitCount(f == Year ? 4 : 2);
            field(f)->display(date.value(f));
            field(f + 3)->setDigitCount(2);
            field(f + 3)->display(time.value(f));
        }
    });
}

// Every field is restyled, so the one selected before goes back to grey.
void DateTimePage::paintSelection()
{
    for (int f = 0; f < FieldCount; ++f)
        show::style(field(f), f == selected_ ? kSelectedFieldStyle : kFieldStyle);
}

void DateTimePage::selectRight()
{
    platform::guarded([&] {
        // Moving right from Second wraps to Day; moving left from Day wraps to Second.
        selected_ = selected_ + 1 > Second ? Day : selected_ + 1;
        paintSelection();
    });
}

void DateTimePage::selectLeft()
{
    platform::guarded([&] {
        selected_ = selected_ - 1 < Day ? Second : selected_ - 1;
        paintSelection();
    });
}

// The displayed number is the only stored value: each step reads the display and writes it back,
// e.g. minute 59 stepped up shows "00".
void DateTimePage::step(int delta)
{
    platform::guarded([&] {
        QLCDNumber *lcd = field(selected_);
        if (!lcd)
            return;
        const int value = stepped(Field(selected_), lcd->intValue(), delta);
        lcd->display(selected_ == Year ? QString::number(value) : twoDigits(value));
    });
}

void DateTimePage::stepUp() { step(+1); }
void DateTimePage::stepDown() { step(-1); }

// The clocks are set from what the six displays show; fields that make no valid date give "Invalid
// Date" and nothing is set.
void DateTimePage::set()
{
    platform::guarded([&] {
        const QString argument = dateArgument(ui.lcd_day->intValue(), ui.lcd_mnth->intValue(),
                                              ui.lcd_year->intValue(), ui.lcd_hour->intValue(),
                                              ui.lcd_min->intValue(), ui.lcd_sec->intValue());
        if (argument.isEmpty()) {
            shell.error_show(QStringLiteral("Invalid Date"), message_kind::Error);
            return;
        }
        // Success shows no message; DateFailed and every other outcome each report their own
        // failure.
        switch (clocksetting::setClocks(argument)) {
        case clocksetting::Outcome::Set:
            return;
        case clocksetting::Outcome::DateFailed:
            shell.error_show(QStringLiteral("Date and time could not be set"), message_kind::Error);
            return;
        default:
            shell.error_show(QStringLiteral("Hardware clock could not be set"), message_kind::Error);
            return;
        }
    });
}

void DateTimePage::resetLooks()
{
    keynav::restyle({ui.datetime_down, ui.datetime_up, ui.datetime_right, ui.datetime_left, ui.set_datetime,
                     ui.get_datetime},
                    Key_submenu_Style);
}
