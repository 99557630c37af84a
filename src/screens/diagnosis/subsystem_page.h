#pragma once
// The subsystem page `Gsub_system` of one locomotive: a 4 x 5 grid of its 19
// subsystems and "ALL" in the status colours, filled again on every tick
// while it is shown, and the fault list of a cell: the fault history records
// of this locomotive and subsystem, newest highlighted, moved with four
// buttons, the scroll bar or a touch on a row.

#include "shell/navigation.h"
#include "shell/shell_services.h"

#include <QString>

#include <array>

class Navigation;
class Ui_MainWindow;
struct ProcessImage;

namespace subsystems {

constexpr int kRows = 4;
constexpr int kColumns = 5;
constexpr int kGridScreen = 43;
constexpr int kListScreen = 44;
// The "ALL" cell: its fault list holds every subsystem's records.
constexpr int kAllRow = 3;
constexpr int kAllColumn = 4;

// "SS01" .. "SS19" for the cells of subsystems 1 to 19, "ALL" for row 3,
// column 4, empty outside the grid.
QString code(int row, int column);
// The subsystem's name ("Main Power" .. "Trainbus", "ALL"), n = 1 to 20.
QString name(int n);

// How a status entry shows in its cell; `known` false for a value outside
// 0, 1, 2, 10 and 90 (the cell keeps what it shows).
struct StatusLook {
    bool known = false;
    const char *line = "";       // status line
    const char *background = ""; // "#rrggbb"
    const char *text = "";
};
StatusLook statusLook(int status);

// The text of cell n for a known status.
QString cellText(int n, const StatusLook &look);

} // namespace subsystems

class SubsystemPage {
public:
    // The grid leaves the home area of `navigation` when it is filled.
    SubsystemPage(Ui_MainWindow &ui, ShellServices &shell, Navigation &navigation);

    // on_homesub_table_cellClicked: the grid view of locomotive loco_subsys.
    void openGrid(const ProcessImage &img);
    // main_subsys: the tick, on every tick while t_subsystem is visible.
    void refreshGrid(const ProcessImage &img);
    // on_t_subsystem_cellClicked: the fault list of the cell's subsystem;
    // false (with the message box "No Details Found") when it has no record.
    bool openFaultList(int row, int column);
    // The list's highlight: on_subsys_up_clicked, on_subsys_down_clicked,
    // on_subsys_top_clicked, on_subsys_bottom_clicked, subsyshandlerFunction
    // (scroll bar value) and on_t_browseloco_cellClicked.
    void up();
    void down();
    void top();
    void bottom();
    void scrolledTo(int firstShownRow);
    void rowClicked(int row);
    // on_subsys_back_clicked: back to the grid, laid out and filled as on
    // its opening.
    void backToGrid(const ProcessImage &img);

private:
    void highlight(int row);
    void resetRowColours();

    Ui_MainWindow &ui_;
    ShellServices &shell_;
    Navigation &navigation_;
};
