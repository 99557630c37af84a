// Start-up of the main window: the steps the constructor runs after the form
// is built, form_load, the fixed pictures, the keypad port and the bring-up
// of the MVB controller; and grpbox_setvisible, which every page opener
// calls to hide the screens before it shows its own.

#include "shell/access_codes.h"
#include "shell/globals.h"
#include "platform/guarded.h"
#include "input/keypad_link.h"
#include "shell/mainwindow.h"
#include "shell/pictures.h"
#include "shell/screen_ids.h"
#include "shell/screen_registry.h"
#include "shell/popup_state.h"
#include "shell/shell_state.h"
#include "shell/thread_objects.h"
#include "shell/window_services.h"

#include "screens/screen_list.h"

#include "bus/controller_bringup.h"
#include "platform/gpio.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/step_by_step.h"
#include "platform/unit_files.h"
#include "ui/form.h"

#include <QAbstractButton>
#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSerialPort>
#include <QTimer>

#include <exception>

namespace {

// The board's output line raised at start-up.
constexpr int kStartupGpioLine = 111;
constexpr int kRefreshIntervalMs = 100;

// Every screen, pop-up, overlay and the on-screen keyboard, in the order
// grpbox_setvisible hides them.
const char *const kScreenBoxes[] = {
    "Gsub_system",      "Gdiagnostics",        "Gdiag_details",       "Gdiag_db",
    "Gpassword",        "Gnode",               "Gsimulation",         "Gmotorconv",
    "Gsoftware",        "Gcondition",          "Gdatetime",           "Gproinfo_menu",
    "Gmaint_riom_io",   "Gmaint_riom_info",    "Gmaint_ddulogin",     "Gmaint_ddudisp",
    "GMVBFreshness",    "Gmaint_mvbvariables", "Gmvbvar_loadsave",    "Gmvbvar_filter",
    "Gmaint_mvbvarsel", "Gmaint_menu",         "Gmaint_vcumenu",      "Gmaint_footer",
    "Gpassword_blur",   "Gpassword_blur_2",    "GMVBTelegram",        "GExporteventrecord",
    "Gfault",           "Gfaultdriveradvice",  "Ginfo",               "Gmessage",
    "Genergy",          "Gmotor",              "Ginching",            "Gselectedcab_active",
    "Gcondition_edit",  "Gfilter_selection",   "Gtelegram",           "Gfile_transfer",
    "GSelect_Cab",      "GEnergy_details",     "GEnergy_consumed",    "GEnergy_regenerated",
    "keypad_groupbox",  "Gsignal_name",
};

} // namespace

void MainWindow::startUp()
{
    // Before any page can ask for a code: the codes' file in its own folder.
    access_codes::moveOldSettingFile();
    // Before any thread replaces a file: what replacements cut short by a
    // power cut or a stop at once left beside the unit's files.
    platform::unitfiles::removeLeftReplacements();
    registry_ = std::make_unique<ScreenRegistry>();
    shell_ = std::make_shared<ShellState>();
    for (const char *name : kScreenBoxes) {
        if (auto *box = ui->centralWidget->findChild<QWidget *>(QLatin1String(name)))
            shell_->screenBoxes.append(box);
    }
    shell_->telegramScroll = ui->centralWidget->findChild<QWidget *>(QStringLiteral("vmvbtele_scol"));
    if (auto *selectCab = ui->centralWidget->findChild<QAbstractButton *>(QStringLiteral("Select_Cab")))
        connect(selectCab, &QAbstractButton::clicked, this, &MainWindow::on_Select_Cab_clicked,
                Qt::UniqueConnection);
    buildTickRules();
    registerShellFocusResets();
    // The screen families register their key rings, tick rows, VCU page
    // openers and focus resets.
    // The touch hit map's fixed tables come first; pages append their rows.
    registerTouchMap();
    services_ = std::make_unique<WindowServices>(*this);
    screens_ = std::make_unique<ScreenList>(ScreenContext{*services_, *ui, *registry_, navigation_});

    // GPIO line 111 becomes an output driven high.
    if (!platform::gpioExportOutput(kStartupGpioLine, 1))
        qCDebug(logarea::system) << "GPIO" << kStartupGpioLine << "could not be set";

    form_load();

    // The keypad link, and the question for the cab, asked again every few
    // seconds until a cab is known. The answer arrives as a keypad frame.
    serial_init();
    touch_init();
    if (keypadLink)
        keypadLink->requestCab([] { return DDU_Select.load() == 0; });

    loadingLabel = new QLabel(this);
    loadingLabel->hide();

    // The pictures of the start are read once the window is up:
    // showStartPictures().

    // The bus thread brings the controller up (and again after a failure or
    // a lost link); the window does not wait for it and shows no data
    // meanwhile.
    if (MVB_SW_Enable.load() == 1)
        controller::requestBringUp(MVB_enum_EMD);

    read_cab_in_file();
    if (DDU_Select.load() == 0) {
        ui->Gselectedcab_active->show();
        ui->Gpassword_blur->show();
        blurr_screen_present = true;
        screen_id = screen_no::CabPopup;
    } else {
        ui->Gselectedcab_active->hide();
        ui->Gpassword_blur->hide();
        blurr_screen_present = false;
        screen_id = screen_no::Home;
    }
    if (cab_selected_LPC == 0)
        selectedcab_active();
}

