#pragma once
// What the two MVB pages (freshness, telegram) register with the shell, in
// one place: the key ring of their buttons (framed under the key cursor,
// each back to its resting look before a pass paints), the maintenance
// menu and menu row behind it, the focus reset, the tick row, and their
// port list's scroll bar.

#include "screens/screen.h"
#include "shell/screen_registry.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

class QAbstractButton;
class QAbstractScrollArea;
class QWidget;

class MvbPageKeys {
public:
    struct Page {
        int row;                // keyrow
        QString name;           // for the log and the tests
        QWidget *box;           // the page's group box
        QAbstractButton *entry; // its maintenance menu entry
        FocusReset reset;
        QAbstractScrollArea *list;          // the list, whose scroll bar selects
        std::function<void()> refresh;      // the tick's refresh
        std::function<void(int)> scrolled;  // the scroll bar's value
        std::function<void()> resetLooks;   // the page's buttons at rest
    };

    // Takes the resting looks of `ring` from the form and registers `page`.
    void registerPage(const ScreenContext &context, const QList<QAbstractButton *> &ring, Page page);
    // The ring's buttons back to their resting looks.
    void restore() const;
    // Gives `button` the resting look `look`, which then holds for the ring
    // (its framed look follows it). A button outside the ring only gets it.
    void setResting(QAbstractButton *button, const QString &look);

private:
    QList<QAbstractButton *> buttons_;
    std::vector<QString> resting_;
    std::vector<QString> framed_; // sized once: the key spots point into it
};
