// The recorder thread: its loop, the drain of the diagnostic event ring and
// the catalogue lookup that gives each record its fault texts.

#include "recorder/file_thread.h"
#include "platform/guarded.h"

#include "bus/shared_state.h"
#include "platform/clock.h"
#include "recorder/fault_catalogue.h"
#include "recorder/recorder_io.h"
#include "recorder/recorder_state.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>

#include <algorithm>
#include <exception>

using namespace recorderio;

namespace {

constexpr int kFirstFaultAfterStart = 91;   // the fault that brings the power-off record
constexpr int kPowerOffFault = 117;         // the record that carries the last power-off time
constexpr int kSleepSliceMs = 100;          // how soon the thread sees a stop request

void lookup(const QString &path, const QString &fault, const QString &processor)
{
    DDS_All_Variable &v = dds_all_variable;
    v.PROC.clear();
    for (int m = 5; m <= 15; ++m)
        v.member(m).clear();
    v.MVBDev.clear();
    // The record keeps the event's fault number whether or not the catalogue
    // knows the fault, so a going event can still find it.
    v.FaultNumber = fault;

    FaultCatalogueEntry e;
    switch (faultcatalogue::lookup(path, processor, fault, &e)) {
    case faultcatalogue::Result::Unreadable:
        qDebug() << "unable to open xml file";
        return;
    case faultcatalogue::Result::NotFound:
        return;
    case faultcatalogue::Result::Found:
        break;
    }
    v.PROC = e.PROC;
    v.MVBDev = e.PROC;
    v.ProcessorName = e.ProcessorName;
    v.SUB = e.SUB;
    v.PR = e.PR;
    v.ZI = e.ZI;
    v.SIGNALNAME = e.SIGNALNAME;
    v.FaultMessage = e.R_TEXT;
    v.SCHUTZMASS = e.SCHUTZMASS;
    v.ENTPANNUNG = e.ENTPANNUNG;
    v.FK = e.FK;
    v.SYMPTOME = e.SYMPTOME;
    v.URSACHEN = e.URSACHEN;
    v.BEMERKUNG = e.BEMERKUNG;
}

// The event members every record takes from its event.
void fillFromEvent(const DDS_File_Entry &e)
{
    DDS_All_Variable &v = dds_all_variable;
    v.DateTimeOff = QString(kTimeOffWidth, QLatin1Char(' '));
    v.ProcessorName = e.MVBDev;
    v.DisturbanceCounter = e.DisturbanceCounter;
    v.EnvData = e.EnvData;
    v.SeqNumber = e.SeqNumber;
    v.MVBDevID = e.MVBDevID;
    v.TicksOn = e.TicksOn;
    v.TicksOff = QString(kTicksOffWidth, QLatin1Char(' '));
    v.LimitValue = e.LimitValue;
    v.Active = QStringLiteral("1");
    v.EnvNumWords = e.EnvNumWords;
    v.EnvDataOldest = QStringLiteral("0");
    v.EnvNumBlocks = e.EnvNumBlocks;
    v.EnvDataTrigger = QStringLiteral("0");
}

// Counts, looks up and writes the record that DDS_Variable_Update prepared.
void recordPrepared(bool catalogueA)
{
    if (catalogueA)
        file_thread::Read_DDS_From_A(dds_all_variable.FaultNumber, dds_all_variable.ProcessorName);
    else
        file_thread::Read_DDS_From_B(dds_all_variable.FaultNumber, dds_all_variable.ProcessorName);
    dds_all_variable.RefNumber = QString::number(dds_info[DdsInfo::RefNumber].load());
    file_thread::DDS_INFO_Write();
    file_thread::DDS_Data_Write();
}

// The processor text that the coming record of a fault stored: the
// catalogue's processor name when the catalogue knows the fault (looked up
// as the coming event was), else the event's own processor code.
QString storedProcessorName(const QString &fault, const QString &processor)
{
    const int role = DDU_Select.load();
    QString path;
    if (role == 1 || role == 2)
        path = DDS_Catalogue_A_Dir();
    else if (role == 3 || role == 4)
        path = DDS_Catalogue_B_Dir();
    else
        return processor;
    FaultCatalogueEntry e;
    if (faultcatalogue::lookup(path, processor, fault, &e) != faultcatalogue::Result::Found)
        return processor;
    return e.ProcessorName;
}

void countRecord()
{
    for (auto &counter : dds_info)
        ++counter;
}

} // namespace

file_thread::file_thread(QObject *parent) : QThread(parent) {}

file_thread::~file_thread()
{
    if (isRunning() && !stop(10000))
        qWarning() << "Recorder thread did not stop in time";
}

