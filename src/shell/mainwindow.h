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
//
// The screens' behaviour is not here: each screen family is an object of
// its own under src/screens/<family>/ (listed in src/screens/screen_list.cpp)
// that registers its key rings, tick rows, VCU page openers and focus
// resets with the ScreenRegistry (shell/screen_registry.h). The
// slots bound to its widgets stay declared here, because connectSlotsByName
// only finds slots of this object, and are defined beside the family
// (src/screens/<family>/<family>_slots.cpp) as one-line forwarders.

#include "input/touch_hit_map.h"
#include "shell/navigation.h"
#include "shell/shell_services.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <vector>

class KeypadLink;
class TouchLink;
class TapPairing;
class QAbstractButton;
class QLabel;
class QSerialPort;
class QTableWidgetItem;
class ScreenList;
class ScreenRegistry;
class Ui_MainWindow;
struct KeyScreen;
struct PageRefresh;
struct ShellState;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The form, for the screens' code, tools and tests.
    Ui_MainWindow *form() const { return ui; }
    // What the screen families registered, and the families themselves.
    ScreenRegistry &registry() const { return *registry_; }
    ScreenList &screens() const { return *screens_; }
    // The key cursor and the keys waiting for the next navigation pass.
    Navigation &navigation() { return navigation_; }

    // ---- Shell: start-up, cab role, home page, maintenance area ----
    // (startup.cpp, cab_choice.cpp, home_page.cpp, system_controls.cpp)
    // Hides every screen box; page openers call it before showing theirs.
    void grpbox_setvisible();
    // Names the cab-dependent rows and labels after DDU_Select.
    void cab_selected();
    void home_default();
    void homemenu_default();
    void maint_change_buttoncolor();
    void Check_DDU_Lock_Status();
    // Opens the maintenance area on the DDU display page (forwarder).
    void maintenance();
    // What the home entry does (on_home_clicked), for the screens.
    void goHome();

    // Buttons of the configure menu's Select CAB entry and of the DDU
    // display page. The start-up and the page bind them to their buttons
    // explicitly (not by name), so they work whether the form provides the
    // buttons or the page builds them. The page's four are forwarders
    // (screens/maintenance/maintenance_slots.cpp).
    void on_Select_Cab_clicked();
    void on_on_button_clicked();
    void on_off_button_clicked();
    void on_exit_app_clicked();
    void on_restart_button_clicked();

    // ---- Keypad link and key navigation (keypad_window.cpp,
    //      key_navigation.cpp, focus_resets.cpp) ----
    // One navigation pass: acts on the waiting keys for the first screen on
    // show and clears them. Openers call it with no key waiting to paint
    // their first highlight.
    void Key_Pressed_Function();
    // Adds a screen's key ring to the pass (registry().addKeyScreen).
    void addKeyScreen(KeyScreen screen);
    // Parses the keypad bytes received since the last call (refresh tick).
    void serial_check();
    // Interprets the code of a frame that has just closed: a key is posted
    // to the navigation, a cab answer closes the cab pop-up.
    void serial_Find_Data(const char *code, int length);
    KeypadLink *keypad() const { return keypadLink; }
    // Resting looks of the controls the key cursor reaches.
    void cab_selected_color_reset();
    void Subsystem_Button_Color_Reset();
    void Inching_Button_Color_Reset();
    void maintenance_color_reset();

    // ---- Touch link and hit map, variant edition (touch_dispatch.cpp) ----
    // Parses the touch packets received since the last call and lowers the
    // lock-out by one (refresh tick; nothing in the standard edition).
    void touchscreen_check();
    // The hit map: presses the visible, enabled control under the point.
    // True when the point hit a rectangle (the lock-out has started).
    bool Touch_Screen_Connect(int x, int y);
    // A dimmed pop-up or the keyboard covers the page: the menu row and
    // the side menus take no touch.
    bool pageCovered() const;
    // Hit test; on a hit the unread touch bytes are dropped and the
    // lock-out starts.
    bool Check_Click(const TouchRect &rect, int x, int y);
    // Moves scroll list `kind` by `step` rows.
    void scroll_Table_logic(int kind, int step);
    TouchLink *touch() const { return touchLink; }
    // The pairing of touch reports with the pointer taps (tap_pairing.h).
    TapPairing &tapPairing() const { return *tapPairing_; }

    // Reads and shows the pictures the window shows from its start (the
    // footer's icons, the TE/BE pictures): the program calls it right after
    // "Display up", so the window is up and a stop signal served before any
    // picture is read. One picture a turn of the event loop, from the next
    // turn on: a stop signal is served between any two, and the rest are
    // not read. A picture is read within its bounds, and a read ends at the
    // stop's coming.
    void showStartPictures();
    // Whether every picture of the start is shown (read or refused).
    bool startPicturesShown() const { return startPicturesShown_; }

