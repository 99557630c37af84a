// The message box: the one modal notice of the main window. A framed panel
// (Gmessage) over the dimming panel shows a title, a picture and a text and
// offers OK, or YES and NO. Every screen raises it with error_show; the
// answer comes back through on_ok_clicked and on_no_clicked. A page that
// asks a question with ask() hands over what its YES runs (save a variable
// set, ask for the code before deleting the diagnostic records); a sequence
// of boxes (the touch recalibration) hands each OK the next step with
// showThen(); every OK recolours the maintenance menu after a cab was saved.

#include "platform/guarded.h"
#include "shell/globals.h"
#include "shell/key_navigation.h"
#include "shell/mainwindow.h"
#include "shell/maintenance_commands.h"
#include "shell/pictures.h"
#include "shell/popup_state.h"
#include "shell/screen_ids.h"
#include "shell/shell_state.h"

#include "platform/log_areas.h"
#include "ui/form.h"
#include "ui/wrapped_text.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <utility>

namespace {

bool visible(const QWidget *w) { return w && w->isVisible(); }

// The text's room: right of the picture (15, 80, 70, 70), from below the
// title to above the buttons (y 180; 165 for the box whose OK sits
// higher), so three wrapped lines fit and a single line stays centred
// where it always stood.
const QRect kTextBesidePicture(90, 48, 385, 124);
const QRect kTextAboveLowOk(90, 48, 385, 112);

} // namespace

void MainWindow::error_show(const QString &msg1, int msg_id) { error_show(msg1, msg_id, QString()); }

void MainWindow::error_show(const QString &msg1, int msg_id, const QString &name)
{
    platform::guarded([&] {
        addMessageBoxKeys();

        ui->Gpassword_blur->show();
        blurr_screen_present = true;
        ui->Gpassword_blur->setGeometry(0, 0, 1024, 768);
        ui->Gpassword_blur->raise();

        ui->Gmessage->show();
        ui->Gmessage->setGeometry(264, 259, 490, 250);
        ui->Gmessage->raise();

        ui->err_header->setGeometry(3, 2, 484, 40);
        ui->err_txt->setWordWrap(true);
        ui->img->setGeometry(15, 80, 70, 70);

        auto *pendriveStatus = ui->centralWidget->findChild<QLabel *>(QStringLiteral("pendrivestatus_label"));
        switch (msg_id) {
        case message_kind::Error:
        case message_kind::Information:
            show::picture(ui->img, msg_id == message_kind::Error ? QStringLiteral("err.png")
                                                                  : QStringLiteral("getinfo.png"));
            ui->err_header->setText(msg_id == message_kind::Error ? QStringLiteral("ERROR") : QStringLiteral("INFORMATION"));
            ui->err_txt->setGeometry(kTextBesidePicture);
            ui->no->hide();
            ui->ok->show();
            ui->ok->setText(QStringLiteral("OK"));
            ui->ok->setGeometry(195, 180, 100, 50);
            error_show_yesno_enable = 0;
            break;
        case message_kind::Question:
            show::picture(ui->img, QStringLiteral("getinfo.png"));
            ui->err_header->setText(QStringLiteral("WARNING"));
            ui->err_txt->setGeometry(kTextBesidePicture);
            ui->ok->show();
            ui->ok->setText(QStringLiteral("YES"));
            ui->ok->setGeometry(135, 180, 100, 50);
            ui->no->show();
            ui->no->setText(QStringLiteral("NO"));
            ui->no->setGeometry(255, 180, 100, 50);
            error_show_yesno_enable = 1;
            break;
        case message_kind::RestartNotice:
            ui->no->hide();
            ui->ok->show();
            ui->ok->setText(QStringLiteral("OK"));
            ui->ok->setGeometry(195, 165, 100, 50);
            softwareupdated = 1;
            if (pendriveStatus)
                pendriveStatus->setText(QStringLiteral("System will restart now!"));
            break;
        case message_kind::EventRecordDeleted:
            ui->err_header->setText(QStringLiteral("DELETE EVENT RECORD"));
            ui->err_txt->setGeometry(kTextAboveLowOk);
            ui->no->hide();
            ui->ok->show();
            ui->ok->setText(QStringLiteral("OK"));
            ui->ok->setGeometry(195, 165, 100, 50);
            if (pendriveStatus) {
                pendriveStatus->show();
                pendriveStatus->setText(QStringLiteral("Event Record File Deleted!"));
                pendriveStatus->setGeometry(240, 150, 540, 50);
            }
            break;
        default:
            // Title, picture and buttons stay as they were last set.
            break;
        }
        // A long text (a failed import names its step and a file) wraps
        // onto the lines between the title and the buttons, at the width
        // its kind gives it, a long file name included; a name too long for
        // them is shortened in its middle, what failed and why kept whole.
        wrappedtext::setTextShortening(*ui->err_txt, msg1, name);

        navigation_.drop(KeypadKey::Enter);
        navigation_.key_press_count = 1;
        Key_Pressed_Function();
    });
}

