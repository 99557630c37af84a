// The recorder thread: its loop and the drain of the diagnostic event ring
// into records (what a record holds: recorder/record_from_event.h).

#include "recorder/file_thread.h"
#include "platform/guarded.h"

#include "bus/shared_state.h"
#include "platform/clock.h"
#include "platform/log_areas.h"
#include "recorder/fault_catalogue.h"
#include "recorder/recorder_io.h"
#include "recorder/recorder_state.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <exception>

using namespace recorderio;

namespace {

constexpr int kFirstFaultAfterStart = 91;   // the fault that brings the power-off record
constexpr int kSleepSliceMs = 100;          // how soon the thread sees a stop requested past requestStop()

// Makes the record of `e` with the catalogue read from `cataloguePath`;
// false when the stop cut the catalogue's read (the record would lack its
// texts).
bool recordOf(const DDS_File_Entry &e, const ddsrecord::CatalogueLookup &catalogue, const QString &cataloguePath,
              DDS_All_Variable *r)
{
    faultcatalogue::Result answer = faultcatalogue::Result::NotFound;
    *r = ddsrecord::recordOf(e, catalogue, 0, &answer);
    if (answer == faultcatalogue::Result::Unreadable)
        qCDebug(logarea::recorder).noquote() << "unable to open xml file" << cataloguePath;
    return answer != faultcatalogue::Result::CutByStop;
}

} // namespace

file_thread::file_thread(QObject *parent) : QThread(parent) {}

file_thread::~file_thread()
{
    if (!isRunning())
        handOverEnd();
    else if (!stop(10000))
        qCWarning(logarea::run) << "Recorder thread did not stop in time";
}

void file_thread::handOverEnd()
{
    const std::lock_guard<std::mutex> ended(pauseMutex_);
}

void file_thread::requestStop()
{
    {
        // Under the pause's lock: the thread either sees the request before
        // it waits or is waiting and woken.
        const std::lock_guard<std::mutex> lock(pauseMutex_);
        requestInterruption();
    }
    pauseEnd_.notify_all();
}

bool file_thread::stop(int timeoutMs)
{
    requestStop();
    if (!wait(QDeadlineTimer(timeoutMs)))
        return false;
    handOverEnd();
    return true;
}

void file_thread::run()
{
    // Made first, so undone last: the run's very last act, however it ends
    // (a stop during the start-up never reaches the pause).
    const auto handOver = qScopeGuard([this] { handOverEnd(); });
    guarded("Exception", [] { startUp(); });
    while (!isInterruptionRequested()) {
        guarded("Exception", [] { passBeforeSleep(); });
        // The 50-second pause: a stop request ends it at once (a request
        // made past requestStop() is seen within a slice).
        const QDeadlineTimer pause(kPassPeriodMs);
        std::unique_lock<std::mutex> lock(pauseMutex_);
        while (!pause.hasExpired() && !isInterruptionRequested()) {
            const qint64 sliceMs = std::clamp<qint64>(pause.remainingTime(), 1, kSleepSliceMs);
            pauseEnd_.wait_for(lock, std::chrono::milliseconds(sliceMs));
        }
        lock.unlock();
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
        const int waiting = ring.size();
        // One entry that fails is logged and left behind; the next goes on.
        bool cut = false;
        platform::guarded([&] {
            const Handled handled = handleEvent(e, waiting);
            written += handled.records;
            cut = handled.cutByStop;
        });
        if (cut) {
            // Once a drain of the stop. The events go with the process, as
            // those the stop finds before a drain do.
            qCWarning(logarea::recorder).noquote() << QStringLiteral("DDS events not recorded: the program stops while the fault "
                                                                     "catalogue is read; %1 events left unrecorded")
                                                          .arg(waiting + 1);
            break;
        }
    }
    return written;
}

file_thread::Handled file_thread::handleEvent(const DDS_File_Entry &e, int eventsWaiting)
{
    constexpr Handled cutByStop{0, true};
    // The bookkeeping is written ahead for one record an event behind this
    // one; a record beyond that (the power-off record) has it written again.
    if (e.State == 1) {
        const QString cataloguePath = catalogueFileOfRole(DDU_Select.load());
        if (cataloguePath.isEmpty())
            return {}; // no cab chosen: the event is dropped
        const ddsrecord::CatalogueLookup catalogue = ddsrecord::catalogueFile(cataloguePath);

        if (e.DateTimeOn == Compare_Time_on && e.MVBDev == Compare_Processor_Name && e.FaultNumber == Compare_Fault_Num)
            return {}; // the same fault again right after itself

        // The first fault 91 of the run brings the record of the previous
        // run's power-off time first.
        const bool powerOffFirst = e.FaultNumber.toInt() == kFirstFaultAfterStart && !DDS_OFF_OneTime;
        DDS_All_Variable powerOff;
        DDS_All_Variable r;
        if ((powerOffFirst
             && !recordOf(ddsrecord::powerOffEvent(e, powerOffTime()), catalogue, cataloguePath, &powerOff))
            || !recordOf(e, catalogue, cataloguePath, &r))
            return cutByStop;
        int written = 0;
        if (powerOffFirst) {
            DDS_OFF_OneTime = true;
            DDS_Record_Write(powerOff, eventsWaiting + 1);
            ++written;
        }
        Compare_Time_on = e.DateTimeOn;
        Compare_Processor_Name = e.MVBDev;
        Compare_Fault_Num = e.FaultNumber;
        DDS_Record_Write(r, eventsWaiting);
        return {written + 1, false};
    }
    if (e.State == 0) {
        // The processor name as the record of the fault holds it: the
        // catalogue's, never the device's in place of a catalogue cut short
        // (the patch would then miss the record).
        faultcatalogue::Result answer = faultcatalogue::Result::NotFound;
        const QString processor = ddsrecord::recordOf(e, catalogueOfRole(DDU_Select.load()), 0, &answer).ProcessorName;
        if (answer == faultcatalogue::Result::CutByStop)
            return cutByStop;
        DDS_Data_Update(ddsrecord::goingOf(e, processor));
    }
    return {};
}

ddsrecord::CatalogueLookup file_thread::catalogueOfRole(int role)
{
    const QString path = catalogueFileOfRole(role);
    return path.isEmpty() ? ddsrecord::CatalogueLookup() : ddsrecord::catalogueFile(path);
}

QString file_thread::catalogueFileOfRole(int role)
{
    if (role == 1 || role == 2)
        return DDS_Catalogue_A_Dir();
    if (role == 3 || role == 4)
        return DDS_Catalogue_B_Dir();
    return {};
}

QString file_thread::powerOffTime()
{
    const quint32 off = datetime_linux_Read.load();
    return platform::isClockSet(off) ? Unix_Human_Time(QString::number(off)) : Unix_Human_Time_Dec(Human_Unix_time());
}

QString file_thread::Unix_Human_Time_Dec(const QString &seconds) { return Unix_Human_Time(seconds); }
