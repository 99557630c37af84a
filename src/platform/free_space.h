#pragma once
// The free space and the size of the file system a folder lies on: the
// imports check the free space before they copy, and the parameter log keeps
// its day files within a share of the size, and knows a cut of one cannot
// be made where no room or no new file is left. Tests put their own figures in
// place of the file system's, so that a full or a small unit can be played
// in a relocated tree.

#include <QString>

#include <functional>

namespace platform {

// Bytes an unprivileged writer may still use on the file system of
// `folder` (statvfs), or -1 when it cannot be asked; a test's figure while
// one is set.
qint64 freeBytes(const QString &folder);

// Replaces the file system's figure (tests); an empty function goes back to
// statvfs.
void setFreeBytesSource(std::function<qint64(const QString &folder)> source);

// Files an unprivileged writer may still make on the file system of
// `folder` (statvfs f_favail), or -1 when it cannot be asked or the file
// system does not count its files (vfat says 0 files in all, and 0 free);
// a test's figure while one is set. At 0 no new file can be made there,
// whatever bytes are free.
qint64 freeFiles(const QString &folder);

// Replaces the file system's figure (tests); an empty function goes back
// to statvfs.
void setFreeFilesSource(std::function<qint64(const QString &folder)> source);

// The size in bytes of the file system of `folder` (statvfs), or -1 when it
// cannot be asked; a test's figure while one is set.
qint64 fileSystemBytes(const QString &folder);

// Replaces the file system's size (tests); an empty function goes back to
// statvfs.
void setFileSystemBytesSource(std::function<qint64(const QString &folder)> source);

} // namespace platform
