#pragma once
// Records which buttons a touch presses without letting their slots run:
// the animated click's release arrives as a timer event on the button, which
// the recorder lets through with the button's signals blocked. The pressed
// signal comes at once.

#include "shell/mainwindow.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QStringList>

class PressRecorder : public QObject {
public:
    explicit PressRecorder(MainWindow &w, bool swallowClicks = true) : swallow_(swallowClicks)
    {
        for (QAbstractButton *button : w.findChildren<QAbstractButton *>()) {
            connect(button, &QAbstractButton::pressed, this, [this, button] { pressed << button->objectName(); });
            if (swallow_)
                button->installEventFilter(this);
        }
    }
    QStringList take()
    {
        QStringList out = pressed;
        pressed.clear();
        return out;
    }
    QStringList pressed;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer) {
            // The pending release: the button goes up without a click.
            const bool wasBlocked = watched->blockSignals(true);
            watched->removeEventFilter(this);
            QCoreApplication::sendEvent(watched, event);
            watched->installEventFilter(this);
            watched->blockSignals(wasBlocked);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool swallow_;
};
