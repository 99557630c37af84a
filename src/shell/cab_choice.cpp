// The cab role: the saved cab and reverse-wheel settings, the start-up cab
// pop-up, the naming of the cab-dependent rows and labels, and the cab page
// of the configure menu, which saves both settings.
//
// Both settings files hold one record "$^<value>^@" and a line feed. They are
// replaced whole through a temporary file, so a power cut during a save
// leaves the old setting or the new one, never an empty file.

#include "shell/globals.h"
#include "input/keypad_link.h"
#include "platform/guarded.h"
#include "shell/mainwindow.h"
#include "shell/popup_state.h"
#include "shell/screen_ids.h"
#include "shell/shell_state.h"

#include "platform/durable_file.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/picture_file.h"
#include "platform/small_file.h"
#include "platform/unit_files.h"
#include "ui/form.h"

#include <QDebug>
#include <QFile>
#include <QTableWidget>
#include <QTextStream>

#include <exception>

namespace {

QString cabFile() { return platform::unitfiles::faultFile(platform::unitfiles::kCabChoice); }
QString reverseWheelFile() { return platform::unitfiles::faultFile(platform::unitfiles::kReverseWheel); }

enum class Record { Missing, Invalid, Valid };

// Reads the one-line settings record of `path`. A valid record has exactly
// three "^"-separated parts, the first "$"; the third is not examined.
Record readSettingRecord(const QString &path, const char *unreadableText, int *value)
{
    QByteArray content;
    if (platform::readSmallFile(path, &content) != platform::SmallFile::Read) {
        qCDebug(logarea::files).noquote() << unreadableText << path;
        return Record::Missing;
    }
    QByteArray bytes = platform::firstLine(content);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    const QString line = QString::fromUtf8(bytes);
    if (line.isEmpty())
        return Record::Invalid;
    const QStringList parts = line.split(QLatin1Char('^'), Qt::KeepEmptyParts);
    if (parts.size() != 3 || parts.at(0) != QLatin1String("$"))
        return Record::Invalid;
    bool ok = false;
    const int n = parts.at(1).toInt(&ok, 10);
    *value = ok ? n : 0;
    return Record::Valid;
}

// Replaces `path` with the record of `value`. False (logged) when the file
// cannot be written; the old content then stays.
bool writeSettingRecord(const QString &path, int value)
{
    // Replaced whole, and a link at the name is replaced, not written through.
    if (!platform::replaceFile(path, "$^" + QByteArray::number(value) + "^@\n")) {
        qCDebug(logarea::files) << "Unable to write" << path;
        return false;
    }
    return true;
}

// A settings file as it stood before a save, to be put back when the save
// fails half way.
struct SavedSetting {
    QString path;
    platform::SmallFile state = platform::SmallFile::Missing;
    QByteArray content;

    static SavedSetting of(const QString &path)
    {
        SavedSetting s{path, platform::SmallFile::Missing, {}};
        s.state = platform::readSmallFile(path, &s.content);
        return s;
    }

    // False (logged) when the old state could not be put back (a file
    // that could not be read before cannot be).
    bool restore() const
    {
        bool restored = false;
        if (state == platform::SmallFile::Read)
            restored = platform::replaceFile(path, content);
        else if (state == platform::SmallFile::Missing)
            restored = !QFile::exists(path) || QFile::remove(path);
        if (!restored)
            qCDebug(logarea::files) << "Unable to restore" << path;
        return restored;
    }
};

// The cab as its labels name it: 1 "1A", 2 "2A", 3 "1B", 4 "2B". The role
// values 3 and 4 are named after the end the keypad answered; any other
// value stands for itself.
int namedCab(int select)
{
    if (cab_end == CabEnd::A && (select == 3 || select == 4))
        return select - 2;
    return select;
}

void setFirstColumn(QTableWidget *table, int row, const QString &text)
{
    // A table takes no item outside its rows (it would be lost, not kept):
    // rows its page has not laid out yet get their text when it does.
    if (table && row < table->rowCount() && table->columnCount() > 0)
        table->setItem(row, 0, new QTableWidgetItem(text));
}

} // namespace

