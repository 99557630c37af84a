#pragma once
// What the screen families contribute to the shell. Each family registers
// here from its constructor (see src/screens/screen_list.cpp); the shell
// only reads the tables: the key navigation pass tries the key screens, the
// refresh tick runs the page rules and the VCU page openers, and the key
// navigation and the pop-ups restore controls through the focus resets.
// What the password pad and the message box run after an answer is no
// registration: the page that asks hands it over (ShellServices::askCode,
// ask).
//
// A family never edits a shell file to join: it adds rows here.

#include "shell/key_navigation.h"

#include "input/touch_hit_map.h"

#include <QVector>

#include <array>
#include <functional>
#include <map>
#include <vector>

class QWidget;

// One refresh row of a page rule: while `box` is the first visible box of
// its rule, `refresh` brings the page's values up to date and `reply` (when
// not -1) is the page number reported to the vehicle (vcu_page).
struct PageRefresh {
    QWidget *box = nullptr;
    std::function<void()> refresh;
    int reply = -1;
    bool replyBeforeRefresh = false;
};

// The tick's page rules. Within a rule only the first visible row runs.
enum class PageRule {
    ProcessPages,     // while the process information menu is on show
    DiagnosisPages,   // while a diagnosis page is on show (after reply 7)
    MaintenancePages, // while the maintenance footer is on show (after reply 9999)
    SubsystemGrid,    // while the subsystem grid is on show (before reply 11 or 41)
};
constexpr int kPageRuleCount = 4;

// Resting looks of the controls a key cursor reaches, restored before a
// navigation pass or a pop-up paints its highlight.
enum class FocusReset {
    CabPopup,
    SubsystemButtons,
    InchingArrows,
    MaintenanceMenu,
    DduDisplayPage,
    ProcessMenu,       // the nine process information menu entries
    DateTimePage,
    ConditionPage,
    MotorConverterPage,
    EnergyEntry,
    MvbFreshnessPage,
    MvbTelegramPage,
    MvbVariablesPage, // the variable browser's buttons
    MvbVariableSets,  // the load/save pop-up's slot buttons
    RiomPages, // the VCU menu's buttons, on the RIOM I/O and version pages
    MvbProcessorFilter, // OK and Cancel of the browser's processor filter
    DduLoggingPage, // the logging page's code buttons and the pages and pop-up over it
};

class ScreenRegistry {
public:
    // ---- Key navigation ----
    // Adds a screen to the navigation pass, in the place its row gives it
    // (keyrow in key_navigation.h); rows already taken keep their order.
    void addKeyScreen(KeyScreen screen);
    const std::vector<KeyScreen> &keyScreens() const { return keyScreens_; }

    // ---- Refresh tick ----
    void addPageRefresh(PageRule rule, PageRefresh row);
    const QVector<PageRefresh> &pageRefreshes(PageRule rule) const;
    // The page a VCU page request (vcu_page) opens. One opener a number; a
    // second registration replaces the first.
    void addVcuPageOpener(int page, std::function<void()> open);
    // Runs the opener of `page`; false when none is registered.
    bool openVcuPage(int page) const;

    // The one step that serves the vehicle's screen requests (pages,
    // fault, isolation and information messages), run by the tick; the
    // diagnosis family registers it. A second registration replaces the
    // first.
    void setVcuRequestServer(std::function<void()> serve);
    // Runs the step; false when none is registered.
    bool serveVcuRequests() const;

    // ---- Focus resets ----
    void addFocusReset(FocusReset which, std::function<void()> reset);
    // Runs the reset; nothing when none is registered.
    void resetFocus(FocusReset which) const;

    // ---- Touch hit map (variant edition) ----
    // A page adds its touch rows (touchMap().addPage(screen_no::X, rows)),
    // the handlers of its call rows and the lists its scroll tracks move.
    TouchHitMap &touchMap() { return touchMap_; }
    const TouchHitMap &touchMap() const { return touchMap_; }

private:
    TouchHitMap touchMap_;
    std::vector<KeyScreen> keyScreens_;
    std::array<QVector<PageRefresh>, kPageRuleCount> pageRules_;
    std::map<int, std::function<void()>> vcuPageOpeners_;
    std::function<void()> vcuRequestServer_;
    std::map<FocusReset, std::function<void()>> focusResets_;
};
