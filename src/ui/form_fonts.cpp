#include "ui/form_fonts.h"

#include "platform/log_areas.h"
#include "platform/small_file.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QtGlobal>

const char *const kUbuntuStandIn = "Open Sans";

namespace {

// Most bytes a font file may hold (the Tahoma files hold well under 1 MiB).
constexpr qint64 kMaxFontBytes = 8 * 1024 * 1024;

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
            // Read as every file is (small_file.h), then handed over as bytes.
            QByteArray bytes;
            const platform::BoundedRead read = platform::readBoundedFile(folder.filePath(file), kMaxFontBytes, &bytes);
            if (read == platform::BoundedRead::Missing)
                continue;
            if (read != platform::BoundedRead::Read || QFontDatabase::addApplicationFontFromData(bytes) < 0)
                qCWarning(logarea::screen).noquote() << "Cannot load the Tahoma font" << folder.filePath(file);
        }
        // Checked again, because loading one file or none may still leave no Tahoma family.
        if (!installed(QStringLiteral("Tahoma")))
            qCInfo(logarea::screen, "No Tahoma font: its text falls back to a wider family");
    }
    if (installed(QStringLiteral("Ubuntu")))
        return QStringLiteral("Ubuntu");
    QString standIn = qEnvironmentVariable("DDU_UBUNTU_FONT", QString::fromLatin1(kUbuntuStandIn));
    if (!installed(standIn)) {
        qCInfo(logarea::screen).noquote() << "No" << standIn << "font to stand in for Ubuntu";
        // An empty family tells the caller that Ubuntu text gets Qt's own fallback.
        return QString();
    }
    QFont::insertSubstitution(QStringLiteral("Ubuntu"), standIn);
    return standIn;
}