void MainWindow::read_cab_in_file()
{
    platform::guarded("Exception Read_DDS_File", [&] {
        int n = 0;
        switch (readSettingRecord(cabFile(), "Unable to open Cab Info file", &n)) {
        case Record::Missing:
            return; // DDU_Select keeps its value
        case Record::Invalid:
            DDU_Select.store(0);
            return;
        case Record::Valid:
            break;
        }
        qCDebug(logarea::files) << "cab in file" << n;
        if (n == 1 || n == 2) {
            DDU_Select.store(n == 1 ? 3 : 4);
            cab_selected_LPC = n == 1 ? 3 : 4;
            cab_end = CabEnd::B;
            // A saved cab stands: the keypad's cab answer is not taken.
            if (keypadLink)
                keypadLink->settleCab();
        } else {
            qCDebug(logarea::files) << "No Cab";
            DDU_Select.store(0);
        }
        cab_in_file_temp = n;
    });
}

void MainWindow::read_reversewheeldia_in_file()
{
    platform::guarded("Exception Read_DDS_File", [&] {
        int n = 0;
        if (readSettingRecord(reverseWheelFile(), "Unable to open Reverse Wheel Dia Info file", &n) == Record::Valid)
            reverse_wheel.store(n == 1 ? 1 : 0);
    });
}

void MainWindow::selectedcab_active()
{
    platform::guarded([&] {
        ui->Gpassword_blur->setGeometry(0, 0, 1024, 768);
        ui->Gpassword_blur->show();
        ui->Gpassword_blur->raise();
        blurr_screen_present = true;
        ui->Gselectedcab_active->setGeometry(267, 259, 490, 250);
        ui->Gselectedcab_active->show();
        ui->Gselectedcab_active->raise();
        ui->header_2->setGeometry(1, 1, 500, 40);
        ui->Cab1A->setGeometry(60, 70, 160, 60);
        ui->Cab2A->setGeometry(280, 70, 160, 60);
        ui->Cab1B->setGeometry(60, 160, 160, 60);
        ui->Cab2B->setGeometry(280, 160, 160, 60);
        navigation_.drop(KeypadKey::Enter);
        navigation_.drop(KeypadKey::Return);
        navigation_.key_press_count = 0;
        // The key navigation paints the first highlight.
        Key_Pressed_Function();
        screen_id = screen_no::CabPopup;
    });
}

void MainWindow::chooseCabFromPopup(int cab)
{
    platform::guarded([&] {
        ui->Gselectedcab_active->hide();
        ui->Gpassword_blur->hide();
        blurr_screen_present = false;
        // The button sets the cab and the end its caption names, as the
        // keypad's answer of the same name does.
        DDU_Select.store(roleOfCab(cab));
        cab_end = endOfCab(cab);
        // Mark the cab step done, so the home page reports page 0 to the
        // vehicle again. A keypad cab answer that comes later is still taken
        // (the keypad link keeps waiting for one) and completed by the tick.
        cab_selected_LPC = 10;
        screen_id = screen_no::Home;
        cab_selected();
    });
}

void MainWindow::on_Cab1A_clicked() { chooseCabFromPopup(1); }
void MainWindow::on_Cab1B_clicked() { chooseCabFromPopup(3); }
void MainWindow::on_Cab2A_clicked() { chooseCabFromPopup(2); }
void MainWindow::on_Cab2B_clicked() { chooseCabFromPopup(4); }

void MainWindow::cab_selected()
{
    platform::guarded([&] {
        const int select = namedCab(DDU_Select.load());
        auto *node = ui->centralWidget->findChild<QTableWidget *>(QStringLiteral("t_node"));
        auto *simulation = ui->centralWidget->findChild<QTableWidget *>(QStringLiteral("t_simulation"));
        auto *software = ui->centralWidget->findChild<QTableWidget *>(QStringLiteral("t_software1"));
        const bool endB = select == 3 || select == 4;
        const bool endA = select == 1 || select == 2;
        if (endA || endB) {
            ui->nodeslg1->setText(endB ? QStringLiteral("VIU1") : QStringLiteral("SLG1"));
            ui->nodeslg2->setText(endB ? QStringLiteral("VIU2") : QStringLiteral("SLG2"));
            setFirstColumn(node, 2, endB ? QStringLiteral("Node code VIU1") : QStringLiteral("Node code SLG1"));
            setFirstColumn(node, 5, endB ? QStringLiteral("Node code VIU2") : QStringLiteral("Node code SLG2"));
            setFirstColumn(simulation, 5, endB ? QStringLiteral("VIU1") : QStringLiteral("SLG1"));
            setFirstColumn(software, 2, endB ? QStringLiteral("VIU1") : QStringLiteral("SLG1"));
            setFirstColumn(software, 3, endB ? QStringLiteral("VIU2") : QStringLiteral("SLG2"));
            setFirstColumn(software, 4, endB ? QStringLiteral("ACI1") : QStringLiteral("BUR1"));
            setFirstColumn(software, 5, endB ? QStringLiteral("ACI2") : QStringLiteral("BUR2"));
            setFirstColumn(software, 6, endB ? QStringLiteral("ACI3") : QStringLiteral("BUR3"));
        }
        markOwnDisplay(select);
        navigation_.key_press_count = 0;
    });
}

