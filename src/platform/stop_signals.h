#pragma once
// SIGTERM, SIGINT and SIGHUP as an orderly stop: the handler only writes the
// signal number into a pipe (all it may safely do), and a socket notifier on
// the thread that made this object calls `onStop` from its event loop, where
// the program stops the way its Exit button does.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace platform {

class StopSignals : public QObject {
public:
    // Installs the handlers; one object at a time. `onStop` gets the signal.
    explicit StopSignals(std::function<void(int)> onStop, QObject *parent = nullptr);
    // Puts the default handlers back.
    ~StopSignals() override;

    // False when the pipe or a handler could not be set up (logged).
    bool isInstalled() const { return installed_; }

private:
    void readPending();

    std::function<void(int)> onStop_;
    QSocketNotifier *notifier_ = nullptr;
    bool installed_ = false;
};

} // namespace platform
