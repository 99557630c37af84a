#pragma once
// The USB memory stick and the SD card: presence tests, a mount for the
// length of one operation, and a checked copy onto the stick.
//
// The stick is mounted with nosuid, nodev and noexec: what it carries is
// only ever read or written as data. An import mounts it read-only too. Mount and unmount go through the
// command runner, so in a relocated tree the stick is a folder
// (pendriveDir()) and its device node a plain file that a test creates or
// removes.
//
// One operation on the stick at a time: every Mount holds the stick from
// its construction to its destruction. A Mount made while another one
// holds it runs no command and reports busy(); it never waits, so a page
// can say at once that the stick is in use.

#include <QByteArray>
#include <QString>

namespace platform::pendrive {

// True when the stick's device node (/dev/sda1) exists.
bool Check_pendrive();
// True when the SD card's device node (/dev/mmcblk0p1) exists.
bool Check_sdcard();

// Bound of one mount or unmount command.
constexpr int kMountTimeoutMs = 15000;

// Takes the stick and mounts it at pendriveMount() on construction;
// unmounts it (when the mount worked and unmount() was not called) and
// lets the stick go on destruction.
class Mount {
public:
    enum class Access { ReadWrite, ReadOnly };
    explicit Mount(Access access = Access::ReadWrite);
    ~Mount();
    Mount(const Mount &) = delete;
    Mount &operator=(const Mount &) = delete;

    // The mount command reported success.
    bool ok() const { return mounted_; }
    // Another operation held the stick: nothing was mounted.
    bool busy() const { return !held_; }
    // Unmounts now; true when the unmount command reported success (or
    // nothing was mounted).
    bool unmount();

private:
    bool held_ = false;
    bool mounted_ = false;
};

// True while some operation holds the stick.
bool stickInUse();

// Copies `source` to `name` in the stick's folder: written to a temporary
// file `<name>.part`, read back and compared, then renamed to `name`.
// Every file is created exclusively and no link is followed: a link or
// anything but a regular file at `<name>.part` or at `name` fails the copy
// and is left as it stands (a regular `<name>.part` left by a power cut is
// removed first; a regular file at `name` is replaced). The read-back opens
// the temporary name again and checks that it is the very file written;
// the file's cached pages are dropped before it, so it compares what the
// stick holds, and a stick that loses writes fails the copy.
// False, with nothing left behind under `name`, on any failed step, which
// is logged; the program's stop ends the copy at its next chunk, unlogged
// (`error` "stopped with the program"): the caller says it stopped.
// `source` is read as every file is (small_file.h): without following a
// link, without waiting, only a regular file of at most `maxBytes` (what
// the caller wrote there), so nothing put in its place since reaches the
// stick.
bool copyToStick(const QString &source, const QString &name, qint64 maxBytes, QString *error = nullptr);
// The same for bytes the caller already holds.
bool writeToStick(const QByteArray &data, const QString &name, QString *error = nullptr);

// The locomotive number as it goes into a name on the stick: the bus text
// when it is one to eight digits, otherwise (stale "????", empty, anything
// else the bus carries) "00000".
QString locoNumberForNames(const QString &busText);

} // namespace platform::pendrive
