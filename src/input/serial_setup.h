#pragma once
// What the keypad and touch links share: opening a port with the links'
// framing (8 data bits, no parity, 1 stop bit, no flow control) and moving
// what it has received into a receive ring in bounded reads.

#include <QSerialPort>
#include <QString>

namespace serialsetup {

// Opens `device` read-write at `baud`. False when it is not there or
// cannot be opened or configured, with why in `failure` ("cannot open:
// ...", "cannot configure: ..."); the port is then closed. A device that
// is not there costs a look at its name, nothing written. Nothing is
// logged: the caller knows whether a failure is new or the same fault
// again.
bool openPort(QSerialPort &port, const QString &device, qint32 baud, QString *failure);

// Why a device could not be opened, as every failure to open says it: the
// system's text for `error` ("cannot open: No such file or directory").
QString cannotOpen(int error);

// Whether `device` opens as a terminal, looked at without a port: opened
// read-write without waiting (a FIFO does not hold it) and closed at once,
// nothing written. False with why in `failure` ("cannot open: ..."). A
// port's open makes, writes and syncs its lock file before it finds out
// that a name is a file, a folder or a device that refuses it.
bool opensAsTerminal(const QString &device, QString *failure);

// Reads what the port holds now, in reads of at most `Chunk` bytes, into
// `ring` (anything with append(const char *, int)). Returns the bytes read.
template <int Chunk, class Ring>
int receiveInto(QSerialPort &port, Ring &ring)
{
    if (!port.isOpen())
        return 0;
    char chunk[Chunk];
    int total = 0;
    // Bounded by what the port holds now; bytes arriving meanwhile raise a
    // new ready-read.
    for (qint64 available = port.bytesAvailable(); available > 0; available -= Chunk) {
        const qint64 n = port.read(chunk, Chunk);
        if (n < 1)
            break; // a read error or nothing after all: the ring is unchanged
        ring.append(chunk, int(n));
        total += int(n);
    }
    return total;
}

} // namespace serialsetup