public slots:
    // The 100 ms refresh tick (refresh_tick.cpp).
    void guiupdate_fun();

    // ---- Message box (message_box.cpp) ----
    // Shows the message box with the text `msg1`; `msg_id` is its kind
    // (message_kind in shell/screen_ids.h): error, information, YES/NO
    // question, restart notice, event-record deletion notice.
    void error_show(const QString &msg1, int msg_id);
    // The same, `name` (the part of `msg1` that names a file) shortened in
    // its middle where the whole text needs more lines than the box has.
    void error_show(const QString &msg1, int msg_id, const QString &name);

public:
    // Asks the YES/NO question `text` (ShellServices::ask): YES runs
    // `onYes`, NO drops it; confirm_flag holds `question` until answered.
    void ask(int question, const QString &text, std::function<void()> onYes);
    // Shows the box with `text` of `kind` and hands over the next step of a
    // sequence: the box's OK (or YES) closes it, gives the page beneath its
    // focus back and then runs `next`. NO drops it; a box raised over this
    // one keeps it for its own OK.
    void showThen(const QString &text, int kind, std::function<void()> next);

    // ---- Password pad (password_pad.cpp) ----
    // Places and connects the pad's keys (runs again on every opening).
    void password_setup();
    // Opens the pad for the stage already in PasswordPad_Stage, titled by
    // the caller, with `prompt` (kPasswordPrompt) as its prompt.
    void password(const QString &prompt);
    // Asks for the code of `stage` (ShellServices::askCode) with the whole
    // opening convention: cursor 0, keys plain, stage, title, masked entry,
    // then password() with the usual prompt. The right code runs
    // `onGranted`; PasswordPad_Stage holds `stage` while the pad is open.
    void askCode(int stage, const QString &title, std::function<void()> onGranted, PadFocus focus);
    void password_Reset();
    void password_write(const QString &text);
    // Checks the entry against the stage's access code; runs what the
    // asking page handed over, or shows "INVALID PASSWORD".
    void PasswordPad_Operation_Stage(const QString &pwd_cmpare);

    // ---- On-screen keyboard (onscreen_keyboard.cpp) ----
    void Keypad_connect_function();
    // Opens the keyboard empty at the top (true) or the bottom (false) for
    // the destination already in Keypad_Stage.
    void keypad_open(bool position_temp);
    void keypad_postion_function(bool top);
    void KeyPad_Write(const QString &text);
    // Copies Keypad_Text into the destination field of Keypad_Stage.
    void Keypad_operation_stage();

