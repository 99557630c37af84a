#pragma once
// The bus thread against the controller emulator behind a fixed device path
// in a relocated tree, so that a test can put a new controller in the place
// of one that hung up. Shared by the bring-up and link recovery tests.

#include "bus/bus_working_values.h"
#include "bus/controller_bringup.h"
#include "bus/mvb_thread.h"
#include "bus/no_data_image.h"
#include "bus/shared_state.h"
#include "mvb/mvb_fixture.h"
#include "platform/command_runner.h"
#include "platform/paths.h"
#include "support/scripted_vehicle.h"
#include "support/test_time.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace buslink {

inline const char kScenario[] = "0 loco 31005 31006\n0 catenary 25.0\n0 speed 40 40 0\n";

// Every member as with all ports stale, the subsystem grid included.
inline bool isNoDataImage(const ProcessImage &img)
{
    for (int entry : img.MVB_LOCO1_SUB_System) {
        if (entry != kSubsystemNoData)
            return false;
    }
    return img.MVB_Speed_String == QLatin1String(kStaleSpeedText)
        && img.MVB_UPRIM_String == QLatin1String(kStaleText) && img.MVB_Panto == kNoMvbData
        && img.MVB_Loco1_NO_String == QLatin1String(kStaleText);
}

// The values kScenario sends, decoded.
inline bool isLive(const ProcessImage &img)
{
    return img.MVB_UPRIM_String == QLatin1String("25.0") && img.MVB_Loco1_NO_String == QLatin1String("31005");
}

inline int linesWith(const QStringList &lines, const QString &text)
{
    int n = 0;
    for (const QString &line : lines)
        n += line.contains(text) ? 1 : 0;
    return n;
}

// The shared state of the bus as at start: the tests' fixture and the
// bus benchmarks begin from it.
inline void resetBusStateAsAtStart()
{
    resetSharedState();
    resetProcessImage();
    resetBusWorkingValues();
    controller::resetBringUpRequest();
    File_Loco_No.store(30001);
}

class Fixture {
public:
    // initTestCase: the tree, the runner and the device path. The tree is
    // made here, not with the fixture: a program only asked for its test
    // functions ends without destroying its test object, which would leave
    // the folder behind.
    void setUp()
    {
        root_ = std::make_unique<QTemporaryDir>();
        QVERIFY(root_->isValid());
        platform::setRootOverride(root_->path());
        platform::setRunner(&runner_);
        devicePath_ = root_->filePath(QStringLiteral("mvb-link"));
        qputenv("DDU_MVB_TTY", devicePath_.toLocal8Bit());
        siu_setReplyTimeout(kSiuDefaultReplyTimeoutMs);
    }

    // init: the shared state of the bus as at start.
    void resetState()
    {
        resetBusStateAsAtStart();
        siu_setReplyTimeout(kSiuDefaultReplyTimeoutMs);
    }

    // cleanup: the thread stopped, the link closed, the path gone.
    void stop()
    {
        QFile::remove(devicePath_); // the test's emulator may be gone already
        if (thread_) {
            thread_->requestInterruption();
            QVERIFY(thread_->wait(testsupport::scaledMs(10000)));
            thread_.reset();
        }
        siu_Close();
        QFile::remove(devicePath_);
    }

    // cleanupTestCase.
    void tearDown()
    {
        siu_setReplyTimeout(kSiuDefaultReplyTimeoutMs);
        platform::setRunner(nullptr);
        platform::setRootOverride(QString());
        root_.reset();
    }

    // Points the fixed device path at an emulator.
    void connectPath(MvbEmulator &emulator)
    {
        QFile::remove(devicePath_);
        QVERIFY(QFile::link(emulator.devicePath(), devicePath_));
    }

    // Starts `emulator` at the fixed device path with `vehicle` (made on
    // it) playing kScenario: the vehicle every live test begins with.
    bool startVehicle(MvbEmulator &emulator, ScriptedVehicle &vehicle)
    {
        if (!emulator.start())
            return false;
        connectPath(emulator);
        if (QTest::currentTestFailed() || !vehicle.load(QString::fromLatin1(kScenario)))
            return false;
        vehicle.publish();
        return true;
    }

    // Removes the path before its emulator goes: the system hands a closed
    // pseudo-terminal's number to the next one opened, maybe another test's,
    // and the thread's retries through a stale path would drain its bytes.
    void disconnectPath() { QFile::remove(devicePath_); }

    // `noCycleBoundMs`, when given, replaces the no-data bound of a stalled
    // cycle (before the thread starts).
    void startThread(ControllerLink::Timing timing, BusCycleSteps steps = {}, int noCycleBoundMs = 0)
    {
        thread_ = std::make_unique<Mvb_Thread>();
        thread_->useSteps(std::move(steps));
        thread_->useLinkTiming(timing);
        if (noCycleBoundMs > 0)
            thread_->useNoCycleBound(noCycleBoundMs);
        thread_->start();
    }

    // Steps the vehicle until `done` or the bound; the vehicle's 100 ms
    // steps run at five times their pace.
    template <typename Done>
    static bool runUntil(ScriptedVehicle &vehicle, Done done, int boundMs = testsupport::scaledMs(60000))
    {
        QDeadlineTimer deadline(boundMs);
        while (!done() && !deadline.hasExpired()) {
            vehicle.step(100);
            QThread::msleep(20);
        }
        return done();
    }

    const QString &devicePath() const { return devicePath_; }
    Mvb_Thread *thread() const { return thread_.get(); }
    platform::RecordingRunner &runner() { return runner_; }

private:
    std::unique_ptr<QTemporaryDir> root_;
    platform::RecordingRunner runner_;
    QString devicePath_;
    std::unique_ptr<Mvb_Thread> thread_;
};

} // namespace buslink
