#pragma once
// File trees written and read back as short lists, for the tests of what a
// copy carries. One entry a line, paths relative to the tree's folder:
//
//   "a/b=text"     a regular file with that content
//   "a/b=@png"     a regular file holding a one-pixel PNG (a real picture,
//                  as the imports read it)
//   "a/b/"         a folder
//   "a/b->target"  a symbolic link (the target as written)
//   "a/b|"         anything else: a pipe (made with mkfifo)
//
// make() writes the entries (parents made as needed); snapshot() lists a
// folder in the same form, sorted, never following a link.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace testsupport::filetree {

// A PNG of one transparent pixel, 67 bytes.
inline const QByteArray &onePixelPng()
{
    static const QByteArray bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
                                  "\0\0\0\x0aIDAT\x78\x9c\x63\0\x01\0\0\x05\0\x01\x0d\x0a\x2d\xb4"
                                  "\0\0\0\0IEND\xae\x42\x60\x82",
                                  67);
    return bytes;
}

inline QByteArray bytesOf(const QString &content)
{
    return content == QLatin1String("@png") ? onePixelPng() : content.toUtf8();
}

inline QString contentOf(const QByteArray &bytes)
{
    return bytes == onePixelPng() ? QStringLiteral("@png") : QString::fromUtf8(bytes);
}

inline bool make(const QString &folder, const QStringList &entries)
{
    for (const QString &entry : entries) {
        const int eq = entry.indexOf(QLatin1Char('='));
        const int arrow = entry.indexOf(QStringLiteral("->"));
        const QString name = eq >= 0 ? entry.left(eq) : arrow >= 0 ? entry.left(arrow) : entry;
        const QString path = QDir(folder).filePath(name);
        if (name.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path))
                return false;
            continue;
        }
        const QString bare = name.endsWith(QLatin1Char('|')) ? path.chopped(1) : path;
        if (!QDir().mkpath(QFileInfo(bare).path()))
            return false;
        if (eq >= 0) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytesOf(entry.mid(eq + 1))) < 0)
                return false;
        } else if (arrow >= 0) {
            if (::symlink(QFile::encodeName(entry.mid(arrow + 2)).constData(), QFile::encodeName(path).constData()) != 0)
                return false;
        } else if (name.endsWith(QLatin1Char('|'))) {
            if (::mkfifo(QFile::encodeName(bare).constData(), 0644) != 0)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

inline QStringList snapshot(const QString &folder, const QStringList &leaveOut = {})
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = base.relativeFilePath(path);
        bool skip = false;
        for (const QString &prefix : leaveOut)
            skip = skip || name == prefix || name.startsWith(prefix + QLatin1Char('/'));
        if (skip)
            continue;
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target - 1);
            entries << name + QStringLiteral("->") + QFile::decodeName(QByteArray(target, n > 0 ? int(n) : 0));
        } else if (S_ISDIR(st.st_mode)) {
            entries << name + QLatin1Char('/');
        } else if (S_ISREG(st.st_mode)) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            entries << name + QLatin1Char('=') + contentOf(file.readAll());
        } else {
            entries << name + QLatin1Char('|');
        }
    }
    entries.sort();
    return entries;
}

// The stick of a relocated tree: its mount point a folder, its device node
// a plain file that is there or not.
inline bool plugStick(const QString &device, const QString &mountFolder, bool present)
{
    if (!QDir().mkpath(QFileInfo(device).path()) || !QDir().mkpath(mountFolder))
        return false;
    if (!present)
        return !QFile::exists(device) || QFile::remove(device);
    QFile node(device);
    return node.open(QIODevice::WriteOnly) && node.write("node") == 4;
}

// The mode bits of what lies at `path` (a link's own), -1 when missing.
inline int mode(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

} // namespace testsupport::filetree
