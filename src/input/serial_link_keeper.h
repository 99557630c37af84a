#pragma once
// One rule for the keypad and the touch link: the link's port stays in use
// as long as its device is there, and comes back by itself when the device
// does. A device that cannot be opened, or goes away while open (a hang-up,
// a USB adapter pulled, a loose connector, the far end of a pseudo-terminal
// closed), puts the link out of use: the port is closed and the device is
// tried again every kReopenMs, quietly, until it opens with the link's
// settings again.
//
// The log hears of it at the log's pace for a lasting fault: "<link>: <dev>
// out of use (<why>); ..." is one report of the link's LastingFault from
// the first failure to the last, however long and whatever each attempt's
// error text (the device and why go in its line, not its key; why is the
// same text for the same cause on both links), and "<link>: <dev> open
// again" is the fault's end, a report once per return (a device that comes
// and goes is counted under it), after which no line says the link is out
// of use. An error of an open port that does not mean the device is gone
// is a report of its own. A read of no bytes is a loss only when the
// terminal has hung up (poll says so): on a line that is there the port is
// opened again at once, with the link's settings.
//
// Lives in the GUI thread with its port; an attempt is a look at the
// device (opened without waiting and closed, serialsetup::opensAsTerminal)
// and, when it is a terminal, one non-blocking open of it and its settings.

#include "platform/bounded_log.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>

class QTimer;

class SerialLinkKeeper : public QObject {
    Q_OBJECT

public:
    static constexpr int kReopenMs = 2000;

    // `label` names the link at the start of its lines ("Keypad").
    SerialLinkKeeper(const char *label, qint32 baudRate, QObject *parent = nullptr);
    ~SerialLinkKeeper() override;

    // The link's port, the same object for the link's life (connections
    // to it outlast every reopen).
    QSerialPort *port() const { return port_; }
    QString device() const { return device_; }

    // Opens `device` with the link's settings. False when it cannot be
    // opened or configured: the link is then out of use until an attempt
    // opens it.
    bool open(const QString &device);
    bool isOpen() const { return port_->isOpen(); }
    // Whether the device is being tried again.
    bool outOfUse() const { return outOfUse_; }
    // The timer's attempt, at once (tests drive an hour of attempts with
    // it); nothing while the link is in use.
    void tryAgainNow();

signals:
    // The device went away while open: its bytes from before and from
    // after its return are not one stream.
    void lost();

private:
    void onPortError(QSerialPort::SerialPortError error);
    bool readNothingLately();
    void reopenAfterReadingNothing();
    bool openDevice(QString *failure);
    void putOutOfUse(const QString &why);
    void reportOutOfUse(const QString &why);
    void backInUse();

    QSerialPort *const port_;
    QTimer *const reopenTimer_;
    const qint32 baudRate_;
    // The reports' keys, fixed for the link.
    const QString outOfUseKey_;
    const QString backKey_;
    const QString errorKey_;
    // The device out of use, from its first failure to its return.
    platform::LastingFault deviceFault_;
    QString device_;
    bool outOfUse_ = false;
    // While this keeper opens or closes the port: the errors the port
    // signals meanwhile are the attempt's, told by its result.
    bool handlingPort_ = false;
    // The last read of nothing from a device that had not hung up.
    QElapsedTimer readNothing_;
};
