#pragma once
// A fresh display for each shell test: a sample file tree in a relocated
// tree (support/relocated_tree.h: a recording command runner, so no GPIO,
// reboot or clock reaches the machine; a fixed clock; every global back to
// its start value), and the worker threads stopped again afterwards.

#include "shell/globals.h"
#include "shell/mainwindow.h"
#include "shell/pictures.h"
#include "shell/shell_state.h"
#include "shell/thread_objects.h"

#include "screens/diagnosis/vcu_message_catalogue.h"

#include "bus/process_image.h"
#include "mvb/mvbspc.h"
#include "platform/clock.h"
#include "platform/command_runner.h"
#include "platform/paths.h"
#include "sample_tree.h"
#include "support/animated_clicks.h"
#include "support/relocated_tree.h"
#include "support/state_resets.h"
#include "support/test_time.h"
#include "ui/form.h"

#include <QFile>
#include <QtTest>

#include <memory>

class ShellFixture {
public:
    // `cab`: 0 no saved cab, 1 or 2 a saved cab.
    explicit ShellFixture(int cab = 1) : dir(treeOptions(runner.get()))
    {
        QVERIFY(dir.isValid());
        QString error;
        QVERIFY2(sampletree::makeSampleTree(dir.path(), &error, cab), qPrintable(error));
    }

    ~ShellFixture()
    {
        // The threads first: what they posted to the window is then seen,
        // by the thread sanitizer too, to come before the window goes.
        stopWorkerThreads();
        window.reset();
        siu_Close();
        qunsetenv("DDU_MVB_TTY");
    }

    // Every piece of shared state of the program back at its start value,
    // the worker threads stopped first.
    static void resetProgramState()
    {
        stopWorkerThreads();
        testsupport::resetRecorderLayerState();
        resetShellGlobals();
        resetShellStateGlobals();
        pictures().clear();
    }

    // Builds and shows the window (start-up runs in its constructor).
    // The bus thread's first image (the no-data image, as no cycle has run
    // yet) is taken into the GUI's copy, so that what a test writes there
    // afterwards is not replaced by it on the next tick.
    // The pictures of the start, read one a turn of the event loop, are
    // all shown as it returns.
    // The refresh timer is held while open() turns the event loop, so no
    // tick runs inside it however late the first image comes: a test reads
    // the start-up's state straight after open(). The timer starts afresh
    // as open() returns; its first tick comes at the test's first turn of
    // the event loop 100 ms later.
    MainWindow &open()
    {
        window = std::make_unique<MainWindow>();
        window->showStartPictures();
        if (!timer1)
            qFatal("the window started no refresh timer");
        timer1->stop();
        window->show();
        QDeadlineTimer deadline(testsupport::scaledMs(30000));
        while ((publishedImageCount() == 0 || !window->startPicturesShown()) && !deadline.hasExpired())
            QTest::qWait(5);
        // The VCU message catalogue, parsed on a worker from the start, is
        // ready for a test's first message as it is on the unit long before
        // the vehicle's first.
        while (vcumessages::CatalogueKeeper::anyParsing() && !deadline.hasExpired())
            QTest::qWait(5);
        refreshGuiImage();
        timer1->start();
        return *window;
    }

    Ui_MainWindow &ui() { return *window->form(); }
    QString faultFile(const QString &name) const { return platform::faultDir() + name; }

    void writeFault(const QString &name, const QByteArray &content)
    {
        QFile f(faultFile(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(content), qint64(content.size()));
    }

    QByteArray readFault(const QString &name) const
    {
        QFile f(faultFile(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Runs `n` refresh ticks directly.
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            window->guiupdate_fun();
    }

    // Declared before the tree that installs it, so it outlives the tree.
    std::unique_ptr<platform::RecordingRunner> runner = std::make_unique<platform::RecordingRunner>();
    testsupport::RelocatedTree dir;
    std::unique_ptr<MainWindow> window;

private:
    static testsupport::RelocatedTree::Options treeOptions(platform::RecordingRunner *runner)
    {
        testsupport::RelocatedTree::Options options;
        options.resets = {&ShellFixture::resetProgramState};
        options.now = QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5));
        options.runner = runner;
        options.makeFolders = false; // the sample tree makes them
        return options;
    }
};

// Clicks a button of the form found by its object name.
inline void clickNamed(MainWindow &w, const char *name)
{
    auto *button = w.findChild<QAbstractButton *>(QLatin1String(name));
    QVERIFY2(button, name);
    button->click();
}

// Runs a scripted vehicle in steps of 100 ms of its time beside the
// display's event loop until `done` holds, 60 s at most (a bring-up on a
// loaded machine takes tens of seconds); gives `done()`.
template <typename Vehicle, typename Done>
bool runVehicleUntil(Vehicle &vehicle, Done done)
{
    QDeadlineTimer deadline(testsupport::scaledMs(60000));
    while (!done() && !deadline.hasExpired()) {
        vehicle.step(100);
        QTest::qWait(20);
    }
    return done();
}
