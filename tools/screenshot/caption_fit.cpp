#include "caption_fit.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

namespace {

// Padding a button's frame and a cell's margins take from their width.
constexpr int kButtonPadding = 8;
constexpr int kCellPadding = 6;

QString line(const QWidget &w, const QString &text, int width, int room)
{
    return QStringLiteral("%1 \"%2\" %3 > %4").arg(w.objectName(), text).arg(width).arg(room);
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
            const int room = table.columnWidth(column) - kCellPadding;
            if (width > room)
                clipped << line(table, text, width, room) + QStringLiteral(" (cell %1,%2)").arg(row).arg(column);
        }
    }
}

// A wrapping label clips when its lines need more height than it has.
void checkWrapped(const QLabel &label, QStringList &clipped)
{
    const QString text = label.text().trimmed();
    if (text.isEmpty())
        return;
    const QRect room = label.contentsRect();
    const int height = QFontMetrics(label.font())
                           .boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, text)
                           .height();
    if (height > room.height())
        clipped << line(label, text, height, room.height()) + QStringLiteral(" (height)");
}

} // namespace

QStringList clippedCaptions(QWidget &window)
{
    QStringList clipped;
    for (QWidget *w : window.findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        if (auto *table = qobject_cast<QTableView *>(w)) {
            checkTable(*table, clipped);
            continue;
        }
        QString text;
        int room = 0;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (Qt::mightBeRichText(label->text()) || !label->pixmap().isNull())
                continue;
            if (label->wordWrap()) {
                checkWrapped(*label, clipped);
                continue;
            }
            text = label->text();
            room = label->contentsRect().width() - 2 * label->margin() - 2 * qMax(0, label->indent());
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            text = button->text();
            room = button->contentsRect().width() - kButtonPadding;
        } else {
            continue;
        }
        text = text.trimmed();
        if (text.isEmpty() || text.contains(QLatin1Char('\n')))
            continue;
        const int width = QFontMetrics(w->font()).horizontalAdvance(text);
        if (width > room)
            clipped << line(*w, text, width, room);
    }
    return clipped;
}