void MainWindow::markOwnDisplay(int select)
{
    // The star marks this unit's own row of the software version table;
    // (a) and (b) tell the cab end in the maintenance footer.
    static const struct {
        const char *row8, *row9, *footer;
    } kMarks[] = {
        {"DDU1*", "DDU2", "DDU1(a)"},
        {"DDU1", "DDU2*", "DDU2(a)"},
        {"DDU1*", "DDU2", "DDU1(b)"},
        {"DDU1", "DDU2*", "DDU2(b)"},
    };
    if (select < 1 || select > 4)
        return;
    const auto &m = kMarks[select - 1];
    auto *software = ui->centralWidget->findChild<QTableWidget *>(QStringLiteral("t_software1"));
    setFirstColumn(software, 8, QLatin1String(m.row8));
    setFirstColumn(software, 9, QLatin1String(m.row9));
    ui->maint_ddu->setText(QLatin1String(m.footer));
}

void MainWindow::on_Select_Cab_clicked()
{
    platform::guarded([&] {
        navigation_.key_press_count = 0;
        blurr_screen_present = true;
        screen_id = screen_no::CabPage;
        ui->Gpassword_blur_2->setGeometry(0, 0, 1024, 768);
        ui->Gpassword_blur_2->show();
        ui->Gpassword_blur_2->raise();
        ui->GSelect_Cab->setGeometry(220, 150, 560, 440);
        ui->GSelect_Cab->show();
        ui->GSelect_Cab->raise();

        const QString statusStyle =
            QStringLiteral("font: 22pt DejaVu Serif;color: #7F7F7F; background-color: black; border: 0px;");
        ui->header_6->setGeometry(1, 1, 560, 40);
        ui->Cab_saved->setGeometry(90, 50, 400, 40);
        ui->Cab_saved->setStyleSheet(statusStyle);
        const int select = DDU_Select.load();
        const QString end = cab_end == CabEnd::A ? QStringLiteral("A") : QStringLiteral("B");
        ui->Cab_saved->setText(select == 3   ? QStringLiteral("    CURRENT CAB STATUS: 1") + end
                               : select == 4 ? QStringLiteral("    CURRENT CAB STATUS: 2") + end
                                             : QStringLiteral("CURRENT CAB STATUS: NO CAB"));
        ui->Cab_present_in_file->setGeometry(90, 95, 400, 40);
        ui->Cab_present_in_file->setStyleSheet(statusStyle);
        ui->Cab_present_in_file->setText(cab_in_file_temp == 1   ? QStringLiteral("    CAB SAVED IN FILE: 1B")
                                         : cab_in_file_temp == 2 ? QStringLiteral("    CAB SAVED IN FILE: 2B")
                                                                 : QStringLiteral("   CAB SAVED IN FILE: NO CAB"));
        ui->header_7_note->setGeometry(50, 130, 500, 40);
        ui->header_7_note->setStyleSheet(
            QStringLiteral("font: 12pt DejaVu Serif;color: #7F7F7F; background-color: black; border: 0px;"));
        ui->header_7_note->setText(
            QStringLiteral("Note: Please select cab button below and press save to save cab into file"));
        ui->cab1->setGeometry(50, 180, 120, 60);
        ui->cab2->setGeometry(220, 180, 120, 60);
        ui->nocab->setGeometry(385, 180, 120, 60);
        ui->cab1->setStyleSheet(Cab_button_normal);
        ui->cab2->setStyleSheet(Cab_button_normal);
        ui->nocab->setStyleSheet(Cab_button_normal);
        ui->Reverse_wheel_dia->setGeometry(200, 270, 210, 40);
        ui->Reverse_wheel_dia->setStyleSheet(
            QStringLiteral("font: 20pt DejaVu Serif;color: #7F7F7F; background-color: black; border: 0px;"));
        ui->Reverse_wheel_dia->setText(QStringLiteral("Reverse Wheel Dia"));
        ui->reversewheeldia_cbsave->setGeometry(160, 275, 30, 30);
        // The tick is drawn in the whole box, from a copy of it at that size.
        constexpr QSize kTickBox(30, 30);
        ui->reversewheeldia_cbsave->setStyleSheet(
            QStringLiteral("QCheckBox::indicator {width: %1px; height:%2px; border: 0px solid #7F7F7F;}"
                           "QCheckBox::indicator:checked {image: url(%3);}")
                .arg(kTickBox.width())
                .arg(kTickBox.height())
                .arg(platform::pictureInMemory(QStringLiteral("tick.png"), kTickBox)));
        ui->reversewheeldia_cbsave->setChecked(reverse_wheel.load() == 1);
        ui->Save->setGeometry(50, 340, 200, 80);
        ui->Close_cabselect->setGeometry(305, 340, 200, 80);
    });
}

