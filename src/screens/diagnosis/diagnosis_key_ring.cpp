// The key ring of a one-ring diagnosis page (see diagnosis_key_ring.h).

#include "screens/diagnosis/diagnosis_key_ring.h"

#include "shell/globals.h"

KeyScreen diagnosisRingScreen(int row, const QString &name, std::function<bool()> shown, std::vector<KeySpot> ring,
                              QAbstractButton *back, std::function<void()> paint)
{
    KeyScreen screen;
    screen.row = row;
    screen.name = name;
    screen.shown = std::move(shown);
    screen.serve = [ring = std::move(ring), back, paint = std::move(paint)] {
        if (Key_Retrun_Pressed == 1) {
            keynav::click(back);
            return;
        }
        key_min = 0;
        key_max = int(ring.size()) - 1;
        key_press_count = keynav::moveCursor(key_press_count, key_min, key_max);
        if (paint)
            paint();
        const KeySpot &spot = ring[size_t(key_press_count)];
        keynav::highlight(spot);
        if (Key_Enter_Pressed == 1)
            keynav::press(spot.button);
    };
    return screen;
}
