#pragma once
// Runs an action whenever a widget is hidden by the program, whoever hides
// it (its own close button, Home hiding every screen, a page opener). Lives
// as a child of the widget it watches; find it by kObjectName to install it
// once.

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

class HideWatch : public QObject {
public:
    static constexpr const char *kObjectName = "hideWatch";

    // Installs the watch on `widget` unless one is there already.
    static void install(QWidget *widget, std::function<void()> onHide)
    {
        if (!widget || widget->findChild<QObject *>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly))
            return;
        auto *watch = new HideWatch(widget, std::move(onHide));
        widget->installEventFilter(watch);
    }

    // Removes the watch from `widget`: its owner calls this before it goes,
    // since the widget is hidden once more while it is destroyed.
    static void remove(QWidget *widget)
    {
        if (widget)
            delete widget->findChild<QObject *>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A window minimised by the system is no close of the widget.
        if (watched == parent() && event->type() == QEvent::Hide && !event->spontaneous() && onHide_)
            onHide_();
        return false;
    }

private:
    HideWatch(QWidget *widget, std::function<void()> onHide) : QObject(widget), onHide_(std::move(onHide))
    {
        setObjectName(QLatin1String(kObjectName));
    }

    std::function<void()> onHide_;
};
