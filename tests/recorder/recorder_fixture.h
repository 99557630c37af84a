#pragma once
// A fresh relocated tree for every recorder test (support/relocated_tree.h):
// fault and master folders, the bus and recorder state back at their start
// values, a recording runner and the clock fixed at kFixedNow.

#include "bus/process_image.h"
#include "bus/shared_state.h"
#include "bus/shared_tables.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "recorder/file_thread.h"
#include "recorder/recorder_state.h"
#include "support/relocated_tree.h"
#include "support/state_resets.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

using testsupport::kFixedNow;

// A diagnostic event as the bus thread queues it for the recorder: one
// fault of `processor` coming (state 1) or going (state 0).
inline DDS_File_Entry faultEvent(int fault, int state = 1, const QString &processor = "FLG1",
                                 const QString &time = "01/02/2023 10:00:00", const QString &disturbance = "3")
{
    DDS_File_Entry e;
    e.SeqNumber = "7";
    e.MVBDevID = "20";
    e.EnvData = "1,2";
    e.NumFaults = 1;
    e.State = state;
    e.DateTimeOn = time;
    e.DisturbanceCounter = disturbance;
    e.TicksOn = "258";
    e.LimitValue = "1";
    e.EnvNumWords = "2";
    e.EnvNumBlocks = "1";
    e.FaultNumber = QString::number(fault);
    e.MVBDev = processor;
    return e;
}

class RecorderFixture {
public:
    void setUp()
    {
        tmp = std::make_unique<testsupport::RelocatedTree>(testsupport::recorderTree());
        QVERIFY(tmp->isValid());
    }
    void tearDown() { tmp.reset(); }

    static QByteArray read(const QString &path) { return testsupport::RelocatedTree::read(path); }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QVERIFY2(testsupport::RelocatedTree::write(path, bytes), qPrintable(path));
    }
    static qint64 size(const QString &path) { return testsupport::RelocatedTree::size(path); }
    static QString human(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs).toString("dd/MM/yyyy HH:mm:ss"); }

    std::unique_ptr<testsupport::RelocatedTree> tmp;
};
