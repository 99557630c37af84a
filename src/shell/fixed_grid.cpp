/*
 * Turns a table widget into a fixed grid that takes no focus, selection or scroll bars and shows
 * no headers; the options decide whether it expands and stretches its last column.
 */
#include "shell/fixed_grid.h"

#include <QHeaderView>
#include <QTableWidget>

void makeFixedGrid(QTableWidget *t, const FixedGridOptions &options)
{
    // A null table is ignored.
    if (!t)
        return;
    t->setFocusPolicy(Qt::NoFocus);
    if (options.expanding) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // A fresh QSizePolicy clears height-for-width, so the table's own flag is carried over.
        policy.setHeightForWidth(t->sizePolicy().hasHeightForWidth());
        t->setSizePolicy(policy);
    }
    t->setLayoutDirection(Qt::LeftToRight);
    t->setAutoFillBackground(false);
    t->setMidLineWidth(0);
    t->setWordWrap(true);
    if (options.stretchLastColumn)
        t->horizontalHeader()->setStretchLastSection(true);
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}
