#pragma once
// The looks of a window as a fresh one has them: for every widget under it,
// whether it is hidden, disabled, and its style sheet. A table test that
// reuses one window across its rows takes the snapshot right after opening
// it and restores it before each further row, so a row finds the window's
// widgets as a new window would show them.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class WidgetSnapshot {
public:
    void take(QWidget &root)
    {
        entries_.clear();
        for (QWidget *w : root.findChildren<QWidget *>())
            entries_.push_back({w, w->isHidden(), w->testAttribute(Qt::WA_ForceDisabled), w->styleSheet()});
    }

    // Widgets made after the snapshot are left as they are.
    void restore() const
    {
        for (const Entry &e : entries_) {
            if (!e.widget)
                continue;
            if (e.widget->styleSheet() != e.styleSheet)
                e.widget->setStyleSheet(e.styleSheet);
            if (e.widget->testAttribute(Qt::WA_ForceDisabled) != e.disabled)
                e.widget->setEnabled(!e.disabled);
            if (e.widget->isHidden() != e.hidden)
                e.widget->setHidden(e.hidden);
        }
    }

private:
    struct Entry {
        QPointer<QWidget> widget;
        bool hidden;
        bool disabled; // by its own setting, not its parent's
        QString styleSheet;
    };
    std::vector<Entry> entries_;
};