protected:
    // The home page's frame.
    void paintEvent(QPaintEvent *event) override;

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

    // ---- Process information, diagnosis, maintenance and RIOM screens ----
    // Bound by name to those screens' widgets; the forwarders are in
    // src/screens/<family>/<family>_slots.cpp.
    // Process information pages and their entry pop-ups
    void on_node_clicked();
    void on_simulation_clicked();
    void on_motortemp_clicked();
    void on_software_clicked();
    void on_inching_clicked();
    void on_setdatetime_clicked();
    void on_condition_clicked();
    void on_motorconv_clicked();
    void on_energy_clicked();
    void on_discardchng_clicked();
    void on_applychng_clicked();
    void on_resetlocked_clicked();
    void on_enable1_clicked();
    void on_enable2_clicked();
    void on_enable3_clicked();
    void on_enable4_clicked();
    void on_enable5_clicked();
    void on_enable6_clicked();
    void on_disable1_clicked();
    void on_disable2_clicked();
    void on_disable3_clicked();
    void on_disable4_clicked();
    void on_disable5_clicked();
    void on_disable6_clicked();
    void on_condition_dischg_clicked();
    void on_condition_savechg_clicked();
    void on_loco_edit_clicked();
    void on_cons_reset_clicked();
    void on_rege_reset_clicked();
    void on_b1m1_edit_clicked();
    void on_b1m2_edit_clicked();
    void on_b1m3_edit_clicked();
    void on_b2m1_edit_clicked();
    void on_b2m2_edit_clicked();
    void on_b2m3_edit_clicked();
    void on_set_datetime_clicked();
    void on_get_datetime_clicked();
    void on_datetime_down_clicked();
    void on_datetime_left_clicked();
    void on_datetime_right_clicked();
    void on_datetime_up_clicked();
    void on_t_edit_cellClicked(int row, int column);
    void on_edit_close_clicked();
    void on_energy_consumed_clicked();
    void on_close_button_2_clicked();
    void on_close_button_ec_clicked();
    void on_save_next_button_ec_clicked();
    void on_retype_button_ec_clicked();
    void on_clear_button_ec_clicked();
    void on_close_button_er_clicked();
    void on_save_button_er_clicked();
    void on_retype_button_er_clicked();
    void on_clear_button_er_clicked();

    // Diagnosis pages, fault pop-ups and event record export
    void on_t_diagnosis_cellClicked(int row, int column);
    void on_diag_details_clicked();
    void on_diag_db_clicked();
    void on_diag_bottom_clicked();
    void on_diag_top_clicked();
    void on_diag_down_clicked();
    void on_diag_down_pressed();
    void on_diag_down_released();
    void on_diag_up_clicked();
    void on_diag_up_pressed();
    void on_diag_up_released();
    void on_diag_detailsback_clicked();
    void on_diag_detailsymp_clicked();
    void on_diag_detailcause_clicked();
    void on_diag_detailadvice_clicked();
    void on_diag_dbback_clicked();
    void on_diag_dbsaveall_clicked();
    void on_diag_dbsavenew_clicked();
    void on_diag_dbdelete_clicked();
    void on_driveradvice_clicked();
    void on_DriveradviceBack_clicked();
    void on_up_button_clicked();
    void on_down_button_clicked();
    void on_b_exporteventrecord_clicked();
    void on_b_deleteeventrecord_clicked();

    // Maintenance pages and their pop-ups
    void on_tmvbfreshness_cellClicked(int row, int column);
    void on_bmvbfreh_up_clicked();
    void on_bmvbfreh_up_pressed();
    void on_bmvbfreh_up_released();
    void on_bmvbfreh_down_clicked();
    void on_bmvbfreh_down_pressed();
    void on_bmvbfreh_down_released();
    void on_bmvbfreh_top_clicked();
    void on_bmvbfreh_bottom_clicked();
    void on_bmvbfreh_reset_clicked();
    void on_t_mvbvar_cellClicked(int row, int column);
    void on_t_mvbvar_itemClicked(QTableWidgetItem *item);
    void on_mvbvar_loadfile_clicked();
    void on_mvbvar_clearsel_clicked();
    void on_mvbvar_savefile_clicked();
    void on_mvbvar_display_clicked();
    void on_mvbvar_loadsave1_clicked();
    void on_mvbvar_loadsave2_clicked();
    void on_mvbvar_loadsave4_clicked();
    void on_mvbvar_loadsave3_clicked();
    void on_mvbvar_loadsave5_clicked();
    void on_mvbvar_loadsave6_clicked();
    void on_mvbvar_cancel_clicked();
    void on_filter_ok_clicked();
    void on_filter_cancel_clicked();
    void on_fcheck1_clicked();
    void on_fcheck2_clicked();
    void on_fcheck3_clicked();
    void on_fcheck4_clicked();
    void on_fcheck5_clicked();
    void on_fcheck6_clicked();
    void on_fcheck7_clicked();
    void on_fcheck8_clicked();
    void on_fcheck9_clicked();
    void on_fcheck10_clicked();
    void on_fcheck11_clicked();
    void on_fcheck12_clicked();
    void on_fcheck13_clicked();
    void on_fcheck14_clicked();
    void on_fcheck15_clicked();
    void on_fcheck16_clicked();
    void on_fcheck17_clicked();
    void on_fcheck18_clicked();
    void on_fcheck19_clicked();
    void on_mvbvar_filter_clicked();
    void on_mvbvar_bottom_clicked();
    void on_mvbvar_top_clicked();
    void on_Search_button_5_clicked();
    void on_Cancel_button_5_clicked();
    void on_rewrite_button_5_clicked();
    void on_mvbvar_up_clicked();
    void on_mvbvar_up_pressed();
    void on_mvbvar_up_released();
    void on_mvbvar_down_clicked();
    void on_mvbvar_down_pressed();
    void on_mvbvar_down_released();
    void on_back_clicked();
    void on_bmvbtele_bottm_clicked();
    void on_bmvbtele_top_clicked();
    void on_bmvbtele_bin_clicked();
    void on_bmvbtele_word_clicked();
    void on_bmvbtele_byte_clicked();
    void on_bmvbtele_down_clicked();
    void on_bmvbtele_down_pressed();
    void on_bmvbtele_down_released();
    void on_bmvbtele_up_clicked();
    void on_bmvbtele_up_pressed();
    void on_bmvbtele_up_released();
    void on_tmvbtelegram_cellClicked(int row, int column);
    void on_file_button_clicked();
    void on_dduconfigure_button_clicked();
    void on_ddusettings_button_clicked();
    void on_Energy_clicked();
    void on_clear_button_clicked();
    void on_close_button_clicked(); // the file-transfer pop-up's close button
    void on_filetransfer_button_clicked();
    void on_dduconfigure_close_button_clicked();
    void on_Wheeldia_transfer_button_clicked();
    void on_swupdate_button_clicked();
    void on_ddusettings_close_button_clicked();
    void on_filetransfer_frompendrive_button_clicked();
    void on_filetransfer_topendrive_button_clicked();
    void on_ddusettings_pendrivecheck_button_clicked();
    void on_ddusettings_sdcardcheck_button_clicked();
    void on_clearselec_clicked();
    void on_ok_btn_clicked();
    void on_cancel_btn_clicked();
    void on_tele_bottom_clicked();
    void on_tele_top_clicked();
    void on_filtertelegram_all_clicked();
    void on_tele_down_clicked();
    void on_tele_down_pressed();
    void on_tele_down_released();
    void on_tele_up_clicked();
    void on_tele_up_pressed();
    void on_tele_up_released();
    void on_t_MVBfiltertelegram_cellClicked(int row, int column);
    void on_tele_filter_clicked();
    void on_proc_filter_clicked();
    void on_filterclose_button_5_clicked();
    void on_signalname_filter_5_clicked();
    void on_frompendrive_clicked();
    void on_topendrive_clicked();

    // RIOM menu
    void on_riom1aio_clicked();
    void on_riom1ainfo_clicked();
    void on_riom2aio_clicked();
    void on_riom1bio_clicked();
    void on_riom2bio_clicked();
    void on_riom2ainfo_clicked();
    void on_riom1binfo_clicked();
    void on_riom2binfo_clicked();

    // Fills and shows the DDU display page (forwarder).
    void ddu_display();
    // Open the DDU configure and settings pages over the logging page
    // (forwarders; the right code at the pad opens them).
    void dduconfigure();
    void ddusettings();

    // ---- Keypad link ----
    void onReadyRead1();
    void onDsrChanged(bool status);
    void onReadyReadTouchScreen();

