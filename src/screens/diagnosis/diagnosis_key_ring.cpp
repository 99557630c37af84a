// The key ring of a one-ring diagnosis page (see diagnosis_key_ring.h).

#include "screens/diagnosis/diagnosis_key_ring.h"

#include "shell/navigation.h"

// The serve step captures `navigation` by reference, so the Navigation must outlive the returned
// screen; ring, back and paint are moved into it.
KeyScreen diagnosisRingScreen(Navigation &navigation, int row, const QString &name, std::function<bool()> shown,
                              std::vector<KeySpot> ring, QAbstractButton *back, std::function<void()> paint)
{
    KeyScreen screen;
    screen.row = row;
    screen.name = name;
    screen.shown = std::move(shown);
    screen.serve = [&navigation, ring = std::move(ring), back, paint = std::move(paint)] {
        // Return is handled before the ring bounds are touched, so Back works even when the ring
        // is empty.
        if (navigation.Key_Retrun_Pressed()) {
            keynav::click(back);
            return;
        }
        navigation.key_min = 0;
        navigation.key_max = int(ring.size()) - 1;
        navigation.key_press_count =
            navigation.moveCursor(navigation.key_press_count, navigation.key_min, navigation.key_max);
        if (paint)
            paint();
        // A count with no spot in the ring leaves nothing highlighted and Enter unanswered.
        const KeySpot *spot = keynav::spotAt(ring, navigation.key_press_count);
        if (!spot)
            return;
        keynav::highlight(*spot);
        if (navigation.Key_Enter_Pressed())
            keynav::press(spot->button);
    };
    return screen;
}
