#pragma once
// The random-input explorer: the real window, started offscreen in a
// relocated tree, driven by a long seeded sequence of inputs (bezel keys,
// pointer clicks, touches on the hit map's rectangles in the variant
// edition, password pad codes, vehicle page, fault and information
// requests and live values, a USB stick plugged and pulled, refresh ticks),
// with checks after every event:
//
//   - every cursor a key ring is handed (Navigation::cursorWatch) lies
//     inside the ring's bounds, or is the resting 0 of a ring whose first
//     control is at 1;
//   - Home reaches the home page within one navigation pass;
//   - after Home a touch on the menu row answers (variant edition);
//   - while the condition data entry is open, keys press nothing behind it;
//   - no page stays loading.
//
// That the program stays alive is the caller's check: run the explorer in
// a child process (test_explorer.cpp does). Each event is written to the
// log, as one line, before it runs, so a crash still leaves the seed and
// the events up to it. The events are drawn from the seed only, never from
// the clock (the refresh tick runs only as the explorer asks): the same
// seed, edition, cab and bus mode give the same events. A list of event
// lines runs as it stands (`replay`).

#include <QString>
#include <QStringList>

#include <functional>

struct ExploreOptions {
    quint32 seed = 1;
    int events = 1000;
    int cab = 1;         // the saved cab: 1 the DDU1 role, 2 the DDU2 role
    bool liveBus = true; // vehicle values and requests arrive; false: the no-data image only
    // Event lines to run instead of those the seed draws (a logged run's
    // lines, "event <n>: " prefixes allowed); empty: draw from the seed.
    QStringList replay;
};

struct ExploreOutcome {
    bool passed = true;
    int events = 0;   // events run, the failing one included
    QString failure;  // what failed, empty when passed
};

using ExploreLog = std::function<void(const QString &line)>;

// Starts the window, runs the events, checks after each; writes every
// event and every finding to `log` as it happens.
ExploreOutcome explore(const ExploreOptions &options, const ExploreLog &log);
