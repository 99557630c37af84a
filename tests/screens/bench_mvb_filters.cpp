// CPU time of each of the browser's three filters over a list of 5000
// process variables: the rule alone over the plain list, and the whole OK
// on a started display (the table t_mvbvar read, every row's hidden state
// set, the repaint it asks for). Each filter alternates between two
// choices, so that every run hides and shows thousands of rows. The target
// is 100 ms a filter. Prints microseconds.

#include "support/mvb_browser_rows.h"

#include "bus/shared_state.h"
#include "bus/shared_tables.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/maintenance/mvb_filter_rules.h"
#include "screens/screen_list.h"
#include "shell/mainwindow.h"
#include "shell/thread_objects.h"
#include "support/bench_sample_app.h"
#include "support/bench_timing.h"

#include <QCheckBox>
#include <QLabel>

#include <functional>
#include <vector>

namespace {

constexpr int kVariables = 5000;
constexpr int kRuns = 40;
constexpr int kTargetUs = 100000;

void time(const char *name, const std::function<void(int run)> &filter)
{
    std::vector<double> us;
    for (int i = 0; i < kRuns; ++i) {
        const double t0 = benchtiming::threadCpuUs();
        filter(i);
        QCoreApplication::processEvents();
        us.push_back(benchtiming::threadCpuUs() - t0);
    }
    benchtiming::report(name, us, kTargetUs);
}

// `prepare` (not timed), then `ok` and the repaint it asks for.
void timeOk(const char *name, const std::function<void(int run)> &prepare, const std::function<void()> &ok)
{
    std::vector<double> us;
    for (int i = 0; i < kRuns; ++i) {
        prepare(i);
        QCoreApplication::processEvents();
        const double t0 = benchtiming::threadCpuUs();
        ok();
        QCoreApplication::processEvents();
        us.push_back(benchtiming::threadCpuUs() - t0);
    }
    benchtiming::report(name, us, kTargetUs);
}

} // namespace

int main(int argc, char **argv)
{
    BenchSampleApp bench(argc, argv);
    if (!bench.ready())
        return 1;
    const QVector<BrowserRow> rows = syntheticBrowserRows(kVariables);
    {
        std::vector<mvbfilter::Variable> list;
        for (const BrowserRow &row : rows)
            list.push_back({row.telegram, row.name});
        QStringList names{"ALL", "ICP1", "ICP2", "RIOM1A"};
        mvbfilter::ProcessorTicks icp{}, riom{};
        icp[1] = icp[2] = true;
        riom[3] = true;
        std::vector<int> ports;
        for (int p = 0; p < 20; ++p)
            ports.push_back(100 + p * 70);
        time("rule: processor, 5000 variables",
             [&](int i) { mvbfilter::byProcessor(list, i % 2 ? icp : riom, names); });
        time("rule: telegram, 20 ports", [&](int) { mvbfilter::byTelegram(list, false, ports); });
        time("rule: name search", [&](int i) { mvbfilter::byName(list, i % 2 ? "value" : "AL_12"); });
    }
    {
        MainWindow window;
        window.show();
        Ui_MainWindow &ui = *window.form();
        MvbVariableBrowser &browser = window.screens().maintenance().variableBrowser();
        fillBrowser(browser, rows);
        showBrowserPage(ui, browser.view());
        QCoreApplication::processEvents();
        MvbFilterPage &page = window.screens().maintenance().filters();
        const auto box = [&](const char *text) {
            for (QCheckBox *b : ui.Gmvbvar_checkbox->findChildren<QCheckBox *>())
                if (b->text() == QLatin1String(text))
                    return b;
            return static_cast<QCheckBox *>(nullptr);
        };
        // Each run: the pop-up opened and ticked (not timed), then its OK.
        timeOk("OK: processor on t_mvbvar", [&](int i) {
            page.openMenu();
            page.openProcessor();
            box("ALL")->setChecked(false);
            box(i % 2 ? "ICP1" : "RIOM1A")->setChecked(true);
            box(i % 2 ? "RIOM1A" : "ICP1")->setChecked(false);
        }, [&] { page.processorOk(); });
        QVector<Telegram_Entry> ports;
        for (int p = 0; p < 200; ++p)
            ports << Telegram_Entry{100 + p * 10, 2, 4, 0, 0};
        port_buffer_count.store(Telegram_Details.setRows(ports));
        timeOk("OK: telegram on t_mvbvar, 20 ports", [&](int i) {
            page.openMenu();
            page.openTelegram();
            ui.filtertelegram_all->click();
            for (int r = 0; r < 20; ++r) {
                QTableWidgetItem *tick = ui.t_MVBfiltertelegram->item(r * 7 + i % 2, 0);
                tick->setCheckState(Qt::Checked);
                page.telegramCellClicked(r * 7 + i % 2, 0);
            }
        }, [&] { page.telegramOk(); });
        timeOk("Search on t_mvbvar", [&](int i) {
            page.openMenu();
            page.openSearch();
            ui.signal_textlabel_5->setText(i % 2 ? QStringLiteral("VALUE") : QStringLiteral("AL_12"));
        }, [&] { page.search(); });
    }
    stopWorkerThreads();
    return 0;
}
