// The table-cell writer (see table_cell_writer.h).

#include "screens/table_cell_writer.h"

#include "platform/guarded.h"
#include "ui/form.h"

#include <QTableWidget>

namespace {

// None means the cell is left untouched. Plain writes the item with the table's own font and
// colours. Centred and Left also get the shared font, colours and alignment.
enum class Look { None, Centred, Left, Plain };

// Maps each table's column kinds to a look. A kind outside a table's listed range gives None and
// so writes nothing: for example, Diagnosis kind 12 or Variables kind 0.
Look lookOf(int table, int kind)
{
    switch (table) {
    case celltable::Freshness:
        return kind >= 0 && kind <= 2 ? Look::Centred : Look::None;
    case celltable::SubsystemFaults:
        return kind >= 0 && kind <= 2 ? Look::Centred : kind == 3 ? Look::Left : Look::None;
    case celltable::TelegramPorts:
        return kind == 0 ? Look::Centred : kind == 1 || kind == 2 ? Look::Plain : Look::None;
    case celltable::Variables:
        return kind >= 1 && kind <= 6 ? Look::Plain : Look::None;
    case celltable::SelectedSignals:
        return kind == 0 ? Look::Left : kind == 1 ? Look::Centred : Look::None;
    case celltable::Diagnosis:
        return kind >= 0 && kind <= 4 ? Look::Centred
               : kind == 5           ? Look::Left
               : kind >= 6 && kind <= 11 ? Look::Plain
                                         : Look::None;
    default:
        return Look::None;
    }
}

// Writing a telegram port's first column, or a variable's telegram, shows
// the row again (a fresh list shows every row, whatever a filter hid).
bool unhides(int table, int kind)
{
    return (table == celltable::TelegramPorts && kind == 0) || (table == celltable::Variables && kind == 1);
}

// The selected signals span two tables: row 13 is written to row 3 of t_mvbvarsel2, while rows 0
// to 9 stay in t_mvbvarsel1. The row is changed through the pointer so that the caller's bounds
// check uses the translated row. An unknown table gives null.
QTableWidget *targetOf(Ui_MainWindow &ui, int table, int *row)
{
    switch (table) {
    case celltable::Freshness: return ui.tmvbfreshness;
    case celltable::SubsystemFaults: return ui.t_browseloco;
    case celltable::TelegramPorts: return ui.tmvbtelegram;
    case celltable::Variables: return ui.t_mvbvar;
    case celltable::SelectedSignals:
        if (*row >= 10) {
            *row -= 10;
            return ui.t_mvbvarsel2;
        }
        return ui.t_mvbvarsel1;
    case celltable::Diagnosis: return ui.t_diagnosis;
    default: return nullptr;
    }
}

} // namespace

void XML_Insert_Data(Ui_MainWindow &ui, int row, int column, int kind, int table, const QString &text)
{
    platform::guarded([&] {
        const Look look = lookOf(table, kind);
        if (look == Look::None)
            return;
        int targetRow = row;
        QTableWidget *target = targetOf(ui, table, &targetRow);
        // A cell that is not there gets no item: the table would not own it.
        if (!target || targetRow < 0 || column < 0 || targetRow >= target->rowCount()
            || column >= target->columnCount())
            return;
        // The item is made only after the bounds check, so every item created reaches setItem,
        // which hands it to the table.
        auto *item = new QTableWidgetItem(text);
        if (look == Look::Centred || look == Look::Left) {
            // These are static, so the font and brushes are built on the first styled write and
            // then shared by every later styled item.
            static const QFont font(QStringLiteral("Tahoma"), 18);
            static const QBrush foreground{QColor(QStringLiteral("#666666"))};
            static const QBrush background{QColor(QStringLiteral("#000000"))};
            item->setFont(font);
            item->setForeground(foreground);
            // Left alignment still centres the text vertically, so left and centred cells line up
            // in height.
            item->setTextAlignment(look == Look::Centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
            item->setBackground(background);
        }
        target->setItem(targetRow, column, item);
        // The row is unhidden after the item is set, so a row an earlier filter hid shows again
        // once its first column or telegram is rewritten.
        if (unhides(table, kind))
            target->setRowHidden(targetRow, false);
    });
}
