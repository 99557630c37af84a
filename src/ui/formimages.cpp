#include "ui/formimages.h"

#include "platform/paths.h"
#include "platform/picture_file.h"
#include "ui_mainwindow.h"

#include <QHash>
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

// The url()s already pointed during one pass over the form, by path: the
// form's sheets name the same picture dozens of times, and each look at a
// picture reads and decodes its file (up to 4 MiB) on the GUI thread.
using PointedUrls = QHash<QString, QString>;

// Points the url() references of a style sheet where styleUrl says.
QString relocateStyleUrls(const QString &sheet, PointedUrls &pointed)
{
    static const QRegularExpression url(QStringLiteral("url\\(\\s*([^)\\s]+)\\s*\\)"));
    QString out;
    qsizetype last = 0;
    auto it = url.globalMatch(sheet);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += sheet.mid(last, m.capturedStart(1) - last);
        const QString path = m.captured(1);
        auto known = pointed.constFind(path);
        if (known == pointed.constEnd())
            known = pointed.insert(path, styleUrl(path));
        out += known.value();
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
    PointedUrls pointed;
    for (QWidget *w : widgets) {
        const QString sheet = w->styleSheet();
        if (!sheet.contains(QLatin1String("url(")))
            continue;
        const QString moved = relocateStyleUrls(sheet, pointed);
        if (moved != sheet)
            w->setStyleSheet(moved);
    }
}
