// The window's side of the keypad link: opening the port, moving received
// bytes into the ring, and on the refresh tick handing each frame's code
// on: a key to the navigation, the cab answer to the cab pop-up.

#include "shell/globals.h"
#include "platform/guarded.h"
#include "shell/mainwindow.h"

#include "input/keypad_link.h"
#include "platform/paths.h"
#include "ui/form.h"

#include <QDebug>
#include <QLabel>
#include <QSerialPort>

#include <exception>

void MainWindow::serial_init()
{
    platform::guarded([&] {
        keypadLink = new KeypadLink(this);
        keypadPort = keypadLink->port();
        connect(keypadPort, &QSerialPort::readyRead, this, &MainWindow::onReadyRead1);
        // A link that cannot be opened is tried again until it opens;
        // meanwhile the cab pop-up and the on-screen keys work.
        keypadLink->open(platform::keypadSerialDevice());
    });
}

void MainWindow::onReadyRead1()
{
    platform::guarded([&] {
        if (keypadLink)
            keypadLink->receive();
    });
}

void MainWindow::serial_check()
{
    platform::guarded([&] {
        if (keypadLink)
            keypadLink->parser().parse([this](const char *code, int length) { serial_Find_Data(code, length); });
    });
}

void MainWindow::serial_Find_Data(const char *frameCode, int length)
{
    platform::guarded([&] {
        if (!keypadLink)
            return;
        // Keys always count (they work the cab pop-up too). The keypad's cab
        // answer counts until it has been taken or a saved cab was read, also
        // after a cab was chosen on the pop-up; the tick completes it.
        const KeypadCode code = interpretKeypadCode(frameCode, length, keypadLink->cabSettled());
        switch (code.kind) {
        case KeypadCode::Cab:
            keypadLink->settleCab();
            cab_selected_LPC = code.cab;
            if (ui->Gselectedcab_active->isVisible()) {
                ui->Gselectedcab_active->hide();
                ui->Gpassword_blur->hide();
                screen_id = 1;
                blurr_screen_present = false;
            }
            break;
        case KeypadCode::Key:
            // Waits for the tick's navigation pass.
            navigation_.post(code.key);
            break;
        case KeypadCode::Ignored:
            break;
        }
    });
}

void MainWindow::onDsrChanged(bool status)
{
    ui->error->setText(status ? QStringLiteral("device was turned on") : QStringLiteral("device was turned off"));
}
