// Takes a picture of the display as a person would see it.
//
//   ddu_screenshot --root <tree> [--box <name>] [--live <seconds>] [--stale]
//                  [--demo <seconds>] [--riom <page>] [--click <button>,...]
//                  [--act click:<button>] [--act cell:<table>:<row>:<column>]
//                  [--act tick:<table>:<row>] [--act wait:<ms>]
//                  [--variables <count>] [--dds <count>] [--scenario <file>]
//                  [--keypad-cab 1A|2A|1B|2B] [--fit] [--widget <name>]...
//                  --out <file.png>
//
// The display starts on the file tree <tree> (a sample tree, say) exactly as
// the program does. --live runs the MVB controller emulator with the
// scripted vehicle in this process, on a pseudo-terminal that the display's
// real driver opens, for so many seconds of the vehicle's scenario before
// the picture; --stale then stops every unit of the vehicle and lets more
// than ten seconds of bus time pass, so every port is stale. A recorder pass
// then records the vehicle's diagnostic events (the diagnosis list shows
// them: --live 30 --box Gdiagnostics). --box shows one
// screen box over the home page first (Gmaint_ddudisp opens the maintenance
// area on it; GMVBFreshness, GMVBTelegram, Gmaint_ddulogin, GExporteventrecord
// and Gmaint_mvbvariables open through their menu entries, as the maintainer
// opens them). --click then clicks the named
// buttons in turn (bmvbtele_byte, say); --act, as often as needed and in its
// order, clicks a button or a table cell as a touch would (the advice page
// from a fault pop-up, the subsystem grid from the home table, a fault list
// from the grid) or ticks a row's box (tick:t_mvbvar:12, then --click
// mvbvar_display for the selected-signal page); clicks and actions run in
// the order they stand on the command line. --scenario plays a scenario
// file (the emulator's commands) instead of the built-in one. --keypad-cab
// gives the keypad controller's cab answer as the keypad link takes it,
// before the first tick (a tree without a saved cab: --cab none). --riom opens a RIOM page (1-4 I/O, 5-8 versions) through
// the maintenance menu before the vehicle runs. The Gdiag boxes open through
// their pages, and Gdiag_db_export shows the database page part way through
// an export. --demo switches the demonstration mode on for so many
// seconds (one value set a second) before the picture. --variables runs the
// display on a copy of the tree whose ProcessVariables.xml lists so many
// sample variables and opens the browser page, which loads them as it
// always does, so that its filters can be opened with --click
// (mvbvar_filter,proc_filter, say). --dds runs it on a copy of the tree
// whose DDS store holds so many sample records (the tests' records), for
// the diagnosis list with more rows than its view (--box Gdiagnostics,
// then --act wait or the list's arrows). Runs on whatever Qt platform is set
// (offscreen works); the form is drawn in its own widget style on every
// one, in its own palette (ui/form_style.h). --widget keeps only the named widget's part of the
// window's picture (a page's box, say, without the clock that moves); given
// more than once, the rectangle around the named widgets, black between
// them (the home page's gauge and converters, say, without the clock).
// --fit prints the captions on show that are wider than
// their room (caption_fit.h), and after the picture every result text of the
// imports, backups and exports that does not fit its message box or status
// label (result_text_fit.h).

#include "bus/shared_state.h"
#include "shell/globals.h"
#include "shell/screen_ids.h"
#include "shell/mainwindow.h"
#include "shell/thread_objects.h"

#include "ordered_actions.h"

#include "platform/bounded_log.h"
#include "platform/paths.h"
#include "platform/tree_copy.h"
#include "bus/riom_decoding.h"
#include "recorder/file_thread.h"
#include "screens/riom/riom_screens.h"
#include "support/mvb_browser_rows.h"
#include "support/mvb_variable_list.h"
#include "support/mvb_emulator.h"
#include "support/scripted_vehicle.h"
#include "support/dds_record_maker.h"
#include "platform/unit_files.h"
#include "recorder/dds_record.h"
#include "caption_fit.h"
#include "result_text_fit.h"
#include "ui/form.h"
#include "ui/form_fonts.h"
#include "ui/text_resolution.h"

#include "screens/diagnosis/diagnosis_database_page.h"
#include "screens/diagnosis/diagnosis_details_page.h"
#include "screens/diagnosis/diagnosis_list_page.h"
#include "screens/diagnosis/diagnosis_screen.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/screen_list.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QRect>
#include <QRegion>
#include <QSaveFile>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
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

