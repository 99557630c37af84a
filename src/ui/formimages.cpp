#include "ui/formimages.h"

#include "platform/paths.h"
#include "platform/picture_file.h"
#include "ui_mainwindow.h"

#include <QHash>
#include <QRegularExpression>
#include <QSize>
#include <QWidget>

namespace {

// What a style sheet's url(path) becomes: a picture of the image folder
// its copy in memory, at `drawnSize` when the style draws it at that size;
// another absolute path moved into a relocated tree; anything else as it
// stands.
QString styleUrl(const QString &path, QSize drawnSize)
{
    const QString picture = platform::pictureNameAt(path);
    if (!picture.isEmpty())
        return drawnSize.isValid() ? platform::pictureInMemory(picture, drawnSize) : platform::pictureInMemory(picture);
    const bool moved = path.startsWith(QLatin1Char('/')) && !platform::isInside(path, platform::root());
    return moved ? platform::systemPath(path) : path;
}

// The part a rule's selector styles, its states left out:
// "QCheckBox::indicator:checked" styles "QCheckBox::indicator".
QString styledPart(const QString &selector)
{
    static const QRegularExpression states(QStringLiteral("(?<!:):(?!:)[-\\w]+$"));
    QString part = selector.trimmed();
    while (part.contains(states))
        part.remove(states);
    return part;
}

// The size the rule that holds the sheet's text at `at` draws its `image`
// at: the style draws it shrunk to fit the contents box of the part the
// rule styles, whose width and height the sheet's rules for that part give
// (any state, the later rule winning). Invalid when the sheet gives none:
// a rule without a selector or a part without both.
QSize drawnSizeAt(const QString &sheet, qsizetype at)
{
    static const QRegularExpression rule(QStringLiteral("([^{}]*)\\{([^{}]*)\\}"));
    static const QRegularExpression width(QStringLiteral("(?:^|[;\\s])width\\s*:\\s*(\\d+)\\s*px"));
    static const QRegularExpression height(QStringLiteral("(?:^|[;\\s])height\\s*:\\s*(\\d+)\\s*px"));
    QString part;
    for (auto it = rule.globalMatch(sheet); it.hasNext() && part.isEmpty();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart(2) <= at && at < m.capturedEnd(2))
            part = styledPart(m.captured(1));
    }
    if (part.isEmpty())
        return {};
    int w = -1;
    int h = -1;
    for (auto it = rule.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (styledPart(m.captured(1)) != part)
            continue;
        const QString body = m.captured(2);
        if (const QRegularExpressionMatch found = width.match(body); found.hasMatch())
            w = found.captured(1).toInt();
        if (const QRegularExpressionMatch found = height.match(body); found.hasMatch())
            h = found.captured(1).toInt();
    }
    return w > 0 && h > 0 ? QSize(w, h) : QSize();
}

// The url()s already pointed during one pass over the form, by path and
// drawn size: the form's sheets name the same picture dozens of times, and
// each look at a picture reads and decodes its file (up to 4 MiB) on the
// GUI thread.
using PointedUrls = QHash<QString, QString>;

// Points the url() references of a style sheet where styleUrl says. The
// picture of an `image` is the one Qt's style decodes whole, once for each
// sheet, and draws shrunk to fit its box: it is given at the size drawn.
// (A background is drawn at the picture's own size, a border image
// stretched over the border: those stay whole.)
QString relocateStyleUrls(const QString &sheet, PointedUrls &pointed)
{
    static const QRegularExpression url(QStringLiteral("((?<![-\\w])image\\s*:\\s*)?url\\(\\s*([^)\\s]+)\\s*\\)"));
    QString out;
    qsizetype last = 0;
    auto it = url.globalMatch(sheet);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += sheet.mid(last, m.capturedStart(2) - last);
        const QString path = m.captured(2);
        const QSize drawn = m.capturedLength(1) > 0 ? drawnSizeAt(sheet, m.capturedStart(2)) : QSize();
        const QString key = path + QLatin1Char(' ') + QString::number(drawn.width()) + QLatin1Char('x')
                            + QString::number(drawn.height());
        auto known = pointed.constFind(key);
        if (known == pointed.constEnd())
            known = pointed.insert(key, styleUrl(path, drawn));
        out += known.value();
        last = m.capturedEnd(2);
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
