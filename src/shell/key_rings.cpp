// The common rules of the key rings: the looks of a highlighted control,
// the cursor's move within its bounds, the press of a control under it, and
// the pages with levels (serveLevelPage). The screens build their rings from
// these; the navigation pass that serves them is the window's
// (key_navigation.cpp).

#include "shell/key_navigation.h"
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

int moveCursor(int cursor, int min, int max)
{
    if (Key_Down_Pressed == 1) {
        if (cursor < min || cursor >= max)
            return min;
        return cursor + 1;
    }
    if (Key_UP_Pressed == 1) {
        if (cursor <= min || cursor > max)
            return max;
        return cursor - 1;
    }
    return cursor;
}

void highlight(const KeySpot &spot)
{
    if (spot.button && spot.highlight)
        show::style(spot.button, *spot.highlight);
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

void serveLevelPage(const KeyLevelPage &page)
{
    const int levels = int(page.levels.size());
    if (levels < 2)
        return;
    // A level left over from another page is not this page's: take the one
    // the cursor is in.
    if (key_menu_no < 1 || key_menu_no > levels)
        key_menu_no = levelOf(page, key_press_count);

    // 1. Return climbs towards the menu row.
    if (Key_Retrun_Pressed == 1) {
        if (levels == 2) {
            key_menu_no = 2;
            key_press_count = levelBounds(page, 2).first;
        } else if (key_menu_no < levels) {
            ++key_menu_no;
            key_press_count = levelBounds(page, key_menu_no).first;
        }
    } else if (key_press_count == 0) {
        // 2. The opener's cursor 0 is the page's first level.
        key_menu_no = 1;
    }
    // Level 1 of a role-rule page is the DDU1 display's only.
    if (page.roleRule && key_menu_no == 1 && !isRoleDDU1(DDU_Select.load())) {
        key_menu_no = 2;
        key_press_count = levelBounds(page, 2).first;
    }

    // 3. and 4. Bounds of the level and the move.
    const Bounds bounds = levelBounds(page, key_menu_no);
    key_min = bounds.first;
    key_max = bounds.last;
    key_press_count = moveCursor(key_press_count, key_min, key_max);

    // 5. Paint.
    if (page.restoreLooks)
        page.restoreLooks();
    const KeySpot *spot = spotAt(page, key_press_count);
    if (spot)
        highlight(*spot);
    if (page.onLevel)
        page.onLevel(key_menu_no);

    // 6. Enter.
    if (Key_Enter_Pressed == 1 && spot && spot->press)
        press(spot->button);
}

KeyScreen levelPageScreen(int row, const QString &name, QWidget *box, KeyLevelPage page)
{
    KeyScreen screen;
    screen.row = row;
    screen.name = name;
    screen.shown = [box] { return visible(box); };
    screen.serve = [page = std::move(page)] { serveLevelPage(page); };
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
