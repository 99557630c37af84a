/*
 * Builds the style sheets, cell items and paging icons that the MVB port lists share. It also
 * writes to cells only when their content differs, because the pages refresh often. The style
 * helpers return strings for callers to apply. The cell helpers work on a table whose size the
 * caller has already set. setCellText creates a missing item through makeCell, so later calls only
 * change its text.
 */
#include "screens/maintenance/mvb_table_look.h"

#include "platform/picture_file.h"
#include "shell/pictures.h"

#include "ui/form.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QTableWidget>

namespace mvbtable {

const QString kListStyle = QStringLiteral(
    "QTableWidget {border: 2px solid rgb(50,50,50);border-right: rgba(0,0,0,0);gridline-color: rgb(75, 75, "
    "75);}QHeaderView::section {height: 52px;width:670px;background-color:#1d414a;text-align: "
    "center;font-family: Tahoma;font-size:20px;border-style: none;border-bottom: 1px solid #4b4b4b;border-right: "
    "2px solid #4b4b4b;border-top: 1px solid #4b4b4b;}");

QString tickBoxStyle()
{
    // The box's contents, where the style draws the tick.
    constexpr QSize kTickBox(27, 27);
    // Width, height and picture size all come from kTickBox, so the box and its tick stay the same
    // size. The tick image is whatever platform::pictureInMemory returns for tick.png at that
    // size.
    return QStringLiteral("QAbstractItemView::indicator {width: %1px;height:%2px;margin-left:7px;border: 2px solid "
                          "#666666;}QAbstractItemView::indicator:checked {image: url(%3);}")
        .arg(kTickBox.width())
        .arg(kTickBox.height())
        .arg(platform::pictureInMemory(QStringLiteral("tick.png"), kTickBox));
}

QString scrollBarStyle(int width, int marginTop, int marginBottom)
{
    // Width and the top and bottom margins fill %1 to %3 in order. The zero-height add and sub
    // lines hide the arrow buttons. The margins keep the handle's track clear of the span that the
    // paging buttons cover at each end.
    return QStringLiteral("QScrollBar:vertical {    border: 2px solid rgb(41, 36, 36);    background:transparent;    "
                          "width:%1px;    height:100px;    margin: %2px 0px %3px 0px;}QScrollBar::handle:vertical {  "
                          "  background: #30b2d1;    min-height: 30px;}QScrollBar::add-line:vertical {    "
                          "background: #30b2d1;    height: 0px;    subcontrol-position: bottom;    "
                          "subcontrol-origin: margin;}QScrollBar::sub-line:vertical {    background: #30b2d1 ;    "
                          "height: 0px;    subcontrol-position: top;    subcontrol-origin: margin;}")
        .arg(width)
        .arg(marginTop)
        .arg(marginBottom);
}

QString framedLook(const QString &resting)
{
    // Example: "color: red" becomes "color: red;border:2px solid rgb(212, 212, 212);". A sheet
    // that already ends in ';' gets no second one, and a blank sheet yields only the border rule.
    // The border comes last, so it overrides any border the resting look sets.
    QString look = resting.trimmed();
    if (!look.isEmpty() && !look.endsWith(QLatin1Char(';')))
        look += QLatin1Char(';');
    return look + QStringLiteral("border:2px solid rgb(212, 212, 212);");
}

const QColor &cursorColour()
{
    // A function-local static gives one shared colour built on first use, so returning a reference
    // to it is valid.
    static const QColor c(29, 65, 74, 135);
    return c;
}

const QColor &plainColour()
{
    static const QColor c(0, 0, 0);
    return c;
}

void showWithMenu(Ui_MainWindow &ui, QWidget *page)
{
    // Each widget is raised after it is shown. The menu and footer are raised after the page, so
    // they end up above it.
    for (QWidget *w : {page, static_cast<QWidget *>(ui.Gmaint_menu), static_cast<QWidget *>(ui.Gmaint_footer)}) {
        w->show();
        w->raise();
    }
}

void setUpList(QTableView *t)
{
    t->setFocusPolicy(Qt::NoFocus);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setWordWrap(true);
    t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    t->setLayoutDirection(Qt::LeftToRight);
    t->setAutoFillBackground(false);
    t->setMidLineWidth(0);
    t->verticalHeader()->hide();
    // Fixed mode keeps each row at the default section size the caller sets, so wrapped text does
    // not make rows taller.
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

QTableWidgetItem *makeCell(const QString &text, int pointSize, const char *foreground)
{
    auto *item = new QTableWidgetItem(text);
    item->setFont(QFont(QStringLiteral("Tahoma"), pointSize));
    item->setForeground(QBrush(QColor(QLatin1String(foreground))));
    item->setBackground(QBrush(plainColour()));
    item->setTextAlignment(Qt::AlignCenter);
    // Enabled only: the cell cannot be selected, edited or checked.
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

void setCellText(QTableWidget *table, int row, int column, const QString &text, int pointSize,
                 const char *foreground)
{
    // A cell outside the table is ignored. For example, row 5 of a 3-row table does nothing.
    if (row < 0 || row >= table->rowCount() || column < 0 || column >= table->columnCount())
        return;
    QTableWidgetItem *item = table->item(row, column);
    // Font, colour and background are set only when the cell is created. An existing cell keeps
    // its look and gets new text only when the text differs, so an unchanged refresh causes no
    // repaint.
    if (!item)
        table->setItem(row, column, makeCell(text, pointSize, foreground));
    else if (item->text() != text)
        item->setText(text);
}

void setCellBackground(QTableWidget *table, int row, int column, const QColor &colour)
{
    QTableWidgetItem *item = table->item(row, column);
    // This never creates cells. A null item, including one out of range, is skipped.
    if (item && item->background().color() != colour)
        item->setBackground(QBrush(colour));
}

void scrollList(QTableWidget *table, int row, Scroll scroll)
{
    switch (scroll) {
    case Scroll::ToTop:
        table->scrollToTop();
        break;
    case Scroll::ToBottom:
        table->scrollToBottom();
        break;
    case Scroll::ToRow:
        // ToRow needs an item in column 0 of that row; without one the scroll position stays.
        if (QTableWidgetItem *item = table->item(row, 0))
            table->scrollToItem(item);
        break;
    }
}

void arrowIcon(QAbstractButton *button, const char *fileName, int width, int height)
{
    const QSize size(width, height);
    show::icon(button, QLatin1String(fileName), size);
}

void pagingArrowIcons(QAbstractButton *top, QAbstractButton *up, QAbstractButton *down, QAbstractButton *bottom)
{
    arrowIcon(top, "arrowtop.png", 43, 40);
    arrowIcon(up, "arrowup.png", 37, 37);
    arrowIcon(down, "arrowdown.png", 37, 37);
    arrowIcon(bottom, "arrowbottom.png", 43, 40);
}

} // namespace mvbtable
