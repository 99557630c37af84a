/*
 * Keeps each ring button's resting style sheet and its framed copy, and registers a page's keys,
 * focus reset, tick refresh and scroll handler with the shell. registerPage must run before
 * restore or setResting, which find a button's looks by its place in buttons_.
 */
#include "screens/maintenance/mvb_page_keys.h"

#include "screens/maintenance/maintenance_screen.h"
#include "screens/maintenance/mvb_table_look.h"
#include "shell/shell_services.h"
#include "shell/pictures.h"

#include "platform/guarded.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QScrollBar>

void MvbPageKeys::registerPage(const ScreenContext &context, const QList<QAbstractButton *> &ring, Page page)
{
    buttons_ = ring;
    resting_.clear();
    framed_.clear();
    for (QAbstractButton *b : ring) {
        resting_.push_back(b->styleSheet());
        framed_.push_back(mvbtable::framedLook(b->styleSheet()));
    }
    // Each spot holds the address of a string in framed_. framed_ is complete before this loop, so
    // no later push_back moves the strings those addresses point at.
    std::vector<KeySpot> spots;
    for (size_t i = 0; i < framed_.size(); ++i)
        spots.push_back({buttons_[int(i)], &framed_[i]});
    registerMaintenancePageKeys(context, page.row, page.name, page.box, std::move(spots), page.entry,
                                page.resetLooks);
    context.registry.addFocusReset(page.reset, page.resetLooks);
    context.registry.addPageRefresh(PageRule::MaintenancePages, {page.box, page.refresh});
    // The handler lives only as long as the shell's lifetime object, and each call runs inside
    // platform::guarded.
    QObject::connect(page.list->verticalScrollBar(), &QScrollBar::valueChanged, &context.shell.lifetime(),
                     [scrolled = page.scrolled](int value) { platform::guarded([&] { scrolled(value); }); });
}

void MvbPageKeys::restore() const
{
    for (int i = 0; i < buttons_.size(); ++i)
        show::style(buttons_[i], resting_[size_t(i)]);
}

void MvbPageKeys::setResting(QAbstractButton *button, const QString &look)
{
    show::style(button, look);
    const int at = int(buttons_.indexOf(button));
    if (at < 0)
        return;
    // The framed look is rewritten in place, so the key spot that points at it sees the new look
    // without registering again.
    resting_[size_t(at)] = look;
    framed_[size_t(at)] = mvbtable::framedLook(look);
}
