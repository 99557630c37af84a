#pragma once
// The RIOM screens: the I/O page (Gmaint_riom_io) and the version page
// (Gmaint_riom_info) of the four remote I/O modules, reached through the VCU
// menu (Gmaint_vcumenu).
//
// One page object, owned by the RIOM family (riom_screen.h), holds
// everything the pages keep between ticks: the blink phase of every
// life-sign lamp pair per module (they survive page changes) and the bus
// pass counts last seen per telegram. The pages read the RIOM array sets of
// the GUI's process image copy (guiImage()).
//
// Constructing it registers the pages with the shell:
//   key rings     keyrow::RiomIoPages while Gmaint_riom_io is on show with an
//                 I/O page selected, keyrow::RiomInfoPages while
//                 Gmaint_riom_info is on show with a version page selected:
//                 level 1 the VCU menu ring (keyRing()), level 2 the menu row
//   tick rows     PageRule::MaintenancePages: refreshIoPage() while
//                 Gmaint_riom_io is on show, refreshVersionPage() while
//                 Gmaint_riom_info is
//   focus reset   FocusReset::RiomPages: restoreKeyLooks()
// The slots (riom_slots.cpp) call open(select): 1-4 an I/O page, 5-8 a
// version page (riomPageTable()); the maintenance menu's `vcu` opens
// kVcuEntryPage like `riom1aio`.

#include "screens/screen.h"
#include "shell/key_navigation.h"

#include <QRect>
#include <QString>

#include <array>
#include <vector>

class QAbstractButton;
class QLabel;
class QTableWidget;
class QWidget;
class Ui_MainWindow;
struct ProcessImage;

// One opener: the VCU menu button, the page number and the selector it sets,
// and the page's texts.
struct RiomPageEntry {
    const char *button;    // objectName of the VCU menu button
    int screenId;
    int select;            // riom_io_select
    const char *header;    // riomio_header or RIOM_header
    const char *cardTitle; // I/O pages: card g's title is this text followed by the digit g - 1
};
// The eight pages by select 1 to 8.
const std::array<RiomPageEntry, 8> &riomPageTable();

// One widget's place: the widget's objectName and its geometry in its parent.
struct RiomPlace {
    const char *name;
    QRect rect;
};

class RiomScreens : public Screen {
public:
    // The page that the maintenance menu's `vcu` opens: RIOM 1A's I/O page,
    // exactly as `riom1aio` does.
    static constexpr int kVcuEntryPage = 1;

    // Finds the widgets the refresh writes and registers the pages' key
    // rings, tick rows and focus reset.
    explicit RiomScreens(const ScreenContext &context);

    // The opening slot of page `select` (1-8): page number, hide-all,
    // selector, layout, key state, first refresh. Other values do nothing.
    void open(int select);
    // The two pages' layout operations (riomio, riominfo), as the openers
    // call them after setting the selector.
    void layoutIoPage();
    void layoutVersionPage();
    // The tick's refreshes; each does nothing unless riom_io_select names a
    // page of its kind.
    void refreshIoPage();
    void refreshVersionPage();

    // Key navigation, level 1 on either page: the VCU menu ring from the
    // open page's own button on, then system, vcu and close.
    std::vector<KeySpot> keyRing() const;
    // The looks the ring's buttons rest in: the open page's own button and
    // `vcu` selected, the others plain.
    void restoreKeyLooks() const;

    // Blink phase of a life-sign pair: set 1-4, pair 0 source A, 1 source B,
    // 2 the module, 3 the version telegram (0, 1 or 2).
    int phase(int set, int pair) const { return phases_[set - 1][pair]; }

    // The geometry tables.
    static const std::vector<RiomPlace> &ioPagePlaces();
    static const std::vector<RiomPlace> &versionPagePlaces();

private:
    // A life-sign lamp pair with its phase.
    struct LampPair {
        QLabel *left = nullptr;
        QLabel *right = nullptr;
    };
    QAbstractButton *ownButton() const;
    void registerWithShell();
    void place(const std::vector<RiomPlace> &places);
    void resetKeysAndPaint();
    void showLifeSign(const LampPair &pair, int set, int telegram, int state, quint32 passes);
    void setupVersionTable();

    // Widgets the refresh writes, found once.
    std::array<QLabel *, 64> channelLamps_{};
    std::array<QLabel *, 5> commLamps_{};
    std::array<QLabel *, 5> stsLamps_{};
    std::array<QLabel *, 8> analogLabels_{};
    QLabel *activeA_ = nullptr;
    QLabel *activeB_ = nullptr;
    LampPair pairA_, pairB_, pairOwn_, pairVersion_;
    std::vector<QAbstractButton *> ring_; // the VCU menu, then system, vcu, close

    // Per set (1-4): blink phases and the pass counts last seen, by telegram.
    std::array<std::array<int, 4>, 4> phases_{};
    std::array<std::array<quint32, 4>, 4> seenPasses_{};
};
