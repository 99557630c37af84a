#include "shell/pictures.h"

#include "platform/picture_file.h"
#include "platform/stop_signals.h"

#include <QAbstractButton>
#include <QLCDNumber>
#include <QLabel>
#include <QStyle>
#include <QWidget>

namespace {

qint64 costOf(const QPixmap &pixmap) { return qint64(pixmap.width()) * pixmap.height() * pixmap.depth() / 8; }

QString sizeText(QSize size) { return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height()); }

} // namespace

PictureCache::Entry *PictureCache::find(const QString &key)
{
    const auto it = entries_.find(key);
    if (it == entries_.end())
        return nullptr;
    uses_.splice(uses_.begin(), uses_, it->use);
    return &*it;
}

PictureCache::Entry &PictureCache::keep(const QString &key, const QPixmap &pixmap)
{
    uses_.push_front(key);
    Entry &entry = entries_[key];
    entry = Entry{pixmap, costOf(pixmap), uses_.begin()};
    bytes_ += entry.cost;
    // The least recently used go; the one just kept stays whatever its size.
    while (bytes_ > budget_ && uses_.size() > 1) {
        const auto gone = entries_.find(uses_.back());
        bytes_ -= gone->cost;
        entries_.erase(gone);
        uses_.pop_back();
    }
    return *entries_.find(key);
}

QPixmap PictureCache::picture(const QString &fileName)
{
    const QString key = QLatin1Char('=') + fileName;
    if (const Entry *kept = find(key))
        return kept->pixmap;
    if (refused_.contains(fileName))
        return {};
    // Read by the platform layer: only plain names of the image folder, a
    // regular file within the bounds; anything else stays empty, for the
    // run (read and logged once, as a picture that is kept). A page may
    // read several pictures in one go, each up to a few tenths of a second:
    // once a stop signal has come, the read in progress ends at its next
    // step and none is read any more, so the event loop serves the stop at
    // once. A read the stop cut short is kept as nothing, not as refused.
    const QPixmap pixmap = QPixmap::fromImage(platform::readPicture(fileName));
    if (pixmap.isNull() && platform::StopSignals::arrived())
        return {};
    sizes_.insert(fileName, pixmap.size());
    if (pixmap.isNull()) {
        refused_.insert(fileName);
        return {};
    }
    return keep(key, pixmap).pixmap;
}

QSize PictureCache::size(const QString &fileName)
{
    const auto it = sizes_.constFind(fileName);
    return it != sizes_.cend() ? *it : picture(fileName).size();
}

const PictureCache::Shown &PictureCache::keepShown(const QString &key, const QPixmap &pixmap, const QIcon &icon)
{
    shownBytes_ += costOf(pixmap);
    return *shown_.insert(key, Shown{pixmap, icon});
}

QPixmap PictureCache::whole(const QString &fileName)
{
    const QString key = QLatin1Char('=') + fileName;
    const auto kept = shown_.constFind(key);
    return kept != shown_.cend() ? kept->pixmap : keepShown(key, picture(fileName)).pixmap;
}

QPixmap PictureCache::scaled(const QString &fileName, QSize size)
{
    const QString key = QLatin1Char('@') + sizeText(size) + QLatin1Char(' ') + fileName;
    if (const auto kept = shown_.constFind(key); kept != shown_.cend())
        return kept->pixmap;
    const QPixmap source = picture(fileName);
    const QPixmap copy = source.isNull() ? QPixmap() : source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return keepShown(key, copy).pixmap;
}

QPixmap PictureCache::part(const QString &fileName, QRect rect)
{
    const QString key = QLatin1Char('[') + QString::number(rect.x()) + QLatin1Char(',') + QString::number(rect.y())
                        + QLatin1Char(' ') + sizeText(rect.size()) + QLatin1Char(' ') + fileName;
    if (const auto kept = shown_.constFind(key); kept != shown_.cend())
        return kept->pixmap;
    const QPixmap source = picture(fileName);
    return keepShown(key, source.isNull() ? QPixmap() : source.copy(rect)).pixmap;
}

QIcon PictureCache::icon(const QString &fileName, QSize size)
{
    const QString key = QLatin1Char('*') + sizeText(size) + QLatin1Char(' ') + fileName;
    if (const auto kept = shown_.constFind(key); kept != shown_.cend())
        return kept->icon;
    QPixmap pixmap = picture(fileName);
    // An icon draws a larger picture shrunk to fit its size, aspect ratio
    // kept: the icon keeps it so.
    if (!pixmap.isNull() && (pixmap.width() > size.width() || pixmap.height() > size.height()))
        pixmap = pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QIcon icon;
    if (!pixmap.isNull())
        icon.addPixmap(pixmap);
    return keepShown(key, pixmap, icon).icon;
}

