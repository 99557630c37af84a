/*
 * Builds each path by putting a root in front of the documented absolute path. A root set by
 * tests, kept under a mutex, comes first; then DDU_ROOT made absolute; then an empty root, so the
 * board's own paths stand. The three serial devices can instead be named outright by their own
 * variables, which skip the root. isInside compares cleaned absolute paths.
 */
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace platform {
namespace {

// Guards rootOverride, which setRootOverride may change while other threads call root().
QMutex overrideMutex;
QString rootOverride;

QString envOr(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

// `folder` as an absolute path without a trailing slash; a relative one is
// taken from the working folder. Empty stays empty.
QString absoluteRoot(const QString &folder)
{
    if (folder.isEmpty())
        return folder;
    return QDir::cleanPath(QDir::current().absoluteFilePath(folder));
}

QString deviceOr(const char *envName, const QString &documented)
{
    const QString value = qEnvironmentVariable(envName);
    // A value from the environment is used as given, not moved under the root.
    return value.isEmpty() ? systemPath(documented) : value;
}

} // namespace

QString root()
{
    {
        QMutexLocker lock(&overrideMutex);
        if (!rootOverride.isEmpty())
            return rootOverride;
    }
    // DDU_ROOT is read at each call, so a relative value is resolved against the working folder of
    // that moment; makeRootAbsolute at start fixes it once.
    return absoluteRoot(envOr("DDU_ROOT", QString()));
}

void makeRootAbsolute()
{
    const QString value = qEnvironmentVariable("DDU_ROOT");
    if (!value.isEmpty() && QDir::isRelativePath(value))
        qputenv("DDU_ROOT", QFile::encodeName(absoluteRoot(value)));
}

bool isRelocated() { return !root().isEmpty(); }

void setRootOverride(const QString &folder)
{
    // Resolved before the lock is taken, so the working folder at this call decides the root; an
    // empty folder stays empty and lets DDU_ROOT apply again.
    const QString value = absoluteRoot(folder);
    QMutexLocker lock(&overrideMutex);
    rootOverride = value;
}

QString systemPath(const QString &absolute) { return root() + absolute; }

QString qenHome() { return systemPath("/home/qen/"); }
QString fileDir() { return systemPath("/home/qen/file/"); }
QString faultDir() { return systemPath("/home/qen/file/fault/"); }
QString accessCodesDir() { return systemPath("/home/qen/file/access/"); }
QString masterDir() { return systemPath("/home/qen/file/master/"); }
QString micviewDir() { return systemPath("/home/qen/file/micview/"); }
QString imgDir() { return systemPath("/home/qen/img/"); }
QString pendriveMount() { return systemPath("/home/qen/file/pendrive"); }
QString pendriveDir() { return pendriveMount() + '/'; }

QString pointercalFile() { return systemPath("/etc/pointercal"); }
QString gpioDir() { return systemPath("/sys/class/gpio/"); }
QString pendriveDevice() { return systemPath("/dev/sda1"); }
QString sdCardDevice() { return systemPath("/dev/mmcblk0p1"); }
QString rtcDevice() { return systemPath("/dev/rtc0"); }
QString spiFlashDevice() { return systemPath("/dev/spidev1.0"); }

QString mvbSerialDevice() { return deviceOr("DDU_MVB_TTY", "/dev/ttyO3"); }
QString keypadSerialDevice() { return deviceOr("DDU_KEYPAD_TTY", "/dev/ttyO4"); }
QString touchSerialDevice() { return deviceOr("DDU_TOUCH_TTY", "/dev/ttyO5"); }

bool isInside(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QString cleanPath = QDir::cleanPath(path);
    const QString cleanFolder = QDir::cleanPath(folder);
    // The added slash keeps a sibling such as /a/bc outside /a/b, while the folder itself counts
    // as inside.
    return cleanPath == cleanFolder || cleanPath.startsWith(cleanFolder + '/');
}

} // namespace platform
