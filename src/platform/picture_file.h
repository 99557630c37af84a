#pragma once
// The pictures of the image folder (imgDir()), read as every other file of
// the program is: without following a link, without waiting, only a regular
// file, and bounded (readBoundedFile, small_file.h). A picture is decoded
// from the bytes read, never by Qt from a path, and its size is known before
// its pixels are made: a file over kMaxPictureBytes, a picture larger than
// kMaxPictureSide on a side or damaged gives a null picture, so a pipe, a
// link or a decompression bomb planted at a picture's name can neither hold
// the GUI thread nor take its memory. A picture is a PNG, read by the PNG
// reader alone, and checked before it (png_check.h): anything else under a
// picture's name never reaches a decoder, image data that inflates past
// its rows is refused, and the decoder gets the checked parts that make
// the pixels alone (the header, one palette, one transparency in its
// place, the image data, the end), a 16-bit RGB picture's key colour
// beside them: the reader clears the pixels of it itself, before the
// picture is shrunk. A picture larger than the screen is
// decoded shrunk to fit it (kShownSize), its full-size pixels never made:
// no widget can show more of it, so none is kept larger than the screen.
//
// This part of the platform layer is the library ddu_platform_pictures (it
// needs QtGui, which the rest of the layer does not).

#include <QImage>
#include <QSize>
#include <QString>

namespace platform {

// Most bytes a picture file may hold: the pictures are icons and small
// drawings of a 1024 x 768 screen.
constexpr qint64 kMaxPictureBytes = 4 * 1024 * 1024;
// Most pixels on a side, twice the screen's width: at 4 bytes a pixel the
// largest picture takes 16 MiB.
constexpr int kMaxPictureSide = 2048;
// The screen: the most of a picture any widget can show. A picture wider
// or higher is decoded shrunk to fit it, its aspect ratio kept.
constexpr QSize kShownSize(1024, 768);
// The most a decoded picture keeps: the screen's pixels at 4 bytes.
constexpr qint64 kMaxDecodedPictureBytes = qint64(kShownSize.width()) * kShownSize.height() * 4;

// The picture `fileName` of the image folder: a plain name, no folder part.
// Null when there is none, when the name is not a plain one, and when what
// stands there is no regular file, is over a bound or cannot be decoded
// (each logged; a missing file is not).
// A picture larger than the screen comes shrunk to fit it.
//
// Once the program's stop signal has come (StopSignals::arrived()), a read
// ends at its next step (the file, a deflate block or 64 KiB of the check's
// inflation, 256 bytes of the decoder's input, a quarter MiB of rows at
// most) and gives a null picture the program does not log: the stop is
// served within a step's work of its coming, whatever the picture, and a
// read cut short gives no verdict on the file. (The PNG library writes its
// own "libpng error: Read Error" for the input refused to it.)
QImage readPicture(const QString &fileName);

// What a check of the file at `path` (anywhere: a picture an import brings,
// say) found: why it is no picture readPicture() would show, in a few words
// for a result line ("not a PNG"; "2048x1024 16-bit > 6 MiB": made whole
// before it is shrunk, over the memory a picture may take), empty when it
// is one: the same bounds, the same decoding. A refusal is logged, as the
// reader logs it. A read the program's stop cut short (see readPicture())
// is `cut`: no verdict on the file, and its refusal only says it was cut.
struct PictureVerdict {
    QString refusal;
    bool cut = false;
};
PictureVerdict pictureVerdict(const QString &path);
// pictureVerdict(path)'s refusal.
QString pictureRefusal(const QString &path);
// Whether pictureRefusal(path) is empty (a read cut short is not).
bool isReadablePicture(const QString &path);
// The widest refusal pictureRefusal() gives (result lines are laid out
// for it).
QString widestPictureRefusal();

// The same picture for Qt's own readers that take only a path, a style
// sheet's url() above all: the path of a copy in memory (Qt's resource
// system, ":/..."), kept from the first call for the run and taken again
// when the file's bytes change. A picture that readPicture() refuses is
// not there, and the style shows nothing, as for a missing file. The style
// so never opens a file of the tree itself. A picture larger than the
// screen is kept as the picture readPicture() gives (shrunk, as PNG), so
// the style never decodes more than the screen either. One copy a name, at
// most the bytes the decoder gets (kMaxPictureBytes, its image data in
// pieces: 5 % more at most). A sheet's `image` takes the copy at its drawn
// size (below); this whole copy is for a picture drawn at its own size.
QString pictureInMemory(const QString &fileName);

// The picture for a style sheet's `image`, which the style draws shrunk
// to fit the box of its rule (`drawnSize`, aspect ratio kept, never
// enlarged): the path of a copy in memory of the picture at the size it is
// drawn, the same pixels the style made of the whole picture. Qt's style
// decodes a sheet's picture once for each sheet that names it and keeps it
// whole, so a screen-size picture named by a score of sheets took 3 MiB a
// sheet; at its drawn size it takes its shown pixels. Read as
// readPicture() reads it, one copy a name and size, read (or refused) once
// for the run, as every picture shown is: a page that sets its sheet each
// time it opens reads nothing again, and a picture replaced on disk shows
// from the next start. A refused picture is not there; a read the stop cut
// short keeps nothing and is read again at the next call.
QString pictureInMemory(const QString &fileName, QSize drawnSize);

// The name of the picture of the image folder that the absolute `path`
// names, as the board spells it ("/home/qen/img/tick.png") or inside a
// relocated tree; empty when it names none.
QString pictureNameAt(const QString &path);

} // namespace platform
