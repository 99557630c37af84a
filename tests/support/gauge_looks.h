#pragma once
// What the speed gauge shows a driver, read from its pixels: whether its
// read-out shows a number, and whether anything on the dial or the read-out
// is in the alarm red.

#include <QColor>
#include <QImage>
#include <QLCDNumber>
#include <QWidget>

namespace gaugelooks {

inline QImage picture(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Every digit lights a segment above or below the middle of the read-out;
// a dash lights only the middle one, and an empty read-out nothing.
inline bool showsADigit(QLCDNumber &readOut)
{
    const QImage image = picture(readOut);
    const QRgb background = image.pixel(0, 0);
    const int h = image.height();
    for (int y = 0; y < h; ++y) {
        if (qAbs(2 * y - h) <= h / 3)
            continue;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                return true;
    }
    return false;
}

inline bool isAlarmRed(const QColor &c) { return c.red() > 90 && c.green() < 45 && c.blue() < 45; }

// Whether any pixel of the widget (the dial with its read-out, or the
// read-out alone) is in the alarm red.
inline bool showsAlarmRed(QWidget &widget)
{
    const QImage image = picture(widget);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isAlarmRed(image.pixelColor(x, y)))
                return true;
    return false;
}

} // namespace gaugelooks
