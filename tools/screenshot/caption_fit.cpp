#include "caption_fit.h"

#include "ui/wrapped_text.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableView>

namespace {

// Padding a button's frame and a cell's margins take from their width.
constexpr int kButtonPadding = 8;
constexpr int kCellPadding = 6;

QString line(const QWidget &w, const QString &text, int width, int room)
{
    // A wrapping label's text as it was given, without its break marks.
    return QStringLiteral("%1 \"%2\" %3 > %4").arg(w.objectName(), wrappedtext::plain(text)).arg(width).arg(room);
}

// An item table or a view of a model: the cells' texts and fonts are the
// model's either way.
void checkTable(const QTableView &table, QStringList &clipped)
{
    const QAbstractItemModel *model = table.model();
    if (!model)
        return;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (table.isRowHidden(row))
            continue;
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex cell = model->index(row, column);
            const QString text = cell.data(Qt::DisplayRole).toString().trimmed();
            if (text.isEmpty() || table.isColumnHidden(column))
                continue;
            if (text.contains(QLatin1Char('\n')))
                continue;
            const int width = QFontMetrics(cell.data(Qt::FontRole).value<QFont>()).horizontalAdvance(text);
            // A spanned cell has the room of every shown column it spans.
            int room = -kCellPadding;
            for (int c = column; c < column + qMax(1, table.columnSpan(row, column)); ++c)
                room += table.isColumnHidden(c) ? 0 : table.columnWidth(c);
            if (width > room)
                clipped << line(table, text, width, room) + QStringLiteral(" (cell %1,%2)").arg(row).arg(column);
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
