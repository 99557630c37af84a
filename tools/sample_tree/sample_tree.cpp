/*
 * Builds a sample device file tree under a root folder: it creates the unit's folders, writes a
 * placeholder PNG for every entry of imageNames(), copies every file of the sample data folder to
 * the same relative path, and writes the cab file when a cab is given. Each placeholder's colour
 * and shape come only from substrings of its file name. Listed images are drawn once per process
 * into a cache shared under a mutex, while drawPlaceholder draws afresh each time. Every write
 * goes through writeFile, which makes the parent folders first.
 */
#include "sample_tree.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace sampletree {
namespace {

// The state colour a name stands for: the display tells states apart by
// picture, so each state gets its own clearly different colour.
QColor colourFor(const QString &name)
{
    // The checks run top down and the first match wins, so "lbrake_rel.png" is green through
    // "_rel" and "abrake_app.png" red through "_app"; "RIOM.png" matches none and takes the
    // default blue.
    if (name.contains("nomvb"))
        return QColor(63, 63, 63);
    if (name.contains("red") || name.contains("err") || name.contains("fault") || name.contains("_app"))
        return QColor(200, 20, 20);
    if (name.contains("green") || name.contains("grn") || name.contains("_rel") || name.contains("tick")
        || name.contains("upgreen") || name.contains("unlock"))
        return QColor(0, 170, 20);
    if (name.contains("yellow") || name.contains("orange"))
        return QColor(230, 150, 0);
    if (name.contains("grey") || name.contains("dwn") || name.contains("open"))
        return QColor(150, 150, 150);
    if (name.contains("RIOMS"))
        return QColor(40, 90, 200);
    return QColor(70, 130, 180);
}

// The triangle's tip touches the edge the name points to and its base spans the opposite edge; any
// name without up, top, down, bottom or left points right.
QPolygonF arrow(const QString &name, const QRectF &r)
{
    const QPointF c = r.center();
    if (name.contains("up") || name.contains("top"))
        return QPolygonF({QPointF(c.x(), r.top()), r.bottomLeft(), r.bottomRight()});
    if (name.contains("down") || name.contains("bottom"))
        return QPolygonF({QPointF(c.x(), r.bottom()), r.topLeft(), r.topRight()});
    if (name.contains("left"))
        return QPolygonF({QPointF(r.left(), c.y()), r.topRight(), r.bottomRight()});
    return QPolygonF({QPointF(r.right(), c.y()), r.topLeft(), r.bottomLeft()});
}

// An existing file is truncated, and a short write counts as a failure; error may be null.
bool writeFile(const QString &path, const QByteArray &content, QString *error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = "cannot create the folder of " + path;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        if (error)
            *error = "cannot write " + path + ": " + file.errorString();
        return false;
    }
    return true;
}

} // namespace

QString dataFolder() { return QStringLiteral(DDU_SAMPLE_DATA_DIR); }

namespace {

// The placeholder for `name` at the given size, encoded as PNG.
QByteArray placeholderPng(const QString &name, int width, int height)
{
    // The transparent fill leaves only the drawn shape visible.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = colourFor(name);
    p.setPen(QPen(colour.darker(150), 2));
    p.setBrush(colour);
    // The 2 px inset keeps the 2 px outline inside the image.
    const QRectF r = QRectF(image.rect()).adjusted(2, 2, -2, -2);
    if (name.startsWith("arrow")) {
        p.drawPolygon(arrow(name, r));
    } else if (name.contains("led") || name.contains("circle") || name == "green.png" || name == "red.png"
               || name == "yellow.png") {
        p.drawEllipse(r);
    } else if (name.contains("loco")) {
        // For 145x50, r is 141x46 at (2,2): the body starts 11.5 px down, and the roof block spans
        // 30% to 70% of the width over that top quarter.
        p.drawRoundedRect(r.adjusted(0, r.height() / 4, 0, 0), 6, 6);
        p.drawRect(QRectF(r.left() + r.width() * 0.3, r.top(), r.width() * 0.4, r.height() / 4));
    } else {
        p.drawRoundedRect(r, 6, 6);
        // A short label keeps same-coloured placeholders apart for a person.
        p.setPen(Qt::white);
        QFont font("DejaVu Sans");
        // The text height is a quarter of the image, at least 8 px: 48 gives 12, and 24 gives 6,
        // raised to 8.
        font.setPixelSize(qMax(8, height / 4));
        p.setFont(font);
        // The label is the base name cut to 8 characters, so "get_info.png" shows "get_info".
        p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, QFileInfo(name).baseName().left(8));
    }
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    // An empty result means failure, and every caller checks for it.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return png;
}

// The images of imageNames(), drawn and encoded once per process: a test
// program builds a fresh tree for every test, and drawing them each time
// cost more than the rest of the tree.
QByteArray listedImage(const ImageSpec &entry)
{
    // The mutex guards the shared cache when trees are built from several threads.
    static QMutex lock;
    static QHash<QString, QByteArray> encoded;
    const QMutexLocker locked(&lock);
    QByteArray &png = encoded[QLatin1String(entry.name)];
    // An empty entry means not drawn yet, so an image whose drawing failed is tried again on the
    // next call.
    if (png.isEmpty())
        png = placeholderPng(QLatin1String(entry.name), entry.width, entry.height);
    return png;
}

} // namespace

bool drawPlaceholder(const QString &fileName, int width, int height, QString *error)
{
    // Only the file name picks the colour and shape, so substrings in folder names play no part.
    const QByteArray png = placeholderPng(QFileInfo(fileName).fileName(), width, height);
    if (png.isEmpty()) {
        if (error)
            *error = "cannot draw image " + fileName;
        return false;
    }
    return writeFile(fileName, png, error);
}

bool makeSampleTree(const QString &root, QString *error, int cab)
{
    // Each folder is taken as a path from the root and made before any file is written.
    const QStringList folders{"/home/qen/file/fault", "/home/qen/file/master", "/home/qen/file/micview",
                              "/home/qen/file/pendrive", "/home/qen/img", "/etc", "/dev",
                              "/sys/class/gpio"};
    for (const QString &folder : folders) {
        if (!QDir().mkpath(root + folder)) {
            if (error)
                *error = "cannot create " + root + folder;
            return false;
        }
    }
    for (const ImageSpec &entry : imageNames()) {
        const QByteArray png = listedImage(entry);
        if (png.isEmpty()) {
            if (error)
                *error = QStringLiteral("cannot draw image ") + entry.name;
            return false;
        }
        if (!writeFile(root + "/home/qen/img/" + entry.name, png, error))
            return false;
    }
    const QDir data(dataFolder());
    // Subfolders are walked too, and each file keeps its path relative to the data folder.
    QDirIterator it(data.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = "cannot read " + source;
            return false;
        }
        if (!writeFile(root + '/' + data.relativeFilePath(source), file.readAll(), error))
            return false;
    }
    // Any other cab value writes no cab file.
    if (cab == 1 || cab == 2) {
        // The cab file: one "$^<cab>^@" record.
        if (!writeFile(root + "/home/qen/file/fault/Cab_info", QByteArray("$^") + QByteArray::number(cab) + "^@\n",
                       error))
            return false;
    }
    return true;
}

} // namespace sampletree
