#pragma once
// What a write cut short leaves behind, looked for in a whole tree: the
// temporary files of a whole-file replacement (platform::replaceFile:
// "<name>.<8 hex digits>.tmp"), of the program's copier (".copying-..."),
// of the stick writer ("<name>.part") and an import's staging folder
// (".<name>.importing"). None of them ever looks like a whole file of its
// own name; a stop that leaves none has left nothing half-written there.

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QStringList>

namespace testsupport {

inline bool isLeftTemporary(const QString &relativePath)
{
    static const QRegularExpression replacement(QStringLiteral("\\.[0-9a-f]{8}\\.tmp$"));
    const QString name = relativePath.section(QLatin1Char('/'), -1);
    return name.startsWith(QLatin1String(".copying-")) || name.endsWith(QLatin1String(".part"))
           || replacement.match(name).hasMatch() || relativePath.contains(QLatin1String(".importing"));
}

// Every such entry under `root`, by its path relative to it.
inline QStringList leftTemporaries(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(root).relativeFilePath(it.next());
        if (isLeftTemporary(relative))
            found << relative;
    }
    return found;
}

} // namespace testsupport
