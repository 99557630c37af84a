#pragma once
// File helpers of the recorder: the locks of its file families, and the
// durable writes and the exception guard that every operation runs under.

#include "platform/durable_file.h"
#include "platform/guarded.h"

#include <QMutex>

namespace recorderio {

QMutex &storeMutex();     // DDS files, DDS_FileNo, DDSref_temp.xml, dds_info
QMutex &conditionMutex(); // Loco_Number
QMutex &stampMutex();     // DateTimeOff, DateTimeOff_Duplicate

using platform::appendSynced;
using platform::replaceFile;
using platform::syncFile;
using platform::syncPath;
using platform::truncateSynced;

// Runs `body`; an exception is logged and ends the operation.
using platform::guarded;

} // namespace recorderio