void PictureCache::clear()
{
    entries_.clear();
    shown_.clear();
    shownBytes_ = 0;
    sizes_.clear();
    refused_.clear();
    uses_.clear();
    bytes_ = 0;
    ++generation_;
}

PictureCache &pictures()
{
    static PictureCache cache;
    return cache;
}

namespace {

// What a widget was given through a setter by file name, beside the cache
// key of what it was given: anything else set since (another picture, none)
// shows in that key.
const char kShownName[] = "dduShownPicture";
const char kShownKey[] = "dduShownPictureKey";

QString shownTag(const QString &fileName, QSize size)
{
    return fileName + QLatin1Char(' ') + sizeText(size) + QLatin1Char(' ') + QString::number(pictures().generation());
}

bool showsAlready(const QWidget *widget, const QString &tag, qint64 currentKey)
{
    return widget->property(kShownName).toString() == tag && widget->property(kShownKey).toLongLong() == currentKey;
}

void remember(QWidget *widget, const QString &tag, qint64 key)
{
    widget->setProperty(kShownName, tag);
    widget->setProperty(kShownKey, key);
}

// The part of a picture of `pictureSize` that `label` shows, in the
// picture's coordinates: a label draws its picture aligned in its contents
// box and nothing of it outside. The whole picture when it fits.
QRect shownPart(const QLabel *label, QSize pictureSize)
{
    const int margin = label->margin();
    const QRect box = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    const Qt::Alignment alignment = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    const QRect placed = QStyle::alignedRect(label->layoutDirection(), alignment, pictureSize, box);
    return (placed & box).translated(-placed.topLeft());
}

} // namespace

namespace show {

void picture(QLabel *label, const QPixmap &pixmap)
{
    if (!label)
        return;
    // Copies of one picture share its cache key; an empty picture has 0.
    const QPixmap current = label->pixmap();
    if (current.cacheKey() == pixmap.cacheKey() && current.isNull() == pixmap.isNull())
        return;
    label->setPixmap(pixmap);
}

void picture(QLabel *label, const QString &fileName)
{
    if (!label)
        return;
    const QString tag = shownTag(fileName, label->size());
    if (showsAlready(label, tag, label->pixmap().cacheKey()))
        return;
    PictureCache &cache = pictures();
    const QSize size = cache.size(fileName);
    const QRect part = shownPart(label, size);
    const bool whole = part.isEmpty() || part.size() == size || qint64(size.width()) * size.height() * 4 <= kWholePictureBytes;
    picture(label, whole ? cache.whole(fileName) : cache.part(fileName, part));
    remember(label, tag, label->pixmap().cacheKey());
}

void scaledPicture(QLabel *label, const QString &fileName, QSize size)
{
    if (!label)
        return;
    const QString tag = shownTag(fileName, size);
    if (showsAlready(label, tag, label->pixmap().cacheKey()))
        return;
    picture(label, pictures().scaled(fileName, size));
    remember(label, tag, label->pixmap().cacheKey());
}

void icon(QAbstractButton *button, const QIcon &icon, QSize size)
{
    if (!button)
        return;
    if (button->icon().cacheKey() != icon.cacheKey() || button->icon().isNull() != icon.isNull())
        button->setIcon(icon);
    if (button->iconSize() != size)
        button->setIconSize(size);
}

void icon(QAbstractButton *button, const QString &fileName, QSize size)
{
    if (!button)
        return;
    const QString tag = shownTag(fileName, size);
    if (showsAlready(button, tag, button->icon().cacheKey()) && button->iconSize() == size)
        return;
    icon(button, pictures().icon(fileName, size), size);
    remember(button, tag, button->icon().cacheKey());
}

void style(QWidget *widget, const QString &sheet)
{
    if (widget && widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

void geometry(QWidget *widget, const QRect &rect)
{
    if (widget && widget->geometry() != rect)
        widget->setGeometry(rect);
}

void visible(QWidget *widget, bool on)
{
    if (widget && widget->isHidden() == on)
        widget->setVisible(on);
}

void lcd(QLCDNumber *lcd, QString &shown, int digitCount, const QString &text)
{
    if (!lcd)
        return;
    if (digitCount > 0 && lcd->digitCount() != digitCount) {
        // A new digit count re-lays the old text; show the text afresh.
        lcd->setDigitCount(digitCount);
        shown = QString();
    }
    if (shown == text && !shown.isNull())
        return;
    lcd->display(text);
    shown = text.isNull() ? QStringLiteral("") : text;
}

} // namespace show