void MainWindow::form_load()
{
    locodataupdatethread->start(QThread::InheritPriority);

    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        const QRect desk = screen->availableGeometry();
        frame.moveCenter(QPoint((desk.left() + desk.right()) / 2, (desk.top() + desk.bottom()) / 2));
        move(frame.topLeft());
    }

    homemenu_default();
    home_default();
    home_subsys();

    grpbox_setvisible();

    ui->fault_entr->hide();
    ui->l2_selected->hide();
    ui->l3_selected->hide();
    ui->l4_selected->hide();
    ui->label_23->hide();
    ui->error->hide();
    ui->l1_cabval->setText(QString());
    ui->l2_cabval->setText(QString());

    setMinimumSize(24, 24);
    read_reversewheeldia_in_file();

    mvbThread->start(QThread::InheritPriority);

    timer1 = new QTimer(this);
    connect(timer1, &QTimer::timeout, this, &MainWindow::guiupdate_fun);
    timer1->start(kRefreshIntervalMs);

    ui->Cab1A->setStyleSheet(Key_menu_border_Style);

    // The DDS file number, a torn last record and the DDS counters are
    // settled before any screen shows them.
    fileThread->Read_DDS_File();
    fileThread->DDS_File_Check();
    fileThread->DDS_INFO_Read();
    fileThread->DDS_INFO_Check();
}

void MainWindow::showStartPictures()
{
    // One picture a turn of the event loop: a stop signal that comes while
    // they are read is served before the next one, not after all of them.
    std::vector<std::function<void()>> steps = startPictures();
    steps.push_back([this] { startPicturesShown_ = true; });
    platform::runStepByStep(this, std::move(steps));
}

std::vector<std::function<void()>> MainWindow::startPictures()
{
    const auto label = [](QLabel *widget, const char *file) -> std::function<void()> {
        return [widget, file] { platform::guarded([&] { show::picture(widget, QLatin1String(file)); }); };
    };
    const auto icon = [](QAbstractButton *button, const char *file, QSize size) -> std::function<void()> {
        return [button, file, size] { platform::guarded([&] { show::icon(button, QLatin1String(file), size); }); };
    };
    return {label(ui->tebe_img, "vm.png"),
            label(ui->tebe_w, "tebe_green.png"),
            label(ui->tebe_x, "tebe_orange.png"),
            icon(ui->maintenance, "lock.png", QSize(13, 17)),
            icon(ui->uparr, "arrowup.png", QSize(37, 37)),
            icon(ui->downarr, "arrowdown.png", QSize(37, 37)),
            icon(ui->fault_button, "fault1.png", QSize(91, 31)),
            icon(ui->info_button, "info.png", QSize(91, 31))};
}

void MainWindow::grpbox_setvisible()
{
    platform::guarded([&] {
        for (QWidget *box : std::as_const(shell_->screenBoxes))
            box->hide();
        // Every pop-up, overlay and the keyboard went with them: nothing
        // covers the page any more, whoever had opened what.
        blurr_screen_present = false;
        blurr_screen_required = 0;
        keyboard_isopen = 0;
        ui->fault_button->setVisible(fault_flag == 1);
        ui->info_button->setVisible(info_flag == 1);
        ui->subsys_back->hide();
        ui->subsys_up->hide();
        ui->subsys_bottom->hide();
        ui->subsys_top->hide();
        ui->subsys_down->hide();
        ui->subsys_vertline->hide();
        ui->sub_locono->hide();
        ui->sub_message->hide();
        if (shell_->telegramScroll)
            shell_->telegramScroll->hide();
        // Leaving a page ends the bus thread's extra work for it.
        Micview_Start.store(0);
        riom_io_select.store(0);
        Micview_Data_Count.store(0);
        port_buffer_view.store(0);
    });
}
