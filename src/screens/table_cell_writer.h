#pragma once
// The one operation through which the program's paged tables get their
// cells: the diagnosis list, the port freshness list, the telegram page's
// port list, the process-variable list, the selected-signal display and the
// shell's subsystem fault list. Each call puts a new item into one cell and
// gives it the look its table and column call for ("Tahoma" 18, "#666666"
// on "#000000", centred or left), or leaves it plain.

#include <QString>

class Ui_MainWindow;

namespace celltable {
enum : int {
    Freshness = 1,      // tmvbfreshness
    SubsystemFaults = 2, // t_browseloco
    TelegramPorts = 3,  // tmvbtelegram
    Variables = 4,      // t_mvbvar
    SelectedSignals = 5, // t_mvbvarsel1 (rows 0 to 9), t_mvbvarsel2 (rows 10 and above)
    Diagnosis = 6,      // t_diagnosis
};
}

// Writes `text` into cell (row, column) of the table `table` (celltable)
// with the look of column kind `kind`. A combination of table and kind that
// has no look, or a cell outside the table, writes nothing.
void XML_Insert_Data(Ui_MainWindow &ui, int row, int column, int kind, int table, const QString &text);
