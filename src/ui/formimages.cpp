#include "ui/formimages.h"

#include "platform/paths.h"
#include "ui_mainwindow.h"

#include <QFileInfo>
#include <QIcon>
#include <QRegularExpression>
#include <QWidget>

namespace {

// Buttons whose icon the form names by file: object name and picture file.
struct FormIcon {
    const char *object;
    const char *file;
};

const FormIcon kFormIcons[] = {
    // The driver advice page's up arrow; the form's own path is relative
    // to the working folder and so never found on the device.
    {"up_button", "arrowup.png"},
};

// Points url(/absolute/path) references of a style sheet at the relocated
// tree. Paths already inside the tree, and relative ones, stay as they are.
QString relocateStyleUrls(const QString &sheet)
{
    static const QRegularExpression url(QStringLiteral("url\\(\\s*([^)\\s]+)\\s*\\)"));
    QString out;
    qsizetype last = 0;
    auto it = url.globalMatch(sheet);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString path = m.captured(1);
        out += sheet.mid(last, m.capturedStart(1) - last);
        const bool moved = path.startsWith(QLatin1Char('/')) && !platform::isInside(path, platform::root());
        out += moved ? platform::systemPath(path) : path;
        last = m.capturedEnd(1);
    }
    out += sheet.mid(last);
    return out;
}

} // namespace

QString formImagePath(const QString &fileName)
{
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))
        || fileName == QLatin1String("..") || fileName == QLatin1String("."))
        return QString();
    const QString path = platform::imgDir() + fileName;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return QString();
    return path;
}

void applyFormImages(Ui_MainWindow &ui)
{
    QWidget *root = ui.centralWidget;
    if (!root)
        return;

    if (platform::isRelocated()) {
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

    for (const FormIcon &entry : kFormIcons) {
        auto *button = root->findChild<QAbstractButton *>(QLatin1String(entry.object));
        if (!button)
            continue;
        const QString path = formImagePath(QLatin1String(entry.file));
        button->setIcon(path.isEmpty() ? QIcon() : QIcon(path));
    }
}
