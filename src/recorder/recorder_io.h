#pragma once
// File helpers of the recorder: the locks of its file families, appends that
// reach the disk whole or not at all, whole-file replacement by rename, and
// the exception guard that every operation runs under.

#include "platform/guarded.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QString>

#include <exception>

namespace recorderio {

QMutex &storeMutex();     // DDS files, DDS_FileNo, DDSref_temp.xml, dds_info
QMutex &conditionMutex(); // Loco_Number, Wheel_Dia
QMutex &stampMutex();     // DateTimeOff, DateTimeOff_Duplicate

// Flushes Qt's buffer and asks the kernel to put the file on the disk.
bool syncFile(QFile &file);

// Appends `bytes` at the end of an open file and, with `sync`, syncs it. A
// short write is undone (the file is cut back to its old size), so a failed
// append never leaves a partial record behind. Returns false on any failure.
bool appendSynced(QFile &file, const QByteArray &bytes, qint64 *sizeAfter = nullptr, bool sync = true);

// Syncs the file at `path` (written earlier through another handle).
bool syncPath(const QString &path);

// Cuts an open file to `size` bytes and syncs it.
bool truncateSynced(QFile &file, qint64 size);

// Replaces the file at `path` with `bytes`: temporary file, flush, sync,
// rename. Returns false and leaves the old file as it was on any failure;
// `openFailed` tells whether the temporary file could not even be opened.
bool replaceFile(const QString &path, const QByteArray &bytes, bool *openFailed = nullptr);

// Runs `body`; an exception is logged and ends the operation.
using platform::guarded;

} // namespace recorderio
