/*
 * Keeps the variable list as a Qt table model: one row per variable, holding its text cells from
 * Telegram to BitOff and a tick flag, plus at most one highlighted row. reset empties the rows and
 * drops the highlight, write fills them block by block, and each change signals only the cells and
 * roles it touched. MvbVariableFilter sits over the model, passes rows by a rule on telegram and
 * name, and translates between list rows and view rows, giving -1 for a row that is out of range
 * or left out.
 */
#include "screens/maintenance/mvb_variable_list.h"

#include "screens/maintenance/mvb_table_look.h"

#include <QBrush>
#include <QFont>

namespace {

// Three headers stay empty; headerData gives these texts only for horizontal display sections
// inside the column count.
const QStringList kHeaders = {QStringLiteral("Sel"), QStringLiteral("Telegram"), QStringLiteral("Process Variable"),
                              QStringLiteral("Type"), QString(), QString(), QString()};

// The columns the cursor colour covers, and those drawn in the list's text
// look.
bool painted(int column) { return column >= MvbVariableList::Tick && column <= MvbVariableList::Type; }
bool styledText(int column) { return column >= MvbVariableList::Telegram && column <= MvbVariableList::Port; }

} // namespace

MvbVariableList::MvbVariableList(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// A negative count gives an empty list. The highlight is cleared inside the reset, since it named
// a row of the earlier list.
void MvbVariableList::reset(int rows)
{
    beginResetModel();
    rows_ = QVector<Row>(qMax(0, rows));
    highlighted_ = -1;
    endResetModel();
}

void MvbVariableList::write(const VariableRowBlock &block)
{
    const int first = block.firstRow;
    int last = first - 1;
    // Stops at the first row past the end. With 100 rows, a block of 5 at row 98 writes rows 98
    // and 99 and signals just those two.
    for (int i = 0; i < block.rows.size(); ++i) {
        const int row = first + i;
        if (!holds(row))
            break;
        rows_[row].cells = block.rows[i];
        last = row;
    }
    // An empty block, or one that starts outside the list, leaves last below first and signals
    // nothing.
    if (last >= first)
        emit dataChanged(index(first, Telegram), index(last, BitOff), {Qt::DisplayRole});
}

QString MvbVariableList::text(int row, int column) const
{
    if (!holds(row) || column < Telegram || column > BitOff)
        return QString();
    // Cells are stored from Telegram on, so column Telegram is cell 0; the Tick column and columns
    // past BitOff read as empty.
    return rows_[row].cells[size_t(column - Telegram)];
}

mvbfilter::Variable MvbVariableList::variable(int row) const { return {text(row, Telegram), text(row, Name)}; }

bool MvbVariableList::ticked(int row) const { return holds(row) && rows_[row].ticked; }

void MvbVariableList::setTicked(int row, bool on)
{
    // Setting the same state signals nothing; a change repaints only the Tick cell's check state.
    if (!holds(row) || rows_[row].ticked == on)
        return;
    rows_[row].ticked = on;
    rowChanged(row, Tick, Tick, {Qt::CheckStateRole});
}

void MvbVariableList::setHighlighted(int row)
{
    // Any row outside the list means no highlight.
    const int now = holds(row) ? row : -1;
    if (now == highlighted_)
        return;
    const int before = highlighted_;
    highlighted_ = now;
    // Both the old and the new row repaint, Tick through Type, and -1 is skipped. For example, a
    // move from 4 to 7 repaints rows 4 and 7.
    for (int r : {before, now})
        if (holds(r))
            rowChanged(r, Tick, Type, {Qt::BackgroundRole});
}

void MvbVariableList::rowChanged(int row, int firstColumn, int lastColumn, const QVector<int> &roles)
{
    emit dataChanged(index(row, firstColumn), index(row, lastColumn), roles);
}

int MvbVariableList::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rows(); }

int MvbVariableList::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant MvbVariableList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !holds(index.row()))
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return column == Tick ? QVariant() : QVariant(text(row, column));
    case Qt::CheckStateRole:
        return column == Tick ? QVariant(rows_[row].ticked ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::BackgroundRole:
        // Columns past Port get no background. Those up to Port get the plain colour, except Tick
        // to Type of the highlighted row, which get the cursor colour.
        if (column > Port)
            return QVariant();
        return QBrush(painted(column) && row == highlighted_ ? mvbtable::cursorColour() : mvbtable::plainColour());
    case Qt::ForegroundRole:
        return styledText(column) ? QVariant(QBrush(QColor(QStringLiteral("#666666")))) : QVariant();
    case Qt::FontRole:
        return styledText(column) ? QVariant(QFont(QStringLiteral("Tahoma"), 18)) : QVariant();
    case Qt::TextAlignmentRole:
        return styledText(column) ? QVariant(int(Qt::AlignCenter)) : QVariant();
    default:
        return QVariant();
    }
}

bool MvbVariableList::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !holds(index.row()) || index.column() != Tick || role != Qt::CheckStateRole)
        return false;
    // Any value but Qt::Checked unticks. true is returned even when the row already had that
    // state.
    setTicked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags MvbVariableList::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The boxes are clicked, never edited; no cell is selected.
    return index.column() == Tick ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::ItemIsEnabled;
}

QVariant MvbVariableList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumns)
        return kHeaders[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

MvbVariableFilter::MvbVariableFilter(MvbVariableList &list, QObject *parent)
    : QSortFilterProxyModel(parent)
    , list_(list)
{
    // The rows are decided when a filter is applied, not again when a tick
    // or the highlight changes.
    setDynamicSortFilter(false);
    setSourceModel(&list);
}

void MvbVariableFilter::setRule(mvbfilter::Rule rule)
{
    rule_ = std::move(rule);
    // One relayout for the whole list rather than a signal for every run
    // of rows that comes or goes.
    invalidate();
}

bool MvbVariableFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // With no rule set, every row passes.
    return !rule_ || rule_(list_.variable(sourceRow));
}

bool MvbVariableFilter::shown(int listRow) const { return viewRow(listRow) >= 0; }

int MvbVariableFilter::viewRow(int listRow) const
{
    if (listRow < 0 || listRow >= list_.rows())
        return -1;
    // A row the filter left out maps to an invalid index, whose row is -1.
    return mapFromSource(list_.index(listRow, 0)).row();
}

int MvbVariableFilter::listRow(int viewRow) const
{
    if (viewRow < 0 || viewRow >= rowCount())
        return -1;
    return mapToSource(index(viewRow, 0)).row();
}
