#pragma once
// What the pages of the process information area share: the menu column
// with its nine entries, its plain and selected looks, the key levels that
// lead from a page to the menu and the menu row, and the look of the pages'
// tables.

#include <QString>

#include <functional>
#include <vector>

class Navigation;
class QAbstractButton;
class QTableWidget;
class QTableWidgetItem;
class QWidget;
class ScreenRegistry;
class ShellServices;
class Ui_MainWindow;
struct KeySpot;

namespace procmenu {

// Look of a menu entry whose page is on show.
extern const QString kEntrySelectedStyle;

// The nine entries in cursor order (node .. motorconv).
std::vector<QAbstractButton *> entries(const Ui_MainWindow &ui);

// All nine entries back to their plain look, and the lock marks repainted
// (proinfo_change_buttoncolor).
void plainLooks(ShellServices &shell, const Ui_MainWindow &ui);

// Every page hidden, then the menu laid out, shown and raised beside `page`;
// `own` gets the selected look. The menu is raised for every page: the form
// stacks some pages above it, and a page the vehicle asks for can be the
// first of the area to open.
void showPage(ShellServices &shell, const Ui_MainWindow &ui, QWidget *page, QAbstractButton *own);

// Lays the menu column and its entries out (showPage does it on every
// opening).
void layOut(const Ui_MainWindow &ui);

// The sub-menu ring from `own` (own entry selected, the others plain).
std::vector<KeySpot> subMenuRing(const Ui_MainWindow &ui, QAbstractButton *own);

// The key ring of a process page: its own controls (none on a page with two
// levels), the menu ring from its own entry, the menu row.
struct KeyRing {
    int row = 0;
    QString name;
    QWidget *page = nullptr;
    QAbstractButton *own = nullptr;
    std::vector<QAbstractButton *> controls;
    bool ownEntryPressed = false; // Enter on the own entry opens the page again
    bool roleRule = false;        // only the role DDU1 reaches the controls
    std::function<void()> ownReset;
    std::function<void(int level)> onLevel;
};
void registerKeyRing(ShellServices &shell, ScreenRegistry &registry, Navigation &navigation, const Ui_MainWindow &ui,
                     KeyRing ring);

// The common table set-up: no focus, the grid style, expanding, no headers,
// no selection, no scroll bars.
void setUpTable(QTableWidget *table);

// A cell of the pages' tables: "Tahoma" at `pointSize`, "#666666" on
// "#000000", centred.
QTableWidgetItem *cell(const QString &text, int pointSize);

// Puts `item` into the cell at `row`, `column` of `table` when the table has
// that cell, and frees it otherwise (a table takes only items for its own
// cells). A page refreshed before it was first laid out writes nothing.
void putCell(QTableWidget *table, int row, int column, QTableWidgetItem *item);

} // namespace procmenu
