#pragma once
// The free space of the file system a folder lies on, for the imports that
// check before they copy. Tests put their own figure in place of the file
// system's, so that a full unit can be played in a relocated tree.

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

} // namespace platform
