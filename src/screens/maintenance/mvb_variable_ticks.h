#pragma once
// The bookkeeping of the process-variable browser that needs no widget: the
// twenty tick slots and the search for a shown row past hidden ones.
//
// The tick boxes of the table are the truth of what is ticked; the book
// counts them and refuses a twenty-first. Slots hold row + 1 (0 a free
// slot) and are not kept in order: a new tick takes the lowest free slot.

#include <array>
#include <functional>

namespace mvbvariables {

constexpr int kMaxTicks = 20;

class TickBook {
public:
    using Slots = std::array<int, kMaxTicks>;

    // Records a tick of `row`. A row already recorded is not counted again
    // (true, whatever the count); otherwise false, and nothing recorded,
    // when twenty rows are ticked already.
    bool tick(int row);
    // Frees the slot of `row`; nothing when it holds none.
    void untick(int row);
    void clear();

    int count() const { return count_; }
    bool holds(int row) const;
    const Slots &slotTable() const { return slots_; }

private:
    Slots slots_{};
    int count_ = 0;
};

// Whether row r of the table is hidden (a filter's choice).
using RowHidden = std::function<bool(int row)>;

// The first shown row from `row` on, towards the end (row, row + 1, ...
// rows - 1), or -1 when every one of them is hidden or `row` lies outside.
int visibleDown(int row, int rows, const RowHidden &hidden);
// The first shown row from `row` back towards 0, or -1.
int visibleUp(int row, int rows, const RowHidden &hidden);

// Where each paging button puts the cursor `cursor` in a table of `rows`
// rows: one shown row up or down (stopping at the ends), the first or the
// last shown row. With no shown row in the way the cursor stays where it
// was.
int stepUp(int cursor, int rows, const RowHidden &hidden);
int stepDown(int cursor, int rows, const RowHidden &hidden);
int firstShown(int cursor, int rows, const RowHidden &hidden);
int lastShown(int cursor, int rows, const RowHidden &hidden);

} // namespace mvbvariables
