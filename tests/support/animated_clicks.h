#pragma once
// A key's Enter or a touch presses its button with an animated click: the
// button shows down at once and is clicked (its slot runs) on its release,
// a timer event 100 ms later, which a loaded machine may deliver much later.
// Tests wait for the release, never for a fixed time.

#include <QAbstractButton>
#include <QWidget>

namespace animatedclicks {

// True when no button under `root` is held down by a click still running.
inline bool allReleased(const QWidget &root)
{
    for (const QAbstractButton *button : root.findChildren<QAbstractButton *>()) {
        if (button->isDown())
            return false;
    }
    return true;
}

} // namespace animatedclicks
