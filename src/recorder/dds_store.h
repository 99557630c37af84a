#pragma once
// Reading the DDS store for the diagnosis screens, the export and the loader.
// The store's operations themselves are the static methods of file_thread.
//
// A read takes the store's lock only while it copies the file's bytes, so it
// never sees a rotation or a deletion half done; the records are then parsed
// outside the lock.

#include "recorder/dds_record.h"

#include <QVector>

namespace ddsstore {

// The whole records of DDS file 1 or 2 in file order. Records that do not
// parse are skipped and counted in `skipped`; a torn tail is ignored.
QVector<DDS_All_Variable> readRecords(int number, int *skipped = nullptr);

// Both files, the older first and then the current one: the order of the
// diagnosis list.
QVector<DDS_All_Variable> readAll(int *skipped = nullptr);

} // namespace ddsstore
