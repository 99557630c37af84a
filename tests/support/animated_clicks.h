#pragma once
// A key's Enter or a touch presses its button with an animated click: the
// button shows down at once and is clicked (its slot runs) on its release,
// a timer event 100 ms later, which a loaded machine may deliver much later.
// Tests wait for the release, never for a fixed time.

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimerEvent>
#include <QWidget>

#include <vector>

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

// Ends the animated clicks of `buttons` now, each through its button's own
// timer event (the one it gets 100 ms after the click began): its slot runs
// as it would have.
inline void finish(const std::vector<QAbstractButton *> &buttons)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (QAbstractButton *button : buttons) {
        if (!button->isDown())
            continue;
        for (const auto &timer : dispatcher->registeredTimers(button)) {
            if (timer.interval != 100)
                continue;
            QTimerEvent end(timer.timerId);
            QCoreApplication::sendEvent(button, &end);
            break;
        }
    }
}

} // namespace animatedclicks
