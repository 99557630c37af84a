#pragma once
// What the two port lists of the MVB pages share: the table and scroll-bar
// look, the cell look, the cursor colour, and a setter that touches a cell
// only when its text or background changes (the pages refresh every 100 ms).

#include <QColor>
#include <QString>

class QAbstractButton;
class Ui_MainWindow;
class QTableView;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace mvbtable {

extern const QString kListStyle;
// The look of a list's tick boxes: a grey frame, and the tick (tick.png)
// drawn in it at the box's size, from a copy of it at that size.
QString tickBoxStyle();
QString scrollBarStyle(int width, int marginTop, int marginBottom);

const QColor &cursorColour(); // rgba(29, 65, 74, 135)
const QColor &plainColour();  // black

// Shows and raises a maintenance page with the maintenance menu and footer.
void showWithMenu(Ui_MainWindow &ui, QWidget *page);
// The settings both port lists share: no focus, no selection, no editing,
// no horizontal scroll bar, word wrap, fixed row heights, no row header.
void setUpList(QTableView *table);

// A new cell: Tahoma `pointSize`, `foreground` on black, centred.
QTableWidgetItem *makeCell(const QString &text, int pointSize = 18, const char *foreground = "#666666");
// Sets the text of cell (row, column), making the cell when there is none.
void setCellText(QTableWidget *table, int row, int column, const QString &text, int pointSize = 18,
                 const char *foreground = "#666666");
void setCellBackground(QTableWidget *table, int row, int column, const QColor &colour);

// How a paging move scrolls its list: just far enough to show the row, or
// to the top or the bottom.
enum class Scroll { ToRow, ToTop, ToBottom };
void scrollList(QTableWidget *table, int row, Scroll scroll);

// A button's look `resting` with the key cursor's frame around it.
QString framedLook(const QString &resting);

// The arrow icon of a paging button.
void arrowIcon(QAbstractButton *button, const char *fileName, int width, int height);
// The four paging buttons of a list with their arrow icons.
void pagingArrowIcons(QAbstractButton *top, QAbstractButton *up, QAbstractButton *down, QAbstractButton *bottom);

} // namespace mvbtable
