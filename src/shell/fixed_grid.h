#pragma once
// A table that shows a fixed grid of cells, sized by its page: no focus,
// no headers, no selection, no scroll bars, expanding, words wrapped.

class QTableWidget;

void makeFixedGrid(QTableWidget *table);
