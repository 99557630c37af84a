// The DDU configure and settings pages (see ddu_service_pages.h).

#include "screens/maintenance/ddu_service_pages.h"
#include "screens/dds_store_deletion.h"

#include "shell/globals.h"
#include "shell/shell_services.h"
#include "shell/popup_state.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"

#include "platform/guarded.h"
#include "platform/pendrive.h"
#include "platform/unit_files.h"
#include "recorder/dds_store.h"
#include "ui/form.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <initializer_list>

namespace {

const QString kPageButtonStyle =
    QStringLiteral("font: 75 22pt DejaVu Sans;background-color: rgb(40, 90, 102);color: rgb(122, 122, 122);");
const QString kStatusStyle = QStringLiteral(
    "font: 100 22pt DejaVu Sans;border:rgb(0, 0,0);color: rgb(122, 122, 122);qproperty-alignment:AlignCenter;");

const QString kAllDeleted = QStringLiteral("All DDS Deleted");
const QString kPendriveDetected = QStringLiteral("PENDRIVE DETECTED!");
const QString kPendriveNotDetected = QStringLiteral("PENDRIVE NOT DETECTED!");
const QString kCardDetected = QStringLiteral("MICRO SD CARD DETECTED!");
const QString kCardNotDetected = QStringLiteral("MICRO SD CARD NOT DETECTED!");

// A DDS file the recorder could not write its last record to.
QString notWritable(const QString &file) { return QFileInfo(file).fileName() + QStringLiteral(" Not Writable"); }

// A status label's text wraps onto as many lines as the label's height
// holds (a text of a failed import names a step and a file): the label
// spans the room above the buttons.
const QRect kStatusLabelPlace(120, 30, 540, 110);

// One child of a page: a button with its caption, or the status label.
struct Place {
    QWidget *widget;
    const char *text; // a button's caption; nullptr for the status label
    QRect rect;
};

// Shows `page` over the logging page's boxes and lays out its children;
// the status label starts empty.
void showPage(QWidget *page, std::initializer_list<Place> children)
{
    page->setGeometry(12, 12, 770, 610);
    page->show();
    page->raise();
    for (const Place &child : children) {
        child.widget->setGeometry(child.rect);
        if (auto *button = qobject_cast<QAbstractButton *>(child.widget)) {
            button->setText(QString::fromUtf8(child.text));
            button->setStyleSheet(kPageButtonStyle);
        } else if (auto *label = qobject_cast<QLabel *>(child.widget)) {
            label->clear();
            label->setStyleSheet(kStatusStyle);
            label->setWordWrap(true);
        }
        child.widget->show();
    }
}

} // namespace

DduServicePages::DduServicePages(const ScreenContext &context)
    : Screen(context)
{
}

// The pages paint no focus of their own: the pad's repaint after them puts
// the key cursor on their first button.
void DduServicePages::askConfigure()
{
    platform::guarded([&] {
        shell.askCode(pad_stage::DduConfigure, QStringLiteral("DDU CONFIGURE"), [this] { openConfigure(); },
                      PadFocus::AfterAction);
    });
}

void DduServicePages::askSettings()
{
    platform::guarded([&] {
        shell.askCode(pad_stage::DduSettings, QStringLiteral("DDU SETTINGS"), [this] { openSettings(); },
                      PadFocus::AfterAction);
    });
}

void DduServicePages::askFileTransfer()
{
    platform::guarded([&] {
        shell.askCode(pad_stage::FileTransfer, QStringLiteral("FILE TRANSFER"), [this] { openFileTransfer(); },
                      PadFocus::BeforeAction);
    });
}

void DduServicePages::askClearDds()
{
    platform::guarded([&] {
        shell.askCode(pad_stage::ClearDds, QStringLiteral("CLEAR DDS"), [this] { clearDds(); },
                      PadFocus::BeforeAction);
    });
}

void DduServicePages::clearDds()
{
    ddsdeletion::deleteStore(shell, [this] {
        if (storeDeleted_)
            storeDeleted_();
        ui.ddsstatus_label->setText(kAllDeleted);
    });
}

