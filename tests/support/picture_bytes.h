#pragma once
// Pictures as the bytes of their files, for the tests of what reads them.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace testsupport {

// A PNG of `width` x `height` pixels in one colour (a few kB however large).
inline QByteArray png(int width, int height, QColor colour = Qt::green)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A sound 8 x 8 PNG padded to exactly `size` bytes (a PNG reader stops at
// its end chunk).
inline QByteArray paddedPng(qint64 size)
{
    QByteArray bytes = png(8, 8);
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

} // namespace testsupport
