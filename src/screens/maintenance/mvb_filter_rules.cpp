#include "screens/maintenance/mvb_filter_rules.h"

#include <algorithm>

namespace mvbfilter {

namespace {

// Every row passes the test `passes`.
template <typename Test>
Shown decide(const std::vector<Variable> &variables, Test passes)
{
    Shown shown(variables.size());
    for (size_t r = 0; r < variables.size(); ++r)
        shown[r] = passes(variables[r]);
    return shown;
}

} // namespace

ProcessorTicks afterProcessorClick(ProcessorTicks ticks, int box)
{
    if (box == 0) {
        if (ticks[0])
            std::fill(ticks.begin() + 1, ticks.end(), false);
    } else if (box > 0 && box < kProcessorBoxes) {
        ticks[0] = false;
    }
    return ticks;
}

bool anyTicked(const ProcessorTicks &ticks) { return std::find(ticks.begin(), ticks.end(), true) != ticks.end(); }

Shown byProcessor(const std::vector<Variable> &variables, const ProcessorTicks &ticks, const QStringList &names)
{
    if (ticks[0])
        return Shown(variables.size(), true);
    QStringList wanted;
    for (int box = 1; box < kProcessorBoxes && box < names.size(); ++box)
        if (ticks[box] && !names[box].isEmpty())
            wanted << names[box];
    return decide(variables, [&wanted](const Variable &v) {
        return std::any_of(wanted.begin(), wanted.end(),
                           [&v](const QString &name) { return v.telegram.contains(name, Qt::CaseSensitive); });
    });
}

bool TelegramTicks::tick(int row)
{
    // Listed first: a row already in the list stays ticked and listed even
    // with every slot used, so the ticks shown and the list always agree.
    if (listed(row))
        return true;
    const auto free = std::find(slots_.begin(), slots_.end(), 0);
    if (free == slots_.end())
        return false;
    *free = row + 1;
    ++count_;
    return true;
}

void TelegramTicks::untick(int row)
{
    const auto at = std::find(slots_.begin(), slots_.end(), row + 1);
    if (at == slots_.end())
        return;
    *at = 0;
    --count_;
}

void TelegramTicks::clear()
{
    slots_.fill(0);
    count_ = 0;
}

bool TelegramTicks::listed(int row) const
{
    return std::find(slots_.begin(), slots_.end(), row + 1) != slots_.end();
}

std::vector<int> TelegramTicks::rows() const
{
    std::vector<int> rows;
    for (int slot : slots_)
        if (slot > 0)
            rows.push_back(slot - 1);
    return rows;
}

Shown byTelegram(const std::vector<Variable> &variables, bool all, const std::vector<int> &ports)
{
    if (all)
        return Shown(variables.size(), true);
    QStringList endings;
    for (int port : ports)
        endings << QLatin1Char('-') + QString::number(port);
    return decide(variables, [&endings](const Variable &v) {
        return std::any_of(endings.begin(), endings.end(),
                           [&v](const QString &end) { return v.telegram.endsWith(end, Qt::CaseSensitive); });
    });
}

Shown byName(const std::vector<Variable> &variables, const QString &text)
{
    return decide(variables, [&text](const Variable &v) { return v.name.contains(text, Qt::CaseInsensitive); });
}

} // namespace mvbfilter
