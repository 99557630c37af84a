#pragma once
// The display's one main window.
//
// Every screen lives in this window: the generated form (Ui_MainWindow,
// from src/ui/mainwindow.ui) builds all widgets once, and the screens reach
// them through `ui`. The form is held by composition rather than inherited,
// because several object names (system, close, exception, ok, no, ...) would
// otherwise hide library names inside the window's own code.
//
// Slots named on_<object>_<signal> are bound to the form's widgets by
// QMetaObject::connectSlotsByName at the end of setupUi. To add one, declare
// it under "private slots" with exactly that name and signature; the form
// test checks that every such slot names an existing widget and signal.

#include <QMainWindow>

class QTableWidgetItem;
class Ui_MainWindow;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The form, for the screens' code, tools and tests.
    Ui_MainWindow *form() const { return ui; }

private slots:
    // ---- Home screen: menu row, top-right buttons, fault entry ----
    void on_home_clicked();
    void on_process_clicked();
    void on_diagnosis_clicked();
    void on_maintenance_clicked();
    void on_info_button_clicked();
    void on_fault_button_clicked();
    void on_fault_entr_clicked();

    // ---- Home screen: bezel buttons ----
    void on_uparr_clicked();
    void on_uparr_pressed();
    void on_uparr_released();
    void on_downarr_clicked();
    void on_downarr_pressed();
    void on_downarr_released();
    void on_clear_clicked();
    void on_clear_pressed();
    void on_clear_released();
    void on_enter_clicked();
    void on_enter_pressed();
    void on_enter_released();

    // ---- Home screen: locomotive slots ----
    void on_l1_clicked();
    void on_l1_pressed();
    void on_l1_released();
    void on_l2_clicked();
    void on_l2_pressed();
    void on_l2_released();
    void on_l3_clicked();
    void on_l3_pressed();
    void on_l3_released();
    void on_l4_clicked();
    void on_l4_pressed();
    void on_l4_released();
    void on_l1_cabval_clicked();
    void on_l1_locono_clicked();
    void on_l1_iso_clicked();
    void on_l2_cabval_clicked();
    void on_l2_locono_clicked();
    void on_l2_iso_clicked();
    void on_homesub_table_cellClicked(int row, int column);

    // ---- Subsystem page ----
    void on_t_subsystem_cellClicked(int row, int column);
    void on_t_browseloco_cellClicked(int row, int column);
    void on_subsys_up_clicked();
    void on_subsys_up_pressed();
    void on_subsys_up_released();
    void on_subsys_down_clicked();
    void on_subsys_down_pressed();
    void on_subsys_down_released();
    void on_subsys_top_clicked();
    void on_subsys_bottom_clicked();
    void on_subsys_back_clicked();

    // ---- Maintenance menu ----
    void on_system_clicked();
    void on_vcu_clicked();
    void on_mvbfreshness_clicked();
    void on_mvbvariables_clicked();
    void on_mvbtelegram_clicked();
    void on_ddulogging_clicked();
    void on_ddudisplay_clicked();
    void on_close_clicked();
    void on_exporteventrecord_clicked();

    // ---- Password pad, message box ----
    void on_pwd_close_button_clicked();
    void on_ok_clicked();
    void on_no_clicked();

    // ---- Cab pop-ups ----
    void on_Cab1A_clicked();
    void on_Cab1B_clicked();
    void on_Cab2A_clicked();
    void on_Cab2B_clicked();
    void on_cab1_clicked();
    void on_cab2_clicked();
    void on_nocab_clicked();
    void on_Save_clicked();
    void on_Close_cabselect_clicked();

    // ---- On-screen keyboard ----
    void on_keypad_position_clicked();

private:
    Ui_MainWindow *ui = nullptr;
};
