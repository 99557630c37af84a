// The common rules of the key rings: the looks of a highlighted control,
// the cursor's move within its bounds, the press of a control under it, and
// the pages with levels (serveLevelPage). The screens build their rings from
// these; the navigation pass that serves them is the window's
// (key_navigation.cpp).

#include "shell/key_navigation.h"
#include "shell/navigation.h"
#include "platform/guarded.h"

#include "shell/globals.h"
#include "shell/pictures.h"
#include "shell/screen_ids.h"

#include "bus/process_image.h"
#include "ui/form.h"

#include <QAbstractButton>
#include <QPushButton>

#include <algorithm>

namespace {

bool visible(const QWidget *w) { return w && w->isVisible(); }

} // namespace

namespace keynav {

std::vector<KeySpot> menuRowSpots(const Ui_MainWindow &ui, QAbstractButton *areaEntry)
{
    std::vector<KeySpot> row;
    for (QAbstractButton *entry : {static_cast<QAbstractButton *>(ui.home), static_cast<QAbstractButton *>(ui.process),
                                   static_cast<QAbstractButton *>(ui.diagnosis),
                                   static_cast<QAbstractButton *>(ui.maintenance)})
        row.push_back({entry, entry == areaEntry ? &key_menu_border_select_Style : &Key_menu_border_Style, true});
    return row;
}

void restyle(std::initializer_list<QWidget *> controls, const QString &style)
{
    platform::guarded([&] {
        for (QWidget *control : controls) {
            if (control)
                show::style(control, style);
        }
    });
}

void highlight(const KeySpot &spot)
{
    if (spot.button && spot.highlight)
        show::style(spot.button, *spot.highlight);
}

const KeySpot *spotAt(const std::vector<KeySpot> &ring, int position)
{
    return position >= 0 && position < int(ring.size()) ? &ring[size_t(position)] : nullptr;
}

bool actionable(const QAbstractButton *button) { return button && button->isVisible() && button->isEnabled(); }

bool press(QAbstractButton *button)
{
    if (!actionable(button))
        return false;
    button->animateClick();
    return true;
}

bool click(QAbstractButton *button)
{
    if (!actionable(button))
        return false;
    button->click();
    return true;
}

namespace {

struct Bounds {
    int first = 0;
    int last = -1;
};

Bounds levelBounds(const KeyLevelPage &page, int level)
{
    Bounds b;
    for (int l = 1; l <= int(page.levels.size()); ++l) {
        const int size = int(page.levels[size_t(l - 1)].size());
        if (l == level) {
            b.last = b.first + size - 1;
            return b;
        }
        b.first += size;
    }
    return Bounds{0, -1};
}

const KeySpot *spotAt(const KeyLevelPage &page, int position)
{
    if (position < 0)
        return nullptr;
    for (const auto &level : page.levels) {
        if (position < int(level.size()))
            return &level[size_t(position)];
        position -= int(level.size());
    }
    return nullptr;
}

// The level that holds `position`; 1 when none does.
int levelOf(const KeyLevelPage &page, int position)
{
    for (int l = 1; l <= int(page.levels.size()); ++l) {
        const Bounds b = levelBounds(page, l);
        if (position >= b.first && position <= b.last)
            return l;
    }
    return 1;
}

} // namespace

void serveLevelPage(Navigation &nav, const KeyLevelPage &page)
{
    const int levels = int(page.levels.size());
    if (levels < 2)
        return;
    // A level left over from another page is not this page's: take the one
    // the cursor is in.
    if (nav.key_menu_no < 1 || nav.key_menu_no > levels)
        nav.key_menu_no = levelOf(page, nav.key_press_count);

    // 1. Return climbs towards the menu row.
    if (nav.Key_Retrun_Pressed()) {
        if (levels == 2) {
            nav.key_menu_no = 2;
            nav.key_press_count = levelBounds(page, 2).first;
        } else if (nav.key_menu_no < levels) {
            ++nav.key_menu_no;
            nav.key_press_count = levelBounds(page, nav.key_menu_no).first;
        }
    } else if (nav.key_press_count == 0) {
        // 2. The opener's cursor 0 is the page's first level.
        nav.key_menu_no = 1;
    }
    // Level 1 of a role-rule page is the DDU1 display's only.
    if (page.roleRule && nav.key_menu_no == 1 && !isRoleDDU1(DDU_Select.load())) {
        nav.key_menu_no = 2;
        nav.key_press_count = levelBounds(page, 2).first;
    }

    // 3. and 4. Bounds of the level and the move.
    const Bounds bounds = levelBounds(page, nav.key_menu_no);
    nav.key_min = bounds.first;
    nav.key_max = bounds.last;
    nav.key_press_count = nav.moveCursor(nav.key_press_count, nav.key_min, nav.key_max);

    // 5. Paint.
    if (page.restoreLooks)
        page.restoreLooks();
    const KeySpot *spot = spotAt(page, nav.key_press_count);
    if (spot)
        highlight(*spot);
    if (page.onLevel)
        page.onLevel(nav.key_menu_no);

    // 6. Enter.
    if (nav.Key_Enter_Pressed() && spot && spot->press)
        press(spot->button);
}

KeyScreen levelPageScreen(Navigation &nav, int row, const QString &name, QWidget *box, KeyLevelPage page)
{
    KeyScreen screen;
    screen.row = row;
    screen.name = name;
    screen.shown = [box] { return visible(box); };
    screen.serve = [&nav, page = std::move(page)] { serveLevelPage(nav, page); };
    return screen;
}

std::vector<KeySpot> subMenuRing(const std::vector<QAbstractButton *> &menu, QAbstractButton *own,
                                 const std::vector<QAbstractButton *> &selected, const QString &selectedHighlight,
                                 const QString &highlight)
{
    std::vector<KeySpot> ring;
    const auto start = std::find(menu.begin(), menu.end(), own);
    const size_t first = start == menu.end() ? 0 : size_t(start - menu.begin());
    for (size_t i = 0; i < menu.size(); ++i) {
        QAbstractButton *entry = menu[(first + i) % menu.size()];
        const bool isSelected =
            entry && (entry == own || std::find(selected.begin(), selected.end(), entry) != selected.end());
        ring.push_back({entry, isSelected ? &selectedHighlight : &highlight, true});
    }
    return ring;
}

} // namespace keynav
