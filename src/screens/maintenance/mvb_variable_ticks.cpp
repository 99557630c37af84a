/*
 * Records up to kMaxTicks ticked rows and finds the nearest row a filter leaves shown when the
 * cursor moves. TickBook stores each row as row + 1 in fixed slots and keeps count_ equal to the
 * number of non-zero slots: tick adds only a row not yet held, and untick subtracts only when a
 * slot matches. The cursor functions build on visibleDown and visibleUp and, through orKeep, leave
 * the cursor unchanged when no shown row is found.
 */
#include "screens/maintenance/mvb_variable_ticks.h"

namespace mvbvariables {

bool TickBook::holds(int row) const
{
    for (int slot : slots_)
        if (slot == row + 1)
            return true;
    return false;
}

bool TickBook::tick(int row)
{
    // A row already ticked keeps its slot, also when all twenty are taken.
    if (holds(row))
        return true;
    // A full book refuses a new row before the slots are searched.
    if (count_ >= kMaxTicks)
        return false;
    for (int &slot : slots_) {
        if (slot == 0) {
            slot = row + 1;
            ++count_;
            return true;
        }
    }
    return false;
}

void TickBook::untick(int row)
{
    for (int &slot : slots_) {
        if (slot == row + 1) {
            slot = 0;
            // count_ drops only when a slot actually held the row, so unticking an unknown row
            // leaves it unchanged.
            --count_;
            return;
        }
    }
}

void TickBook::clear()
{
    slots_.fill(0);
    count_ = 0;
}

int visibleDown(int row, int rows, const RowHidden &hidden)
{
    // A negative row gives -1; a row at or past rows also gives -1, because the loop never runs.
    if (row < 0)
        return -1;
    for (int r = row; r < rows; ++r)
        if (!hidden(r))
            return r;
    return -1;
}

int visibleUp(int row, int rows, const RowHidden &hidden)
{
    // A row at or past rows gives -1; a negative row also gives -1, because the loop never runs.
    if (row >= rows)
        return -1;
    for (int r = row; r >= 0; --r)
        if (!hidden(r))
            return r;
    return -1;
}

namespace {

int orKeep(int found, int cursor) { return found >= 0 ? found : cursor; }

} // namespace

int stepUp(int cursor, int rows, const RowHidden &hidden)
{
    if (rows < 1)
        return cursor;
    // Example: cursor 5 with rows 3 and 4 hidden searches from 4 and lands on 2; at cursor 0 it
    // searches from 0 itself.
    const int from = cursor - 1 < 0 ? 0 : cursor - 1;
    return orKeep(visibleUp(from, rows, hidden), cursor);
}

int stepDown(int cursor, int rows, const RowHidden &hidden)
{
    if (rows < 1)
        return cursor;
    // On the last row the search starts at that row, so the cursor stays put if it is shown.
    const int from = cursor + 1 >= rows ? rows - 1 : cursor + 1;
    return orKeep(visibleDown(from, rows, hidden), cursor);
}

int firstShown(int cursor, int rows, const RowHidden &hidden) { return orKeep(visibleDown(0, rows, hidden), cursor); }

int lastShown(int cursor, int rows, const RowHidden &hidden)
{
    return orKeep(visibleUp(rows - 1, rows, hidden), cursor);
}

} // namespace mvbvariables
