#pragma once
// One relocated tree for a test: a temporary folder that every path of the
// program moves under, a fixed clock, a recording command runner (no mount,
// date, hwclock or reboot reaches the machine), and the shared state of the
// layers under test back at its start values. The destructor releases all of
// it again (runner, clock, root, folder) and resets the state once more, so
// the next test finds nothing of this one.
//
// The state resets of each layer are in support/state_resets.h; a test names
// those of the layers it links.

#include "platform/command_runner.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace testsupport {

// 14/11/2023 22:13:20 UTC: a set clock.
constexpr qint64 kFixedNow = 1700000000;

class RelocatedTree {
public:
    using Reset = std::function<void()>;

    struct Options {
        // Run in order at the start and again at the release.
        QList<Reset> resets;
        // The fixed clock; an invalid time leaves the clock as it is.
        QDateTime now = QDateTime::fromSecsSinceEpoch(kFixedNow);
        // The runner records every command; with this set it also performs
        // the file commands (cp, rm, mv, ...) on paths inside the tree.
        bool performFileCommands = false;
        // A runner of the test's own to install instead of the tree's.
        platform::RecordingRunner *runner = nullptr;
        // Creates the fault and master folders.
        bool makeFolders = true;
    };

    RelocatedTree();
    explicit RelocatedTree(Options options);
    ~RelocatedTree();
    RelocatedTree(const RelocatedTree &) = delete;
    RelocatedTree &operator=(const RelocatedTree &) = delete;

    // False when the temporary folder or its sub-folders could not be made.
    bool isValid() const { return valid_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString &name) const { return dir_.filePath(name); }
    // The installed runner.
    platform::RecordingRunner &runner() { return options_.runner ? *options_.runner : *runner_; }

    // Runs the state resets again.
    void resetState() const;

    // Whole-file helpers for what a test writes and checks.
    static QByteArray read(const QString &path); // empty when missing
    static bool write(const QString &path, const QByteArray &bytes);
    static qint64 size(const QString &path); // -1 when missing

private:
    QTemporaryDir dir_;
    Options options_;
    std::unique_ptr<platform::RecordingRunner> runner_;
    bool valid_ = false;
};

} // namespace testsupport