private:
    // ---- Shell (startup.cpp, refresh_tick.cpp, cab_choice.cpp,
    //      home_page.cpp) ----
    void startUp();
    void form_load();
    // The pictures of the start, each read and shown by one call.
    std::vector<std::function<void()>> startPictures();
    void serial_init();
    void touch_init();
    void registerTouchMap();
    bool touchRowsAct(const TouchRows &rows, int x, int y, bool *hit, bool *reported);
    bool touchRowCanAct(const TouchRow &row, const QWidget *control) const;
    void touchRowAct(const TouchRow &row, QWidget *control, int x, int y);
    bool touchGateOpen(const TouchGate &gate) const;
    void buildTickRules();
    void restartEndedThreads();
    void refreshPageOnShow();
    bool refreshFirstVisible(const QVector<PageRefresh> &rows);
    void replyScreen(int number);
    void completeCabChoice();
    void maintenanceAutoLock();
    void serveVcuRequests();
    void serveClearRequests();
    void read_cab_in_file();
    void read_reversewheeldia_in_file();
    void selectedcab_active();
    // `cab` as the keypad answers it: 1 "1A", 2 "2A", 3 "1B", 4 "2B".
    void chooseCabFromPopup(int cab);
    void markOwnDisplay(int select);
    void on_cabselection();
    void reversewheeldia_cbsave_clicked();
    // Writes the reverse-wheel check box to its file; false when it failed
    // (the setting in use then stays as it was).
    bool saveReverseWheelSetting();
    void home_subsys();
    void home_subsystem_update();
    void home_values_update();
    void homeConsistUpdate();
    void registerShellFocusResets();

    // ---- Key navigation (key_navigation.cpp) ----
    void buildKeyScreens();
    void serveFaultPopup();
    void servePasswordPad();
    void serveHomeMenuRow();

    Ui_MainWindow *ui = nullptr;
    // The bezel keypad link (opened by serial_init).
    QSerialPort *keypadPort = nullptr;
    KeypadLink *keypadLink = nullptr;
    // The touch link of the variant edition (opened by touch_init).
    TouchLink *touchLink = nullptr;
    // Pairs each touch report with the pointer half of its tap
    // (shell/tap_pairing.h); made with the hit map.
    TapPairing *tapPairing_ = nullptr;
    // The key cursor and waiting keys; before the screens, which keep a
    // reference to it.
    Navigation navigation_;
    // What the screens registered (made first by startUp) and the screen
    // families (made once the shell's own parts are set up).
    std::unique_ptr<ScreenRegistry> registry_;
    bool startPicturesShown_ = false;
    // What the screens may ask of this window (their only way to it).
    std::unique_ptr<ShellServices> services_;
    std::unique_ptr<ScreenList> screens_;
    // The shell's own key screens join on the first navigation pass.
    bool keysBuilt_ = false;
    // "Loading..." label of the diagnosis and variable lists; hidden.
    QLabel *loadingLabel = nullptr;
    std::shared_ptr<ShellState> shell_;