void MainWindow::on_cab1_clicked()
{
    cab_selected_maint = 1;
    on_cabselection();
}

void MainWindow::on_cab2_clicked()
{
    cab_selected_maint = 2;
    on_cabselection();
}

void MainWindow::on_nocab_clicked()
{
    cab_selected_maint = 3;
    on_cabselection();
}

void MainWindow::on_cabselection()
{
    if (cab_selected_maint < 0 || cab_selected_maint > 3)
        return;
    ui->cab1->setStyleSheet(cab_selected_maint == 1 ? Cab_button_blue : Cab_button_normal);
    ui->cab2->setStyleSheet(cab_selected_maint == 2 ? Cab_button_blue : Cab_button_normal);
    ui->nocab->setStyleSheet(cab_selected_maint == 3 ? Cab_button_blue : Cab_button_normal);
}

void MainWindow::reversewheeldia_cbsave_clicked() { saveReverseWheelSetting(); }

bool MainWindow::saveReverseWheelSetting()
{
    const int value = ui->reversewheeldia_cbsave->isChecked() ? 1 : 0;
    if (!writeSettingRecord(reverseWheelFile(), value))
        return false;
    reverse_wheel.store(value);
    return true;
}

void MainWindow::on_Save_clicked()
{
    platform::guarded([&] {
        // A cab choice is saved with the reverse-wheel setting or not at
        // all: a reverse-wheel record that cannot be written saves no cab
        // and sets no role, and a cab record that cannot be written takes
        // the reverse-wheel record back. (An invalid choice still saves the
        // reverse-wheel setting, as before.)
        const SavedSetting oldWheel = SavedSetting::of(reverseWheelFile());
        const int oldReverse = reverse_wheel.load();
        if (!saveReverseWheelSetting()) {
            blurr_screen_required = 1;
            error_show(QString::fromLatin1(kNotSavedText), message_kind::Error);
            return;
        }
        if (cab_selected_maint < 1 || cab_selected_maint > 3) {
            blurr_screen_required = 1;
            error_show(QStringLiteral("Invalid Selection!!!"), message_kind::Error);
            return;
        }
        // The cab page knows no end: a cab other than the one answered is
        // named as the B end of a saved cab.
        const int oldSelect = DDU_Select.load();
        if (cab_selected_maint == 1)
            DDU_Select.store(3);
        else if (cab_selected_maint == 2)
            DDU_Select.store(4);
        if (DDU_Select.load() != oldSelect)
            cab_end = CabEnd::B;
        if (!writeSettingRecord(cabFile(), cab_selected_maint)) {
            if (oldWheel.restore())
                reverse_wheel.store(oldReverse);
            blurr_screen_required = 1;
            error_show(QString::fromLatin1(kNotSavedText), message_kind::Error);
            return;
        }
        error_show(QStringLiteral("File Saved"), message_kind::Information);
        cab_saved = 1;
    });
}

void MainWindow::on_Close_cabselect_clicked()
{
    blurr_screen_required = 0;
    blurr_screen_present = false;
    screen_id = screen_no::CabPageClosed;
    ui->GSelect_Cab->hide();
    ui->Gpassword_blur_2->hide();
}
