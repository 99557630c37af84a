#pragma once
// The memory figures of a process as /proc gives them, for the benchmarks
// and tests that hold a program to its memory bound.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>

namespace testsupport {

// A figure of /proc/<pid>/status in kB ("VmHWM:" the peak resident memory,
// "VmRSS:" the present one), of this process by default; -1 when unknown.
inline long statusKb(const char *name, const QString &pid = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(qsizetype(std::strlen(name))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// This process's peak (VmHWM) starts again from its present resident size.
inline bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace testsupport
