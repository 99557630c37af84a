#include "ui/formimages.h"

#include "platform/paths.h"
#include "platform/picture_file.h"
#include "ui_mainwindow.h"

#include <QRegularExpression>
#include <QWidget>

namespace {

// What a style sheet's url(path) becomes: a picture of the image folder
// its copy in memory; another absolute path moved into a relocated tree;
// anything else as it stands.
QString styleUrl(const QString &path)
{
    const QString picture = platform::pictureNameAt(path);
    if (!picture.isEmpty())
        return platform::pictureInMemory(picture);
    const bool moved = path.startsWith(QLatin1Char('/')) && !platform::isInside(path, platform::root());
    return moved ? platform::systemPath(path) : path;
}

// Points the url() references of a style sheet where styleUrl says.
QString relocateStyleUrls(const QString &sheet)
{
    static const QRegularExpression url(QStringLiteral("url\\(\\s*([^)\\s]+)\\s*\\)"));
    QString out;
    qsizetype last = 0;
    auto it = url.globalMatch(sheet);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += sheet.mid(last, m.capturedStart(1) - last);
        out += styleUrl(m.captured(1));
        last = m.capturedEnd(1);
    }
    out += sheet.mid(last);
    return out;
}

} // namespace

void applyFormImages(Ui_MainWindow &ui)
{
    QWidget *root = ui.centralWidget;
    if (!root)
        return;
    const auto widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        const QString sheet = w->styleSheet();
        if (!sheet.contains(QLatin1String("url(")))
            continue;
        const QString moved = relocateStyleUrls(sheet);
        if (moved != sheet)
            w->setStyleSheet(moved);
    }
}
