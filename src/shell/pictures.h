#pragma once
// Pictures of the image folder, read through platform::readPicture
// (bounded, never waiting, never through a link, no larger than the
// screen), and setters that touch a widget only when what it shows changes.
// The refresh tick sets dozens of pictures, styles and texts ten times a
// second; re-reading a file or re-applying an unchanged style sheet (which
// re-polishes the widget) would cost far more than the comparison.
//
// What all pictures take together is bounded twice over:
// - The pictures as read, from which the copies the widgets show are made,
//   are kept within a byte budget (kPictureCacheBytes), the least recently
//   used going first and read again when a new copy of it is asked for.
// - What a widget shows is kept for the run, at the size it is shown: a
//   label the part of the picture its box shows (the whole picture when it
//   fits), a scaled picture its size, a button's icon the picture shrunk to
//   the icon's size. So a page that shows a picture again, or a widget
//   that goes back to a picture it showed before (a lamp's two states),
//   takes the copy it had, never reads nor decodes the file again; these
//   copies are no larger than the boxes that show them, one a name and
//   size the code gives.
// A widget remembers what it was given (file, size, the cache's
// generation), so a setter asked for what the widget shows already is a
// comparison, never a look-up: the tick's common case stays cheap.
//
// A missing or unreadable file gives an empty picture, which shows nothing.

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>

#include <list>

class QAbstractButton;
class QLCDNumber;
class QLabel;
class QWidget;

// A label keeps a picture of at most this many bytes of pixels whole
// (128 x 128 pixels), whatever its box: a copy of the part it shows would
// save less than it costs, and the pictures drawn for the form are that
// small. A larger one it keeps only the part its box shows of.
constexpr qint64 kWholePictureBytes = 64 * 1024;

// The budget of the pictures as read: two pictures of the screen's size
// (3 MiB each, the most one picture keeps) and room beside them. A page
// makes every copy it shows from its picture right after reading it, so one
// picture at a time is all it needs; the second keeps the picture a page
// shows alongside from going while another is read.
constexpr qint64 kPictureCacheBytes = 8 * 1024 * 1024;

class PictureCache {
public:
    explicit PictureCache(qint64 budgetBytes = kPictureCacheBytes) : budget_(budgetBytes) {}

    // The picture as read (larger than the screen: shrunk to fit it),
    // within the budget.
    auto picture(const QString &fileName) -> QPixmap;
    // The copies shown, each kept for the run once made:
    // the whole picture, as a widget that shows all of it keeps it;
    auto whole(const QString &fileName) -> QPixmap;
    // the picture scaled to `size`, aspect ratio ignored, smooth scaling;
    auto scaled(const QString &fileName, QSize size) -> QPixmap;
    // the part of the picture inside `rect` (the picture's coordinates);
    auto part(const QString &fileName, QRect rect) -> QPixmap;
    // the picture as an icon shown at `size`: shrunk to fit it (aspect
    // ratio kept, as an icon draws it) when larger.
    auto icon(const QString &fileName, QSize size) -> QIcon;
    // The size of picture() (empty for none), kept apart from the pixels.
    QSize size(const QString &fileName);
    // The pixels' bytes of the pictures as read kept now.
    qint64 bytes() const { return bytes_; }
    // The pixels' bytes of the copies shown kept now (a whole picture
    // counted here too, though it shares its pixels with the one read).
    qint64 shownBytes() const { return shownBytes_; }
    // Changes at each clear(): what a widget was given before is stale.
    quint64 generation() const { return generation_; }
    // Forgets every picture (tests that rewrite the image folder).
    void clear();

private:
    struct Entry {
        QPixmap pixmap;
        qint64 cost = 0;
        std::list<QString>::iterator use;
    };
    struct Shown {
        QPixmap pixmap;
        QIcon icon;
    };
    Entry *find(const QString &key);
    Entry &keep(const QString &key, const QPixmap &pixmap);
    const Shown &keepShown(const QString &key, const QPixmap &pixmap, const QIcon &icon = {});

    qint64 budget_;
    qint64 bytes_ = 0;
    qint64 shownBytes_ = 0;
    QHash<QString, Shown> shown_;
    quint64 generation_ = 0;
    QHash<QString, Entry> entries_;
    QHash<QString, QSize> sizes_; // one a file name the code asks for
    QSet<QString> refused_;       // the names read and refused (or missing)
    std::list<QString> uses_; // the most recently used first
};

// The one cache of the GUI thread.
PictureCache &pictures();

namespace show {

// Each setter compares with what the widget shows and does nothing when it
// is the same.
void picture(QLabel *label, const QPixmap &pixmap);
// The picture `fileName` as the label shows it: the part its box shows.
void picture(QLabel *label, const QString &fileName);
// The picture `fileName` scaled to `size`.
void scaledPicture(QLabel *label, const QString &fileName, QSize size);
void icon(QAbstractButton *button, const QIcon &icon, QSize size);
// The picture `fileName` as the button's icon at `size`.
void icon(QAbstractButton *button, const QString &fileName, QSize size);
void style(QWidget *widget, const QString &sheet);
void geometry(QWidget *widget, const QRect &rect);
void visible(QWidget *widget, bool on);
// An LCD keeps no readable copy of its text, so the caller keeps the text
// last shown in `shown`. `digitCount` -1 keeps the LCD's digit count.
void lcd(QLCDNumber *lcd, QString &shown, int digitCount, const QString &text);

} // namespace show
