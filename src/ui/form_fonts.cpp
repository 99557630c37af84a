#include "ui/form_fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QtGlobal>

const char *const kUbuntuStandIn = "Open Sans";

namespace {

bool installed(const QString &family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

} // namespace

QString useFormFonts(const QString &tahomaFolder)
{
    if (!installed(QStringLiteral("Tahoma"))) {
        const QDir folder(tahomaFolder);
        for (const QString &file : {QStringLiteral("tahoma.ttf"), QStringLiteral("tahomabd.ttf")}) {
            if (folder.exists(file) && QFontDatabase::addApplicationFont(folder.filePath(file)) < 0)
                qWarning().noquote() << "Cannot load the Tahoma font" << folder.filePath(file);
        }
        if (!installed(QStringLiteral("Tahoma")))
            qInfo("No Tahoma font: its text falls back to a wider family");
    }
    if (installed(QStringLiteral("Ubuntu")))
        return QStringLiteral("Ubuntu");
    QString standIn = qEnvironmentVariable("DDU_UBUNTU_FONT", QString::fromLatin1(kUbuntuStandIn));
    if (!installed(standIn)) {
        qInfo().noquote() << "No" << standIn << "font to stand in for Ubuntu";
        return QString();
    }
    QFont::insertSubstitution(QStringLiteral("Ubuntu"), standIn);
    return standIn;
}
