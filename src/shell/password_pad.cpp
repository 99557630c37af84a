// The password pad and its access stages.
//
// A protected function records what it wants in PasswordPad_Stage, titles
// the pad and opens it with password(). The user types digits on the 4 x 3
// pad (touch or bezel keys) and presses OK; PasswordPad_Operation_Stage then
// checks the entry against the stage's access code (access_codes.h) and
// either shows "INVALID PASSWORD" or closes the pad and runs the stage's
// action. Nothing typed on the pad is ever written to the log.
//
// Stage  opened by                          code    action after the right code
//  1     condition data, while locked       first   unlock, condition data page
//  2     maintenance menu, while locked     first   unlock, maintenance area
//  3     DDU configure                      second  configure page
//  4     DDU settings                       second  settings page
//  5     reset of locked motor converters   second  unlock, reset
//  6     YES on deleting the diagnostics    second  delete the DDS store
//  7     file transfer                      second  file-transfer pop-up
//  8     clear DDS                          second  delete the DDS store
// 11     touch recalibration                second  the calibration question
// 12     delete event records               second  remove the parameter logs
//
// The pages that stages 1, 3, 4 and 5 open, and the diagnosis list that
// stages 6 and 8 refresh, are pop-up targets of the screen registry
// (shell/screen_registry.h): the screen that serves one registers it.

#include "shell/access_codes.h"
#include "platform/guarded.h"
#include "shell/globals.h"
#include "shell/hide_watch.h"
#include "shell/mainwindow.h"
#include "shell/maintenance_commands.h"
#include "shell/popup_state.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"

#include "recorder/file_thread.h"
#include "ui/form.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

namespace {

using platform::guarded;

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
        ui->pwd_info->setGeometry(10, 55, 394, 50);

        ui->pwd_header->setGeometry(1, 1, 408, 50);
        ui->pwd_header->setStyleSheet(Password_Header_Style);
        ui->pwd_line->setGeometry(1, 51, 409, 1);
        ui->pwd_line->setStyleSheet(Password_Line_Style);
        ui->pwd_close_button->setGeometry(367, 7, 35, 35);
        ui->pwd_close_button->setText(QStringLiteral("X"));
    });
}

void MainWindow::openPasswordPad(int stage, const QString &title)
{
    navigation_.key_press_count = 0;
    password_Reset();
    PasswordPad_Stage = stage;
    ui->pwd_header->setText(title);
    ui->pwd_text_maint->setEchoMode(QLineEdit::Password);
    password(QString::fromLatin1(kPasswordPrompt));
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
    guarded([this] {
        PasswordPad_Operation_Stage(password_text);
        if (deleteeventrecord != 1)
            return;
        deleteeventrecord = 0;
        maintenance_commands::runInBackground(
            this, maintenance_commands::removeParameterLogs, [this](const maintenance_commands::Outcome &outcome) {
                if (!outcome.ok) {
                    qDebug() << "Event records: the" << outcome.failedStep << "failed";
                    error_show(QStringLiteral("Event Record File Not Deleted!"), message_kind::Error);
                    return;
                }
                error_show(QStringLiteral("File Deleted"), message_kind::EventRecordDeleted);
                registry_->runPopupTarget(PopupTarget::EventRecordProgressReset);
            });
    });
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

        // The pad closes; the code typed does not stay in memory or in the
        // hidden entry line.
        ui->Gpassword->hide();
        ui->Gpassword_blur->hide();
        blurr_screen_present = false;
        key_pressure_max = 3;
        screen_id = old_screen_id;
        password_text.clear();
        ui->pwd_text_maint->clear();

        // The pages of stages 3, 4 and 11 paint their own focus; the pad's
        // repaint follows them there and precedes the action elsewhere.
        const bool actionFirst =
            stage == pad_stage::DduConfigure || stage == pad_stage::DduSettings || stage == pad_stage::Calibrate;
        const auto finishClosing = [this] {
            navigation_.key_press_count = 0;
            PasswordPad_Stage = 0;
            Key_Pressed_Function();
        };
        if (!actionFirst)
            finishClosing();
        runAccessStage(stage);
        if (actionFirst)
            finishClosing();
    });
}

