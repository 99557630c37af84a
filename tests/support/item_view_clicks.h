#pragma once
// Real mouse clicks on a cell of an item view, on its check box as the view
// places it or beside the box, and the steps the tick lists are tried
// with: a touch in the tick column comes with such a click, wherever it
// lands, and must toggle the box once.

#include "input/touch_hit_map.h"
#include "shell/mainwindow.h"
#include "shell/screen_registry.h"

#include <QAbstractItemView>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QtTest>

#include <vector>

namespace itemviewclicks {

// Where the view draws the check box of `index`, in its viewport.
inline QRect checkBoxRect(QAbstractItemView *view, const QModelIndex &index)
{
    struct Delegate : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    } delegate;
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.widget = view;
    delegate.initStyleOption(&option, index);
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
}

enum class Where { OnTheBox, BesideTheBox, ElsewhereInTheRow };

// A left click on `index` where `where` says (ElsewhereInTheRow: on
// `index` itself, a cell of another column). False when no such point is
// in view.
inline bool clickCell(QAbstractItemView *view, const QModelIndex &index, Where where)
{
    const QRect cell = view->visualRect(index);
    const QRect box = checkBoxRect(view, index);
    QPoint at = cell.center();
    if (where == Where::OnTheBox) {
        at = box.center();
    } else if (where == Where::BesideTheBox) {
        at = QPoint(cell.right() - 2, cell.center().y());
        if (box.contains(at))
            at = QPoint(cell.left() + 1, cell.center().y());
    }
    if (!cell.contains(at) || !view->viewport()->rect().contains(at)
        || (where == Where::OnTheBox) != box.contains(at))
        return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

// A touch in the middle of the tick column of `table` on page `page`, as
// the touch controller reports it; false when the page has no such column.
inline bool touchTickColumn(MainWindow &window, int page, const char *table)
{
    for (const TouchRow &row : window.registry().touchMap().page(page))
        if (row.action == TouchAction::Call && QLatin1String(row.control) == QLatin1String(table))
            return window.Touch_Screen_Connect(row.rect.centreX(), row.rect.centreY());
    return false;
}

// A step of the tick lists' touch test: a touch in the tick column or
// none, then a click on `row`; the box must then be `ticked`.
struct TouchClick {
    const char *what;
    int row;
    bool touch;
    Where where;
    bool ticked;
};

inline const std::vector<TouchClick> &touchClicks()
{
    static const std::vector<TouchClick> steps = {
        {"a touch, then the click on the box, ticks it", 1, true, Where::OnTheBox, true},
        {"a touch, then the click on the box, unticks it", 1, true, Where::OnTheBox, false},
        {"a touch, then a click beside the box, ticks it", 2, true, Where::BesideTheBox, true},
        {"a touch, then a click beside the box, unticks it", 2, true, Where::BesideTheBox, false},
        {"a touch, then a click elsewhere in the row, ticks it", 3, true, Where::ElsewhereInTheRow, true},
        {"a touch, then a click elsewhere in the row, unticks it", 3, true, Where::ElsewhereInTheRow, false},
        {"a click on the box alone ticks it", 0, false, Where::OnTheBox, true},
        {"a click beside the box alone leaves it", 0, false, Where::BesideTheBox, true},
        {"a click elsewhere in the row alone leaves it", 0, false, Where::ElsewhereInTheRow, true},
        {"a touch, then the click on a ticked box, unticks it", 0, true, Where::OnTheBox, false},
    };
    return steps;
}

} // namespace itemviewclicks