// "click:<button>" clicks the button; "cell:<table>:<row>:<column>" clicks
// the table's cell; "tick:<table>:<row>" clicks the row's tick box (column
// 0); "wait:<ms>" lets the display run so long. False for a widget the form
// lacks or a malformed action.
// Lets the display run until `done` holds, `milliseconds` at most.
template <typename Done>
bool runUntil(Done done, int milliseconds)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A copy of the tree at `root` in `copy`, which the display then runs on:
// the tree itself is left as it was.
bool useTreeCopy(const QString &root, const QString &copy, QString *error)
{
    const platform::treecopy::Result copied = platform::treecopy::copyFolder(root, copy);
    if (!copied.ok) {
        *error = copied.error;
        return false;
    }
    platform::setRootOverride(copy);
    return true;
}

bool replaceTreeFile(const QString &path, const QByteArray &content, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

// The tree's variable list replaced by `count` sample variables.
bool writeVariables(int count, QString *error)
{
    return replaceTreeFile(platform::masterDir() + QStringLiteral("ProcessVariables.xml"),
                           variableListXml(syntheticBrowserRows(count)), error);
}

// The tree's DDS store replaced by `count` sample records (the tests'
// records) in the first file, the second one empty.
bool writeDdsRecords(int count, QString *error)
{
    return replaceTreeFile(platform::unitfiles::ddsFile(1), testsupport::ddsRecords(0, count), error)
           && replaceTreeFile(platform::unitfiles::ddsFile(2), QByteArray(), error);
}

// The cell (row, column) of a table that shows a model of its own (not an
// item table); invalid when the table or the cell is not there.
QModelIndex viewCell(QWidget *root, const QString &name, int row, int column)
{
    auto *view = root->findChild<QTableView *>(name);
    if (!view || qobject_cast<QTableWidget *>(view) || !view->model())
        return QModelIndex();
    return view->model()->index(row, column);
}

// A click on a cell of such a table, as the mouse gives it.
bool clickViewCell(QWidget *root, const QString &name, const QModelIndex &cell)
{
    if (!cell.isValid())
        return false;
    emit root->findChild<QTableView *>(name)->clicked(cell);
    return true;
}

bool act(MainWindow &window, const QString &action)
{
    const QStringList parts = action.split(QLatin1Char(':'));
    QWidget *const root = window.form()->centralWidget;
    if (parts.size() == 2 && parts[0] == QLatin1String("click")) {
        auto *button = root->findChild<QAbstractButton *>(parts[1]);
        if (!button)
            return false;
        button->click();
        return true;
    }
    if (parts.size() == 4 && parts[0] == QLatin1String("cell")) {
        auto *table = root->findChild<QTableWidget *>(parts[1]);
        bool rowOk = false, columnOk = false;
        const int row = parts[2].toInt(&rowOk);
        const int column = parts[3].toInt(&columnOk);
        if (!rowOk || !columnOk)
            return false;
        if (!table)
            return clickViewCell(root, parts[1], viewCell(root, parts[1], row, column));
        emit table->cellClicked(row, column);
        return true;
    }
    if (parts.size() == 2 && parts[0] == QLatin1String("wait")) {
        bool ok = false;
        const int ms = parts[1].toInt(&ok);
        if (!ok || ms < 0)
            return false;
        runFor(ms);
        return true;
    }
    if (parts.size() == 3 && parts[0] == QLatin1String("tick")) {
        auto *table = root->findChild<QTableWidget *>(parts[1]);
        bool rowOk = false;
        const int row = parts[2].toInt(&rowOk);
        if (!table && rowOk) {
            // As a click on the box: the model's box toggles, then the click.
            const QModelIndex box = viewCell(root, parts[1], row, 0);
            const QVariant state = box.data(Qt::CheckStateRole);
            if (!state.isValid())
                return false;
            const int toggled = state.toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
            return root->findChild<QTableView *>(parts[1])->model()->setData(box, toggled, Qt::CheckStateRole)
                && clickViewCell(root, parts[1], box);
        }
        QTableWidgetItem *box = table && rowOk ? table->item(row, 0) : nullptr;
        if (!box)
            return false;
        // As a click on the box: it toggles, then the cell click follows.
        box->setCheckState(box->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        emit table->cellClicked(row, 0);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // The display's code logs as in the program: within the same bound.
    platform::installBoundedLog();
    useFormTextResolution();
    QApplication app(argc, argv);
    useFormFonts();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Picture of the driver display"));
    parser.addHelpOption();
    const QCommandLineOption rootOption(QStringLiteral("root"), QStringLiteral("File tree."), QStringLiteral("tree"));
    const QCommandLineOption boxOption(QStringLiteral("box"), QStringLiteral("Screen box to show."),
                                       QStringLiteral("name"));
    const QCommandLineOption liveOption(QStringLiteral("live"), QStringLiteral("Seconds of emulated vehicle."),
                                        QStringLiteral("seconds"));
    const QCommandLineOption demoOption(QStringLiteral("demo"), QStringLiteral("Seconds of demonstration mode."),
                                        QStringLiteral("seconds"));
    const QCommandLineOption staleOption(QStringLiteral("stale"), QStringLiteral("Stop the vehicle's units."));
    const QCommandLineOption clickOption(QStringLiteral("click"),
                                         QStringLiteral("Buttons to click after the box is shown."),
                                         QStringLiteral("names"));
    const QCommandLineOption fitOption(QStringLiteral("fit"),
                                       QStringLiteral("Print the captions on show that are wider than their room."));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("PNG file."), QStringLiteral("file"));
    const QCommandLineOption widgetOption(QStringLiteral("widget"),
                                          QStringLiteral("Keep only this widget's part of the window's picture (repeatable)."),
                                          QStringLiteral("name"));
    const QCommandLineOption actOption(QStringLiteral("act"),
                                       QStringLiteral("click:<button> or cell:<table>:<row>:<column>."),
                                       QStringLiteral("action"));
    const QCommandLineOption riomOption(QStringLiteral("riom"),
                                        QStringLiteral("RIOM page to open first (1-4 I/O, 5-8 versions)."),
                                        QStringLiteral("page"));
    const QCommandLineOption variablesOption(
        QStringLiteral("variables"), QStringLiteral("Show the variable browser with so many sample variables."),
        QStringLiteral("count"));
    const QCommandLineOption scenarioOption(QStringLiteral("scenario"),
                                            QStringLiteral("Scenario file the vehicle plays instead of its own."),
                                            QStringLiteral("file"));
    const QCommandLineOption ddsOption(QStringLiteral("dds"),
                                       QStringLiteral("Run on a copy of the tree with so many sample DDS records."),
                                       QStringLiteral("count"));
    const QCommandLineOption keypadCabOption(QStringLiteral("keypad-cab"),
                                             QStringLiteral("Cab answer of the keypad controller (1A, 2A, 1B, 2B)."),
                                             QStringLiteral("answer"));
    parser.addOptions({rootOption, boxOption, liveOption, demoOption, staleOption, clickOption, actOption,
                       riomOption, variablesOption, ddsOption, scenarioOption, keypadCabOption, fitOption,
                       widgetOption, outOption});
    parser.process(app);
    if (!parser.isSet(rootOption) || !parser.isSet(outOption)) {
        std::fprintf(stderr, "ddu_screenshot: --root and --out are required\n");
        return 2;
    }
    int riomSelect = riom::kNoPage;
    if (parser.isSet(riomOption)) {
        riomSelect = parser.value(riomOption).toInt();
        if (!riom::isIoPage(riomSelect) && !riom::isVersionPage(riomSelect)) {
            std::fprintf(stderr, "ddu_screenshot: --riom takes 1 to 8\n");
            return 2;
        }
    }
    const QStringList cabAnswers{QStringLiteral("1A"), QStringLiteral("2A"), QStringLiteral("1B"),
                                 QStringLiteral("2B")};
    const int keypadCab = int(cabAnswers.indexOf(parser.value(keypadCabOption))) + 1;
    if (parser.isSet(keypadCabOption) && keypadCab < 1) {
        std::fprintf(stderr, "ddu_screenshot: --keypad-cab takes 1A, 2A, 1B or 2B\n");
        return 2;
    }
    platform::setRootOverride(parser.value(rootOption));
    QTemporaryDir treeCopy;
    const int variables = parser.value(variablesOption).toInt();
    const int ddsCount = parser.value(ddsOption).toInt();
    if (parser.isSet(ddsOption) && (ddsCount < 1 || ddsCount > Max_DDS_NO)) {
        std::fprintf(stderr, "ddu_screenshot: --dds takes 1 to %d\n", Max_DDS_NO);
        return 2;
    }
    if (variables > 0 || ddsCount > 0) {
        QString error;
        if (!treeCopy.isValid() || !useTreeCopy(parser.value(rootOption), treeCopy.path(), &error)
            || (variables > 0 && !writeVariables(variables, &error))
            || (ddsCount > 0 && !writeDdsRecords(ddsCount, &error))) {
            std::fprintf(stderr, "ddu_screenshot: cannot make the tree's copy: %s\n", qPrintable(error));
            return 1;
        }
    }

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
        vehicle->setClock(quint32(QDateTime::currentSecsSinceEpoch()));
        QString error;
        const bool loaded = parser.isSet(scenarioOption)
                                ? vehicle->loadFile(parser.value(scenarioOption), &error)
                                : vehicle->load(ScriptedVehicle::defaultScenario(), &error);
        if (!loaded) {
            std::fprintf(stderr, "ddu_screenshot: %s\n", qPrintable(error));
            return 1;
        }
        vehicle->publish();
        QObject::connect(&vehicleClock, &QTimer::timeout, [&] { vehicle->step(kVehicleStepMs); });
        vehicleClock.start(kVehicleStepMs);
    }

    // The program's recorder reads the condition files (locomotive number,
    // kept wheel diameters) as its loop starts; the tool runs no recorder
    // loop, so it reads them here.
    file_thread::condition_read();

    int result = 0;
    {
        MainWindow window;
        window.resize(1024, 768);
        window.show();
        window.showStartPictures();
        // Read one a turn of the event loop: all shown before the shot.
        while (!window.startPicturesShown())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (keypadCab > 0) {
            // As the keypad link takes a cab frame; the tick completes it.
            cab_selected_LPC = keypadCab;
            window.form()->Gselectedcab_active->hide();
            window.form()->Gpassword_blur->hide();
            screen_id = screen_no::Home;
            blurr_screen_present = false;
        }
        // A RIOM page opens before the vehicle runs, so the bus decodes its
        // telegrams; the tick refreshes it. The maintenance menu's VCU entry
        // lays out the VCU menu, then the module's button opens the page.
        if (riomSelect != riom::kNoPage) {
            window.navigation().we_are_in_home = 0;
            window.maintenance();
            window.form()->vcu->click();
            window.findChild<QAbstractButton *>(QLatin1String(riomPageTable()[riomSelect - 1].button))->click();
        }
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
            // The recorder's pass (every 50 s in the program) turns the
            // vehicle's diagnostic events into records, for the diagnosis pages.
            file_thread::passAfterSleep();
        }
        if (const int demoSeconds = parser.value(demoOption).toInt(); demoSeconds > 0) {
            // As the display page's On button does it.
            MVB_DDU_Simulation.store(1);
            runFor(demoSeconds * 1000);
        }
        if (parser.isSet(boxOption)) {
            const QString name = parser.value(boxOption);
            // Pages that their maintenance menu entry opens.
            const QString menuEntry = name == QLatin1String("GMVBFreshness") ? QStringLiteral("mvbfreshness")
                                      : name == QLatin1String("GMVBTelegram") ? QStringLiteral("mvbtelegram")
                                      : name == QLatin1String("Gmaint_ddulogin") ? QStringLiteral("ddulogging")
                                      : name == QLatin1String("GExporteventrecord") ? QStringLiteral("exporteventrecord")
                                      : name == QLatin1String("Gmaint_mvbvariables") ? QStringLiteral("mvbvariables")
                                                                                     : QString();
            // Process pages that their opener lays out: the entry that opens them.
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
            DiagnosisScreen &diagnosis = window.screens().diagnosis();
            // (the diagnosis boxes; Gdiag_db_export: the database page during an export)
            const bool diagnosisPage = name.startsWith(QLatin1String("Gdiag"));
            if (diagnosisPage) {
                // As the menu row's Diagnosis entry does it: the list loads.
                diagnosis.list().open();
                for (int i = 0; i < 100 && diagnosis.list().loading(); ++i)
                    runFor(100);
            }
            if (name == QLatin1String("Gdiagnostics")) {
            } else if (name == QLatin1String("Gdiag_details")) {
                diagnosis.details().open();
            } else if (name == QLatin1String("Gdiag_db") || name == QLatin1String("Gdiag_db_export")) {
                diagnosis.database().open();
                if (name == QLatin1String("Gdiag_db_export")) {
                    // An export part way: its status and moving progress bar.
                    Ui_MainWindow &ui = *window.form();
                    ui.t_diagdb->item(3, 1)->setText(QStringLiteral(" Reading Database"));
                    ui.diag_progressbar->setStyleSheet(QStringLiteral(
                        "QProgressBar {font: 22pt Ubuntu;color:#a6a6a6;border-radius:20px;}QProgressBar::chunk "
                        "{background-color: #337382;width:25px;margin:0.5px;}"));
                    ui.diag_progressbar->setRange(0, 100);
                    ui.diag_progressbar->setValue(40);
                    ui.diag_progressbar->show();
                    ui.diag_progressbar->raise();
                }
            } else if (name == QLatin1String("Gmaint_ddudisp") || !menuEntry.isEmpty()) {
                // As the menu row's Maintenance entry does it.
                window.navigation().we_are_in_home = 0;
                window.maintenance();
                if (!menuEntry.isEmpty() && !act(window, QStringLiteral("click:") + menuEntry)) {
                    std::fprintf(stderr, "ddu_screenshot: no button %s\n", qPrintable(menuEntry));
                    result = 1;
                }
            } else if (entry) {
                window.navigation().we_are_in_home = 0;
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
        if (variables > 0) {
            // As the maintainer opens it: the page loads the list.
            window.navigation().we_are_in_home = 0;
            window.maintenance();
            act(window, QStringLiteral("click:mvbvariables"));
        }
        if (variables > 0 || parser.value(boxOption) == QLatin1String("Gmaint_mvbvariables")) {
            // The list on show, or the page saying why there is none.
            auto *list = window.form()->Gmaint_mvbvariables->findChild<QWidget *>(QStringLiteral("t_mvbvar"));
            auto *notRead = window.form()->Gmaint_mvbvariables->findChild<QWidget *>(QStringLiteral("mvbvar_notread"));
            if (!runUntil([list, notRead] { return (list && list->isVisible()) || (notRead && notRead->isVisible()); },
                          20000)) {
                std::fprintf(stderr, "ddu_screenshot: the variable list did not load\n");
                result = 1;
            }
            runFor(300);
        }
        for (const QString &action : orderedActions(app.arguments())) {
            if (!act(window, action)) {
                std::fprintf(stderr, "ddu_screenshot: cannot %s\n", qPrintable(action));
                result = 1;
            }
            runFor(300);
        }
        if (parser.isSet(fitOption))
            for (const QString &clipped : clippedCaptions(window))
                std::printf("clipped %s\n", qPrintable(clipped));
        // The named widgets' parts of the window: the picture is the
        // rectangle around them, black wherever none of them lies.
        QRegion kept;
        for (const QString &name : parser.values(widgetOption)) {
            if (const auto *widget = window.findChild<QWidget *>(name)) {
                kept += QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
            } else {
                std::fprintf(stderr, "ddu_screenshot: no widget %s\n", qPrintable(name));
                result = 1;
            }
        }
        const QRect part = kept.isEmpty() ? window.rect() : kept.boundingRect();
        QPixmap picture = window.grab(part);
        if (kept.rectCount() > 1) {
            QPainter painter(&picture);
            painter.setClipRegion(QRegion(picture.rect()) - kept.translated(-part.topLeft()));
            painter.fillRect(picture.rect(), Qt::black);
        }
        if (!picture.save(parser.value(outOption), "PNG")) {
            std::fprintf(stderr, "ddu_screenshot: cannot write %s\n", qPrintable(parser.value(outOption)));
            result = 1;
        }
        // Then, on the window as the picture left it, every result text in
        // its message box or status label.
        if (parser.isSet(fitOption))
            for (const QString &clipped : clippedResultTexts(window))
                std::printf("clipped %s\n", qPrintable(clipped));
    }
    stopWorkerThreads();
    vehicleClock.stop();
    if (emulator)
        emulator->stop();
    return result;
}