void MainWindow::runAccessStage(int stage)
{
    switch (stage) {
    case pad_stage::ConditionData:
        access_codes::unlockMaintenance(access_codes::Code::First);
        Check_DDU_Lock_Status();
        registry_->runPopupTarget(PopupTarget::ConditionData);
        break;
    case pad_stage::Maintenance:
        access_codes::unlockMaintenance(access_codes::Code::First);
        Check_DDU_Lock_Status();
        maintenance();
        navigation_.we_are_in_home = 0;
        homemenu_default();
        ui->maintenance->setStyleSheet(key_menu_select_Style);
        navigation_.key_press_count = 0;
        navigation_.drop(KeypadKey::Enter);
        navigation_.drop(KeypadKey::Return);
        break;
    case pad_stage::DduConfigure:
        registry_->runPopupTarget(PopupTarget::DduConfigure);
        break;
    case pad_stage::DduSettings:
        registry_->runPopupTarget(PopupTarget::DduSettings);
        break;
    case pad_stage::ResetLockedMotor:
        access_codes::unlockMaintenance(access_codes::Code::Second);
        Check_DDU_Lock_Status();
        registry_->runPopupTarget(PopupTarget::ResetLockedMotor);
        break;
    case pad_stage::DeleteDiagnosticRecords:
        ui->Gdiagnostics->show();
        deleteDdsStore([this] {
            registry_->runPopupTarget(PopupTarget::DiagnosisStoreDeleted);
            // The reload raises the database page: the box comes after it,
            // so that it stands on top.
            registry_->runPopupTarget(PopupTarget::DiagnosisDatabaseReload);
            error_show(QStringLiteral("File Deleted"), message_kind::Information);
        });
        break;
    case pad_stage::FileTransfer:
        openFileTransfer();
        break;
    case pad_stage::ClearDds:
        deleteDdsStore([this] {
            registry_->runPopupTarget(PopupTarget::DiagnosisStoreDeleted);
            if (auto *status = ui->centralWidget->findChild<QLabel *>(QStringLiteral("ddsstatus_label")))
                status->setText(QStringLiteral("All DDS Deleted"));
        });
        break;
    case pad_stage::Calibrate:
        masterslave_flag = 1;
        error_show(QStringLiteral("Do you want to calibrate"), message_kind::Question);
        navigation_.key_press_count = 0;
        Key_Pressed_Function();
        break;
    case pad_stage::DeleteEventRecord:
        deleteeventrecord = 1;
        break;
    default:
        break;
    }
}

void MainWindow::deleteDdsStore(std::function<void()> then)
{
    // Counters to 0, bookkeeping written and both DDS files emptied, as one
    // step under the recorder's lock, off the GUI thread.
    maintenance_commands::runInBackground(
        this,
        [] {
            maintenance_commands::Outcome done;
            done.ok = file_thread::DDS_Delete_All();
            return done;
        },
        [this, then = std::move(then)](const maintenance_commands::Outcome &outcome) {
            // A store that was not emptied is reported as such, never as deleted.
            if (!outcome.ok) {
                qDebug() << "Diagnostic records: the deletion failed";
                error_show(QStringLiteral("Diagnostic Records Not Deleted!"), message_kind::Error);
                return;
            }
            then();
        });
}

void MainWindow::openFileTransfer()
{
    ui->Gpassword_blur_2->setGeometry(0, 0, 1024, 768);
    ui->Gpassword_blur_2->show();
    ui->Gpassword_blur_2->raise();
    blurr_screen_present = true;
    ui->Gfile_transfer->setGeometry(260, 220, 490, 250);
    ui->Gfile_transfer->show();
    ui->Gfile_transfer->raise();
    // The pop-up's buttons and title belong to the maintenance screens.
    const struct {
        const char *name;
        QRect place;
    } children[] = {
        {"topendrive", QRect(30, 110, 165, 60)},
        {"frompendrive", QRect(290, 110, 165, 60)},
        {"header_4", QRect(1, 1, 500, 40)},
        {"close_button", QRect(440, 1, 50, 40)},
    };
    for (const auto &child : children) {
        if (auto *w = ui->Gfile_transfer->findChild<QWidget *>(QLatin1String(child.name)))
            w->setGeometry(child.place);
    }
    // The key cursor starts on the pop-up's first button.
    navigation_.key_press_count = 0;
    Key_Pressed_Function();
}

void MainWindow::on_close_button_clicked()
{
    guarded([this] {
        ui->Gfile_transfer->hide();
        ui->Gpassword_blur_2->hide();
        blurr_screen_present = false;
        // The key cursor goes back to the page below.
        navigation_.key_press_count = 0;
        Key_Pressed_Function();
    });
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
            openPasswordPad(pad_stage::Maintenance, QStringLiteral("MAINTENANCE"));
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
    guarded([this] { openPasswordPad(pad_stage::Calibrate, QStringLiteral("CALIBRATE")); });
}
