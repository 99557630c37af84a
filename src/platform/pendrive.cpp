// The USB memory stick and the SD card (see pendrive.h).

#include "platform/pendrive.h"

#include "platform/command_runner.h"
#include "platform/paths.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace platform::pendrive {

bool Check_pendrive() { return QFileInfo::exists(pendriveDevice()); }

bool Check_sdcard() { return QFileInfo::exists(sdCardDevice()); }

QString locoNumberForNames(const QString &busText)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,8}$"));
    return digits.match(busText).hasMatch() ? busText : QStringLiteral("00000");
}

Mount::Mount(Access access)
{
    const QString options = access == Access::ReadOnly ? QStringLiteral("ro,nosuid,nodev,noexec")
                                                       : QStringLiteral("nosuid,nodev,noexec");
    const CommandResult result = runner().run(
        QStringLiteral("mount"), {QStringLiteral("-o"), options, pendriveDevice(), pendriveMount()}, kMountTimeoutMs);
    mounted_ = result.ok;
    if (!mounted_)
        qWarning().noquote() << "Pendrive not mounted:" << result.error;
}

Mount::~Mount() { unmount(); }

bool Mount::unmount()
{
    if (!mounted_)
        return true;
    mounted_ = false;
    const CommandResult result = runner().run(QStringLiteral("umount"), {pendriveMount()}, kMountTimeoutMs);
    if (!result.ok)
        qWarning().noquote() << "Pendrive not unmounted:" << result.error;
    return result.ok;
}

namespace {

bool fail(QString *error, const QString &text)
{
    qWarning().noquote() << "Copy to the pendrive failed:" << text;
    if (error)
        *error = text;
    return false;
}

} // namespace

bool copyToStick(const QString &source, const QString &name, QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, in.errorString());
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return fail(error, in.errorString());
    in.close();
    return writeToStick(data, name, error);
}

bool writeToStick(const QByteArray &data, const QString &name, QString *error)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")
        || name == QLatin1String("."))
        return fail(error, QStringLiteral("no valid file name"));
    const QString target = pendriveDir() + name;
    const QString temporary = target + QStringLiteral(".part");
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(error, out.errorString());
    const bool written = out.write(data) == data.size() && out.flush();
    out.close();
    QByteArray back;
    if (written) {
        QFile check(temporary);
        if (check.open(QIODevice::ReadOnly))
            back = check.readAll();
    }
    if (!written || back != data) {
        QFile::remove(temporary);
        return fail(error, QStringLiteral("the copy on the stick differs from its source"));
    }
    QFile::remove(target);
    if (!QFile::rename(temporary, target)) {
        QFile::remove(temporary);
        return fail(error, QStringLiteral("cannot name the copy on the stick"));
    }
    return true;
}

} // namespace platform::pendrive
