// Thread-sanitizer builds only: linked into every program and test.
//
// Qt starts a child process (QProcess::start) with clone(CLONE_VM |
// CLONE_VFORK): the child runs in the parent's memory, on the stack of the
// thread that started it, until it executes the command. The sanitizer's
// clone handling does not allow for shared memory: the steps it takes for a
// forked child (stop checking the calling thread, ignore that thread's
// locks, refuse every later thread start) land in the parent. The thread
// that ran a command then hands nothing over as far as the sanitizer can
// tell, and the next thread the program starts ends the whole process with
// "starting new threads after multi-threaded fork". Started as a plain fork
// instead (own copy of the memory, the parent going on at once), the child
// behaves the same for Qt: it reports a failed start through a pipe and
// takes the process id from the kernel, not from shared memory.
//
// It also writes down the name each thread gives itself (prctl
// PR_SET_NAME, as Qt names every thread it starts) with its process and
// thread id, one line "<pid> <tid> <name>", to the file that
// DDU_TSAN_THREAD_NAMES names when set (a regular file, never followed
// through a link). The sanitizer's report does not
// always keep the name of a thread that has ended; cmake/tsan-test.sh reads
// the file to tell the threads of Qt's pool from ours all the same.

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

using CloneFunction = int (*)(int (*)(void *), void *, int, void *, ...);

// The next definition of clone: the sanitizer's, which then calls the C
// library's.
CloneFunction nextClone()
{
    static const CloneFunction next = [] {
        auto found = reinterpret_cast<CloneFunction>(dlsym(RTLD_NEXT, "clone"));
        if (!found) {
            std::fprintf(stderr, "tsan_process_start: no clone after this program's\n");
            std::abort();
        }
        return found;
    }();
    return next;
}

using PrctlFunction = int (*)(int, unsigned long, unsigned long, unsigned long, unsigned long);

PrctlFunction nextPrctl()
{
    static const PrctlFunction next = [] {
        auto found = reinterpret_cast<PrctlFunction>(dlsym(RTLD_NEXT, "prctl"));
        if (!found) {
            std::fprintf(stderr, "tsan_process_start: no prctl after this program's\n");
            std::abort();
        }
        return found;
    }();
    return next;
}

// The file is opened once, before main(), so that a thread starting later
// needs no descriptor of its own (a test may lower the limit on open files)
// and reads no environment another thread may be changing. The process
// opens its account with "<pid> 0 -open-" and closes it at its end with
// "<pid> 0 -closed-" only when it wrote down every name: the names of a
// process that lost one, or that did not end through exit() (killed, or a
// forked child that ended with _exit or ran a command), count for nothing.
int namesFile = -1;
std::atomic<int> linesLost{0};
// Taken with relaxed order, so that the lock orders nothing the sanitizer
// would otherwise see as a race between the threads that named themselves.
std::atomic_flag writing = ATOMIC_FLAG_INIT;

// Appends one line whole (threads and processes writing at once do not mix
// their lines), never past the limit on file size a test may set, which
// would end the program.
bool appendLine(const char *line, int length)
{
    if (namesFile < 0 || length <= 0)
        return false;
    while (writing.test_and_set(std::memory_order_relaxed))
        sched_yield();
    const int saved = errno;
    struct rlimit limit {};
    struct stat status {};
    bool written = getrlimit(RLIMIT_FSIZE, &limit) == 0 && fstat(namesFile, &status) == 0;
    if (written && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(status.st_size) + static_cast<rlim_t>(length) > limit.rlim_cur)
        written = false;
    written = written && write(namesFile, line, static_cast<size_t>(length)) == length;
    writing.clear(std::memory_order_relaxed);
    errno = saved;
    return written;
}

__attribute__((constructor)) void openNamesFile()
{
    const char *path = std::getenv("DDU_TSAN_THREAD_NAMES");
    if (!path || !*path)
        return;
    const int saved = errno;
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat status {};
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        namesFile = fd;
    else if (fd >= 0)
        close(fd);
    errno = saved;
    char line[64];
    if (!appendLine(line, std::snprintf(line, sizeof line, "%ld 0 -open-\n", static_cast<long>(getpid()))))
        ++linesLost;
}

// The kernel keeps 15 characters of a name, as the sanitizer does.
void noteThreadName(const char *name)
{
    if (namesFile < 0 || !name)
        return;
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%ld %ld %.15s\n", static_cast<long>(getpid()),
                                     static_cast<long>(syscall(SYS_gettid)), name);
    if (length >= static_cast<int>(sizeof line) || !appendLine(line, length))
        ++linesLost;
}

__attribute__((destructor)) void closeNamesAccount()
{
    if (namesFile < 0)
        return;
    char line[64];
    if (linesLost.load() > 0 ||
        !appendLine(line, std::snprintf(line, sizeof line, "%ld 0 -closed-\n", static_cast<long>(getpid()))))
        std::fprintf(stderr, "tsan_process_start: the names of this process's threads are not all written down\n");
}

} // namespace

extern "C" int prctl(int option, ...)
{
    va_list rest;
    va_start(rest, option);
    const unsigned long arg2 = va_arg(rest, unsigned long);
    const unsigned long arg3 = va_arg(rest, unsigned long);
    const unsigned long arg4 = va_arg(rest, unsigned long);
    const unsigned long arg5 = va_arg(rest, unsigned long);
    va_end(rest);
    const int result = nextPrctl()(option, arg2, arg3, arg4, arg5);
    if (option == PR_SET_NAME && result == 0)
        noteThreadName(reinterpret_cast<const char *>(arg2));
    return result;
}

extern "C" int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    void *parentTid = va_arg(rest, void *);
    void *tls = va_arg(rest, void *);
    void *childTid = va_arg(rest, void *);
    va_end(rest);
    // A child process sharing the memory (never a thread: those come with
    // CLONE_THREAD, and pthread_create does not come through here).
    const bool sharedMemoryChild = (flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD);
    if (sharedMemoryChild)
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return nextClone()(fn, stack, flags, arg, parentTid, tls, childTid);
}
