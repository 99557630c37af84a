// The first VCU message of a run in the running window, with a catalogue of
// 2000 messages (or as many as the first argument says): the vehicle's fault
// request reaches the window's own refresh tick, and the longest gap between
// two ticks of a 10 ms timer of the GUI thread is measured until the pop-up
// shows the message's lines. The request there at the window's first tick,
// one second after start, and right after the catalogue was replaced (as an
// import does: the message comes while the new file is parsed). Target: no
// GUI gap over 50 ms.
//
//   bench_first_vcu_message [messages]

#include "shell/globals.h"
#include "shell/mainwindow.h"
#include "shell/shell_state.h"
#include "shell/thread_objects.h"

#include "bus/process_image.h"
#include "platform/command_runner.h"
#include "platform/paths.h"
#include "sample_tree.h"
#include "screens/diagnosis/vcu_message_catalogue.h"
#include "support/bench_gui_wait.h"
#include "ui/form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

bool writeCatalogue(int messages, const QByteArray &line2 = "second line of ")
{
    QFile f(vcumessages::cataloguePath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write("<?xml version=\"1.0\"?>\n<Messages>\n");
    for (int i = 0; i < messages; ++i) {
        const QByteArray n = QByteArray::number(10000 + i);
        f.write("<Message><ScreenNumber>" + n + "</ScreenNumber><Subsystem>SS" + QByteArray::number(i % 19 + 1)
                + "</Subsystem><FaultCode>F" + n + "</FaultCode><Line1>Loco {0:00000}: message " + n
                + "</Line1><Line2>" + line2 + n + "</Line2><Line3>third line</Line3>"
                + "<PAGE1>advice page one of message " + n + ", a sentence of some length.</PAGE1>"
                + "<PAGE2>advice page two</PAGE2></Message>\n");
    }
    f.write("</Messages>\n");
    return f.error() == QFile::NoError;
}

// Has the vehicle request message `number` and measures until the pop-up
// shows `line2`.
void messageUntilShown(const char *what, const MainWindow &window, int number, const QString &line2)
{
    postImageEdit([number](ProcessImage &img) {
        img.MVB_SET_SCREEN = 1;
        img.MVB_CLEAR_SCREEN = 0;
        img.MVB_FAULT_SCREEN = number;
    });
    const Ui_MainWindow &ui = *window.form();
    benchtiming::measureGui(what, [&] { return ui.Gfault->isVisible() && ui.faultline2->text() == line2; });
    if (ui.faultline2->text() != line2)
        std::printf("  the pop-up did not show the message's lines\n");
}

// One window from start: waits `settleMs` on the event loop, then has the
// vehicle request the catalogue's last message and measures until its lines
// are on show; `thenImport`: then the catalogue is replaced, as an import
// does, and the next message comes at once.
void firstMessage(const char *what, int messages, qint64 settleMs, bool thenImport)
{
    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (settleMs > 0)
        benchtiming::measureGui("start-up, no message", [&] { return sinceStart.elapsed() >= settleMs; });
    const int number = 10000 + messages - 1;
    messageUntilShown(what, window, number, QStringLiteral("second line of %1").arg(number));
    if (thenImport) {
        if (!writeCatalogue(messages, "imported line of "))
            std::printf("  cannot replace the catalogue\n");
        messageUntilShown("message right after an import", window, 10000,
                          QStringLiteral("imported line of 10000"));
    }
    stopWorkerThreads();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int messages = argc > 1 ? std::atoi(argv[1]) : 2000;
    QTemporaryDir dir;
    platform::setRootOverride(dir.path());
    QString error;
    if (messages < 1 || !sampletree::makeSampleTree(dir.path(), &error, 1) || !writeCatalogue(messages)) {
        std::fprintf(stderr, "cannot write the fixture %s\n", qPrintable(error));
        return 1;
    }
    platform::RecordingRunner runner(dir.path());
    platform::setRunner(&runner);
    std::printf("catalogue of %d messages\n", messages);

    firstMessage("message at the first tick", messages, 0, false);
    resetShellGlobals();
    resetShellStateGlobals();
    resetProcessImage();
    firstMessage("message 1 s after start", messages, 1000, true);

    platform::setRunner(nullptr);
    return 0;
}
