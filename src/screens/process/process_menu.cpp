// The process information area's menu and what its pages share.

#include "screens/process/process_menu.h"

#include "shell/fixed_grid.h"
#include "shell/globals.h"
#include "shell/key_navigation.h"
#include "shell/shell_services.h"
#include "shell/pictures.h"
#include "shell/screen_registry.h"

#include "ui/form.h"

#include <QTableWidget>

namespace procmenu {

// Holds what the process area's pages share: the nine menu entries in fixed order, their placement
// and styles, the key ring each page registers, and the cell factory and bounded cell writer its
// tables use. showPage is the common first step of every page's open: it returns all entries to
// the plain look, marks the page's own entry, then shows and places the page box and the menu.
// registerKeyRing builds a page's key levels from its own controls, the submenu and the main menu
// row.
const QString kEntrySelectedStyle =
    QStringLiteral("font: 75 20pt DejaVu Sans;background-color: rgb(40,90,102);color: rgb(122, 122, 122);");

namespace {
const QString kEntryPlainStyle =
    QStringLiteral("font: 75 20pt DejaVu Sans;background-color: rgb(41, 36, 36);color: rgb(122, 122, 122);");
const QString kTableStyle = QStringLiteral("border: 2px solid rgb(50,50,50);gridline-color: rgb(50, 50, 50);");
} // namespace

// The order here sets each page's key row offset and the menu's top-to-bottom order.
std::vector<QAbstractButton *> entries(const Ui_MainWindow &ui)
{
    return {ui.node,   ui.energy,      ui.simulation, ui.motortemp, ui.software,
            ui.inching, ui.setdatetime, ui.condition,  ui.motorconv};
}

// Every entry goes plain first; Check_DDU_Lock_Status then runs after the plain styles are
// applied.
void plainLooks(ShellServices &shell, const Ui_MainWindow &ui)
{
    for (QAbstractButton *entry : entries(ui))
        show::style(entry, kEntryPlainStyle);
    shell.Check_DDU_Lock_Status();
}

void showPage(ShellServices &shell, const Ui_MainWindow &ui, QWidget *page, QAbstractButton *own)
{
    // Resetting all entries before styling the own one ensures only one entry looks selected.
    plainLooks(shell, ui);
    show::style(own, kEntrySelectedStyle);
    shell.grpbox_setvisible();
    page->show();
    page->setGeometry(2, 52, 1020, 527);
    // Placed on every opening: a page the vehicle asks for can be the first
    // of the area to open, before the node page has ever placed the menu.
    layOut(ui);
    ui.Gproinfo_menu->show();
    ui.Gproinfo_menu->raise();
}

void layOut(const Ui_MainWindow &ui)
{
    // Entries are 53 high every 58 pixels from y 5, so the ninth starts at 469 and ends at 522
    // inside the 527-high menu.
    ui.Gproinfo_menu->setGeometry(795, 52, 227, 527);
    int y = 5;
    for (QAbstractButton *entry : entries(ui)) {
        entry->setGeometry(5, y, 217, 53);
        y += 58;
    }
}

void registerKeyRing(ShellServices &shell, ScreenRegistry &registry, Navigation &navigation, const Ui_MainWindow &ui,
                     KeyRing ring)
{
    KeyLevelPage page;
    // The page's own controls form the first level when there are any; the submenu ring and the
    // process menu row follow.
    if (!ring.controls.empty()) {
        std::vector<KeySpot> own;
        for (QAbstractButton *control : ring.controls)
            own.push_back({control, &Key_submenu_border_Style, true});
        page.levels.push_back(std::move(own));
    }
    std::vector<KeySpot> menu = keynav::subMenuRing(entries(ui), ring.own, {}, Key_submenu_select_border_Style,
                                                    Key_submenu_border_Style);
    // Only the front spot of the submenu ring takes ownEntryPressed.
    if (!menu.empty())
        menu.front().press = ring.ownEntryPressed;
    page.levels.push_back(std::move(menu));
    page.levels.push_back(keynav::menuRowSpots(ui, ui.process));
    page.roleRule = ring.roleRule;
    // The look-restorer copies what it needs out of the ring, so it does not depend on the moved
    // ring.
    QAbstractButton *own = ring.own;
    std::function<void()> ownReset = ring.ownReset;
    ShellServices *w = &shell;
    const Ui_MainWindow *form = &ui;
    page.restoreLooks = [w, form, own, ownReset] {
        w->homemenu_default();
        plainLooks(*w, *form);
        // The page's own reset runs after the plain looks and before the process entry and the
        // page's own entry are marked.
        if (ownReset)
            ownReset();
        show::style(form->process, key_menu_select_Style);
        show::style(own, Key_submenu_select_Style);
    };
    page.onLevel = ring.onLevel;
    registry.addKeyScreen(keynav::levelPageScreen(navigation, ring.row, ring.name, ring.page, std::move(page)));
}

void setUpTable(QTableWidget *t)
{
    makeFixedGrid(t);
    t->setStyleSheet(kTableStyle);
}

QTableWidgetItem *cell(const QString &text, int pointSize)
{
    auto *item = new QTableWidgetItem(text);
    item->setFont(QFont(QStringLiteral("Tahoma"), pointSize));
    item->setForeground(QBrush(QColor(QStringLiteral("#666666"))));
    item->setTextAlignment(Qt::AlignCenter);
    item->setBackground(QBrush(QColor(QStringLiteral("#000000"))));
    return item;
}

// Takes ownership of the item either way: it goes into the table, or is deleted when the row or
// column is out of range.
void putCell(QTableWidget *table, int row, int column, QTableWidgetItem *item)
{
    if (row < 0 || column < 0 || row >= table->rowCount() || column >= table->columnCount()) {
        delete item;
        return;
    }
    table->setItem(row, column, item);
}

} // namespace procmenu
