#pragma once
// Pointer events as the window system gives them: through Qt's own path
// from the native window (qt_handleMouseEvent), so that what the window
// does with them before any widget sees them runs too, and a second press
// within the double-click time becomes a double-click.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>
#include <QtTest>

namespace windowpointer {

inline int doubleClickMs() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

// One pointer event at `at` in `window`'s coordinates, `afterMs` after the
// last (on the pointer's own timestamps).
inline void event(QWidget *window, QEvent::Type type, QPoint at, int afterMs)
{
    QWindow *handle = window->windowHandle();
    QTest::lastMouseTimestamp += afterMs;
    const bool press = type == QEvent::MouseButtonPress;
    const Qt::MouseButtons held = press || type == QEvent::MouseMove ? Qt::LeftButton : Qt::NoButton;
    qt_handleMouseEvent(handle, at, handle->mapToGlobal(at), held,
                        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, type, Qt::NoModifier,
                        QTest::lastMouseTimestamp);
    QCoreApplication::processEvents();
}

// Where `widget`'s point `local` lies in its window.
inline QPoint inWindow(const QWidget *widget, QPoint local) { return widget->mapTo(widget->window(), local); }

// A tap: press and release 30 ms apart, the press `afterMs` after the last
// event (by default long after it: no double-click).
inline void tap(QWidget *window, QPoint at, int afterMs = -1)
{
    event(window, QEvent::MouseButtonPress, at, afterMs < 0 ? 2 * doubleClickMs() : afterMs);
    event(window, QEvent::MouseButtonRelease, at, 30);
}

} // namespace windowpointer
