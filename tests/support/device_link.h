#pragma once
// A device name of the test's own for a serial-link double, so that a
// device can go away and come back under the same name, as a USB adapter or
// a plugged cable does: a symbolic link the test points at a double's
// terminal (its devicePath()), left dangling while the device is gone.
//
// The name is unique (the folder's own), as serial-port lock files are named
// after it: tests running at once never share a lock.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

class DeviceLink {
public:
    DeviceLink() : dir_(QDir::tempPath() + QStringLiteral("/ddu-device-XXXXXX")) {}

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.filePath(QFileInfo(dir_.path()).fileName()); }

    // Names `target` from now on, in place of what it named before.
    bool pointAt(const QString &target)
    {
        QFile::remove(path()); // none yet, or a link that may dangle
        return QFile::link(target, path());
    }

private:
    QTemporaryDir dir_;
};
