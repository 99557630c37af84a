#pragma once
// The looks of a window as a fresh one has them: for every widget under it,
// whether it is hidden, disabled, and its style sheet; for a label also its
// text or picture, so that a row cannot pass on what an earlier row showed. A table test that
// reuses one window across its rows takes the snapshot right after opening
// it and restores it before each further row, so a row finds the window's
// widgets as a new window would show them.

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class WidgetSnapshot {
public:
    void take(QWidget &root)
    {
        entries_.clear();
        for (QWidget *w : root.findChildren<QWidget *>()) {
            Entry e{w, w->isHidden(), w->testAttribute(Qt::WA_ForceDisabled), w->styleSheet(), {}, {}};
            if (const auto *label = qobject_cast<const QLabel *>(w)) {
                e.text = label->text();
                e.pixmap = label->pixmap();
            }
            entries_.push_back(std::move(e));
        }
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
            if (auto *label = qobject_cast<QLabel *>(e.widget.data()))
                restoreLabel(*label, e);
        }
    }

private:
    struct Entry {
        QPointer<QWidget> widget;
        bool hidden;
        bool disabled; // by its own setting, not its parent's
        QString styleSheet;
        QString text;   // labels only
        QPixmap pixmap; // labels only; a label shows either this or its text
    };

    static void restoreLabel(QLabel &label, const Entry &e)
    {
        if (!e.pixmap.isNull()) {
            if (label.pixmap().cacheKey() != e.pixmap.cacheKey())
                label.setPixmap(e.pixmap);
        } else if (!label.pixmap().isNull() || label.text() != e.text) {
            label.setText(e.text); // also takes away a picture set since
        }
    }
    std::vector<Entry> entries_;
};
