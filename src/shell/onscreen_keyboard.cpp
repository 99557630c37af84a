// The on-screen keyboard: a full-width panel of letter, digit and symbol
// keys with a one-line display, for the free-text entries (the signal-name
// search and the two energy counter entries). The opener sets the
// destination in Keypad_Stage and calls keypad_open; each key appends its
// caption to Keypad_Text; Submit copies the text into the destination field
// and closes the keyboard. Checking the text is the destination's business.

#include "shell/globals.h"
#include "platform/guarded.h"
#include "shell/mainwindow.h"
#include "shell/popup_state.h"

#include "platform/log_areas.h"
#include "ui/form.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

namespace {

using platform::guarded;

bool visible(const QWidget *w) { return w && w->isVisible(); }

constexpr int kKeyWidth = 65;
constexpr int kKeyHeight = 60;
constexpr int kRowY[] = {60, 125, 190, 255};
constexpr int kLetterX[] = {65, 135, 205, 275, 345, 415, 485};
constexpr int kDigitX[] = {575, 645, 715};

// The symbol keys, in their two columns from the top.
const char *const kSymbolColumn1[] = {"keybutton_quesmark", "keybutton_slash", "keybutton_hyphen", "keybutton_star"};
const char *const kSymbolColumn2[] = {"keybutton_percentage", "keybutton_at", "keybutton_hash",
                                      "keybutton_exclamatory"};

// Every key that types its caption.
QStringList characterKeyNames()
{
    QStringList names;
    for (char c = '0'; c <= '9'; ++c)
        names << QStringLiteral("keybutton_") + QLatin1Char(c);
    for (char c = 'A'; c <= 'Z'; ++c)
        names << QStringLiteral("keybutton_") + QLatin1Char(c);
    for (const char *name : kSymbolColumn1)
        names << QLatin1String(name);
    for (const char *name : kSymbolColumn2)
        names << QLatin1String(name);
    return names;
}

// The destination field and the pop-up that holds it, by keyboard stage.
struct Destination {
    const char *field;
    const char *popup;
};

Destination destinationOf(int stage)
{
    switch (stage) {
    case keypad_stage::SignalSearch:
        return {"signal_textlabel_5", "Gsignal_name"};
    case keypad_stage::EnergyConsumed:
        return {"line_edit_text_ec", "GEnergy_consumed"};
    case keypad_stage::EnergyRegenerated:
        return {"line_edit_text_er", "GEnergy_regenerated"};
    default:
        return {nullptr, nullptr};
    }
}

} // namespace

void MainWindow::Keypad_connect_function()
{
    guarded([this] {
        // Unique: the keyboard makes sure of its connections on each opening.
        for (const QString &name : characterKeyNames()) {
            if (auto *key = ui->keypad_groupbox->findChild<QAbstractButton *>(name))
                connect(key, &QAbstractButton::clicked, this, &MainWindow::KeyPad_clicked, Qt::UniqueConnection);
        }
        connect(ui->keybutton_clear, &QAbstractButton::clicked, this, &MainWindow::Keypad_clear_clicked,
                Qt::UniqueConnection);
        connect(ui->keybutton_close, &QAbstractButton::clicked, this, &MainWindow::Keypad_close_clicked,
                Qt::UniqueConnection);
        connect(ui->keybutton_submit, &QAbstractButton::clicked, this, &MainWindow::submit_clicked,
                Qt::UniqueConnection);
    });
}

void MainWindow::keypad_open(bool position_temp)
{
    guarded([this, position_temp] {
        Keypad_connect_function();

        keyboard_isopen = 1;
        blurr_screen_present = true;

        Keypad_Text.clear();
        ui->keypad_textlabel->setText(Keypad_Text);

        ui->keypad_groupbox->show();
        ui->keypad_groupbox->raise();

        keypad_position = position_temp;
        keypad_postion_function(position_temp);

        ui->keypad_textlabel->setGeometry(133, 10, 739, 45);
        const auto place = [this](const QString &name, int x, int row, int width = kKeyWidth) {
            if (auto *key = ui->keypad_groupbox->findChild<QWidget *>(name))
                key->setGeometry(x, kRowY[row], width, kKeyHeight);
        };
        for (int i = 0; i < 26; ++i)
            place(QStringLiteral("keybutton_") + QLatin1Char(char('A' + i)), kLetterX[i % 7], i / 7);
        place(QStringLiteral("keybutton_clear"), 415, 3, 135);
        for (int d = 1; d <= 9; ++d)
            place(QStringLiteral("keybutton_") + QLatin1Char(char('0' + d)), kDigitX[(d - 1) % 3], (d - 1) / 3);
        place(QStringLiteral("keybutton_0"), 575, 3);
        place(QStringLiteral("keybutton_submit"), 645, 3, 135);
        for (int row = 0; row < 4; ++row) {
            place(QLatin1String(kSymbolColumn1[row]), 805, row);
            place(QLatin1String(kSymbolColumn2[row]), 875, row);
        }

        ui->keypad_position->hide();
    });
}

void MainWindow::keypad_postion_function(bool top)
{
    guarded([this, top] {
        ui->keypad_groupbox->setGeometry(2, top ? 2 : 445, 1020, 321);
        ui->keybutton_close->setGeometry(960, 2, 50, 50);
        ui->keypad_position->setGeometry(7, 6, 50, 50);
    });
}

void MainWindow::on_keypad_position_clicked()
{
    guarded([this] {
        keypad_position = !keypad_position;
        keypad_postion_function(keypad_position);
    });
}

void MainWindow::KeyPad_clicked()
{
    guarded([this] {
        if (auto *key = qobject_cast<QAbstractButton *>(sender()))
            KeyPad_Write(key->text());
    });
}

void MainWindow::KeyPad_Write(const QString &text)
{
    guarded([this, &text] {
        Keypad_Text += text;
        ui->keypad_textlabel->setText(Keypad_Text);
    });
}

void MainWindow::Keypad_clear_clicked()
{
    guarded([this] {
        if (Keypad_Text.isEmpty())
            return;
        Keypad_Text.chop(1);
        ui->keypad_textlabel->setText(Keypad_Text);
    });
}

void MainWindow::Keypad_operation_stage()
{
    guarded([this] {
        const Destination to = destinationOf(Keypad_Stage);
        if (!to.field)
            return;
        QWidget *field = ui->centralWidget->findChild<QWidget *>(QLatin1String(to.field));
        if (auto *line = qobject_cast<QLineEdit *>(field))
            line->setText(Keypad_Text);
        else if (auto *label = qobject_cast<QLabel *>(field))
            label->setText(Keypad_Text);
        else
            qCDebug(logarea::screen) << "Keyboard: no field" << to.field << "for the text";
    });
}

void MainWindow::submit_clicked()
{
    Keypad_operation_stage();
    Keypad_close_clicked();
}

void MainWindow::Keypad_close_clicked()
{
    guarded([this] {
        ui->keypad_groupbox->hide();
        keyboard_isopen = 0;
        // The keyboard sits on top of its destination pop-up, which stays
        // open: the page under both is still covered until that pop-up
        // closes.
        const Destination to = destinationOf(Keypad_Stage);
        QWidget *popup = to.popup ? ui->centralWidget->findChild<QWidget *>(QLatin1String(to.popup)) : nullptr;
        const bool coveredStill =
            visible(popup) || visible(ui->Gpassword_blur) || visible(ui->Gpassword_blur_2) || visible(ui->Gmessage);
        blurr_screen_present = coveredStill;
    });
}
