#pragma once
// Consecutive table rows as the loader thread hands them to the GUI: one
// queued signal carries a block of rows instead of one signal a cell, so a
// long list costs the GUI a few dozen events, not tens of thousands.

#include <QString>
#include <QVector>

#include <array>
#include <functional>
#include <utility>

// `rows[i]` is row `firstRow + i`; a row is a fixed number of cell texts.
// `load` is the number of the load that sent it.
template <typename Cells>
struct RowBlock {
    int firstRow = 0;
    QVector<Cells> rows;
    int load = 0;
};

// Collects rows in list order and hands them on in blocks of `blockRows`:
// a block leaves as soon as it is full, the rest with flush(). A block is
// handed over whole (moved): the sender keeps no share of its rows, whose
// texts the receiving thread shares on into Qt's own code (a table cell),
// so it never releases on its thread what the receiver frees last.
template <typename Cells>
class RowBlockSender {
public:
    using Send = std::function<void(RowBlock<Cells> &&)>;

    RowBlockSender(int blockRows, Send send, int load = 0)
        : blockRows_(blockRows), send_(std::move(send)), load_(load)
    {
        block_.load = load_;
        block_.rows.reserve(blockRows_);
    }

    void add(Cells cells)
    {
        block_.rows.append(std::move(cells));
        ++rows_;
        if (block_.rows.size() >= blockRows_)
            flush();
    }

    void flush()
    {
        if (block_.rows.isEmpty())
            return;
        send_(std::exchange(block_, RowBlock<Cells>{rows_, {}, load_}));
        block_.rows.reserve(blockRows_);
    }

    // Rows added so far, sent or not.
    int rows() const { return rows_; }

private:
    int blockRows_;
    Send send_;
    RowBlock<Cells> block_;
    int rows_ = 0;
    int load_;
};