void MainWindow::ask(int question, const QString &text, std::function<void()> onYes)
{
    platform::guarded([&] {
        onYes_ = std::move(onYes);
        confirm_flag = question;
        error_show(text, message_kind::Question);
    });
}

void MainWindow::showThen(const QString &text, int kind, std::function<void()> next)
{
    platform::guarded([&] {
        error_show(text, kind);
        afterOk_ = std::move(next);
    });
}

void MainWindow::on_ok_clicked()
{
    platform::guarded([&] {
        // The question is answered before its action runs, so an action
        // that asks again keeps its own question; so is the step that
        // follows this box, so a step that shows a box hands on its own.
        const std::function<void()> next = std::exchange(afterOk_, {});
        const bool yes = error_show_yesno_enable == 1;
        const int question = confirm_flag;
        const std::function<void()> onYes = std::exchange(onYes_, {});
        error_show_yesno_enable = 0;
        confirm_flag = 0;

        if (yes && onYes) {
            // The action shows what follows in the question's place: its
            // result, or the pad above the question.
            onYes();
        } else {
            if (yes && question != 0)
                qCDebug(logarea::screen) << "Not available in this program yet: the answer to question" << question;
            ui->Gpassword_blur->hide();
            if (blurr_screen_required == 0)
                blurr_screen_present = false;
            ui->Gmessage->hide();
        }

        // The key focus of the page under the box.
        auto *diagnosis = ui->centralWidget->findChild<QTableWidget *>(QStringLiteral("t_diagnosis"));
        if (diagnosis && diagnosis->rowCount() >= 1) {
            navigation_.drop(KeypadKey::Enter);
            navigation_.key_press_count = 8;
            navigation_.key_menu_no = 2;
        } else {
            navigation_.drop(KeypadKey::Enter);
            navigation_.key_press_count = 0;
            navigation_.drop(KeypadKey::Return);
        }
        Key_Pressed_Function();

        // The next step of a sequence, once the page beneath has its focus.
        if (next)
            next();

        if (cab_saved == 1) {
            maintenance_color_reset();
            ui->ddulogging->setStyleSheet(Key_submenu_select_Style);
        }

        if (softwareupdated == 1) {
            softwareupdated = 0;
            maintenance_commands::runInBackground(this, maintenance_commands::restartBoard,
                                                  [this](const maintenance_commands::Outcome &outcome) {
                                                      if (outcome.ok)
                                                          return;
                                                      qCDebug(logarea::screen) << "Restart after the software update failed";
                                                      error_show(QStringLiteral("System restart failed"), message_kind::Error);
                                                  });
        }
    });
}

void MainWindow::on_no_clicked()
{
    platform::guarded([&] {
        ui->Gpassword_blur->hide();
        blurr_screen_present = false;
        ui->Gmessage->hide();
        navigation_.drop(KeypadKey::Enter);
        error_show_yesno_enable = 0;
        confirm_flag = 0;
        onYes_ = {};
        afterOk_ = {};
        navigation_.drop(KeypadKey::Return);
        navigation_.key_press_count = 0;
        Key_Pressed_Function();
        // No calibration box is up any more.
        masterslave_flag = 0;
    });
}

void MainWindow::addMessageBoxKeys()
{
    if (messageBoxKeysAdded_)
        return;
    messageBoxKeysAdded_ = true;
    // Row 3 of the navigation pass. OK only: Return or Enter answers at
    // once. YES and NO: a cursor over the two (0 YES, 1 NO), Enter presses
    // the one under it, Return answers NO.
    addKeyScreen({keyrow::MessageBox, QStringLiteral("message box"), [this] { return visible(ui->Gmessage); },
                  [this] {
                      Navigation &nav = navigation_;
                      if (error_show_yesno_enable == 0) {
                          show::style(ui->ok, Key_submenu_border_Bright_Style);
                          if (nav.Key_Retrun_Pressed() || nav.Key_Enter_Pressed()) {
                              // The key that answers the box is spent: the
                              // page beneath repaints with a pass of its own,
                              // where Return would press its Back.
                              nav.drop(KeypadKey::Return);
                              nav.drop(KeypadKey::Enter);
                              on_ok_clicked();
                          }
                          return;
                      }
                      if (nav.Key_Retrun_Pressed()) {
                          on_no_clicked();
                          return;
                      }
                      nav.key_min = 0;
                      nav.key_max = 1;
                      nav.key_press_count = nav.moveCursor(nav.key_press_count, nav.key_min, nav.key_max);
                      QAbstractButton *at = nav.key_press_count == 0 ? ui->ok : ui->no;
                      QAbstractButton *other = nav.key_press_count == 0 ? ui->no : ui->ok;
                      show::style(at, Key_submenu_border_Bright_Style);
                      show::style(other, Key_submenu_Style);
                      if (nav.Key_Enter_Pressed())
                          keynav::press(at);
                  }});
}
