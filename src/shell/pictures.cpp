#include "shell/pictures.h"

#include "platform/picture_file.h"

#include <QAbstractButton>
#include <QLCDNumber>
#include <QLabel>
#include <QWidget>

const QPixmap &PictureCache::picture(const QString &fileName)
{
    auto it = pictures_.find(fileName);
    if (it == pictures_.end()) {
        // Read by the platform layer: only plain names of the image folder,
        // a regular file within the bounds; anything else stays empty.
        it = pictures_.insert(fileName, QPixmap::fromImage(platform::readPicture(fileName)));
    }
    return *it;
}

const QPixmap &PictureCache::scaled(const QString &fileName, QSize size)
{
    const QString key = fileName + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x')
                        + QString::number(size.height());
    auto it = scaled_.find(key);
    if (it == scaled_.end()) {
        const QPixmap &source = picture(fileName);
        QPixmap pixmap = source.isNull() ? QPixmap()
                                         : source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        it = scaled_.insert(key, pixmap);
    }
    return *it;
}

const QIcon &PictureCache::icon(const QString &fileName)
{
    auto it = icons_.find(fileName);
    if (it == icons_.end()) {
        const QPixmap &source = picture(fileName);
        QIcon icon;
        if (!source.isNull())
            icon.addPixmap(source);
        it = icons_.insert(fileName, icon);
    }
    return *it;
}

void PictureCache::clear()
{
    pictures_.clear();
    scaled_.clear();
    icons_.clear();
}

PictureCache &pictures()
{
    static PictureCache cache;
    return cache;
}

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

void icon(QAbstractButton *button, const QIcon &icon, QSize size)
{
    if (!button)
        return;
    if (button->icon().cacheKey() != icon.cacheKey() || button->icon().isNull() != icon.isNull())
        button->setIcon(icon);
    if (button->iconSize() != size)
        button->setIconSize(size);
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