bool file_thread::stop(int timeoutMs)
{
    requestInterruption();
    return wait(QDeadlineTimer(timeoutMs));
}

void file_thread::run()
{
    guarded("Exception", [] { startUp(); });
    while (!isInterruptionRequested()) {
        guarded("Exception", [] { passBeforeSleep(); });
        // The 50-second pause, in short slices so that a stop is seen soon.
        const QDeadlineTimer pause(kPassPeriodMs);
        while (!pause.hasExpired() && !isInterruptionRequested())
            msleep((unsigned long)std::clamp<qint64>(pause.remainingTime(), 1, kSleepSliceMs));
        if (isInterruptionRequested())
            break;
        guarded("Exception", [] { passAfterSleep(); });
    }
}

void file_thread::startUp()
{
    condition_read();
    DateTime_File_Check(1);
    DateTime_File_Check(2);
    DateTime_Read();
    DateTime_Delete(1);
    DateTime_Delete(2);
}

void file_thread::passBeforeSleep()
{
    const int life = DDU_File_Thread_Life.load() + 1;
    DDU_File_Thread_Life = life > 255 ? 0 : life;
    if (datetime_counter.load() > kStampTicks) {
        datetime_counter = 0;
        DateTime_Write(1);
    }
}

void file_thread::passAfterSleep()
{
    drainEvents();
    if (datetime_duplicate_counter.load() > kDuplicateStampTicks) {
        datetime_duplicate_counter = 0;
        DateTime_Write(2);
    }
}

int file_thread::drainEvents(DdsEventRing &ring)
{
    int written = 0;
    WriteGroup group;
    DDS_File_Entry e;
    while (ring.pop(e)) {
        // One entry that fails is logged and left behind; the next goes on.
        platform::guarded([&] {
            written += handleEvent(e);
        });
    }
    return written;
}

int file_thread::handleEvent(const DDS_File_Entry &e)
{
    if (e.State == 1) {
        const int role = DDU_Select.load();
        bool catalogueA;
        if (role == 1 || role == 2)
            catalogueA = true;
        else if (role == 3 || role == 4)
            catalogueA = false;
        else
            return 0; // no cab chosen: the event is dropped

        if (e.DateTimeOn == Compare_Time_on && e.MVBDev == Compare_Processor_Name && e.FaultNumber == Compare_Fault_Num)
            return 0; // the same fault again right after itself

        int written = 0;
        countRecord();
        if (DDS_Variable_Update(e)) {
            recordPrepared(catalogueA); // the fault 117 record
            ++written;
            countRecord();
            DDS_Variable_Update(e);
        }
        recordPrepared(catalogueA);
        return written + 1;
    }
    if (e.State == 0) {
        dds_all_variable.DisturbanceCounter = e.DisturbanceCounter;
        dds_all_variable.FaultNumber = e.FaultNumber;
        dds_all_variable.ProcessorName = e.MVBDev;
        dds_all_variable.DateTimeOff = e.DateTimeOn;
        dds_all_variable.TicksOff = e.TicksOn;
        DDS_Data_Update(e.FaultNumber, storedProcessorName(e.FaultNumber, e.MVBDev), e.DisturbanceCounter);
    }
    return 0;
}

bool file_thread::DDS_Variable_Update(const DDS_File_Entry &e)
{
    bool powerOffRecord = false;
    guarded("Exception", [&] {
        fillFromEvent(e);
        if (e.FaultNumber.toInt() == kFirstFaultAfterStart && !DDS_OFF_OneTime) {
            DDS_OFF_OneTime = true;
            const quint32 off = datetime_linux_Read.load();
            dds_all_variable.DateTimeOn = platform::isClockSet(off) ? Unix_Human_Time(QString::number(off))
                                                                    : Unix_Human_Time_Dec(Human_Unix_time());
            dds_all_variable.FaultNumber = QString::number(kPowerOffFault);
            powerOffRecord = true;
            return;
        }
        dds_all_variable.DateTimeOn = e.DateTimeOn;
        dds_all_variable.FaultNumber = e.FaultNumber;
        Compare_Time_on = e.DateTimeOn;
        Compare_Processor_Name = e.MVBDev;
        Compare_Fault_Num = e.FaultNumber;
    });
    return powerOffRecord;
}

void file_thread::Read_DDS_From_A(const QString &fault, const QString &processor)
{
    guarded("Exception", [&] { lookup(DDS_Catalogue_A_Dir(), fault, processor); });
}

void file_thread::Read_DDS_From_B(const QString &fault, const QString &processor)
{
    guarded("Exception", [&] { lookup(DDS_Catalogue_B_Dir(), fault, processor); });
}

QString file_thread::Unix_Human_Time_Dec(const QString &seconds) { return Unix_Human_Time(seconds); }