private slots:
    // ---- Password pad: the DDU logging page's Calibrate button (bound by
    //      name), the keys ----
    void on_Calibrate_clicked();
    void key_clicked0();
    void key_clicked1();
    void key_clicked2();
    void key_clicked3();
    void key_clicked4();
    void key_clicked5();
    void key_clicked6();
    void key_clicked7();
    void key_clicked8();
    void key_clicked9();
    void clear_clicked();
    void enter_clicked();

    // ---- On-screen keyboard keys ----
    void KeyPad_clicked();
    void Keypad_clear_clicked();
    void submit_clicked();
    void Keypad_close_clicked();

private:
    // ---- Message box, password pad (message_box.cpp, password_pad.cpp) ----
    // What they run after an answer is handed over by whoever asked.
    void addMessageBoxKeys();
    void padDigit(int digit);
    // The right code at MAINTENANCE: unlocked by the first code, the area opens.
    void openMaintenanceUnlocked();
    // The touch recalibration after the right code at CALIBRATE, one box
    // after the other (masterslave_flag names the one on show): the
    // question, on YES the notice, on its OK the removal of the calibration
    // file and the restart.
    void askCalibration();
    void showCalibrationNotice();
    void recalibrateTouch();
    bool messageBoxKeysAdded_ = false;
    // What YES on the question on show runs; empty when no page asked one.
    std::function<void()> onYes_;
    // What the next OK runs after it closed the box (showThen).
    std::function<void()> afterOk_;
    // What the right code at the open pad runs, and where its focus repaint
    // goes; empty when the pad is closed.
    std::function<void()> onGranted_;
    PadFocus padFocus_ = PadFocus::BeforeAction;
};
