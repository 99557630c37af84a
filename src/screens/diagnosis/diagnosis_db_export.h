#pragma once
// The diagnosis database export: the DDS records as one XML document
// written to the pendrive, all of them (Save All) or the ones not yet
// exported (Save New). The work runs off the GUI thread; it reports its
// progress through a callback and marks the records as exported only once
// the copy on the stick has been checked.

#include "recorder/dds_record.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace ddsexport {

enum class Mode { All, New };

// What the document's header says, taken on the GUI thread.
struct Header {
    QString locoNumber; // MVB_Loco1_NO_String as it stands
    int dduSelect = 0;  // the cab role: 1, 2 type "A", 3, 4 type "B"
    QDateTime now;
};

// The conversions of the exported fields. `lastDay` is the day of the last
// time on converted, which a time off without a day of its own takes.
QString dateTimeOn(const QString &field, QString *lastDay);
QString dateTimeOff(const QString &field, const QString &lastDay);
QString ticksOff(const QString &field);

// The records an export writes: all, or those after the first
// total - newCount record places of the files (the newest newCount).
// `positions[i]` is the place of records[i] in the files, the older file's
// first; records that did not parse hold their places.
QVector<DDS_All_Variable> select(const QVector<DDS_All_Variable> &records, const QVector<int> &positions, Mode mode,
                                 int total, int newCount);

// The whole document. `progress` is told after each record.
QByteArray document(const Header &header, int total, int newCount, const QVector<DDS_All_Variable> &records,
                    const std::function<void(int done)> &progress = {});

// The steps the page shows while an export runs.
enum class Stage { Reading, Copying };

// The steps a failed export names.
enum class Step { NoFileName, ReadStore, WriteFile, Busy, Mount, Copy, Unmount, Mark };
QString failedStepText(Step step);
// Every step's text, for the list of result texts.
QStringList failedStepTexts();

struct Outcome {
    bool ok = false;
    bool busy = false;  // another operation held the stick: nothing marked
    QString failedStep; // shown to the user when not ok
    int written = 0;    // records in the document
};

// One whole export: the records read under the store's lock (a DDS file
// that stands at its name but cannot be read, a pipe or a folder there,
// ends it before anything is written), the document
// written whole next to the DDS files, the stick mounted (nosuid, nodev,
// noexec), the copy checked, the stick unmounted, the local file removed,
// and only then the exported records marked. While another operation
// holds the stick the local file is removed again and the export reports
// busy. Any failed step ends it with
// that step named, and nothing marked.
Outcome run(const Header &header, Mode mode, const QString &fileName,
            const std::function<void(Stage)> &stage, const std::function<void(int done, int of)> &progress);

// Start-up: removes the local export files in the fault folder (names of
// the export's own form exactly, unit_files.h kExportPattern) that an
// export stopped before its end left, each with a log line.
void removeLeftovers();

} // namespace ddsexport
