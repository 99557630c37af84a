#pragma once
// The process-variable browser's list as a model, and the proxy through
// which the filters decide which of its rows the view shows.
//
// MvbVariableList holds every variable the loader read (the telegram, name,
// type, port and offsets of ProcessVariables.xml), its tick box and the one
// highlighted row, and gives them the look the browser's table has: Tahoma
// 18 grey text centred on black, the highlighted row's first four cells in
// the cursor colour. Its rows are the list's rows whatever a filter shows:
// the cursor, the ticks and the signal sets count in them.
//
// MvbVariableFilter passes each row of the list through the rule of the
// last filter applied (mvb_filter_rules.h); without a rule every row is
// shown. The view shows the proxy, so a row a filter leaves out is not
// there for the view: its scroll bar counts shown rows only.

#include "recorder/load_thread.h"
#include "screens/maintenance/mvb_filter_rules.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QVector>

class MvbVariableList : public QAbstractTableModel {
public:
    enum Column { Tick = 0, Telegram = 1, Name = 2, Type = 3, Port = 4, ByteOff = 5, BitOff = 6 };
    static constexpr int kColumns = 7;

    explicit MvbVariableList(QObject *parent = nullptr);

    // A fresh list of `rows` empty, unticked rows, none highlighted.
    void reset(int rows);
    // Writes a loader block into columns Telegram to BitOff; rows beyond
    // the list are dropped.
    void write(const VariableRowBlock &block);

    int rows() const { return int(rows_.size()); }
    QString text(int row, int column) const;
    mvbfilter::Variable variable(int row) const;

    bool ticked(int row) const;
    void setTicked(int row, bool on);
    // The row painted in the cursor colour; -1 for none.
    int highlighted() const { return highlighted_; }
    void setHighlighted(int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Only the tick box is set from outside (a click on it).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        VariableRowCells cells; // Telegram .. BitOff
        bool ticked = false;
    };
    bool holds(int row) const { return row >= 0 && row < rows(); }
    void rowChanged(int row, int firstColumn, int lastColumn, const QVector<int> &roles);

    QVector<Row> rows_;
    int highlighted_ = -1;
};

class MvbVariableFilter : public QSortFilterProxyModel {
public:
    explicit MvbVariableFilter(MvbVariableList &list, QObject *parent = nullptr);

    // Decides every row afresh by `rule`; an empty rule shows every row.
    void setRule(mvbfilter::Rule rule);
    bool shown(int listRow) const;
    // A list row's place among the shown rows (-1 when it is not shown),
    // and the list row shown at `viewRow` (-1 when there is none).
    int viewRow(int listRow) const;
    int listRow(int viewRow) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    MvbVariableList &list_;
    mvbfilter::Rule rule_;
};
