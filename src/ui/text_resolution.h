#pragma once
// The form's point sizes were laid out for text at 72 dots per inch, where a
// point is a pixel. Qt takes the resolution the platform reports (96 on most
// desktops, the offscreen and the VNC platforms), which makes every caption
// a third larger than its box. Called before the application object exists,
// this fixes the resolution of text at 72 whatever the platform reports.

#include <QByteArray>
#include <QtGlobal>

constexpr int kFormTextDpi = 72;

inline void useFormTextResolution()
{
    qputenv("QT_FONT_DPI", QByteArray::number(kFormTextDpi));
}
