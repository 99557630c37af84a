#pragma once
// Pictures of the image folder, each read from disk once per run (through
// platform::readPicture: bounded, never waiting, never through a link) and
// each scaled size made once, and setters that touch a
// widget only when what it shows changes. The refresh tick sets dozens of
// pictures, styles and texts ten times a second; re-reading a file or
// re-applying an unchanged style sheet (which re-polishes the widget) would
// cost far more than the comparison.
//
// A missing or unreadable file gives an empty picture, which shows nothing.

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

class QAbstractButton;
class QLCDNumber;
class QLabel;
class QWidget;

class PictureCache {
public:
    // The picture as stored in the file.
    const QPixmap &picture(const QString &fileName);
    // The picture scaled to `size`, aspect ratio ignored, smooth scaling.
    const QPixmap &scaled(const QString &fileName, QSize size);
    // The picture as an icon.
    const QIcon &icon(const QString &fileName);
    // Forgets every picture (tests that rewrite the image folder).
    void clear();

private:
    QHash<QString, QPixmap> pictures_;
    QHash<QString, QPixmap> scaled_;
    QHash<QString, QIcon> icons_;
};

// The one cache of the GUI thread.
PictureCache &pictures();

namespace show {

// Each setter compares with what the widget shows and does nothing when it
// is the same.
void picture(QLabel *label, const QPixmap &pixmap);
void icon(QAbstractButton *button, const QIcon &icon, QSize size);
void style(QWidget *widget, const QString &sheet);
void geometry(QWidget *widget, const QRect &rect);
void visible(QWidget *widget, bool on);
// An LCD keeps no readable copy of its text, so the caller keeps the text
// last shown in `shown`. `digitCount` -1 keeps the LCD's digit count.
void lcd(QLCDNumber *lcd, QString &shown, int digitCount, const QString &text);

} // namespace show
