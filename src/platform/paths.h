#pragma once
// Every file and device path the program uses, built in one place.
//
// On the board the paths are the documented ones (/home/qen/..., /dev/ttyO3,
// /sys/class/gpio, ...). The environment variable DDU_ROOT moves all of them
// under another folder, for tests and for running on a PC; DDU_MVB_TTY,
// DDU_KEYPAD_TTY and DDU_TOUCH_TTY point the three serial links at other
// devices (a pseudo-terminal of an emulator, say).
//
// Directory functions return the path with a trailing slash, because the
// program builds file names by appending to them.

#include <QString>

namespace platform {

// The folder every system path is moved under; empty on the board.
QString root();
bool isRelocated();
// Tests and tools set the root directly (a relative folder is taken from
// the working folder at the call); an empty string falls back to DDU_ROOT.
void setRootOverride(const QString &folder);
// Start-up, before any path is taken: a relative DDU_ROOT is set to the
// absolute folder it names from the working folder at start, so every path
// is absolute (the checks that compare paths, isInside, take no relative
// one) and stays the same whatever the working folder later.
void makeRootAbsolute();

// Maps a documented absolute path ("/home/qen/img/x.png") under the root.
QString systemPath(const QString &absolute);

QString qenHome();       // /home/qen/ (the program file lives here)
QString fileDir();       // /home/qen/file/
QString faultDir();      // /home/qen/file/fault/
QString accessCodesDir(); // /home/qen/file/access/ (no import or backup touches it)
QString masterDir();     // /home/qen/file/master/
QString micviewDir();    // /home/qen/file/micview/
QString imgDir();        // /home/qen/img/
QString pendriveMount(); // /home/qen/file/pendrive (no slash: a mount point)
QString pendriveDir();   // /home/qen/file/pendrive/

QString pointercalFile(); // /etc/pointercal
QString gpioDir();        // /sys/class/gpio/
QString pendriveDevice(); // /dev/sda1
QString sdCardDevice();   // /dev/mmcblk0p1
QString rtcDevice();      // /dev/rtc0
QString spiFlashDevice(); // /dev/spidev1.0

QString mvbSerialDevice();    // /dev/ttyO3, or DDU_MVB_TTY
QString keypadSerialDevice(); // /dev/ttyO4, or DDU_KEYPAD_TTY
QString touchSerialDevice();  // /dev/ttyO5, or DDU_TOUCH_TTY

// True when `path` (after cleaning) lies inside `folder`.
bool isInside(const QString &path, const QString &folder);

} // namespace platform
