#pragma once
// What a hostile local user leaves at the name of one of the unit's own
// files, and a guard for the code that meets it: a pipe (whose open or
// read waits for a peer that never comes), a link to a file elsewhere, a
// folder. endsWithin() runs the code under test on a thread of its own, so
// a reader that blocks fails its case instead of the whole test program:
// past the deadline it opens the pipe's other end until the work ends.

#include "support/relocated_tree.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace testsupport::planted {

enum class Kind { Pipe, Link, Folder };

inline const char *nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Pipe: return "a pipe";
    case Kind::Link: return "a link";
    case Kind::Folder: return "a folder";
    }
    return "?";
}

// One row a kind, named after it, in an int column "kind": the table of a
// test that meets each of them.
inline void addKindRows()
{
    QTest::addColumn<int>("kind");
    for (Kind kind : {Kind::Pipe, Kind::Link, Kind::Folder})
        QTest::newRow(nameOf(kind)) << int(kind);
}

// The bytes a planted link leads to; they must stay as they are.
inline const QByteArray kLinkTarget = "the program's own bytes\n";

// Plants `kind` at `path` (whatever stood there removed first); a link leads
// to `outside`, which is written with kLinkTarget.
inline bool plant(Kind kind, const QString &path, const QString &outside = {})
{
    QFile::remove(path);
    QDir().rmdir(path);
    switch (kind) {
    case Kind::Pipe: return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    case Kind::Link: return RelocatedTree::write(outside, kLinkTarget) && QFile::link(outside, path);
    case Kind::Folder: return QDir().mkpath(path);
    }
    return false;
}

// Opens and closes the writing end of a pipe at `path`: a reader blocked in
// its open returns, one blocked in a read sees the end. True when a reader
// was there (the writing end opens only then).
inline bool unblockPipe(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// What the thread `tid` of this process waits in, as the kernel names it
// ("wait_for_partner": a FIFO's open, "pipe_read": a read); empty when the
// kernel does not say.
inline QByteArray waitChannelOf(pid_t tid)
{
    QFile file(QStringLiteral("/proc/self/task/%1/wchan").arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray channel = file.readAll().trimmed();
    return channel == "0" ? QByteArray() : channel;
}

// Whether a thread waiting in `channel` waits on a pipe.
inline bool waitsOnAPipe(const QByteArray &channel)
{
    return channel.contains("partner") || channel.contains("fifo") || channel.contains("pipe");
}

// For code that must run on the test's own thread (a window's page, a
// loader whose reports come there): once `afterMs` have passed, frees
// whatever waits on the pipes at `paths`, again and again until the guard
// goes, so a reader that blocks fails its case instead of hanging the test
// program. freed() tells whether the thread that made the guard had to be
// freed: it waited on a pipe when the guard opened one for writing (a
// reader that only looks at the pipe, without waiting, has it open for a
// moment too; a slow machine that gets there late is no fault). Where the
// kernel names no wait, any reader freed counts.
class PipeRelease {
public:
    PipeRelease(const QStringList &paths, int afterMs)
        : thread_([this, paths, afterMs, guarded = ::gettid()] {
              const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(afterMs);
              while (!stop_) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                  if (std::chrono::steady_clock::now() < due)
                      continue;
                  const QByteArray channel = waitChannelOf(guarded);
                  for (const QString &path : paths)
                      if (unblockPipe(path) && (channel.isEmpty() || waitsOnAPipe(channel)))
                          freed_ = true;
              }
          })
    {
    }
    ~PipeRelease()
    {
        stop_ = true;
        thread_.join();
    }
    PipeRelease(const PipeRelease &) = delete;
    PipeRelease &operator=(const PipeRelease &) = delete;
    bool freed() const { return freed_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> freed_{false};
    std::thread thread_;
};

// Runs `work` on a thread of its own; true when it ended within
// `deadlineMs`. Otherwise `unblock` is called until it ends, so the test
// program itself still ends, and false comes back.
inline bool endsWithin(int deadlineMs, const std::function<void()> &work, const std::function<void()> &unblock)
{
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    const bool inTime = done.wait_for(std::chrono::milliseconds(deadlineMs)) == std::future_status::ready;
    while (!inTime && done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (unblock)
            unblock();
    worker.join();
    done.get();
    return inTime;
}

} // namespace testsupport::planted
