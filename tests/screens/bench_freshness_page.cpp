// CPU time of one refresh of the MVB freshness page with a full list of 200
// ports: once with every age changing on every tick (the worst case: 400
// cell texts), once with some ages moving (a few silent units) and once
// unchanged. The tick's target is 2 ms. Prints the mean and the 99th
// percentile in microseconds.

#include "screens/form_fixture.h"

#include "bus/shared_tables.h"
#include "screens/maintenance/mvb_freshness_page.h"
#include "support/bench_timing.h"

#include <QApplication>

#include <vector>

namespace {

using benchtiming::report;
using benchtiming::threadCpuUs;

// Ages of tick `tick`: rows below `moving` change, the rest stand.
void age(int tick, int moving)
{
    for (int r = 0; r < TelegramTable::kRows; ++r)
        Telegram_Details.recordFreshness(r, r < moving ? (tick * 100 + r) % 65536 : r);
}

std::vector<double> measure(MvbFreshnessPage &page, int moving, int ticks)
{
    std::vector<double> us;
    for (int i = 0; i < ticks; ++i) {
        age(i, moving);
        const double t0 = threadCpuUs();
        page.refresh();
        us.push_back(threadCpuUs() - t0);
        QCoreApplication::processEvents(); // the repaints the refresh asked for
    }
    return us;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    FormFixture form;
    QVector<Telegram_Entry> rows;
    for (int i = 0; i < TelegramTable::kRows; ++i) {
        Telegram_Entry e;
        e.Port_No = 1000 + i;
        e.Fun_Code = 4;
        rows << e;
    }
    port_buffer_count.store(Telegram_Details.setRows(rows));
    MvbFreshnessPage page(form.ui());
    page.open();
    measure(page, TelegramTable::kRows, 50); // warm-up

    constexpr int kTicks = 2000;
    std::vector<double> all = measure(page, TelegramTable::kRows, kTicks);
    std::vector<double> some = measure(page, 10, kTicks);
    std::vector<double> none = measure(page, 0, kTicks);
    report("200 ports, every age changing", all);
    report("200 ports, 10 ages changing", some);
    report("200 ports, ages unchanged", none);
    return 0;
}
