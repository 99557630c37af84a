#pragma once
// The MVB controller's bring-up and its supervision, run by the bus thread.
//
// The program's start-up only asks for the bring-up (requestBringUp) and goes
// on; the bus thread runs it between its passes, so the window never waits
// for the controller. A failed bring-up is tried again a few seconds after
// its end until one succeeds; each attempt logs one result line. While the
// controller is in use, the exchanges of every port access are watched:
// once the link has spent 12 s failing without a good exchange (a
// controller that stopped answering, or answers too late), however long
// each failed exchange takes, or sooner after 12 failed exchanges in a row
// (failures that come at once: a device that hung up, a controller that
// refuses every command), the link counts as lost: it is closed,
// MVB_HW_Enable goes back to -1, port accesses carry no traffic, and after
// a pause the device is opened and the controller brought up again. Only
// the time in failed exchanges counts: a link left unused after one (no
// cab, a demonstration) is tried again when used, not found lost.

#include "bus/port_source.h"
#include "platform/bounded_log.h"

#include <QElapsedTimer>

namespace controller {

// Start-up: asks for the bring-up in the given line mode (true EMD, false
// ESD). Returns at once; the bus thread does the work.
void requestBringUp(bool emdLineMode);
// Whether a bring-up has been asked for (and not given up).
bool bringUpRequested();
// Tests, while no bus thread runs: no request.
void resetBringUpRequest();

enum class BringUp {
    Up,                   // every step worked
    Failed,               // the link or the controller failed a step (logged)
    EndedByStop,          // the bus thread's stop request ended it
    EndedByDemonstration, // a demonstration switched on meanwhile ended it
};

// One whole bring-up: opens the link afresh, initialises the controller,
// confirms device address 0 and switches to full operation. Up when every
// step worked; a controller that missed a step is never used, and the link
// is closed again. One that was ended rather than failed logs no fault of
// the controller's, only what ended it.
BringUp bringUpOnce(bool emdLineMode);

} // namespace controller

// The controller's ports as the bus thread uses them, with the bring-up
// and the watch over the link.
class ControllerLink : public PortSource {
public:
    struct Timing {
        // Pause from the end of a failed bring-up to the next, and after a
        // lost link.
        int retryMs = 3000;
        // A run of failed exchanges that makes the link count as lost: this
        // long spent in them, each from its start to its failure (the
        // exchange in progress then is cut short), or this many, whichever
        // comes first.
        int lostAfterMs = 12000;
        int lostAfterFailures = 12;
    };

    explicit ControllerLink(PortSource &ports) : ControllerLink(ports, Timing{}) {}
    ControllerLink(PortSource &ports, Timing timing);

    // Bus thread, every pass: runs a bring-up when one is asked for, the
    // controller is not in operation and the pause after the last attempt
    // has passed. True when the controller is in operation afterwards.
    bool service();

    quint16 readSink(quint16 logAddr, quint16 fCode, quint16 *words) override;
    void writeSource(quint16 logAddr, quint16 fCode, const quint16 *words) override;
    quint16 freshness(quint16 logAddr, quint16 fCode) override;
    void releaseSources() override;

private:
    class WatchedAccess;

    bool usable() const;
    void declareLost(long long failingMs, unsigned long long failures);

    PortSource &ports_;
    Timing timing_;
    QElapsedTimer sinceAttempt_;
    bool attempted_ = false;
    // The last bring-up failed or the link was lost: the next one's lines
    // are reports of the bus's fault, which ends when the controller is in
    // operation.
    bool retrying_ = false;
    platform::LastingFault busDownFault_;
};
