#include "screens/form_fixture.h"

#include "platform/paths.h"
#include "sample_tree.h"
#include "shell/pictures.h"

#include <QDir>
#include <QFont>
#include <QGroupBox>
#include <QImage>
#include <QtTest>

FormFixture::FormFixture()
{
    pictures().clear();
    // The form names fonts that a PC lacks; the narrow face of the fallback
    // family comes closest to their widths, so the pictures show what fits.
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"));
    QFont::insertSubstitution(QStringLiteral("Ubuntu"), QStringLiteral("DejaVu Sans Condensed"));
    platform::setRootOverride(dir_.path());
    QString error;
    if (!sampletree::makeSampleTree(dir_.path(), &error, 1))
        qWarning("sample tree: %s", qPrintable(error));
    // Built as the window builds it, in the form's widget style.
    setupMainForm(ui_, window_);
    window_.setFixedSize(1024, 768);
    hidePages();
    window_.show();
}

FormFixture::~FormFixture()
{
    pictures().clear();
    platform::setRootOverride(QString());
}

void FormFixture::hidePages()
{
    for (QObject *child : ui_.centralWidget->children())
        if (auto *box = qobject_cast<QGroupBox *>(child))
            box->hide();
}

QImage FormFixture::shot(const QString &name)
{
    QCoreApplication::processEvents();
    const QImage image = window_.grab().toImage();
    const QString folder = QString::fromLocal8Bit(qgetenv("DDU_SCREENSHOT_DIR"));
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    return image;
}
