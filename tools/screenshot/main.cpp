// Takes a picture of the display as a person would see it.
//
//   ddu_screenshot --root <tree> [--box <name>] [--live <seconds>] [--stale]
//                  --out <file.png>
//
// The display starts on the file tree <tree> (a sample tree, say) exactly as
// the program does. --live runs the MVB controller emulator with the
// scripted vehicle in this process, on a pseudo-terminal that the display's
// real driver opens, for so many seconds of the vehicle's scenario before
// the picture; --stale then stops every unit of the vehicle and lets more
// than ten seconds of bus time pass, so every port is stale. --box shows one
// screen box over the home page first (Gmaint_ddudisp opens the maintenance
// area on it). Runs on whatever Qt platform is set (offscreen works).

#include "shell/globals.h"
#include "shell/mainwindow.h"
#include "shell/thread_objects.h"

#include "platform/paths.h"
#include "support/mvb_emulator.h"
#include "support/scripted_vehicle.h"
#include "ui/form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr int kVehicleStepMs = 100;
// Bus time that makes every stopped port stale (the limit is 10 s).
constexpr int kStaleMs = 11000;

void runFor(int milliseconds)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Picture of the driver display"));
    parser.addHelpOption();
    const QCommandLineOption rootOption(QStringLiteral("root"), QStringLiteral("File tree."), QStringLiteral("tree"));
    const QCommandLineOption boxOption(QStringLiteral("box"), QStringLiteral("Screen box to show."),
                                       QStringLiteral("name"));
    const QCommandLineOption liveOption(QStringLiteral("live"), QStringLiteral("Seconds of emulated vehicle."),
                                        QStringLiteral("seconds"));
    const QCommandLineOption staleOption(QStringLiteral("stale"), QStringLiteral("Stop the vehicle's units."));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("PNG file."), QStringLiteral("file"));
    parser.addOptions({rootOption, boxOption, liveOption, staleOption, outOption});
    parser.process(app);
    if (!parser.isSet(rootOption) || !parser.isSet(outOption)) {
        std::fprintf(stderr, "ddu_screenshot: --root and --out are required\n");
        return 2;
    }
    platform::setRootOverride(parser.value(rootOption));

    std::unique_ptr<MvbEmulator> emulator;
    std::unique_ptr<ScriptedVehicle> vehicle;
    QTimer vehicleClock;
    const int liveSeconds = parser.value(liveOption).toInt();
    if (liveSeconds > 0) {
        emulator = std::make_unique<MvbEmulator>();
        if (!emulator->start()) {
            std::fprintf(stderr, "ddu_screenshot: %s\n", qPrintable(emulator->errorString()));
            return 1;
        }
        qputenv("DDU_MVB_TTY", emulator->devicePath().toLocal8Bit());
        vehicle = std::make_unique<ScriptedVehicle>(*emulator);
        QString error;
        if (!vehicle->load(ScriptedVehicle::defaultScenario(), &error)) {
            std::fprintf(stderr, "ddu_screenshot: %s\n", qPrintable(error));
            return 1;
        }
        vehicle->publish();
        QObject::connect(&vehicleClock, &QTimer::timeout, [&] { vehicle->step(kVehicleStepMs); });
        vehicleClock.start(kVehicleStepMs);
    }

    int result = 0;
    {
        MainWindow window;
        window.resize(1024, 768);
        window.show();
        runFor(300);
        if (vehicle) {
            runFor(liveSeconds * 1000);
            if (parser.isSet(staleOption)) {
                vehicleClock.stop();
                for (const QString &unit : ScriptedVehicle::units())
                    vehicle->append(QStringLiteral("%1 stop %2").arg(vehicle->elapsedMs()).arg(unit));
                vehicle->step(0);
                vehicle->step(kStaleMs);
                runFor(1500);
            }
        }
        if (parser.isSet(boxOption)) {
            const QString name = parser.value(boxOption);
            // Pages that their opener lays out: the entry that opens them.
            static const struct {
                const char *box, *entry;
            } kOpeners[] = {
                {"Gnode", "process"},         {"Genergy", "energy"},       {"Gsimulation", "simulation"},
                {"Gmotor", "motortemp"},      {"Gsoftware", "software"},   {"Ginching", "inching"},
                {"Gdatetime", "setdatetime"}, {"Gcondition", "condition"}, {"Gmotorconv", "motorconv"},
            };
            const char *entry = nullptr;
            for (const auto &o : kOpeners)
                if (name == QLatin1String(o.box))
                    entry = o.entry;
            if (name == QLatin1String("Gmaint_ddudisp")) {
                // As the menu row's Maintenance entry does it.
                we_are_in_home = 0;
                window.maintenance();
            } else if (entry) {
                we_are_in_home = 0;
                DDU_Maintenance_Password_lock = false; // the condition page without its code
                if (auto *button = window.form()->centralWidget->findChild<QAbstractButton *>(QLatin1String(entry)))
                    button->click();
            } else if (auto *box = window.form()->centralWidget->findChild<QWidget *>(name)) {
                if (name != QLatin1String("Gselectedcab_active"))
                    window.grpbox_setvisible();
                box->show();
                box->raise();
            } else {
                std::fprintf(stderr, "ddu_screenshot: no box %s\n", qPrintable(name));
                result = 1;
            }
            runFor(300);
        }
        if (!window.grab().save(parser.value(outOption), "PNG")) {
            std::fprintf(stderr, "ddu_screenshot: cannot write %s\n", qPrintable(parser.value(outOption)));
            result = 1;
        }
    }
    stopWorkerThreads();
    vehicleClock.stop();
    if (emulator)
        emulator->stop();
    return result;
}
