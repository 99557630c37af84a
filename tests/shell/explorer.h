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
//   - no page stays loading;
//   - a dimmed overlay always has a pop-up above it;
//   - some key or touch changes the screen: after a run of inputs that
//     changed nothing, probe keys, clicks and touches follow, and one of
//     them must change what the window shows (no dead screen);
//   - the GUI thread answers a heartbeat, asked from a thread of its own,
//     within 2 s (a frozen display ends the process with its finding);
//   - the log does not flood.
//
// Each event is drawn from what the screen on show can take (keys where a
// key ring serves them, clicks on the controls on top, touches on its
// rows, whole entries on an open on-screen keyboard); half the draws on a
// page with controls not yet pressed there press one; nine draws in ten on
// a page that has had clearly more events than another take a step of a
// route seen before towards that page, so every page with controls gets
// its share. Beside that steering, which draws mostly clicks, keys keep a
// floor of the events (where a key ring serves them) and vehicle events
// another (with vehicle data), so the key rings' checks and the vehicle's
// messages and clears keep theirs. The tree holds what the deeper pages need (fault history for
// the subsystem cells, saved signal sets, and a recorder that goes on
// storing diagnosis records). Pages no input can reach during a run (the
// start-up cab question) are named, with the reason, at the end. A share of the events ("nowait")
// runs without waiting for the loads and commands it starts: the next
// events (Home, the stick plugged or pulled among them) overlap them, and
// each background command step takes 300 ms, as a copy to a stick does.
//
// That the program stays alive is the caller's check: run the explorer in
// a child process (test_explorer.cpp does). Each event is written to the
// log, as one line, before it runs, so a crash still leaves the seed and
// the events up to it; the run ends with one line a page, "page <number>:
// <events>", and one line a kind of event, "mix <verb>: <events>" ("mix
// nowait": those that did not wait, of any kind). The events come from the seed and, once unsettled events
// leave work running, from how far that work got: without them
// (`unsettledPercent` 0) the same seed, edition, cab and bus mode give the
// same events, as the refresh tick runs only as the explorer asks. A list
// of event lines runs as it stands (`replay`). `log` takes lines from any
// thread (the heartbeat's finding comes from its own).

#include "support/promise_time.h"

#include <QString>
#include <QStringList>

#include <functional>

// The GUI thread answers a heartbeat within this: 2 s, the display's
// promise, never stretched by a loaded run's time scale (a sanitizer build
// allows its own slowdown).
constexpr int kExploreHeartbeatMs = testsupport::promiseMs(2000);

struct ExploreOptions {
    quint32 seed = 1;
    int events = 1000;
    int cab = 1;         // the saved cab: 1 the DDU1 role, 2 the DDU2 role
    bool liveBus = true; // vehicle values and requests arrive; false: the no-data image only
    // The share of events, in percent, that run without waiting for the
    // loads and commands they start (0: every event waits, and the seed
    // alone gives the events).
    int unsettledPercent = 15;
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
