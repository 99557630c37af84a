#pragma once
// The rules of the three filters of the process-variable browser, over one
// variable at a time, so they run without widgets: the processor filter
// (telegram text contains a ticked processor name), the telegram filter
// (telegram text ends in "-" and a ticked port number) and the name search
// (name contains the text, letter case ignored). Each rule decides every
// row afresh: the filter applied last decides alone. The browser's filter
// proxy asks the rule row by row; the by...() forms decide a whole list.
//
// Also the tick bookkeeping of the two pop-ups with check marks: the
// exclusive "ALL" box of the processor filter and the tick list of the
// telegram filter (at most twenty ports).

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

namespace mvbfilter {

// What the filters read of one row of the browser's table.
struct Variable {
    QString telegram; // telegram name, "-", port number
    QString name;     // the process variable's name
};

// Row r is shown when shown[r] is true.
using Shown = std::vector<bool>;

// Whether one variable is shown.
using Rule = std::function<bool(const Variable &)>;

// Every variable of `variables` decided by `rule`.
Shown decide(const std::vector<Variable> &variables, const Rule &rule);

// ---- Processor filter ----
// Box 0 is "ALL", boxes 1 .. 18 the processor names.
constexpr int kProcessorBoxes = 19;
using ProcessorTicks = std::array<bool, kProcessorBoxes>;

// The ticks after a click on `box`, whose own tick the click has already
// changed: "ALL" left ticked unticks every processor; a processor box
// unticks "ALL", whatever its own new state.
ProcessorTicks afterProcessorClick(ProcessorTicks ticks, int box);
bool anyTicked(const ProcessorTicks &ticks);
// "ALL" shows every row; otherwise a row is shown when its telegram text
// contains the name of a ticked processor box (case-sensitive). `names`
// holds the boxes' texts, box 0 first.
Rule processorRule(const ProcessorTicks &ticks, const QStringList &names);
Shown byProcessor(const std::vector<Variable> &variables, const ProcessorTicks &ticks, const QStringList &names);

// ---- Telegram filter ----
// The ports ticked in the filter's table, as rows of the port list. A tick
// takes the first free slot and an untick frees its slot; at most
// kSlots ports are ticked.
class TelegramTicks {
public:
    static constexpr int kSlots = 20;

    // Records row `row` as ticked. A row already listed stays listed (also
    // with every slot used); a new row is refused, and false returned, when
    // every slot is used.
    bool tick(int row);
    // Frees the slot of `row`, if it has one.
    void untick(int row);
    void clear();
    bool listed(int row) const;
    int count() const { return count_; }
    // The ticked rows in slot order.
    std::vector<int> rows() const;

private:
    std::array<int, kSlots> slots_{}; // row + 1, 0 for a free slot
    int count_ = 0;
};

// `all` shows every row; otherwise a row is shown when its telegram text
// ends with "-" and one of `ports` (case-sensitive): port 510 matches
// "X-510" but neither "X-3510" nor "X-5100".
Rule telegramRule(bool all, const std::vector<int> &ports);
Shown byTelegram(const std::vector<Variable> &variables, bool all, const std::vector<int> &ports);

// ---- Name search ----
// A row is shown when its name contains `text`, letter case ignored.
Rule nameRule(const QString &text);
Shown byName(const std::vector<Variable> &variables, const QString &text);

} // namespace mvbfilter
