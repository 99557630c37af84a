/*
 * Keeps the tables that screen families fill while they are constructed and that the shell reads:
 * key screens sorted by row, refresh rows per page rule, one VCU page opener per number, one
 * request server, and focus resets by kind. A lookup that finds nothing, or finds an empty
 * function, runs nothing, and returns false where it returns a value.
 */
#include "shell/screen_registry.h"
#include "shell/screen_ids.h"


#include <algorithm>

void ScreenRegistry::addKeyScreen(KeyScreen screen)
{
    // upper_bound places the new screen after every screen with the same row, so equal rows keep
    // their registration order; with rows 1, 3, 3, a new 3 goes fourth.
    const auto at = std::upper_bound(keyScreens_.begin(), keyScreens_.end(), screen.row,
                                     [](int row, const KeyScreen &s) { return row < s.row; });
    keyScreens_.insert(at, std::move(screen));
}

void ScreenRegistry::addPageRefresh(PageRule rule, PageRefresh row)
{
    // Rows append in registration order, which decides the first visible row the tick runs.
    pageRules_[size_t(rule)].append(std::move(row));
}

const QVector<PageRefresh> &ScreenRegistry::pageRefreshes(PageRule rule) const
{
    return pageRules_[size_t(rule)];
}

void ScreenRegistry::addVcuPageOpener(int page, std::function<void()> open)
{
    // Assignment replaces an earlier opener for the same page number.
    vcuPageOpeners_[page] = std::move(open);
}

bool ScreenRegistry::openVcuPage(int page) const
{
    const auto opener = vcuPageOpeners_.find(page);
    if (opener == vcuPageOpeners_.end() || !opener->second)
        return false;
    opener->second();
    return true;
}

void ScreenRegistry::setVcuRequestServer(std::function<void()> serve)
{
    vcuRequestServer_ = std::move(serve);
}

bool ScreenRegistry::serveVcuRequests() const
{
    if (!vcuRequestServer_)
        return false;
    vcuRequestServer_();
    return true;
}

void ScreenRegistry::addFocusReset(FocusReset which, std::function<void()> reset)
{
    focusResets_[which] = std::move(reset);
}

void ScreenRegistry::resetFocus(FocusReset which) const
{
    const auto found = focusResets_.find(which);
    if (found != focusResets_.end() && found->second)
        found->second();
}

bool vcu_page::isPage(int number)
{
    // 9999 (Unnumbered) counts as a page too.
    switch (number) {
    case Home: case Energy: case Diagnosis: case Node: case Simulation: case SubsystemsLoco1: case Loco1:
    case MotorTemperatures: case SoftwareVersions: case Inching: case SubsystemsLoco2: case Loco2: case Unnumbered:
        return true;
    default:
        return false;
    }
}
