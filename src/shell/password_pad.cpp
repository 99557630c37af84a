// The password pad.
//
// A protected function asks for its code with askCode: it names the stage
// (which of the two access codes the pad checks, access_codes.h), titles
// the pad and hands over what the right code runs. The user types digits
// on the 4 x 3 pad (touch or bezel keys) and presses OK;
// PasswordPad_Operation_Stage then checks the entry against the stage's
// code and either shows "INVALID PASSWORD" or closes the pad and runs what
// it was handed. Nothing typed on the pad is ever written to the log.
//
// The stages, the page that asks and the code it takes:
//  1 condition data, while locked (first)   2 maintenance menu, while locked (first)
//  3 DDU configure (second)                 4 DDU settings (second)
//  5 reset of locked converters (second)    6 YES on deleting the diagnostics (second)
//  7 file transfer (second)                 8 clear DDS (second)
// 11 touch recalibration (second)          12 delete event records (second)
//
// The shell asks for two of them itself: the maintenance menu and the
// touch recalibration.

#include "shell/access_codes.h"
#include "platform/guarded.h"
#include "shell/globals.h"
#include "shell/hide_watch.h"
#include "shell/mainwindow.h"
#include "shell/maintenance_commands.h"
#include "shell/popup_state.h"
#include "shell/screen_ids.h"

#include "platform/log_areas.h"
#include "ui/form.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

namespace {

using platform::guarded;

const QString kCalibrationNoticeStyle =
    QStringLiteral("font-size: 14px;background-color: rgba(0,0,0,0);border-color: rgba(0,0,0,0);");

} // namespace

void MainWindow::password_setup()
{
    guarded([this] {
        const struct {
            QPushButton *button;
            int x, y;
            void (MainWindow::*slot)();
        } keys[] = {
            {ui->b_key1, 35, 170, &MainWindow::key_clicked1},  {ui->b_key2, 150, 170, &MainWindow::key_clicked2},
            {ui->b_key3, 265, 170, &MainWindow::key_clicked3}, {ui->b_key4, 35, 260, &MainWindow::key_clicked4},
            {ui->b_key5, 150, 260, &MainWindow::key_clicked5}, {ui->b_key6, 265, 260, &MainWindow::key_clicked6},
            {ui->b_key7, 35, 350, &MainWindow::key_clicked7},  {ui->b_key8, 150, 350, &MainWindow::key_clicked8},
            {ui->b_key9, 265, 350, &MainWindow::key_clicked9}, {ui->b_keyC, 35, 440, &MainWindow::clear_clicked},
            {ui->b_key0, 150, 440, &MainWindow::key_clicked0}, {ui->b_keyOK, 265, 440, &MainWindow::enter_clicked},
        };
        for (const auto &key : keys) {
            key.button->setGeometry(key.x, key.y, 112, 87);
            key.button->setStyleSheet(Password_Button_Style);
            // Unique: set-up may run again (each opening makes sure of it).
            connect(key.button, &QAbstractButton::clicked, this, key.slot, Qt::UniqueConnection);
        }
        // However the pad closes (its X, the right code, Home hiding every
        // screen), neither the digits typed nor its stage stay behind.
        HideWatch::install(ui->Gpassword, [this] {
            password_text.clear();
            ui->pwd_text_maint->clear();
            PasswordPad_Stage = 0;
            onGranted_ = {};
        });
    });
}

