#pragma once
// A table that shows a fixed grid of cells, sized by its page: no focus,
// no headers, no selection, no scroll bars, words wrapped.

class QTableWidget;

// Where one fixed grid differs from the others.
struct FixedGridOptions {
    // Expanding in both directions; grids that keep the size policy the
    // form gave them turn this off.
    bool expanding = true;
    // The last column takes whatever width the fixed columns leave.
    bool stretchLastColumn = false;
};

void makeFixedGrid(QTableWidget *table, const FixedGridOptions &options = {});
