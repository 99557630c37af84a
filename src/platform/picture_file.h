#pragma once
// The pictures of the image folder (imgDir()), read as every other file of
// the program is: without following a link, without waiting, only a regular
// file, and bounded (readBoundedFile, small_file.h). A picture is decoded
// from the bytes read, never by Qt from a path, and its size is known before
// its pixels are made: a file over kMaxPictureBytes, a picture larger than
// kMaxPictureSide on a side or damaged gives a null picture, so a pipe, a
// link or a decompression bomb planted at a picture's name can neither hold
// the GUI thread nor take its memory.
//
// This part of the platform layer is the library ddu_platform_pictures (it
// needs QtGui, which the rest of the layer does not).

#include <QImage>
#include <QString>

namespace platform {

// Most bytes a picture file may hold: the pictures are icons and small
// drawings of a 1024 x 768 screen.
constexpr qint64 kMaxPictureBytes = 4 * 1024 * 1024;
// Most pixels on a side, twice the screen's width: at 4 bytes a pixel the
// largest picture takes 16 MiB.
constexpr int kMaxPictureSide = 2048;

// The picture `fileName` of the image folder: a plain name, no folder part.
// Null when there is none, when the name is not a plain one, and when what
// stands there is no regular file, is over a bound or cannot be decoded
// (each logged; a missing file is not).
QImage readPicture(const QString &fileName);

// The same picture for Qt's own readers that take only a path, a style
// sheet's url() above all: the path of a copy in memory (Qt's resource
// system, ":/..."), kept from the first call for the run and taken again
// when the file's bytes change. A picture that readPicture() refuses is
// not there, and the style shows nothing, as for a missing file. The style
// so never opens a file of the tree itself.
QString pictureInMemory(const QString &fileName);

// The name of the picture of the image folder that the absolute `path`
// names, as the board spells it ("/home/qen/img/tick.png") or inside a
// relocated tree; empty when it names none.
QString pictureNameAt(const QString &path);

} // namespace platform