void MainWindow::password(const QString &prompt)
{
    guarded([this, &prompt] {
        password_setup();

        ui->Gpassword_blur->show();
        blurr_screen_present = true;
        ui->Gpassword_blur->setGeometry(0, 0, 1024, 768);
        ui->Gpassword_blur->raise();

        old_screen_id = screen_id;
        key_pressure_max = 1;
        screen_id = screen_no::PasswordPad;

        password_text.clear();
        ui->pwd_text_maint->setText(password_text);
        ui->pwd_text_maint->setStyleSheet(Password_Text_Style);
        ui->pwd_text_maint->setGeometry(34, 110, 342, 50);

        ui->Gpassword->show();
        ui->Gpassword->raise();
        ui->Gpassword->setGeometry(307, 95, 410, 540);
        ui->Gpassword->setStyleSheet(Password_Box_Style);

        ui->pwd_info->setText(prompt);
        // The prompt's first line takes nearly the pad's width: the label
        // spans the box inside its frame, its text starting where the
        // label's place begins (after the border and indent it keeps).
        ui->pwd_info->setGeometry(4, 55, 402, 50);

        ui->pwd_header->setGeometry(1, 1, 408, 50);
        ui->pwd_header->setStyleSheet(Password_Header_Style);
        ui->pwd_line->setGeometry(1, 51, 409, 1);
        ui->pwd_line->setStyleSheet(Password_Line_Style);
        ui->pwd_close_button->setGeometry(367, 7, 35, 35);
        ui->pwd_close_button->setText(QStringLiteral("X"));
    });
}

void MainWindow::askCode(int stage, const QString &title, std::function<void()> onGranted, PadFocus focus)
{
    guarded([&] {
        navigation_.key_press_count = 0;
        password_Reset();
        PasswordPad_Stage = stage;
        ui->pwd_header->setText(title);
        ui->pwd_text_maint->setEchoMode(QLineEdit::Password);
        password(QString::fromLatin1(kPasswordPrompt));
        // After the opening: a pad that was already open and is opened again
        // keeps only the newest action.
        onGranted_ = std::move(onGranted);
        padFocus_ = focus;
    });
}

void MainWindow::password_Reset()
{
    guarded([this] {
        for (QPushButton *key : {ui->b_key1, ui->b_key2, ui->b_key3, ui->b_key4, ui->b_key5, ui->b_key6, ui->b_key7,
                                 ui->b_key8, ui->b_key9, ui->b_keyC, ui->b_key0, ui->b_keyOK})
            key->setStyleSheet(Password_Button_Style);
    });
}

void MainWindow::password_write(const QString &text)
{
    guarded([this, &text] {
        password_text += text;
        ui->pwd_text_maint->setText(password_text);
    });
}

void MainWindow::padDigit(int digit)
{
    guarded([this, digit] {
        if (password_style_changed) {
            ui->pwd_text_maint->setEchoMode(QLineEdit::Password);
            ui->pwd_text_maint->setStyleSheet(Password_Text_Style);
            password_style_changed = false;
        }
        password_write(QString::number(digit));
        navigation_.key_press_count = 0;
    });
}

void MainWindow::key_clicked0() { padDigit(0); }
void MainWindow::key_clicked1() { padDigit(1); }
void MainWindow::key_clicked2() { padDigit(2); }
void MainWindow::key_clicked3() { padDigit(3); }
void MainWindow::key_clicked4() { padDigit(4); }
void MainWindow::key_clicked5() { padDigit(5); }
void MainWindow::key_clicked6() { padDigit(6); }
void MainWindow::key_clicked7() { padDigit(7); }
void MainWindow::key_clicked8() { padDigit(8); }
void MainWindow::key_clicked9() { padDigit(9); }

void MainWindow::clear_clicked()
{
    guarded([this] {
        // An empty entry stays empty: C does not remove "INVALID PASSWORD".
        if (password_text.isEmpty())
            return;
        password_text.chop(1);
        ui->pwd_text_maint->setText(password_text);
    });
}

void MainWindow::enter_clicked()
{
    guarded([this] { PasswordPad_Operation_Stage(password_text); });
}

