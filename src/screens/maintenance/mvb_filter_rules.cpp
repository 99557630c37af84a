/*
 * Each filter is a closure over one Variable, and decide() runs any such closure down a whole
 * list, so byProcessor(), byTelegram() and byName() only build their rule and hand it to decide().
 * The processor rule looks for a ticked processor's name anywhere in the telegram text, the
 * telegram rule for "-" and a port at its end, and the name rule for a substring in the name.
 * TelegramTicks keeps each ticked row as row + 1 in a fixed array, so that 0 can mark a free slot
 * and no separate flag is needed.
 */
#include "screens/maintenance/mvb_filter_rules.h"

#include <algorithm>

namespace mvbfilter {

Shown decide(const std::vector<Variable> &variables, const Rule &rule)
{
    // One entry per variable in the same order, so shown[r] answers row r; an empty list gives an
    // empty result.
    Shown shown(variables.size());
    for (size_t r = 0; r < variables.size(); ++r)
        shown[r] = rule(variables[r]);
    return shown;
}

ProcessorTicks afterProcessorClick(ProcessorTicks ticks, int box)
{
    // The click has already flipped the box, so ticks[0] here is the new state: ticking "ALL"
    // leaves only "ALL", while unticking it keeps whatever processors were ticked. A box number
    // outside 0 .. 18 returns the ticks unchanged.
    if (box == 0) {
        if (ticks[0])
            std::fill(ticks.begin() + 1, ticks.end(), false);
    } else if (box > 0 && box < kProcessorBoxes) {
        ticks[0] = false;
    }
    return ticks;
}

// "ALL" counts too, since the search covers all 19 entries.
bool anyTicked(const ProcessorTicks &ticks) { return std::find(ticks.begin(), ticks.end(), true) != ticks.end(); }

Rule processorRule(const ProcessorTicks &ticks, const QStringList &names)
{
    // A ticked "ALL" wins even if processor ticks remain.
    if (ticks[0])
        return [](const Variable &) { return true; };
    QStringList wanted;
    // A `names` list shorter than the boxes limits which boxes can match, and boxes with an empty
    // text are skipped.
    for (int box = 1; box < kProcessorBoxes && box < names.size(); ++box)
        if (ticks[box] && !names[box].isEmpty())
            wanted << names[box];
    // With no processor ticked, `wanted` is empty and any_of returns false, so every row is
    // hidden.
    return [wanted](const Variable &v) {
        return std::any_of(wanted.begin(), wanted.end(),
                           [&v](const QString &name) { return v.telegram.contains(name, Qt::CaseSensitive); });
    };
}

Shown byProcessor(const std::vector<Variable> &variables, const ProcessorTicks &ticks, const QStringList &names)
{
    return decide(variables, processorRule(ticks, names));
}

bool TelegramTicks::tick(int row)
{
    // Listed first: a row already in the list stays ticked and listed even
    // with every slot used, so the ticks shown and the list always agree.
    if (listed(row))
        return true;
    // A tick takes the first free slot, so rows() follows slot order, not tick order: tick 3 and
    // 7, untick 3, then tick 9, and rows() gives 9, 7.
    const auto free = std::find(slots_.begin(), slots_.end(), 0);
    if (free == slots_.end())
        return false;
    *free = row + 1;
    ++count_;
    return true;
}

void TelegramTicks::untick(int row)
{
    // An unlisted row is not found, so count_ stays unchanged.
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

Rule telegramRule(bool all, const std::vector<int> &ports)
{
    if (all)
        return [](const Variable &) { return true; };
    QStringList endings;
    // Port 510 gives "-510"; with `all` false and no ports, no row passes.
    for (int port : ports)
        endings << QLatin1Char('-') + QString::number(port);
    return [endings](const Variable &v) {
        return std::any_of(endings.begin(), endings.end(),
                           [&v](const QString &end) { return v.telegram.endsWith(end, Qt::CaseSensitive); });
    };
}

Shown byTelegram(const std::vector<Variable> &variables, bool all, const std::vector<int> &ports)
{
    return decide(variables, telegramRule(all, ports));
}

Rule nameRule(const QString &text)
{
    // Only the name is read; the telegram text plays no part in the search.
    return [text](const Variable &v) { return v.name.contains(text, Qt::CaseInsensitive); };
}

Shown byName(const std::vector<Variable> &variables, const QString &text)
{
    return decide(variables, nameRule(text));
}

} // namespace mvbfilter
