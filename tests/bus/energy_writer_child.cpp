// Helper of the power-cut test: reads the kept counters from the counter
// files as a start does, then keeps counting them up and writing them with
// the energy entry's write (ENG_File, then ENG_File_Duplicate). After each
// write has returned it prints the consumed total it wrote, so the test knows
// what must survive when it kills this process.
//
// Usage: energy_writer_child <root folder>
#include "bus/energy_counters.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QtGlobal>

#include <cstdio>

using energy::EnergyCounter;

namespace {

EnergyCounter fromTotal(qint64 total)
{
    return {int(total % 1000), int(total / 1000 % 1000), int(total / 1000000)};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <root folder>\n", argv[0]);
        return 2;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    platform::setRootOverride(QString::fromLocal8Bit(argv[1]));

    energy::Read_Enegry();
    qint64 total = energy::keptEnergy().File_Energy_Consumbed;
    for (;;) {
        ++total;
        // The regenerated counter runs at twice the pace, so a record mixing
        // two writes would show.
        energy::enterEnergyCounters(fromTotal(total), fromTotal(2 * total));
        if (std::printf("%lld\n", static_cast<long long>(total)) < 0 || std::fflush(stdout) != 0)
            return 1;
    }
}
