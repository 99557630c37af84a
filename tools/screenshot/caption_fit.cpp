#include "caption_fit.h"

#include "ui/wrapped_text.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QtMath>

namespace {

// Padding a button's frame takes from its width.
constexpr int kButtonPadding = 8;

QString line(const QWidget &w, const QString &text, int width, int room)
{
    // A wrapping label's text as it was given, without its break marks.
    return QStringLiteral("%1 \"%2\" %3 > %4")
        .arg(w.objectName(), wrappedtext::plain(text), QString::number(width), QString::number(room));
}

// The option a view's delegate paints a cell with: the view's part (font,
// word wrap, elide mode) and the delegate's (the cell's text, font,
// alignment, check box), in the cell's place. Both parts are filled by
// protected members, reached through pointers to them.
struct ViewItemOptions : QTableView {
    static bool fill(const QTableView &view, const QModelIndex &cell, QStyleOptionViewItem *option)
    {
        auto *delegate = qobject_cast<QStyledItemDelegate *>(view.itemDelegateForIndex(cell));
        if (!delegate)
            return false;
        const auto viewPart = &ViewItemOptions::initViewItemOption;
        (view.*viewPart)(option);
        option->rect = view.visualRect(cell);
        option->widget = &view;
        const auto cellPart = &DelegateOptions::initStyleOption;
        (delegate->*cellPart)(option, cell);
        return true;
    }

private:
    struct DelegateOptions : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    };
};

// The width of the widest line and the height of all lines of `text` laid
// out as the style lays out an item's text: lines of `width`, broken between
// words when the view wraps, at the line separators only otherwise.
QSizeF itemTextSize(const QString &text, const QFont &font, bool wrap, int width)
{
    QTextLayout layout(text, font);
    QTextOption textOption;
    textOption.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout.setTextOption(textOption);
    qreal height = 0;
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = qMax(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {widest, height};
}

// The first and last of a view's rows (or columns) that it shows, wholly
// or in part, from the section at the viewport's start and the one at its
// end (none there: the view ends before it, so up to the last section);
// none (first > last) when the view shows no section. Rows scrolled out of
// the view are not on screen: a page may size only the rows near its
// cursor, the ones it scrolls to.
struct ShownRange {
    int first = 0;
    int last = -1;
};

ShownRange shownRange(int atStart, int atEnd, int count)
{
    if (atStart < 0 || count <= 0)
        return {};
    const int atLast = atEnd < 0 ? count - 1 : atEnd;
    return {qMin(atStart, atLast), qMax(atStart, atLast)};
}

// An item table or a view of a model: each cell on screen (in the rows and
// columns its view shows, a row partly shown included) has its text
// measured as the view draws it, in the room the style gives the text of
// that cell (its columns' width for a spanned cell, less a check box and
// the text's margins, and the row's height as the page set it). A text is
// cut when a line of it is wider than that room (the view elides it, or a
// word does not break) or its lines need more height (the last one shown is
// elided, the rest not drawn). A row the view cuts at its edge is not cut:
// scrolling shows the rest of it as drawn.
void checkTable(const QTableView &table, QStringList &clipped)
{
    const QAbstractItemModel *model = table.model();
    if (!model)
        return;
    QStyle *style = table.style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
    const QRect viewport = table.viewport()->rect();
    const ShownRange rows =
        shownRange(table.rowAt(viewport.top()), table.rowAt(viewport.bottom()), model->rowCount());
    const ShownRange columns =
        shownRange(table.columnAt(viewport.left()), table.columnAt(viewport.right()), model->columnCount());
    for (int row = rows.first; row <= rows.last; ++row) {
        if (table.isRowHidden(row))
            continue;
        for (int column = columns.first; column <= columns.last; ++column) {
            const QModelIndex cell = model->index(row, column);
            const QString text = cell.data(Qt::DisplayRole).toString().trimmed();
            if (text.isEmpty() || table.isColumnHidden(column))
                continue;
            QStyleOptionViewItem option;
            if (!ViewItemOptions::fill(table, cell, &option) || !option.rect.intersects(viewport))
                continue;
            const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &option, &table)
                                   .adjusted(margin, 0, -margin, 0);
            const bool wrap = option.features & QStyleOptionViewItem::WrapText;
            const QSizeF needed = itemTextSize(option.text.trimmed(), option.font, wrap, room.width());
            const QString where = QStringLiteral(" (cell %1,%2)").arg(row).arg(column);
            if (needed.width() > room.width())
                clipped << line(table, text, qCeil(needed.width()), room.width()) + where;
            else if (needed.height() > room.height())
                clipped << line(table, text, qCeil(needed.height()), room.height()) + where
                               + QStringLiteral(" (height)");
        }
    }
}

// The width a label's indent takes from its text: on the side it is
// aligned to, none when centred. A label with a frame (a style sheet's
// border) and no indent of its own indents by half an "x", as QLabel does.
int indentTaken(const QLabel &label)
{
    int indent = label.indent();
    if (indent < 0 && label.frameWidth() > 0)
        indent = label.fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - label.margin();
    const Qt::Alignment side = QStyle::visualAlignment(label.layoutDirection(), label.alignment());
    return side & (Qt::AlignLeft | Qt::AlignRight) ? qMax(0, indent) : 0;
}

// A wrapping label clips when its lines need more height than it has, or
// a word wider than the label cannot be broken onto lines of its width.
void checkWrapped(const QLabel &label, QStringList &clipped)
{
    const QString text = label.text().trimmed();
    if (text.isEmpty())
        return;
    const QRect room = label.contentsRect();
    const QRect needed = QFontMetrics(label.font())
                             .boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, text);
    if (needed.width() > room.width())
        clipped << line(label, text, needed.width(), room.width()) + QStringLiteral(" (a word)");
    if (needed.height() > room.height())
        clipped << line(label, text, needed.height(), room.height()) + QStringLiteral(" (height)");
}

// The caption of one label, button or table, whether shown or not.
void checkWidget(QWidget *w, QStringList &clipped)
{
    if (auto *table = qobject_cast<QTableView *>(w)) {
        checkTable(*table, clipped);
        return;
    }
    QString text;
    int room = 0;
    if (auto *label = qobject_cast<QLabel *>(w)) {
        if (Qt::mightBeRichText(label->text()) || !label->pixmap().isNull())
            return;
        if (label->wordWrap()) {
            checkWrapped(*label, clipped);
            return;
        }
        text = label->text();
        room = label->contentsRect().width() - 2 * label->margin() - indentTaken(*label);
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        text = button->text();
        room = button->contentsRect().width() - kButtonPadding;
    } else {
        return;
    }
    text = text.trimmed();
    if (text.isEmpty())
        return;
    // Each line of a caption of several lines needs the room, and a
    // label the height of them all.
    const QFontMetrics metrics(w->font());
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &part : lines) {
        const int width = metrics.horizontalAdvance(part.trimmed());
        if (width > room)
            clipped << line(*w, part.trimmed(), width, room);
    }
    if (lines.size() > 1 && qobject_cast<QLabel *>(w)) {
        const int height = metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, text).height();
        if (height > w->contentsRect().height())
            clipped << line(*w, text, height, w->contentsRect().height()) + QStringLiteral(" (height)");
    }
}

} // namespace

QStringList clippedCaptions(QWidget &window)
{
    QStringList clipped;
    for (QWidget *w : window.findChildren<QWidget *>())
        if (w->isVisible())
            checkWidget(w, clipped);
    return clipped;
}

QStringList clippedCaption(QWidget &widget)
{
    widget.ensurePolished();
    QStringList clipped;
    checkWidget(&widget, clipped);
    return clipped;
}