void MainWindow::PasswordPad_Operation_Stage(const QString &pwd_cmpare)
{
    guarded([this, &pwd_cmpare] {
        const int stage = PasswordPad_Stage;
        const access_codes::Code code = access_codes::codeForStage(stage);
        if (code == access_codes::Code::None || !access_codes::matches(code, pwd_cmpare)) {
            ui->pwd_text_maint->setEchoMode(QLineEdit::Normal);
            ui->pwd_text_maint->clear();
            password_text.clear();
            ui->pwd_text_maint->setText(QStringLiteral("INVALID PASSWORD"));
            ui->pwd_text_maint->setStyleSheet(Password_Error_Style);
            password_style_changed = true;
            return;
        }

        // Taken before the pad hides, which drops what it was handed.
        const std::function<void()> granted = std::exchange(onGranted_, {});
        const bool actionFirst = padFocus_ == PadFocus::AfterAction;

        // The pad closes; the code typed does not stay in memory or in the
        // hidden entry line.
        ui->Gpassword->hide();
        ui->Gpassword_blur->hide();
        blurr_screen_present = false;
        key_pressure_max = 3;
        screen_id = old_screen_id;
        password_text.clear();
        ui->pwd_text_maint->clear();

        // A page the action opens gets its cursor from the pad's repaint,
        // which follows the action; elsewhere the repaint precedes it.
        const auto finishClosing = [this] {
            navigation_.key_press_count = 0;
            PasswordPad_Stage = 0;
            Key_Pressed_Function();
        };
        if (!actionFirst)
            finishClosing();
        if (granted)
            granted();
        else
            qCDebug(logarea::screen) << "Not available in this program yet: the action behind the code of stage" << stage;
        if (actionFirst)
            finishClosing();
    });
}

void MainWindow::openMaintenanceUnlocked()
{
    access_codes::unlockMaintenance(access_codes::Code::First);
    Check_DDU_Lock_Status();
    maintenance();
    navigation_.we_are_in_home = 0;
    homemenu_default();
    ui->maintenance->setStyleSheet(key_menu_select_Style);
    navigation_.key_press_count = 0;
    navigation_.drop(KeypadKey::Enter);
    navigation_.drop(KeypadKey::Return);
}

void MainWindow::on_pwd_close_button_clicked()
{
    guarded([this] {
        navigation_.key_press_count = 0;
        password_Reset();
        key_pressure_max = 3;
        screen_id = old_screen_id;
        ui->Gpassword->hide();
        ui->Gpassword_blur->hide();
        blurr_screen_present = false;
        navigation_.key_press_count = 0;
        // Nothing typed stays behind a closed pad.
        password_text.clear();
        ui->pwd_text_maint->clear();
        Key_Pressed_Function();
    });
}

void MainWindow::on_maintenance_clicked()
{
    guarded([this] {
        navigation_.key_press_count = 0;
        if (!access_codes::stageOpenWithoutPad(pad_stage::Maintenance)) {
            askCode(pad_stage::Maintenance, QStringLiteral("MAINTENANCE"), [this] { openMaintenanceUnlocked(); },
                    PadFocus::BeforeAction);
            return;
        }
        navigation_.we_are_in_home = 0;
        navigation_.drop(KeypadKey::Enter);
        timer_increment = 0;
        navigation_.drop(KeypadKey::Return);
        homemenu_default();
        ui->maintenance->setStyleSheet(key_menu_select_Style);
        Key_Pressed_Function();
        maintenance();
    });
}

void MainWindow::on_Calibrate_clicked()
{
    guarded([this] {
        askCode(pad_stage::Calibrate, QStringLiteral("CALIBRATE"), [this] { askCalibration(); },
                PadFocus::AfterAction);
    });
}

void MainWindow::askCalibration()
{
    masterslave_flag = 1;
    showThen(QStringLiteral("Do you want to calibrate"), message_kind::Question, [this] { showCalibrationNotice(); });
    // YES under the key cursor.
    navigation_.key_press_count = 0;
    Key_Pressed_Function();
}

void MainWindow::showCalibrationNotice()
{
    masterslave_flag = 2;
    showThen(QStringLiteral("Calibration screen will appear after system restart"), message_kind::Information,
             [this] { recalibrateTouch(); });
    ui->err_txt->setStyleSheet(kCalibrationNoticeStyle);
}

void MainWindow::recalibrateTouch()
{
    // The board restarts without its calibration file.
    masterslave_flag = 0;
    maintenance_commands::runInBackground(this, maintenance_commands::recalibrateTouch,
                                          [this](const maintenance_commands::Outcome &outcome) {
                                              if (outcome.ok)
                                                  return;
                                              qCDebug(logarea::screen) << "Touch recalibration failed at the" << outcome.failedStep;
                                              error_show(QStringLiteral("Touch recalibration failed"),
                                                         message_kind::Error);
                                          });
}