void DduServicePages::openFileTransfer()
{
    platform::guarded([&] {
        ui.Gpassword_blur_2->setGeometry(0, 0, 1024, 768);
        ui.Gpassword_blur_2->show();
        ui.Gpassword_blur_2->raise();
        blurr_screen_present = true;
        ui.Gfile_transfer->setGeometry(260, 220, 490, 250);
        ui.Gfile_transfer->show();
        ui.Gfile_transfer->raise();
        ui.topendrive->setGeometry(30, 110, 165, 60);
        ui.frompendrive->setGeometry(290, 110, 165, 60);
        ui.header_4->setGeometry(1, 1, 500, 40);
        ui.close_button->setGeometry(440, 1, 50, 40);
        // The key cursor starts on the pop-up's first button.
        navigation.key_press_count = 0;
        shell.Key_Pressed_Function();
    });
}

void DduServicePages::closeFileTransfer()
{
    platform::guarded([&] {
        ui.Gfile_transfer->hide();
        ui.Gpassword_blur_2->hide();
        blurr_screen_present = false;
        // The key cursor goes back to the page below.
        navigation.key_press_count = 0;
        shell.Key_Pressed_Function();
    });
}

void DduServicePages::openConfigure()
{
    platform::guarded([&] {
        screen_id = screen_no::DduConfigure;
        ui.Gpassword_blur->hide();
        showPage(ui.GConfigure, {
                                    {ui.Energy, "Energy", {58, 200, 180, 84}},
                                    {ui.Select_Cab, "Select CAB", {296, 200, 180, 84}},
                                    {ui.clear_button, "Clear DDS", {534, 200, 180, 84}},
                                    {ui.ddsstatus_label, nullptr, kStatusLabelPlace},
                                    {ui.filetransfer_button, "DDS Transfer", {58, 320, 180, 84}},
                                    {ui.Wheeldia_transfer_button, "Wheel Dia \nTransfer", {296, 320, 180, 84}},
                                    {ui.dduconfigure_close_button, "Close", {534, 320, 180, 84}},
                                });
        // A recorder that cannot write its DDS file loses every record:
        // the page the maintainer opens says so, naming the file.
        const QString fault = ddsstore::writeFault();
        if (!fault.isEmpty())
            ui.ddsstatus_label->setText(notWritable(fault));
    });
}

void DduServicePages::openSettings()
{
    platform::guarded([&] {
        screen_id = screen_no::DduSettings;
        ui.Gpassword_blur->hide();
        showPage(ui.G_ddusettings, {
                                       {ui.swupdate_button, "Software\nUpdate", {58, 200, 180, 84}},
                                       {ui.filetransfer_frompendrive_button, "File Transfer\nFrom Pendrive",
                                        {296, 200, 180, 84}},
                                       {ui.filetransfer_topendrive_button, "File Transfer\nTo Pendrive",
                                        {534, 200, 180, 84}},
                                       {ui.ddusettings_pendrivecheck_button, "Check Pendrive", {58, 320, 180, 84}},
                                       {ui.ddusettings_sdcardcheck_button, "Check SD Card", {296, 320, 180, 84}},
                                       {ui.ddusettings_close_button, "Close", {534, 320, 180, 84}},
                                       {ui.pendrivestatus_label, nullptr, kStatusLabelPlace},
                                   });
    });
}

void DduServicePages::closePage(QWidget *page)
{
    platform::guarded([&] {
        screen_id = screen_no::DduLogging;
        ui.Gpassword_blur->hide();
        blurr_screen_present = false;
        page->hide();
        // The key cursor goes back to the logging page's first code button.
        navigation.key_press_count = 0;
        navigation.drop(KeypadKey::Enter);
        shell.Key_Pressed_Function();
    });
}

void DduServicePages::closeConfigure() { closePage(ui.GConfigure); }
void DduServicePages::closeSettings() { closePage(ui.G_ddusettings); }

void DduServicePages::checkPendrive()
{
    platform::guarded([&] {
        ui.pendrivestatus_label->setText(platform::pendrive::Check_pendrive()
                                             ? kPendriveDetected
                                             : kPendriveNotDetected);
    });
}

void DduServicePages::checkSdCard()
{
    platform::guarded([&] {
        ui.pendrivestatus_label->setText(platform::pendrive::Check_sdcard()
                                             ? kCardDetected
                                             : kCardNotDetected);
    });
}

QList<resulttexts::Shown> DduServicePages::statusTexts()
{
    using resulttexts::Place;
    QList<resulttexts::Shown> shown{{Place::ConfigureStatus, kAllDeleted}};
    for (int file : {1, 2})
        shown.append({Place::ConfigureStatus, notWritable(platform::unitfiles::ddsFile(file))});
    for (const QString &text : {kPendriveDetected, kPendriveNotDetected, kCardDetected, kCardNotDetected})
        shown.append({Place::SettingsStatus, text});
    return shown;
}
